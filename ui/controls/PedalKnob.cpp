/*
 * Draws a pedal knob by picking an artwork frame from its normalised value, limits hits to the
 * skin's knob area, and formats the value on a 0 to 10 scale.
 */
#include "ui/controls/PedalKnob.h"

#include "ui/controls/ParameterGlue.h"

#include <cmath>

namespace KorvaneOD::ui
{

PedalKnob::PedalKnob (Skin& s, KnobId knobId, const bool* litFlag) : skin (s), id (knobId), lit (litFlag)
{
}

juce::String PedalKnob::textFor (float normalised)
{
    return juce::String (clampUnit (normalised) * 10.0f, 1);
}

int PedalKnob::frameFor (float normalised, int frames)
{
    const int last = std::max (0, frames - 1);
    // Example: with 3 frames, 0.25 maps to 0.5, which rounds to even as frame 0, and 0.75 maps to
    // 1.5, frame 2. Zero or one frame gives frame 0.
    const auto frame = std::nearbyint (clampUnit (normalised) * (float) last);
    return juce::jlimit (0, last, (int) frame);
}

bool PedalKnob::hitTest (int x, int y)
{
    const auto point = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) + getPosition().toFloat();
    return skin.knobHitArea (id).contains (point, 0.5f);
}

void PedalKnob::paint (juce::Graphics& g)
{
    // The skin paints in panel coordinates.
    g.setOrigin (-getPosition());
    skin.paintKnob (g, id, frameFor (getNormalisedValue(), skin.knobFrames (id)), lit != nullptr && *lit);
}

juce::String PedalKnob::getValueText() const
{
    return textFor (getNormalisedValue());
}

} // namespace KorvaneOD::ui
