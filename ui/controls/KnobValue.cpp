/*
 * Presents a drag knob to accessibility clients as a value from 0 to 1 in steps of 0.01. Reads use
 * the knob's normalised value and its text, and writes pass through the parameter glue as one
 * complete gesture.
 */
#include "ui/controls/KnobValue.h"

#include "ui/controls/DragKnob.h"
#include "ui/controls/ParameterGlue.h"

namespace KorvaneOD::ui
{

KnobValue::KnobValue (DragKnob& k, std::function<double (const juce::String&)> textToValue)
    : knob (k), fromText (std::move (textToValue))
{
}

bool KnobValue::isReadOnly() const
{
    return false;
}

double KnobValue::getCurrentValue() const
{
    return (double) knob.getNormalisedValue();
}

juce::String KnobValue::getCurrentValueAsString() const
{
    return knob.getValueText();
}

void KnobValue::setValue (double newValue)
{
    if (knob.parameter == nullptr || knob.attachment == nullptr)
        return;

    // Input is clamped first, so 1.7 sets the top of the range and NaN sets the bottom.
    setAsCompleteGesture (*knob.attachment, *knob.parameter, knob.parameter->convertFrom0to1 (clampUnit ((float) newValue)));
}

void KnobValue::setValueAsString (const juce::String& newValue)
{
    setValue (fromText != nullptr ? fromText (newValue) : 0.0);
}

juce::AccessibilityValueInterface::AccessibleValueRange KnobValue::getRange() const
{
    return { { 0.0, 1.0 }, 0.01 };
}

} // namespace KorvaneOD::ui
