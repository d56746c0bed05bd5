#pragma once

#include <algorithm>
#include <cmath>
#include <limits>

namespace KorvaneOD
{

/** A linear ramp towards a target, stepped once per sample.

    It behaves like a linear smoothed value: a target that is approximately the present one
    changes nothing, any other target restarts a full-length ramp from the present value (or
    jumps there when the length is 0), every step adds a fixed increment and the last step lands
    exactly on the target. Unlike the framework's class it exposes the remaining step count,
    which the engine needs to look ahead along a running ramp.
*/
template <typename T>
class LinearRamp
{
public:
    /** True when both are finite and differ by at most the smallest normal value or by a
        relative epsilon of the larger magnitude; otherwise only exact equality counts. */
    static bool approximatelyEqual (T a, T b) noexcept
    {
        if (! (std::isfinite (a) && std::isfinite (b)))
            return a == b;

        const T diff = std::abs (a - b);
        return diff <= std::numeric_limits<T>::min()
            || diff <= std::numeric_limits<T>::epsilon() * std::max (std::abs (a), std::abs (b));
    }

    /** Sets the length in steps and snaps the value to the target. */
    void reset (int numSteps) noexcept
    {
        length = numSteps;
        snap();
    }

    void setCurrentAndTargetValue (T newValue) noexcept
    {
        value = target = newValue;
        remaining = 0;
    }

    void setTargetValue (T newTarget) noexcept
    {
        if (approximatelyEqual (newTarget, target))
            return;

        if (length <= 0)
        {
            setCurrentAndTargetValue (newTarget);
            return;
        }

        target = newTarget;
        remaining = length;
        step = (target - value) / (T) length;
    }

    /** Starts a full ramp from 'from' to 'to', whatever the present target is. */
    void restart (T from, T to) noexcept
    {
        value = from;
        target = to;

        if (length <= 0)
        {
            value = to;
            remaining = 0;
            return;
        }

        remaining = length;
        step = (to - from) / (T) length;
    }

    T getNextValue() noexcept
    {
        if (remaining <= 0)
            return target;

        --remaining;
        value = remaining > 0 ? value + step : target;
        return value;
    }

    /** The value k steps ahead along the running ramp, without moving it. */
    T valueAhead (int k) const noexcept
    {
        if (k < remaining)
            return value + (target - value) * (T) k / (T) remaining;

        return target;
    }

    void snap() noexcept
    {
        value = target;
        remaining = 0;
    }

    bool isMoving() const noexcept          { return remaining > 0; }
    T getCurrentValue() const noexcept      { return value; }
    T getTargetValue() const noexcept       { return target; }
    int getRemainingSteps() const noexcept  { return remaining; }
    int getLength() const noexcept          { return length; }

private:
    T value {};
    T target {};
    int remaining = 0;
    T step {};
    int length = 0;
};

} // namespace KorvaneOD
