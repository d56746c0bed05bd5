#pragma once

#include "ui/controls/TrimKnob.h"

namespace KorvaneOD::ui
{

/** The value text beside a trim knob. It takes no pointer input, so clicks reach what is
    beneath; the panel repaints it when its knob changes. */
class ValueBox : public juce::Component
{
public:
    /** part is Part::inputValue or Part::outputValue; knob must outlive the box. */
    ValueBox (Skin& skin, Part part, const TrimKnob& knob);

    /** Takes the bounds from the skin's current layout. */
    void relayout();

    void paint (juce::Graphics& g) override;

private:
    Skin& skin;
    const Part part;
    const TrimKnob& knob;
};

} // namespace KorvaneOD::ui
