#include "XmlInput.h"

#include <expat.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace KorvaneOD
{

namespace
{

constexpr char32_t kReplacement = 0xfffd;

constexpr bool isXmlChar (std::uint32_t c) noexcept   { return isXmlCharacter (c); }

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
            // A run of printable ASCII, most of any document, is taken as it is in one go.
            auto end = i;

            while (end < size && bytes[end] >= 0x20 && bytes[end] < 0x80)
                ++end;

            if (end > i)
            {
                out.append (reinterpret_cast<const char*> (bytes + i), end - i);
                i = end;
                continue;
            }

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

/** Appends the character reference at text[amp] ("&#…;" or "&#x…;") and returns where the text
    goes on. A reference to something XML cannot hold ("&#1;", "&#xD800;", "&#1114112;", a
    hundred digits, 2^32 + 65) is written as a reference to U+FFFD: our writer writes a control
    character in a name that way, and left as it is the parser would refuse the whole document.
    Anything else, a reference to an XML character or an incomplete one, stays as it is. */
size_t appendCharacterReference (std::string& out, const std::string& text, size_t amp)
{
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

        // Once beyond U+10FFFF it stays beyond, however the 64 bits wrap afterwards.
        value = value * (hex ? 16u : 10u) + (std::uint64_t) digit;
        outOfRange = outOfRange || value > 0x10ffff;
    }

    if (k > digitsStart && k < text.size() && text[k] == ';'
        && (outOfRange || ! isXmlChar ((std::uint32_t) value)))
    {
        out += "&#65533;";
        return k + 1;
    }

    out.append (text, amp, 2);
    return amp + 2;
}

/** Whether text[amp] begins a reference to an entity other than the five XML predefines
    ("&name;"). With no internal subset (refused) there is no other: such a name is either
    undeclared or declared in an external DTD, which is never read, and expat would leave the
    reference out of an attribute's value without a word. */
bool referencesAnUnknownEntity (const std::string& text, size_t amp)
{
    auto k = amp + 1;

    while (k < text.size() && (std::isalnum ((unsigned char) text[k]) || (unsigned char) text[k] >= 0x80
                               || text[k] == '_' || text[k] == ':' || text[k] == '.' || text[k] == '-'))
        ++k;

    if (k == amp + 1 || k >= text.size() || text[k] != ';')
        return false; // not a reference: expat finds the document malformed

    const auto name = text.substr (amp + 1, k - amp - 1);
    return name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot";
}

/** The text with every character reference to something XML cannot hold rewritten (see
    appendCharacterReference), or nothing when it refers to an entity that is not predefined
    (see referencesAnUnknownEntity). Comments, CDATA sections and processing instructions are
    copied as they are: "&#1;" or "&e;" in them is just those characters. */
std::optional<std::string> withReadableCharacterReferences (const std::string& text)
{
    struct Verbatim { const char* start; const char* end; };
    static constexpr Verbatim verbatim[] { { "<!--", "-->" }, { "<![CDATA[", "]]>" }, { "<?", "?>" } };

    std::string out;
    out.reserve (text.size());
    size_t i = 0;

    while (i < text.size())
    {
        // A plain loop: find_first_of searches its set of characters once for every character.
        auto next = i;

        while (next < text.size() && text[next] != '<' && text[next] != '&')
            ++next;

        if (next == text.size())
            break;

        out.append (text, i, next - i);
        i = next;

        if (text[i] == '&')
        {
            if (i + 1 < text.size() && text[i + 1] == '#')
            {
                i = appendCharacterReference (out, text, i);
                continue;
            }

            if (referencesAnUnknownEntity (text, i))
                return std::nullopt;

            out += '&';
            ++i;
            continue;
        }

        size_t through = i + 1;

        for (const auto& v : verbatim)
        {
            if (i + 1 < text.size() && text[i + 1] == v.start[1] && text.compare (i, std::strlen (v.start), v.start) == 0)
            {
                const auto end = text.find (v.end, i + std::strlen (v.start));
                through = end == std::string::npos ? text.size() : end + std::strlen (v.end);
                break;
            }
        }

        out.append (text, i, through - i);
        i = through;
    }

    out.append (text, i, std::string::npos);
    return out;
}

//==============================================================================
enum class Encoding { utf8, latin1, ascii, utf16be, utf16le };

bool equalsIgnoringCase (const std::string& a, const char* b)
{
    const auto length = std::strlen (b);

    if (a.size() != length)
        return false;

    for (size_t i = 0; i < length; ++i)
        if (std::tolower ((unsigned char) a[i]) != std::tolower ((unsigned char) b[i]))
            return false;

    return true;
}

/** The encoding name in an XML declaration at the start of text of an ASCII-compatible or
    (with step 2) UTF-16 encoding, read one character in `step` bytes; empty when there is no
    declaration or it names no encoding. Only the declaration's own short span is looked at. */
std::string declaredEncodingName (const unsigned char* bytes, size_t size, size_t step, size_t offset)
{
    constexpr size_t kLongestDeclaration = 256;

    std::string head;

    for (size_t i = offset; i < size && head.size() < kLongestDeclaration; i += step)
    {
        const auto c = bytes[i];

        if (c == 0 || c >= 0x80)
            break;

        head += (char) c;

        if (head.size() >= 2 && head.compare (head.size() - 2, 2, "?>") == 0)
            break;
    }

    if (head.compare (0, 5, "<?xml") != 0 || head.size() < 6 || ! std::isspace ((unsigned char) head[5]))
        return {};

    const auto end = head.find ("?>");
    const auto key = head.find ("encoding");

    if (end == std::string::npos || key == std::string::npos || key > end)
        return {};

    auto k = key + 8;

    while (k < end && std::isspace ((unsigned char) head[k])) ++k;
    if (k >= end || head[k] != '=') return {};
    ++k;
    while (k < end && std::isspace ((unsigned char) head[k])) ++k;
    if (k >= end || (head[k] != '"' && head[k] != '\'')) return {};

    const auto quote = head[k];
    const auto close = head.find (quote, k + 1);

    if (close == std::string::npos || close > end)
        return {};

    return head.substr (k + 1, close - k - 1);
}

/** How the bytes are encoded, by their byte-order mark, else by how they begin and what their
    declaration says: the encodings expat knows (UTF-8, UTF-16, ISO-8859-1, US-ASCII). Nothing
    for a declaration of any other encoding, or one that contradicts the byte-order mark. `skip`
    is set to the length of the byte-order mark. */
std::optional<Encoding> encodingOf (const unsigned char* bytes, size_t size, size_t& skip)
{
    skip = 0;
    std::optional<Encoding> utf16;

    if (size >= 2 && bytes[0] == 0xfe && bytes[1] == 0xff)         { utf16 = Encoding::utf16be; skip = 2; }
    else if (size >= 2 && bytes[0] == 0xff && bytes[1] == 0xfe)    { utf16 = Encoding::utf16le; skip = 2; }
    else if (size >= 4 && bytes[0] == 0 && bytes[1] == '<' && bytes[2] == 0 && bytes[3] == '?')  utf16 = Encoding::utf16be;
    else if (size >= 4 && bytes[0] == '<' && bytes[1] == 0 && bytes[2] == '?' && bytes[3] == 0)  utf16 = Encoding::utf16le;

    if (utf16)
    {
        const auto name = declaredEncodingName (bytes, size, 2, skip + (*utf16 == Encoding::utf16be ? 1 : 0));

        if (name.empty() || equalsIgnoringCase (name, "UTF-16")
            || equalsIgnoringCase (name, *utf16 == Encoding::utf16be ? "UTF-16BE" : "UTF-16LE"))
            return utf16;

        return std::nullopt;
    }

    const bool utf8Mark = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
    skip = utf8Mark ? 3 : 0;

    const auto name = declaredEncodingName (bytes, size, 1, skip);

    if (name.empty() || equalsIgnoringCase (name, "UTF-8"))
        return Encoding::utf8;

    if (utf8Mark)
        return std::nullopt;

    if (equalsIgnoringCase (name, "ISO-8859-1"))
        return Encoding::latin1;

    if (equalsIgnoringCase (name, "US-ASCII"))
        return Encoding::ascii;

    return std::nullopt;
}

/** Decodes single-byte text up to the first zero byte: ISO-8859-1 byte for code point, or
    US-ASCII, where a byte beyond 0x7F yields U+FFFD. */
void appendSingleBytes (std::string& out, const unsigned char* bytes, size_t size, bool latin1)
{
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        appendUtf8 (out, latin1 || bytes[i] < 0x80 ? bytes[i] : (std::uint32_t) kReplacement);
}

/** The bytes as text of XML characters in UTF-8 (see parseXmlDocument), or nothing when they
    declare an encoding we do not read. */
std::optional<std::string> readableText (const unsigned char* bytes, size_t size)
{
    size_t skip = 0;
    const auto encoding = encodingOf (bytes, size, skip);

    if (! encoding)
        return std::nullopt;

    std::string text;
    text.reserve (size + 16);
    bytes += skip;
    size -= skip;

    switch (*encoding)
    {
        case Encoding::utf8:     appendStrictUtf8 (text, bytes, size); break;
        case Encoding::latin1:   appendSingleBytes (text, bytes, size, true); break;
        case Encoding::ascii:    appendSingleBytes (text, bytes, size, false); break;
        case Encoding::utf16be:  appendStrictUtf16 (text, bytes, size, true); break;
        case Encoding::utf16le:  appendStrictUtf16 (text, bytes, size, false); break;
    }

    return withReadableCharacterReferences (text);
}

//==============================================================================
/** Builds an element tree from expat's callbacks.

    Children are gathered per open element and handed over when it ends, each put in front of
    the ones after it: the framework appends a child by walking its siblings, which a document of
    a million siblings would turn into a hang.

    A document type declaration with an internal subset is refused before expat reads the subset:
    no document of ours needs one, and it is where entity expansion, attribute defaults and
    expat's recursion over entities that refer to entities live. A reference to an entity expat
    skips (one of an external DTD, which is never read) is refused too; in attribute values, where
    expat leaves such a reference out without a word, the text was refused before it got here
    (referencesAnUnknownEntity).

    What the tree may cost the framework is bounded in proportion to the document, and so are the
    distinct attribute names it pools. */
class TreeBuilder
{
public:
    /** With a sink, the elements go to it and no tree is built. */
    TreeBuilder (XML_Parser p, int depthLimit, size_t inputSize, XmlElementSink* elementSink = nullptr)
        : parser (p), sink (elementSink), maxDepth (depthLimit),
          // What the tree may cost: an element costs the framework far more than its few bytes.
          budget (8 * inputSize + 1024 * 1024)
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, startElement, endElement);
        XML_SetCharacterDataHandler (parser, characterData);
        XML_SetStartDoctypeDeclHandler (parser, startDoctype);
        XML_SetSkippedEntityHandler (parser, skippedEntity);
    }

    /** The root element, once the whole document was read without a refusal. */
    std::unique_ptr<juce::XmlElement> takeRoot()   { return refused ? nullptr : std::move (root); }

    bool wasRefused() const noexcept               { return refused; }

