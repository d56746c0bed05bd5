#include "XmlInput.h"

#include <expat.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace KorvaneOD
{

namespace
{

constexpr char32_t kReplacement = 0xfffd;

/** The characters an XML 1.0 document may hold. */
constexpr bool isXmlChar (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd
        || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (! isXmlChar (c))
        c = kReplacement;

    if (c < 0x80)
    {
        out += (char) c;
    }
    else if (c < 0x800)
    {
        out += (char) (0xc0 | (c >> 6));
        out += (char) (0x80 | (c & 0x3f));
    }
    else if (c < 0x10000)
    {
        out += (char) (0xe0 | (c >> 12));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (c >> 18));
        out += (char) (0x80 | ((c >> 12) & 0x3f));
        out += (char) (0x80 | ((c >> 6) & 0x3f));
        out += (char) (0x80 | (c & 0x3f));
    }
}

/** Decodes UTF-8 up to the first zero byte. A sequence is taken only in its shortest form and
    for a Unicode scalar value (the second byte's range depends on the first, as in the Unicode
    standard's table of well-formed sequences); anything else yields U+FFFD for its first byte. */
void appendStrictUtf8 (std::string& out, const unsigned char* bytes, size_t size)
{
    size_t i = 0;

    while (i < size && bytes[i] != 0)
    {
        const auto lead = bytes[i];

        if (lead < 0x80)
        {
            appendUtf8 (out, lead);
            ++i;
            continue;
        }

        size_t length = 0;
        unsigned char secondMin = 0x80, secondMax = 0xbf;

        if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
        else if (lead == 0xe0)                  { length = 3; secondMin = 0xa0; }
        else if (lead == 0xed)                  { length = 3; secondMax = 0x9f; }
        else if (lead >= 0xe1 && lead <= 0xef)  length = 3;
        else if (lead == 0xf0)                  { length = 4; secondMin = 0x90; }
        else if (lead == 0xf4)                  { length = 4; secondMax = 0x8f; }
        else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;

        bool wellFormed = length > 0 && i + length <= size
                       && bytes[i + 1] >= secondMin && bytes[i + 1] <= secondMax;

        for (size_t k = 2; wellFormed && k < length; ++k)
            wellFormed = (bytes[i + k] & 0xc0) == 0x80;

        if (! wellFormed)
        {
            appendUtf8 (out, kReplacement);
            ++i;
            continue;
        }

        std::uint32_t c = lead & (0xff >> (length + 1));

        for (size_t k = 1; k < length; ++k)
            c = (c << 6) | (bytes[i + k] & 0x3f);

        appendUtf8 (out, c);
        i += length;
    }
}

/** Decodes UTF-16 of the given byte order (after its byte-order mark) up to the first zero
    character; a surrogate without its partner yields U+FFFD, as does an odd last byte. */
void appendStrictUtf16 (std::string& out, const unsigned char* bytes, size_t size, bool bigEndian)
{
    const auto unitAt = [&] (size_t i) -> std::uint32_t
    {
        return bigEndian ? (std::uint32_t) ((bytes[i] << 8) | bytes[i + 1])
                         : (std::uint32_t) ((bytes[i + 1] << 8) | bytes[i]);
    };

    size_t i = 0;

    for (; i + 1 < size; i += 2)
    {
        const auto unit = unitAt (i);

        if (unit == 0)
            return;

        if (unit >= 0xd800 && unit <= 0xdbff && i + 3 < size)
        {
            const auto next = unitAt (i + 2);

            if (next >= 0xdc00 && next <= 0xdfff)
            {
                appendUtf8 (out, 0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
                i += 2;
                continue;
            }
        }

        appendUtf8 (out, unit >= 0xd800 && unit <= 0xdfff ? (std::uint32_t) kReplacement : unit);
    }

    if (i < size)
        appendUtf8 (out, kReplacement);
}

/** Rewrites every character reference to something XML cannot hold ("&#1;", "&#xD800;",
    "&#1114112;", a reference with a hundred digits) as a reference to U+FFFD. Our writer writes a
    control character in a name that way; left as it is, the reference would make the parser
    refuse the whole document. References to XML characters, and anything that is not a complete
    reference, stay as they are. */
std::string withReadableCharacterReferences (const std::string& text)
{
    std::string out;
    out.reserve (text.size());
    size_t i = 0;

    while (i < text.size())
    {
        const auto amp = text.find ("&#", i);

        if (amp == std::string::npos)
            break;

        out.append (text, i, amp - i);

        auto k = amp + 2;
        const bool hex = k < text.size() && text[k] == 'x';

        if (hex)
            ++k;

        const auto digitsStart = k;
        std::uint64_t value = 0;
        bool outOfRange = false;

        for (; k < text.size(); ++k)
        {
            const auto c = text[k];
            int digit = -1;

            if (c >= '0' && c <= '9')                 digit = c - '0';
            else if (hex && c >= 'a' && c <= 'f')     digit = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F')     digit = c - 'A' + 10;

            if (digit < 0)
                break;

            value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
            outOfRange = outOfRange || value > 0x10ffff;
        }

        if (k > digitsStart && k < text.size() && text[k] == ';'
            && (outOfRange || ! isXmlChar ((std::uint32_t) value)))
        {
            out += "&#65533;";
            i = k + 1;
        }
        else
        {
            out.append (text, amp, 2);
            i = amp + 2;
        }
    }

    out.append (text, i, std::string::npos);
    return out;
}

/** The bytes as text of XML characters in UTF-8 (see parseXmlDocument). */
std::string readableText (const unsigned char* bytes, size_t size)
{
    std::string text;
    text.reserve (size + 16);

    if (size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff)
        appendStrictUtf16 (text, bytes + 2, size - 2, true);
    else if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe)
        appendStrictUtf16 (text, bytes + 2, size - 2, false);
    else if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        appendStrictUtf8 (text, bytes + 3, size - 3);
    else
        appendStrictUtf8 (text, bytes, size);

    return withReadableCharacterReferences (text);
}

//==============================================================================
/** Builds an element tree from expat's callbacks.

    Children are gathered per open element and handed over when it ends, each put in front of
    the ones after it: the framework appends a child by walking its siblings, which a document of
    a million siblings would turn into a hang. */
class TreeBuilder
{
public:
    TreeBuilder (XML_Parser p, int depthLimit, size_t inputSize)
        : parser (p), maxDepth (depthLimit),
          // What expanded entities may add to the tree, beyond the text itself.
          budget (8 * inputSize + 1024 * 1024)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
    }

    /** The root element, once the whole document was read without a refusal. */
    std::unique_ptr<juce::XmlElement> takeRoot()   { return refused ? nullptr : std::move (root); }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void refuse()
    {
        refused = true;
        XML_StopParser (parser, XML_FALSE);
    }

    bool spend (size_t bytes)
    {
        if (bytes > budget)
        {
            refuse();
            return false;
        }

        budget -= bytes;
        return true;
    }

    void flushText()
    {
        if (! text.empty() && ! open.empty())
        {
            auto content = juce::String::fromUTF8 (text.data(), (int) text.size());

            if (content.containsNonWhitespaceChars())
                open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (content)));
        }

        text.clear();
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (self.refused)
            return;

        self.flushText();

        if ((int) self.open.size() >= self.maxDepth || self.root != nullptr)
            return self.refuse();

        size_t count = 0, bytes = std::strlen (name) + 64;

        for (auto** a = attributes; *a != nullptr; a += 2, ++count)
            bytes += std::strlen (a[0]) + std::strlen (a[1]);

        if ((int) count > kMaxXmlAttributes || ! self.spend (bytes))
            return self.refuse();

        auto element = std::make_unique<juce::XmlElement> (juce::String::fromUTF8 (name));

        for (auto** a = attributes; *a != nullptr; a += 2)
            element->setAttribute (juce::Identifier (juce::String::fromUTF8 (a[0])), juce::String::fromUTF8 (a[1]));

        self.open.push_back ({ std::move (element), {} });
    }

    static void XMLCALL endElement (void* userData, const XML_Char*)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (self.refused || self.open.empty())
            return;

        self.flushText();

        auto ended = std::move (self.open.back());
        self.open.pop_back();

        for (auto child = ended.children.rbegin(); child != ended.children.rend(); ++child)
            ended.element->insertChildElement (child->release(), 0);

        if (self.open.empty())
            self.root = std::move (ended.element);
        else
            self.open.back().children.push_back (std::move (ended.element));
    }

    static void XMLCALL characterData (void* userData, const XML_Char* s, int length)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (self.refused || self.open.empty() || length <= 0 || ! self.spend ((size_t) length))
            return;

        self.text.append (s, (size_t) length);
    }

    XML_Parser parser;
    const int maxDepth;
    size_t budget;
    bool refused = false;
    std::vector<Open> open;
    std::string text;
    std::unique_ptr<juce::XmlElement> root;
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
    makes the text "inf" or "-inf"; a mantissa of zeros with an exponent makes it "0" or "-0". */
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
    auto isZero = integerDigits == 0;

    if (*p == '.')
    {
        for (++p; p.isDigit(); ++p)
        {
            hasDigits = true;
            isZero = isZero && *p == '0';
        }
    }

    // Without a digit there is no number, and the reader stops before any exponent.
    if (! hasDigits || (*p != 'e' && *p != 'E'))
        return std::nullopt;

    // Zero times any power of ten is zero; the reader makes a large exponent infinity first.
    if (isZero)
        return juce::String (negative ? "-0" : "0");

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
    if (data == nullptr || size == 0 || maxDepth < 1)
        return {};

    const auto text = readableText (static_cast<const unsigned char*> (data), size);

    if (text.empty() || text.size() > (size_t) std::numeric_limits<int>::max())
        return {};

    // The text is UTF-8 now whatever its declaration says.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
        parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

    if (parser == nullptr)
        return {};

    // External entities are never read. Expat bounds what internal entities expand to (its
    // protection against exponential expansion is on by default); the builder bounds what they
    // may add to the tree.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    TreeBuilder builder (parser.get(), maxDepth, text.size());

    if (XML_Parse (parser.get(), text.data(), (int) text.size(), XML_TRUE) != XML_STATUS_OK)
        return {};

    return builder.takeRoot();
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
