#pragma once

#include "LinearRamp.h"

#include <array>
#include <cstddef>

namespace KorvaneOD
{

/** Positions of the four controls that set the circuit's part values and the correction design,
    normalised 0 to 1. */
struct CircuitPositions
{
    double gain, fat, hot, tone;
};

/** The smoothed Gain, Body ("fat"), Push ("hot") and Tone controls, held together so that every
    step over them (retargeting, stepping, snapping, looking ahead) is one loop. All four share one
    ramp length: 20 ms at the oversampled rate. */
class CircuitControls
{
public:
    void setTargets (const CircuitPositions& p) noexcept
    {
        ramps[kGain].setTargetValue (p.gain);
        ramps[kFat].setTargetValue (p.fat);
        ramps[kHot].setTargetValue (p.hot);
        ramps[kTone].setTargetValue (p.tone);
    }

    /** Sets every ramp's length and snaps it to its target. */
    void reset (int numSteps) noexcept
    {
        for (auto& r : ramps)
            r.reset (numSteps);
    }

    void snap() noexcept
    {
        for (auto& r : ramps)
            r.snap();
    }

    bool isMoving() const noexcept
    {
        for (const auto& r : ramps)
            if (r.isMoving())
                return true;

        return false;
    }

    /** One step of every ramp that moves. */
    void step() noexcept
    {
        for (auto& r : ramps)
            if (r.isMoving())
                r.getNextValue();
    }

    CircuitPositions targets() const noexcept
    {
        return map ([] (const LinearRamp<double>& r) { return r.getTargetValue(); });
    }

    /** Where each ramp will be k steps from now. */
    CircuitPositions ahead (int k) const noexcept
    {
        return map ([k] (const LinearRamp<double>& r) { return r.valueAhead (k); });
    }

    /** The mean of the values k and k + 1 steps ahead: with k = (factor - 1) / 2, the value
        in the middle of the base-rate sample that starts now. */
    CircuitPositions middleAhead (int k) const noexcept
    {
        return map ([k] (const LinearRamp<double>& r) { return (r.valueAhead (k) + r.valueAhead (k + 1)) * 0.5; });
    }

    const LinearRamp<double>& gain() const noexcept     { return ramps[kGain]; }

private:
    enum : std::size_t { kGain, kFat, kHot, kTone };

    template <typename Fn>
    CircuitPositions map (Fn&& value) const noexcept
    {
        return { value (ramps[kGain]), value (ramps[kFat]), value (ramps[kHot]), value (ramps[kTone]) };
    }

    std::array<LinearRamp<double>, 4> ramps;
};

} // namespace KorvaneOD
