#include "ui/skin/SkinLayout.h"

#include <cmath>
#include <limits>

namespace KorvaneOD::ui::layout
{

namespace
{
    // The brand box, the same in both layouts; the preset row must start right of it.
    constexpr float kBrandX = 16.0f;
    constexpr float kBrandWidth = 163.77374267578125f;
    constexpr float kBarRowY = 8.0f;
    constexpr float kBarRowHeight = 28.0f;
    constexpr float kRowGap = 8.0f;

    // The preset box: previous button, name, next button; SAVE starts 8 units after it.
    constexpr float kPresetBoxWidth = 150.0f;
    constexpr float kChevronWidth = 26.0f;
    constexpr float kPresetNameWidth = 98.0f;
    constexpr float kButtonPadding = 22.0f; // ink width + this, rounded up, is a text button's width

    constexpr float kGearFromRight = 45.0f;
    constexpr float kGearSize = 36.0f;
    constexpr float kGearHeight = 32.0f;

    constexpr float kCaptionHeight = kCapShare * kCaptionSize;
    constexpr float kTallCaptionY = 59.86f;

    // Centres of the two trim columns beside the pedal in the wide layout.
    constexpr float kWideRightColumn = 687.6125f;
    constexpr float kWideCaptionY = 204.72f;

    void set (PartBoxes& boxes, Part part, juce::Rectangle<float> box)
    {
        boxes[(size_t) part] = box;
    }
} // namespace

const art::Placement& placementOf (Kind kind) noexcept
{
    return kind == Kind::wide ? art::kWidePlacement : art::kTallPlacement;
}

juce::Point<float> designSize (Kind kind)
{
    const auto& at = placementOf (kind);
    return { (float) at.width, (float) at.height };
}

PartBoxes partBoxes (Kind kind, const InkWidths& ink)
{
    PartBoxes boxes;
    const float W = designSize (kind).x;
    const float G = W - kGearFromRight;

    set (boxes, Part::brand, { kBrandX, kBarRowY, kBrandWidth, kBarRowHeight });
    set (boxes, Part::settings, { G, 6.0f, kGearSize, kGearHeight });

    // The preset row: centred when it fits between the brand and the gear, else against the gear.
    const float sW = std::ceil (ink.save + kButtonPadding);
    const float dW = std::ceil (ink.remove + kButtonPadding);
    const float rowStart = kPresetBoxWidth + kRowGap; // SAVE's offset in the row
    const float total = rowStart + sW + kRowGap + dW;
    float x0 = std::round (W / 2.0f - total / 2.0f);

    if (x0 < kBrandX + kBrandWidth + kRowGap || x0 + total > G - kRowGap)
        x0 = G - kRowGap - total;

    set (boxes, Part::presetBox, { x0, kBarRowY, kPresetBoxWidth, kBarRowHeight });
    set (boxes, Part::previous, { x0, kBarRowY, kChevronWidth, kBarRowHeight });
    set (boxes, Part::next, { x0 + kChevronWidth + kPresetNameWidth, kBarRowY, kChevronWidth, kBarRowHeight });
    set (boxes, Part::presetName, { x0 + kChevronWidth, kBarRowY, kPresetNameWidth, kBarRowHeight });
    set (boxes, Part::save, { x0 + rowStart, kBarRowY, sW, kBarRowHeight });
    set (boxes, Part::remove, { x0 + rowStart + sW + kRowGap, kBarRowY, dW, kBarRowHeight });

    const float iW = ink.input, oW = ink.output, vW = ink.oversampling;

    if (kind == Kind::tall)
    {
        // One row in the second header band, centred on y 63.5.
        set (boxes, Part::inputCaption, { 16.0f, kTallCaptionY, iW, kCaptionHeight });
        set (boxes, Part::inputKnob, { 26.0f + iW, 53.5f, 20.0f, 20.0f });
        set (boxes, Part::inputValue, { 56.0f + iW, 52.5f, 50.0f, 22.0f });
        set (boxes, Part::outputCaption, { W - 16.0f - oW, kTallCaptionY, oW, kCaptionHeight });
        set (boxes, Part::outputKnob, { W - 46.0f - oW, 53.5f, 20.0f, 20.0f });
        set (boxes, Part::outputValue, { W - 106.0f - oW, 52.5f, 50.0f, 22.0f });

        const float x14 = W / 2.0f - (vW + 108.0f) / 2.0f;
        set (boxes, Part::oversamplingCaption, { x14, kTallCaptionY, vW, kCaptionHeight });
        set (boxes, Part::oversampling, { x14 + vW + 10.0f, 50.5f, 98.0f, 26.0f });
    }
    else
    {
        // Two columns beside the pedal: caption, 12 below it the knob, 12 below that the value
        // box; the oversampling caption 56 further down and its segments 12 below it.
        const float R = kWideRightColumn;
        const float L = W - R;

        set (boxes, Part::inputCaption, { L - iW / 2.0f, kWideCaptionY, iW, kCaptionHeight });
        set (boxes, Part::inputKnob, { L - 20.0f, 224.0f, 40.0f, 40.0f });
        set (boxes, Part::inputValue, { L - 25.0f, 276.0f, 50.0f, 22.0f });
        set (boxes, Part::outputCaption, { R - oW / 2.0f, kWideCaptionY, oW, kCaptionHeight });
        set (boxes, Part::outputKnob, { R - 20.0f, 224.0f, 40.0f, 40.0f });
        set (boxes, Part::outputValue, { R - 25.0f, 276.0f, 50.0f, 22.0f });

        const float y14 = 276.0f + 22.0f + 56.0f;
        set (boxes, Part::oversamplingCaption, { R - vW / 2.0f, y14, vW, kCaptionHeight });
        set (boxes, Part::oversampling, { R - 49.0f, y14 + kCaptionHeight + 12.0f, 98.0f, 26.0f });
    }

    return boxes;
}

juce::Rectangle<int> enclosingRect (juce::Rectangle<float> box)
{
    const auto toInt = [] (float v) -> juce::int64
    {
        constexpr auto lo = (double) std::numeric_limits<int>::min();
        constexpr auto hi = (double) std::numeric_limits<int>::max();
        return (juce::int64) juce::jlimit (lo, hi, std::isnan (v) ? 0.0 : (double) v);
    };
    const auto toSize = [] (juce::int64 v) { return (int) std::min (v, (juce::int64) std::numeric_limits<int>::max()); };

    const auto left = toInt (std::floor (box.getX()));
    const auto top = toInt (std::floor (box.getY()));
    const auto right = toInt (std::ceil (box.getRight()));
    const auto bottom = toInt (std::ceil (box.getBottom()));
    return { (int) left, (int) top, toSize (right - left), toSize (bottom - top) };
}

juce::Rectangle<int> readoutBox (juce::Rectangle<float> knob, float textWidth)
{
    return enclosingRect ({ knob.getX() + knob.getWidth() / 2.0f - (textWidth + 12.0f) / 2.0f,
                            knob.getY() + knob.getHeight() + 3.0f, textWidth + 12.0f, 17.0f });
}

juce::String fitWithEllipsis (const juce::String& text, float maxWidth,
                              const std::function<float (const juce::String&)>& width)
{
    auto s = text;

    while (s.length() >= 2 && width (s) > maxWidth)
        s = s.substring (0, s.length() - 2).trimEnd() + juce::String::charToString ((juce::juce_wchar) 0x2026);

    return s;
}

} // namespace KorvaneOD::ui::layout
