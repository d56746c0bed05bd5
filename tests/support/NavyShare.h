#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KorvaneOD::test
{

/** Share of a picture's pixels in the pedal's navy (every fourth pixel of every fourth row): about
    a fifth or more wherever the pedal is shown, none on a blank or black window. */
inline double navyShare (const juce::Image& picture)
{
    if (! picture.isValid())
        return 0.0;

    int navy = 0, all = 0;
    for (int y = 0; y < picture.getHeight(); y += 4)
        for (int x = 0; x < picture.getWidth(); x += 4, ++all)
        {
            const auto c = picture.getPixelAt (x, y);
            const float r = c.getFloatRed(), g = c.getFloatGreen(), b = c.getFloatBlue();
            navy += (b > r + 0.06f && b > g + 0.02f && b < 0.7f) ? 1 : 0;
        }

    return all > 0 ? (double) navy / all : 0.0;
}

} // namespace KorvaneOD::test
