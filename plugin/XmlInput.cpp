#include "XmlInput.h"

#include <cmath>
#include <optional>
#include <string>

namespace KorvaneOD
{

namespace
{

bool isContinuation (unsigned char byte) noexcept   { return (byte & 0xc0) == 0x80; }

/** Appends the text up to the first zero byte, with each malformed sequence replaced. */
void appendWellFormedUtf8 (std::string& out, const unsigned char* bytes, size_t size)
{
    static const char replacement[] = "\xef\xbf\xbd";

    size_t i = 0;

    while (i < size && bytes[i] != 0)
    {
        const auto lead = bytes[i];
        size_t length = 0;

        if (lead < 0x80)                       length = 1;
        else if (lead >= 0xc2 && lead <= 0xdf) length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4;

        bool wellFormed = length > 0 && i + length <= size;

        for (size_t k = 1; wellFormed && k < length; ++k)
            wellFormed = isContinuation (bytes[i + k]);

        if (wellFormed)
        {
            out.append (reinterpret_cast<const char*> (bytes + i), length);
            i += length;
        }
        else
        {
            out.append (replacement, 3);
            ++i;
        }
    }
}

//==============================================================================
constexpr int kMaxExponentDigits = 3;
constexpr int kMaxIntegerDigits = 400;

/** A text the framework's number reader reads safely and as the value the given text stands
    for, or nothing when the given text is such a text already.

    The reader skips leading white space, takes a sign, "nan" or "inf", else an integer part
    (leading zeros dropped), one '.', a fraction, and an exponent of 'e' or 'E', a sign and
    digits (leading zeros dropped). An exponent run beyond three significant digits becomes
    "999", still infinity or zero for any double; an integer part beyond 400 significant digits
    makes the text "inf" or "-inf". */
std::optional<juce::String> boundedNumberText (const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();
    const auto negative = *p == '-';

    if (*p == '-' || *p == '+')
        ++p;

    const auto mantissaStart = p;

    while (*p == '0')
        ++p;

    int integerDigits = 0;

    for (; p.isDigit(); ++p)
        if (++integerDigits > kMaxIntegerDigits)
            return juce::String (negative ? "-inf" : "inf");

    auto hasDigits = p != mantissaStart;

    if (*p == '.')
        for (++p; p.isDigit(); ++p)
            hasDigits = true;

    // Without a digit there is no number, and the reader stops before any exponent.
    if (! hasDigits || (*p != 'e' && *p != 'E'))
        return std::nullopt;

    if (*++p == '-' || *p == '+')
        ++p;

    while (*p == '0')
        ++p;

    const auto digitsStart = p;
    int exponentDigits = 0;

    for (; p.isDigit(); ++p)
        ++exponentDigits;

    if (exponentDigits <= kMaxExponentDigits)
        return std::nullopt;

    return juce::String (text.getCharPointer(), digitsStart) + "999" + juce::String (p);
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    auto* bytes = static_cast<const unsigned char*> (data);
    juce::String utf16Converted;

    if (size >= 2 && (juce::CharPointer_UTF16::isByteOrderMarkBigEndian (bytes)
                       || juce::CharPointer_UTF16::isByteOrderMarkLittleEndian (bytes)))
    {
        utf16Converted = juce::String::createStringFromData (bytes, (int) juce::jmin (size, (size_t) 0x7fffffff));
        bytes = reinterpret_cast<const unsigned char*> (utf16Converted.toRawUTF8());
        size = utf16Converted.getNumBytesAsUTF8();
    }
    else if (size >= 3 && juce::CharPointer_UTF8::isByteOrderMark (bytes))
    {
        bytes += 3;
        size -= 3;
    }

    std::string text;
    text.reserve (size + 16);
    appendWellFormedUtf8 (text, bytes, size);

    if (text.empty())
        return {};

    // The padding zeros stay inside the string's own buffer (the framework copies the bytes as
    // they are), so the parser's one-step overruns read zeros instead of foreign memory.
    text.append (16, '\0');

    return juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
}

double readNumber (const juce::String& text)
{
    const auto bounded = boundedNumberText (text);
    const auto value = (bounded ? *bounded : text).getDoubleValue();
    return std::isnan (value) ? 0.0 : value;
}

bool frameworkReadsNumber (const juce::String& text)
{
    return ! boundedNumberText (text) && ! std::isnan (text.getDoubleValue());
}

} // namespace KorvaneOD