private:
    struct Open
    {
        std::unique_ptr<juce::XmlElement> element;
        std::vector<std::unique_ptr<juce::XmlElement>> children;
    };

    void refuse()
    {
        if (! refused)
            XML_StopParser (parser, XML_FALSE);

        refused = true;
    }

    bool spend (size_t bytes)
    {
        if (bytes > budget)
            return false;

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

    /** Every attribute name is pooled by the framework (juce::Identifier), at a cost that grows
        with the pool: new names are counted, and a document with more than any of ours has is
        refused, so that reading stays linear in its size. */
    bool admitNames (const XML_Char** attributes)
    {
        for (auto** a = attributes; *a != nullptr; a += 2)
            if (names.emplace (*a).second && names.size() > (size_t) kMaxXmlAttributeNames)
                return false;

        return true;
    }

    static void XMLCALL startElement (void* userData, const XML_Char* name, const XML_Char** attributes)
    {
        auto& self = *static_cast<TreeBuilder*> (userData);

        if (self.refused)
            return;

        self.flushText();

        if ((int) self.open.size() >= self.maxDepth || self.root != nullptr)
            return self.refuse();

        int count = 0;
        size_t bytes = std::strlen (name) + 64;

        for (auto** a = attributes; *a != nullptr; a += 2, ++count)
            bytes += std::strlen (a[0]) + std::strlen (a[1]);

        if (count > kMaxXmlAttributes || ! self.spend (bytes) || ! self.admitNames (attributes))
            return self.refuse();

        if (self.sink != nullptr)
        {
            self.sink->startElement ((int) self.open.size(), name, attributes);
            self.open.emplace_back();
            return;
        }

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

        if (self.sink != nullptr)
            return self.sink->endElement ((int) self.open.size());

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

        if (self.refused || self.open.empty() || length <= 0)
            return;

        if (! self.spend ((size_t) length))
            return self.refuse();

        if (self.sink == nullptr)
            self.text.append (s, (size_t) length);
    }

    static void XMLCALL startDoctype (void* userData, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
    {
        if (hasInternalSubset != 0)
            static_cast<TreeBuilder*> (userData)->refuse();
    }

    static void XMLCALL skippedEntity (void* userData, const XML_Char*, int)
    {
        static_cast<TreeBuilder*> (userData)->refuse();
    }

    XML_Parser parser;
    XmlElementSink* const sink;
    const int maxDepth;
    size_t budget;
    bool refused = false;
    std::vector<Open> open;
    std::string text;
    std::unordered_set<std::string> names;
    std::unique_ptr<juce::XmlElement> root;
};

/** Reads the document through a builder and gives what use makes of the builder, or an empty
    result when the bytes hold no document or expat refused it (the builder's own refusals stop
    expat as well). */
template <typename Use>
auto readWith (const void* data, size_t size, int maxDepth, XmlElementSink* sink, Use&& use)
{
    using Result = decltype (use (std::declval<TreeBuilder&>()));

    if (data == nullptr || size == 0 || maxDepth < 1)
        return Result {};

    const auto text = readableText (static_cast<const unsigned char*> (data), size);

    if (! text || text->empty() || text->size() > (size_t) std::numeric_limits<int>::max())
        return Result {};

    // The text is UTF-8 now whatever its declaration says; the encoding given here overrides it.
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype (&XML_ParserFree)>
        parser (XML_ParserCreate ("UTF-8"), &XML_ParserFree);

    if (parser == nullptr)
        return Result {};

    // External entities are never read.
    XML_SetParamEntityParsing (parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    TreeBuilder builder (parser.get(), maxDepth, text->size(), sink);

    if (XML_Parse (parser.get(), text->data(), (int) text->size(), XML_TRUE) != XML_STATUS_OK)
        return Result {};

    return use (builder);
}

} // namespace

//==============================================================================
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size, int maxDepth)
{
    return readWith (data, size, maxDepth, nullptr, [] (TreeBuilder& builder) { return builder.takeRoot(); });
}

bool readXmlDocument (const void* data, size_t size, XmlElementSink& sink, int maxDepth)
{
    return readWith (data, size, maxDepth, &sink, [] (TreeBuilder& builder) { return ! builder.wasRefused(); });
}

} // namespace KorvaneOD
