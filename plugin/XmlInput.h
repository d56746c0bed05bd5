#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

/*  Reading XML that comes from outside: a host's saved state, a presets file edited or damaged by
    hand. Both readers of the plug-in go through here, so that each rule about such input is made
    once. */
namespace KorvaneOD
{

/** Our documents nest three elements deep; anything deeper than this is not ours. */
inline constexpr int kMaxXmlDepth = 16;

/** Parses bytes that may be damaged in any way as one whole XML document, and returns its root
    element, or null when they hold none.

    The framework's parser trusts its input to be well-formed UTF-8 that ends in a zero: a lead
    byte whose continuation bytes are missing, or a character reference cut off at the end, makes
    it step over the terminating zero and read past the text. So the bytes are first made into
    text it can walk safely: a UTF-16 document (by its byte-order mark) is converted, a UTF-8
    byte-order mark is dropped, the text ends at the first zero byte, every malformed UTF-8
    sequence becomes U+FFFD, and zero bytes follow the text so that a step past its end still
    lands on a zero. Well-formed text reaches the parser unchanged.

    The parser also recurses once per level of nesting, so a document nested some ten thousand
    levels deep runs the calling thread out of stack. A linear scan of the text therefore comes
    first and refuses (null) a document whose root element nests deeper than maxDepth, and
    one that holds what the scan cannot follow exactly the way the parser will: an entity
    reference other than the five named ones and a numeric character reference of a Unicode
    character (the parser reads any other reference up to the next ';', wherever that is, and may
    parse what it expands to as elements), or anything but names, white space and quoted values
    inside a tag. Our writer produces none of these. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size, int maxDepth = kMaxXmlDepth);

/** The number a text from outside stands for (an attribute value of a state or of the presets
    file), read as the framework reads numbers: leading white space is skipped, reading stops at
    the first character that cannot continue the number, a text that is not a number reads as 0,
    "inf" as infinity. Two things are read differently, the same way for every reader:
    - "nan" reads as 0, like any other text that is not a number: handed to a parameter it would
      survive every range limit;
    - a run of digits too long for the framework's reader (an exponent of more than three
      significant digits, which it accumulates in a plain int that overflows; an integer part of
      more than 400 significant digits) is read for the value it stands for: infinity or zero by
      the exponent's sign, infinity of the number's sign for such an integer part. */
double readNumber (const juce::String& text);

/** True when the framework's own reader, given the text as it is, reads readNumber (text): false
    for "nan" and for the overlong runs above. A restored text that this accepts may be left for
    the framework to read. */
bool frameworkReadsNumber (const juce::String& text);

} // namespace KorvaneOD
