/*
 * Turns display areas, stored settings and window sizes into panel sizes and placements, without
 * keeping any state. usableAreaOf trims a display area by fixed margins. scalesFor picks the three
 * size scales that fit that area, and windowSize multiplies a layout's design size by one of them.
 * fitPanel works the other way round: from a window size it chooses the layout by aspect ratio,
 * caps the scale by the artwork limit and the window, and builds the transform from layout units
 * to window pixels.
 */
#include "ui/window/WindowSizes.h"

#include "ui/skin/SkinLayout.h"

#include <algorithm>
#include <cmath>

namespace KorvaneOD::ui::sizes
{

namespace
{
    // Below these the margins would eat the whole area.
    constexpr int kMinimumAreaWidth = 175;
    constexpr int kMinimumAreaHeight = 310;
    constexpr int kMarginWidth = 40;
    constexpr int kMarginHeight = 120;

    // The floor under the scale cap.
    constexpr float kLeastCap = 0.1f;

    // A panel that leaves less than this either way is stretched to fill the window.
    constexpr float kStretchSlack = 2.0f;
} // namespace

juce::Rectangle<int> usableAreaOf (juce::Rectangle<int> area)
{
    // A 150-wide area counts as 175, so the usable width is 135 and the box starts 7 inside the
    // area.
    const int width = std::max (area.getWidth(), kMinimumAreaWidth) - kMarginWidth;
    const int height = std::max (area.getHeight(), kMinimumAreaHeight) - kMarginHeight;
    return { area.getX() + (area.getWidth() - width) / 2, area.getY() + (area.getHeight() - height) / 2, width, height };
}

int sizeIndexFromSetting (int stored) noexcept
{
    return std::clamp (stored, 0, (int) kStandardScales.size() - 1);
}

layout::Kind layoutFromSetting (int stored) noexcept
{
    return stored == (int) layout::Kind::wide ? layout::Kind::wide : layout::Kind::tall;
}

std::array<float, 3> scalesFor (layout::Kind kind, int usableWidth, int usableHeight)
{
    auto scales = kStandardScales;
    // With no usable area, the standard scales stand unchanged.
    if (usableWidth <= 0 || usableHeight == 0)
        return scales;

    const auto base = layout::designSize (kind);
    const float fit = std::min ((float) usableWidth / base.x, (float) usableHeight / base.y);

    // Example: the tall layout (540 x 760) in 600 x 800 gives fit = min (1.11, 1.05) = 1.05, so
    // the third case applies: Small 0.69, Medium 0.83, Large 1.0.
    if (fit >= 1.2f)
        return scales;
    if (fit >= 1.1f)
        return { 0.7f, 1.0f, fit };
    if (fit >= 1.0f)
        return { 1.0f / 1.44f, 1.0f / 1.2f, 1.0f };
    // When Small would fall under 0.45, all three sizes collapse to fit.
    if (fit / 1.44f < 0.45f)
        return { fit, fit, fit };
    return { fit / 1.44f, fit / 1.2f, fit };
}

juce::Point<int> windowSize (layout::Kind kind, int sizeIndex, int usableWidth, int usableHeight)
{
    const auto base = layout::designSize (kind);
    // sizeIndex is clamped here, so an out-of-range index takes the nearest size.
    const float s = scalesFor (kind, usableWidth, usableHeight)[(size_t) sizeIndexFromSetting (sizeIndex)];
    const float w = base.x * s;
    const float h = base.y * s;
    return { (int) std::nearbyint (w), (int) std::nearbyint (h) };
}

layout::Kind layoutForWindow (int width, int height) noexcept
{
    return (float) width / (float) height >= kWideAspect ? layout::Kind::wide : layout::Kind::tall;
}

float scaleCap (layout::Kind kind, double density) noexcept
{
    // The last entry of kSets is taken as the finest, so the cap falls as density or the
    // placement's scale rises.
    const double finest = art::kSets.back().scale;
    return (float) (finest / (density * layout::placementOf (kind).scale));
}

PanelFit fitPanel (int width, int height, double density)
{
    PanelFit fit;
    fit.kind = layoutForWindow (width, height);

    const auto base = layout::designSize (fit.kind);
    const auto w = (float) width;
    const auto h = (float) height;
    // The cap is floored at 0.1 and then limited by the window, so the panel never exceeds the
    // window.
    fit.scale = std::min (std::max (kLeastCap, scaleCap (fit.kind, density)), std::min (w / base.x, h / base.y));

    const float sw = fit.scale * base.x;
    const float sh = fit.scale * base.y;

    // Stretching with separate x and y factors closes a gap of under 2 pixels instead of leaving a
    // sliver.
    if (w - sw < kStretchSlack && h - sh < kStretchSlack)
    {
        fit.bounds = { 0.0f, 0.0f, w, h };
        fit.transform = juce::AffineTransform::scale (w / base.x, h / base.y);
        return fit;
    }

    // The 0.001 keeps a product such as 539.9999 from flooring to 539.
    const float pw = std::floor (std::min (w, sw) + 0.001f);
    const float ph = std::floor (std::min (h, sh) + 0.001f);
    const float px = std::floor ((w - pw) * 0.5f);
    fit.bounds = { px, 0.0f, pw, ph };
    // The scale uses the floored size, so the panel fills exactly pw x ph pixels before it is
    // shifted right by px.
    fit.transform = juce::AffineTransform::scale (pw / base.x, ph / base.y).translated (px, 0.0f);
    return fit;
}

} // namespace KorvaneOD::ui::sizes
