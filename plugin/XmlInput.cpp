#include "XmlInput.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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
/** Follows a document the way the framework's parser will read it, counting how deep elements
    nest, without building anything and without recursion.

    The parser's own rules, which the scan mirrors: a comment runs from "<!--" to the next "-->",
    a processing instruction from "<?" to the next "?>", a CDATA section from "<![CDATA[" to the
    next "]]>", a DOCTYPE from "<!DOCTYPE" to the '>' that balances every '<' after it; an end tag
    ends the innermost open element whatever its name and runs to the next '>'; in a start tag,
    quoted values may hold '<' and '>'; "/>" closes the element it ends; the parser reads only
    the root element and stops at its end. Where the parser would read something the scan does
    not follow in exactly the same way, the scan refuses the document (see parseXmlDocument), so
    a document it lets through never nests deeper for the parser than the scan counted. */
class NestingScan
{
public:
    explicit NestingScan (std::string_view documentText) : text (documentText) {}

    /** True when the root element nests no deeper than maxDepth and nothing stands in the way. */
    bool staysWithin (int maxDepth)
    {
        int depth = 0;

        while (pos < text.size())
        {
            const auto c = text[pos];

            if (c == '&')
            {
                if (! skipReference())
                    return false;

                continue;
            }

            if (c != '<')
            {
                ++pos;
                continue;
            }

            if (startsWith ("<!--"))
            {
                if (! skipPast ("-->", 4))
                    return false;
            }
            else if (startsWith ("<?"))
            {
                if (! skipPast ("?>", 2))
                    return false;
            }
            else if (startsWith ("<![CDATA["))
            {
                if (! skipPast ("]]>", 9))
                    return false;
            }
            else if (startsWith ("<!DOCTYPE"))
            {
                if (! skipDoctype())
                    return false;
            }
            else if (at (pos + 1) == '/')
            {
                if (! skipPast (">", 2))
                    return false;

                if (depth > 0 && --depth == 0)
                    return true; // the root element ended; the parser reads no further
            }
            else if (isNameChar (at (pos + 1)))
            {
                if (++depth > maxDepth)
                    return false;

                ++pos;
                bool closesItself = false;

                if (! skipStartTag (closesItself))
                    return false;

                if (closesItself && --depth == 0)
                    return true;
            }
            else
            {
                return false;
            }
        }

        return true; // unfinished: the parser fails at the end without going any deeper
    }

private:
    /** The byte at i, or 0 past the end (the text holds no zero bytes). */
    unsigned char at (size_t i) const noexcept   { return i < text.size() ? (unsigned char) text[i] : 0; }

    bool startsWith (std::string_view s) const noexcept   { return text.compare (pos, s.size(), s) == 0; }

    /** The parser's name characters. Names are ASCII in our documents; a byte beyond ASCII in a
        name or between a tag's attributes is refused, as the parser's own judgement of it
        depends on the locale. */
    static bool isNameChar (unsigned char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    static bool isSpace (unsigned char c) noexcept   { return c == ' ' || (c >= 9 && c <= 13); }

    static int digitValue (unsigned char c, int base) noexcept
    {
        if (c >= '0' && c <= '9')                   return c - '0';
        if (base == 16 && c >= 'a' && c <= 'f')     return c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F')     return c - 'A' + 10;
        return -1;
    }

    /** Moves past the next occurrence of the marker, searched from `from` bytes on. */
    bool skipPast (std::string_view marker, size_t from)
    {
        const auto found = text.find (marker, pos + from);

        if (found == std::string_view::npos)
            return false;

        pos = found + marker.size();
        return true;
    }

    bool skipDoctype()
    {
        pos += 9;

        for (int open = 1; open > 0; ++pos)
        {
            if (pos >= text.size())
                return false;

            if (text[pos] == '<')
                ++open;
            else if (text[pos] == '>')
                --open;
        }

        return true;
    }

    void skipSpaces() noexcept
    {
        while (isSpace (at (pos)))
            ++pos;
    }

    void skipName() noexcept
    {
        while (isNameChar (at (pos)))
            ++pos;
    }

    /** From the name of a start tag to just past its '>' or "/>". */
    bool skipStartTag (bool& closesItself)
    {
        skipName();

        for (;;)
        {
            skipSpaces();

            if (at (pos) == '/' && at (pos + 1) == '>')
            {
                pos += 2;
                closesItself = true;
                return true;
            }

            if (at (pos) == '>')
            {
                ++pos;
                return true;
            }

            if (! isNameChar (at (pos)))
                return false;

            skipName();
            skipSpaces();

            if (at (pos) != '=')
                return false;

            ++pos;
            skipSpaces();

            const auto quote = at (pos);

            if (quote != '"' && quote != '\'')
                return false;

            ++pos;

            while (at (pos) != quote)
            {
                if (pos >= text.size())
                    return false;

                if (at (pos) == '&')
                {
                    if (! skipReference())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            ++pos;
        }
    }

    /** An entity reference at pos: one of the five named ones (in any letter case, as the parser
        takes them), or a character reference of 1 to 12 decimal or 1 to 8 hexadecimal digits
        (the parser's limits) naming a Unicode character. Anything else is refused. */
    bool skipReference()
    {
        for (std::string_view name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
        {
            bool matches = true;

            for (size_t k = 0; k < name.size() && matches; ++k)
            {
                const auto c = at (pos + 1 + k);
                matches = (c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c) == name[k];
            }

            if (matches)
            {
                pos += 1 + name.size();
                return true;
            }
        }

        if (at (pos + 1) != '#')
            return false;

        auto i = pos + 2;
        const auto base = (at (i) == 'x' || at (i) == 'X') ? 16 : 10;

        if (base == 16)
            ++i;

        const auto maxDigits = base == 16 ? 8 : 12;
        std::uint64_t code = 0;
        int digits = 0;

        for (int value; (value = digitValue (at (i), base)) >= 0; ++i)
        {
            if (++digits > maxDigits)
                return false;

            code = code * (std::uint64_t) base + (std::uint64_t) value;
        }

        if (digits == 0 || at (i) != ';' || code > 0x10ffff)
            return false;

        pos = i + 1;
        return true;
    }

    std::string_view text;
    size_t pos = 0;
};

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
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size, int maxDepth)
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

    if (text.empty() || ! NestingScan (text).staysWithin (maxDepth))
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
