#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/* How the window's controls talk to their parameters: the float comparison every control uses
   to decide whether a value has changed, and the two ways a control hands a value to its
   attachment. The framework's own comparison is wrong for negative values and has no rule for
   infinities and NaN, and its attachment compares exactly, so both are ours, here and only here. */
namespace KorvaneOD::ui
{

/** Two finite values are approximately equal when they differ by at most the smallest normal
    float, or by at most one float epsilon times the larger of their magnitudes. A non-finite
    value equals only the same value (any NaN equals any NaN). */
bool approxEqual (float a, float b) noexcept;

/** v limited to 0..1; NaN gives 0. */
float clampUnit (float v) noexcept;

/** Sets a plain value inside a gesture the caller has begun: the parameter's
    setValueNotifyingHost is called only when the value differs from the parameter's own. */
void setWithinGesture (juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& parameter, float plain);

/** Sets a plain value as a gesture of its own (begin, set, end), or does nothing at all when it
    does not differ from the parameter's own value. */
void setAsCompleteGesture (juce::ParameterAttachment& attachment, const juce::RangedAudioParameter& parameter, float plain);

} // namespace KorvaneOD::ui
