#pragma once

#include "ui/controls/DragKnob.h"
#include "ui/skin/Skin.h"

namespace KorvaneOD::ui
{

/** One of the five pedal knobs: a frame of its artwork, hit only inside its outline, its value
    as "0.0" to "10.0". Its bounds are the skin's knobBounds, set by the panel. */
class PedalKnob : public DragKnob
{
public:
    /** lit points at the panel's lamp flag (the pedal is on), which picks Body's and Push's lit
        artwork. */
    PedalKnob (Skin& skin, KnobId id, const bool* lit);

    /** The text of a knob at a normalised value: 0..1 shown as "0.0" to "10.0". */
    static juce::String textFor (float normalised);

    /** The artwork frame of a normalised value among frames frames (ties to even). */
    static int frameFor (float normalised, int frames);

    KnobId getKnobId() const noexcept { return id; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    juce::String getValueText() const override;

private:
    Skin& skin;
    const KnobId id;
    const bool* lit;
};

} // namespace KorvaneOD::ui
