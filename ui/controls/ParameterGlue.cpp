/*
 * Provides the tolerant float comparison and two setters that skip the write when the new value
 * already matches the parameter's current one.
 */
#include "ui/controls/ParameterGlue.h"

#include <cmath>
#include <limits>

namespace KorvaneOD::ui
{

bool approxEqual (float a, float b) noexcept
{
    if (! std::isfinite (a) || ! std::isfinite (b))
        return a == b || (std::isnan (a) && std::isnan (b));

    const float difference = std::abs (a - b);
    // Example: 1000 and 1000.0001 differ by far less than epsilon times 1000, so they count as
    // equal. The smallest-normal term covers values near zero.
    return difference <= std::numeric_limits<float>::min()
        || difference <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

float clampUnit (float v) noexcept
{
    if (std::isnan (v))
        return 0.0f;

    return std::clamp (v, 0.0f, 1.0f);
}

namespace
{
    bool differs (const juce::RangedAudioParameter& parameter, float plain)
    {
        // Compares in the normalised domain, because getValue reports 0..1 rather than the plain
        // value.
        return ! approxEqual (parameter.convertTo0to1 (plain), parameter.getValue());
    }
} // namespace

void setWithinGesture (juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& parameter, float plain)
{
    if (differs (parameter, plain))
        attachment.setValueAsPartOfGesture (plain);
}

void setAsCompleteGesture (juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& parameter, float plain)
{
    if (differs (parameter, plain))
        attachment.setValueAsCompleteGesture (plain);
}

} // namespace KorvaneOD::ui
