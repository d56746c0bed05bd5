#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace KorvaneOD
{

/** Parses bytes that may be damaged in any way (a host's saved state, a presets file edited or
    truncated by hand) as one whole XML document, and returns its root element, or null when they
    hold none.

    The framework's parser trusts its input to be well-formed UTF-8 that ends in a zero: a lead
    byte whose continuation bytes are missing, or a character reference cut off at the end, makes
    it step over the terminating zero and read past the text. So the bytes are first made into
    text it can walk safely: a UTF-16 document (by its byte-order mark) is converted, a UTF-8
    byte-order mark is dropped, the text ends at the first zero byte, every malformed UTF-8
    sequence becomes U+FFFD, and zero bytes follow the text so that a step past its end still
    lands on a zero. Well-formed text reaches the parser unchanged. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size);

} // namespace KorvaneOD
