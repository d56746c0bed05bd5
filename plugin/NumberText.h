#pragma once

#include <juce_core/juce_core.h>

/*  Reading numbers written as text by outside hands: the values of a host's saved state, of the
    presets file and of a brand mark's drawing. Every such reader goes through here, so that a
    text reads as the same number everywhere. */
namespace KorvaneOD
{

/** The number a text from outside stands for (an attribute value of a state or of the presets
    file), read as the framework reads numbers: leading white space is skipped, reading stops at
    the first character that cannot continue the number, a text that is not a number reads as 0,
    "inf" as infinity. Some things are read differently, the same way for every reader:
    - "nan" reads as 0, like any other text that is not a number: handed to a parameter it would
      survive every range limit;
    - a run of digits too long for the framework's reader (an exponent of more than three
      significant digits, which it accumulates in a plain int that overflows; an integer part of
      more than 400 significant digits) is read for the value it stands for: infinity or zero by
      the exponent's sign, infinity of the number's sign for such an integer part;
    - a mantissa of zeros is zero whatever the exponent (the framework reads "0e999" as
      infinity). */
double readNumber (const juce::String& text);

/** True when the framework's own reader, given the text as it is, reads readNumber (text): false
    for "nan" and for the texts above. A restored text that this accepts may be left for the
    framework to read. */
bool frameworkReadsNumber (const juce::String& text);

} // namespace KorvaneOD
