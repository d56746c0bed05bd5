#pragma once

#include <juce_graphics/juce_graphics.h>

namespace KorvaneOD::artwork
{

/** Encodes an ARGB image as an 8-bit RGBA PNG (straight alpha), or an RGB image as RGB.

    The framework's own writer compresses at zlib's default level, which made compression most
    of the generator's time; this one picks each row's filter by the usual smallest-sum rule and
    deflates at a faster level for files of nearly the same size. Same image, same bytes. */
juce::MemoryBlock encodePng (const juce::Image& image);

} // namespace KorvaneOD::artwork
