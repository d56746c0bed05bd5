#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KorvaneOD::artwork
{

/** The maker's two marks as SVG documents: white, outlines only (no text elements), the letters
    taken from the given Inter face.

    The wordmark is the name "HARROWICK" in a 293.39 x 34 box. The lockup is a round emblem
    64 x 64 followed by the same wordmark, centred on it, in a 374.338 x 64 box, so that a window
    switching between the two keeps the letters where they were. */
juce::String wordmarkSvg (const juce::Typeface::Ptr& face);
juce::String lockupSvg (const juce::Typeface::Ptr& face);

/** A path as SVG path data (absolute M, L, Q, C and Z commands, numbers to 3 decimals). */
juce::String svgPathData (const juce::Path& path);

} // namespace KorvaneOD::artwork
