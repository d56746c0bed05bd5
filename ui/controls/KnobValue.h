#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace KorvaneOD::ui
{

class DragKnob;

/** A knob's accessible value: the normalised value with the knob's text, settable as a number
    or as text, each setting one complete host gesture. */
class KnobValue : public juce::AccessibilityValueInterface
{
public:
    KnobValue (DragKnob& knob, std::function<double (const juce::String&)> fromText);

    bool isReadOnly() const override;
    double getCurrentValue() const override;
    juce::String getCurrentValueAsString() const override;
    void setValue (double newValue) override;
    void setValueAsString (const juce::String& newValue) override;
    AccessibleValueRange getRange() const override;

private:
    DragKnob& knob;
    std::function<double (const juce::String&)> fromText;
};

} // namespace KorvaneOD::ui
