/*
 * Maps an asset's rectangle from image-set pixels into layout units and picks the image set for a
 * screen. Set pixels scale by k = at.scale / set scale and shift so that the set's origin lands on
 * (at.x, at.y). imageTransform and assetRect share this mapping, artBounds unions it over all
 * sets, and imageFile gives each image's path.
 */
#include "ui/skin/ArtworkPlacement.h"

namespace KorvaneOD::ui::art
{

namespace
{
    juce::Rectangle<int> rectIn (Asset asset, int set)
    {
        const auto& r = info (asset).rects[(size_t) set];
        return { r.x, r.y, r.w, r.h };
    }

    // Layout units per set pixel.
    double setToLayout (int set, const Placement& at)
    {
        return at.scale / kSets[(size_t) set].scale;
    }

    juce::Point<double> originInLayout (Asset asset, int set, const Placement& at)
    {
        const auto& s = kSets[(size_t) set];
        const auto r = rectIn (asset, set);
        const auto k = setToLayout (set, at);
        // Example: kTallPlacement with set 0 gives k = 1, so "still" at x 97 maps to 82.5 + (97 -
        // 82.5) * 1 = 97; in set 1, k = 0.5 and x 196 maps to 82.5 + (196 - 165) * 0.5 = 98.
        return { at.x + (r.getX() - s.originX) * k, at.y + (r.getY() - s.originY) * k };
    }
} // namespace

int imageSetFor (float physicalPixelScale, double layoutScale)
{
    // A hair less than the exact need, so that a set made for this very scale is not lost to rounding.
    const double need = (double) physicalPixelScale * layoutScale - 0.000001;

    for (size_t set = 0; set < kSets.size(); ++set)
        if (kSets[set].scale >= need)
            return (int) set;

    return (int) kSets.size() - 1;
}

juce::AffineTransform imageTransform (Asset asset, int set, const Placement& at)
{
    const auto k = (float) setToLayout (set, at);
    const auto origin = originInLayout (asset, set, at).toFloat();
    // Scaling first and then translating puts image pixel (0, 0) at the rectangle's origin.
    return juce::AffineTransform::scale (k).translated (origin.x, origin.y);
}

juce::Rectangle<float> assetRect (Asset asset, int set, const Placement& at)
{
    const auto r = rectIn (asset, set);
    const auto k = setToLayout (set, at);
    const auto origin = originInLayout (asset, set, at);
    return { (float) origin.x, (float) origin.y, (float) (r.getWidth() * k), (float) (r.getHeight() * k) };
}

juce::Rectangle<int> artBounds (std::initializer_list<Asset> assets, const Placement& at)
{
    juce::Rectangle<float> all;

    for (auto asset : assets)
        for (int set = 0; set < (int) kSets.size(); ++set)
            all = all.getUnion (assetRect (asset, set, at));

    return all.getSmallestIntegerContainer();
}

int clampFrame (Asset asset, int frame)
{
    // An asset with 0 or 1 frames allows only frame 0; a 121-frame knob allows 0 to 120.
    return juce::jlimit (0, std::max (1, info (asset).frames) - 1, frame);
}

juce::File imageFile (const juce::File& resources, Asset asset, int set, int frame)
{
    const auto folder = resources.getChildFile ("ui").getChildFile (kSets[(size_t) set].name);
    const auto& a = info (asset);

    if (a.frames < 2)
        return folder.getChildFile (juce::String (a.name) + ".png");

    // Frame 7 gives "007.png"; frame 200 on a 121-frame strip is clamped to "120.png".
    return folder.getChildFile (a.name).getChildFile (juce::String (clampFrame (asset, frame)).paddedLeft ('0', 3) + ".png");
}

} // namespace KorvaneOD::ui::art
