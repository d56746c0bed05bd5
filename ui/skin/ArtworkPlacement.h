#pragma once

#include "ui/skin/ArtworkTables.h"

#include <juce_graphics/juce_graphics.h>

#include <initializer_list>

/* Where the artwork's images land in layout units, and which image set suits a screen. */
namespace KorvaneOD::ui::art
{

/** The image set for drawing at the given physical pixel scale (device pixels per layout unit)
    in a layout placed at the given scale: the first set with at least as many pixels per master
    pixel as the screen shows, else the densest. */
int imageSetFor (float physicalPixelScale, double layoutScale);

/** The transform that draws an image of the set at its rectangle's place in the layout. */
juce::AffineTransform imageTransform (Asset asset, int set, const Placement& at);

/** The asset's rectangle in the given set, mapped into layout units. */
juce::Rectangle<float> assetRect (Asset asset, int set, const Placement& at);

/** The smallest integer rectangle holding the given assets' rectangles in every image set. */
juce::Rectangle<int> artBounds (std::initializer_list<Asset> assets, const Placement& at);

/** The image file of an asset's frame (one-frame assets ignore the frame) under the resource
    folder: ui/<set>/<asset>.png or ui/<set>/<asset>/<NNN>.png. */
juce::File imageFile (const juce::File& resources, Asset asset, int set, int frame);

/** The frame clamped to the asset's frames. */
int clampFrame (Asset asset, int frame);

} // namespace KorvaneOD::ui::art
