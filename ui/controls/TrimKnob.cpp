/*
 * Implements the input and output trim knobs. Hits are tested within a circle around the skin's
 * knob box, and the skin paints the knob highlighted while it is hovered or dragged. The
 * parameter's dB value is converted to text and back.
 */
#include "ui/controls/TrimKnob.h"

#include "ui/controls/ParameterGlue.h"
#include "ui/skin/SkinLayout.h"

#include <cmath>

namespace KorvaneOD::ui
{

namespace
{
    const juce::String kMinusSign = juce::String::charToString ((juce::juce_wchar) 0x2212);

    // The hit circle reaches this far beyond the drawn knob.
    constexpr float kHitMargin = 2.0f;
} // namespace

TrimKnob::TrimKnob (Skin& s, Part p, const juce::String& name) : skin (s), part (p)
{
    setTitle (name);
    relayout();
}

void TrimKnob::relayout()
{
    const auto box = skin.place (part);
    setBounds (layout::enclosingRect (skin.trimKnobInkBounds (box).getUnion (box)));
}

bool TrimKnob::hitTest (int x, int y)
{
    const auto box = skin.place (part);
    // Uses the pixel centre in panel coordinates. The circle's radius is half the box width plus
    // the margin.
    const auto point = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f) + getPosition().toFloat();
    return point.getDistanceFrom (box.getCentre()) <= box.getWidth() / 2.0f + kHitMargin;
}

void TrimKnob::paint (juce::Graphics& g)
{
    g.setOrigin (-getPosition());
    skin.paintTrimKnob (g, skin.place (part), clampUnit (getNormalisedValue()), isHovered() || isDragging());
}

juce::String TrimKnob::getValueText() const
{
    const auto* p = getParameter();

    if (p == nullptr)
        return {};

    // Through the normalised range and back, which keeps the value inside it.
    const float dB = p->convertFrom0to1 (clampUnit (p->convertTo0to1 (getPlainValue())));
    // Example: 3.25 dB becomes 3.3 and shows as "+3.3 dB". -0.04 becomes -0.0, which is neither
    // above nor below zero, so it shows unsigned as "0.0 dB".
    const float tenths = std::round (dB * 10.0f) / 10.0f; // halves away from zero

    const juce::String sign = tenths > 0.0f ? "+" : tenths < 0.0f ? kMinusSign : juce::String();
    return sign + juce::String (std::abs (tenths), 1) + " dB";
}

double TrimKnob::normalisedFromText (const juce::String& text) const
{
    const auto* p = getParameter();

    if (p == nullptr)
        return 0.5;

    // The minus sign is turned into a hyphen-minus before parsing, so both spellings read as
    // negative.
    const auto dB = text.replace (kMinusSign, "-").getDoubleValue();
    return (double) p->convertTo0to1 ((float) dB);
}

} // namespace KorvaneOD::ui
