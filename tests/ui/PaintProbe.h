#pragma once

// Painting into images with the software renderer, and looking at the result.

#include <juce_graphics/juce_graphics.h>

#include <functional>

namespace KorvaneOD::test
{

/** An image of the given size in layout units at the given device scale, painted by paint in
    layout units (the context reports the scale as its physical pixel scale). */
inline juce::Image paintAt (float scale, juce::Point<int> size, const std::function<void (juce::Graphics&)>& paint,
                            juce::Colour background = juce::Colours::transparentBlack)
{
    juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) size.x * scale),
                       juce::roundToInt ((float) size.y * scale), true, juce::SoftwareImageType());
    image.clear (image.getBounds(), background);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    paint (g);
    return image;
}

/** The colour of the device pixel under a point in layout units. */
inline juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt ((int) std::floor (x * scale), (int) std::floor (y * scale));
}

inline int channelDistance (juce::Colour a, juce::Colour b)
{
    const auto d = [] (juce::uint8 p, juce::uint8 q) { return std::abs ((int) p - (int) q); };
    return std::max ({ d (a.getAlpha(), b.getAlpha()), d (a.getRed(), b.getRed()), d (a.getGreen(), b.getGreen()),
                       d (a.getBlue(), b.getBlue()) });
}

/** The bounds, in layout units, of the device pixels within area (layout units) for which
    matches is true; empty when there are none. */
inline juce::Rectangle<float> boundsWhere (const juce::Image& image, float scale, juce::Rectangle<float> area,
                                           const std::function<bool (juce::Colour)>& matches)
{
    const auto pixels = (area * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    int left = pixels.getRight(), top = pixels.getBottom(), right = pixels.getX(), bottom = pixels.getY();
    bool any = false;

    for (int y = pixels.getY(); y < pixels.getBottom(); ++y)
        for (int x = pixels.getX(); x < pixels.getRight(); ++x)
            if (matches (image.getPixelAt (x, y)))
            {
                any = true;
                left = std::min (left, x);
                right = std::max (right, x + 1);
                top = std::min (top, y);
                bottom = std::max (bottom, y + 1);
            }

    if (! any)
        return {};

    return juce::Rectangle<int>::leftTopRightBottom (left, top, right, bottom).toFloat() / scale;
}

/** Bounds of the pixels that differ from the background by more than a little. */
inline juce::Rectangle<float> inkWhere (const juce::Image& image, float scale, juce::Rectangle<float> area,
                                        juce::Colour background)
{
    return boundsWhere (image, scale, area, [background] (juce::Colour c) { return channelDistance (c, background) > 24; });
}

/** Whether some device pixel in the area is within tolerance of the colour. */
inline bool hasColour (const juce::Image& image, float scale, juce::Rectangle<float> area, juce::Colour colour,
                       int tolerance = 2)
{
    return ! boundsWhere (image, scale, area, [=] (juce::Colour c) { return channelDistance (c, colour) <= tolerance; })
                 .isEmpty();
}

} // namespace KorvaneOD::test
