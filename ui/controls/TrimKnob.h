#pragma once

#include "ui/controls/DragKnob.h"
#include "ui/skin/Skin.h"

namespace KorvaneOD::ui
{

/** The input or output trim: a small vector knob hit within a circle, its value in dB. */
class TrimKnob : public DragKnob
{
public:
    /** part is Part::inputKnob or Part::outputKnob; name ("Input", "Output") becomes the title. */
    TrimKnob (Skin& skin, Part part, const juce::String& name);

    /** Takes the bounds from the skin's current layout: the knob's box with all its drawing. */
    void relayout();

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;

    /** "+6.0 dB", "0.0 dB", "−3.3 dB" (U+2212); empty when unbound. */
    juce::String getValueText() const override;

    /** A dB text (hyphen-minus or U+2212) as the parameter's normalised value; 0.5 unbound. */
    double normalisedFromText (const juce::String& text) const override;

private:
    Skin& skin;
    const Part part;
};

} // namespace KorvaneOD::ui
