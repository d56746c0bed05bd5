#include "XmlInput.h"
#include "XmlChildren.h"

#include <expat.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_set>
#include <vector>

namespace KorvaneOD
{

namespace
{

constexpr char32_t kReplacement = 0xfffd;

void appendUtf8 (std::string& out, std::uint32_t c)
{
    if (! isXmlCharacter (c))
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
        && (outOfRange || ! isXmlCharacter ((std::uint32_t) value)))
    {
        out += "&#65533;";
        return k + 1;
    }

    out.append (text, amp, 2);
    return amp + 2;
}

/** Whether text[amp] begins a reference to an entity other than the five XML predefines
    ("&name;", not a character reference). */
bool referencesAnUnknownEntity (const char* text, size_t size, size_t amp)
{
    auto k = amp + 1;

    while (k < size && (std::isalnum ((unsigned char) text[k]) || (unsigned char) text[k] >= 0x80
                        || text[k] == '_' || text[k] == ':' || text[k] == '.' || text[k] == '-'))
        ++k;

    if (k == amp + 1 || k >= size || text[k] != ';')
        return false; // not a reference (or a character reference): expat judges it

    const std::string_view name (text + amp + 1, k - amp - 1);
    return name != "lt" && name != "gt" && name != "amp" && name != "apos" && name != "quot";
}

/** Where the document type declaration that begins at text[start] ("<!DOCTYPE") ends, just past
    its ">", read as expat reads it: quoted literals (the system and public identifiers) are
    literals, so "<!--" or ">" in one is just those characters. Nothing when it has an internal
    subset ("[" outside a literal), which is refused anyway. */
std::optional<size_t> endOfDoctype (const std::string& text, size_t start)
{
    char quote = 0;

    for (auto k = start + 9; k < text.size(); ++k)
    {
        const auto c = text[k];

        if (quote != 0)
        {
            if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            quote = c;
        }
        else if (c == '[')
        {
            return std::nullopt;
        }
        else if (c == '>')
        {
            return k + 1;
        }
    }

    return text.size();
}

/** The text with every character reference to something XML cannot hold rewritten (see
    appendCharacterReference), or nothing when it has a document type declaration with an
    internal subset. Comments, CDATA sections, processing instructions and the document type
    declaration are copied as they are: "&#1;" in them is just those characters. */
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

            out += '&';
            ++i;
            continue;
        }

        size_t through = i + 1;

        if (text.compare (i, 9, "<!DOCTYPE") == 0)
        {
            const auto end = endOfDoctype (text, i);

            if (! end)
                return std::nullopt;

            through = *end;
        }
        else
        {
            for (const auto& v : verbatim)
            {
                if (i + 1 < text.size() && text[i + 1] == v.start[1] && text.compare (i, std::strlen (v.start), v.start) == 0)
                {
                    const auto end = text.find (v.end, i + std::strlen (v.start));
                    through = end == std::string::npos ? text.size() : end + std::strlen (v.end);
                    break;
                }
            }
        }

        out.append (text, i, through - i);
        i = through;
    }

    out.append (text, i, std::string::npos);
    return out;
}

//==============================================================================
enum class Encoding { utf8, latin1, windows1252, ascii, utf16be, utf16le };

/** An encoding's name as it is compared: its letters in lower case and its digits, nothing else,
    so that "UTF-8", "utf8" and "Utf_8" are one name, as are "ISO-8859-1" and "iso8859_1". */
std::string comparableName (const std::string& name)
{
    std::string result;

    for (const auto c : name)
        if (std::isalnum ((unsigned char) c))
            result += (char) std::tolower ((unsigned char) c);

    return result;
}

/** The single-byte encodings read here, by every name tools commonly write for them (the IANA
    names and aliases, and the spellings of Python's and Java's codecs), as comparableName gives
    them. UTF-8 and UTF-16 are the other two. */
std::optional<Encoding> singleByteEncodingNamed (const std::string& comparable)
{
    static const struct { const char* name; Encoding encoding; } names[] {
        { "iso88591", Encoding::latin1 },       { "iso885911987", Encoding::latin1 },
        { "latin1", Encoding::latin1 },         { "l1", Encoding::latin1 },
        { "isoir100", Encoding::latin1 },       { "ibm819", Encoding::latin1 },
        { "cp819", Encoding::latin1 },          { "csisolatin1", Encoding::latin1 },
        { "windows1252", Encoding::windows1252 }, { "cp1252", Encoding::windows1252 },
        { "xcp1252", Encoding::windows1252 },   { "mswindows1252", Encoding::windows1252 },
        { "usascii", Encoding::ascii },         { "ascii", Encoding::ascii },
        { "us", Encoding::ascii },              { "iso646us", Encoding::ascii },
        { "ansix341968", Encoding::ascii },     { "isoir6", Encoding::ascii },
        { "ibm367", Encoding::ascii },          { "cp367", Encoding::ascii },
        { "csascii", Encoding::ascii },         { "646", Encoding::ascii },
    };

    for (const auto& n : names)
        if (comparable == n.name)
            return n.encoding;

    return std::nullopt;
}

/** The encoding name of the XML declaration at the start of the text, or empty when there is no
    declaration or it names no encoding. Character k of the text is charAt (k): an ASCII character
    as an int, or -1 for anything else and beyond the end.

    The declaration is read whole, however long it is, the way expat reads it: "<?xml", then
    pseudo-attributes (name, "=", a value in single or double quotes) up to "?>". All of it is
    ASCII; a declaration that is not, or does not end, names no encoding here, and expat refuses
    the document itself. */
template <typename CharAt>
std::string declaredEncodingName (CharAt&& charAt)
{
    const auto isSpace = [] (int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };

    for (size_t k = 0; k < 5; ++k)
        if (charAt (k) != "<?xml"[k])
            return {};

    if (! isSpace (charAt (5)))
        return {};

    std::string encoding;
    size_t k = 6;

    for (;;)
    {
        while (isSpace (charAt (k)))
            ++k;

        if (charAt (k) == '?' && charAt (k + 1) == '>')
            return encoding;

        std::string name;

        for (auto c = charAt (k); std::isalpha (c); c = charAt (++k))
            name += (char) c;

        while (isSpace (charAt (k)))
            ++k;

        if (name.empty() || charAt (k) != '=')
            return {};

        ++k;

        while (isSpace (charAt (k)))
            ++k;

        const auto quote = charAt (k);

        if (quote != '"' && quote != '\'')
            return {};

        std::string value;

        for (auto c = charAt (++k); c != quote; c = charAt (++k))
        {
            if (c < 0)
                return {};

            value += (char) c;
        }

        ++k;

        if (name == "encoding")
            encoding = value;
    }
}

/** Whether the bytes are all ASCII up to the first zero byte (where the text ends). */
bool isAscii (const unsigned char* bytes, size_t size) noexcept
{
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
        if (bytes[i] >= 0x80)
            return false;

    return true;
}

/** How the bytes are encoded, by their byte-order mark, else by how they begin and what their
    declaration says: UTF-8, UTF-16, ISO-8859-1, windows-1252 or US-ASCII, by any common spelling
    of their names. A declaration of any other encoding is read as UTF-8 when the bytes are all
    ASCII, since nothing in them can then be read otherwise; with other bytes, or where the
    declaration contradicts the byte-order mark, nothing. `skip` is set to the length of the
    byte-order mark. */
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
        const bool bigEndian = *utf16 == Encoding::utf16be;
        const auto name = comparableName (declaredEncodingName ([=] (size_t k) -> int
        {
            const auto at = skip + 2 * k;

            if (at + 1 >= size)
                return -1;

            const auto high = bytes[bigEndian ? at : at + 1], low = bytes[bigEndian ? at + 1 : at];
            return high == 0 && low != 0 && low < 0x80 ? low : -1;
        }));

        if (name.empty() || name == "utf16" || name == (bigEndian ? "utf16be" : "utf16le"))
            return utf16;

        return std::nullopt;
    }

    const bool utf8Mark = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf;
    skip = utf8Mark ? 3 : 0;

    const auto name = comparableName (declaredEncodingName ([=] (size_t k) -> int
    {
        const auto at = skip + k;
        return at < size && bytes[at] != 0 && bytes[at] < 0x80 ? bytes[at] : -1;
    }));

    if (name.empty() || name == "utf8")
        return Encoding::utf8;

    if (utf8Mark)
        return std::nullopt;

    if (const auto singleByte = singleByteEncodingNamed (name))
        return singleByte;

    // UTF-7 reads "+" and what follows it as other characters, even in ASCII.
    if (name != "utf7" && isAscii (bytes, size))
        return Encoding::utf8;

    return std::nullopt;
}

/** Windows-1252's characters for the bytes 0x80 to 0x9F, where it differs from ISO-8859-1; the
    five bytes it leaves undefined are U+FFFD. */
constexpr std::uint16_t kWindows1252High[32] {
    0x20ac, 0xfffd, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
    0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0xfffd, 0x017d, 0xfffd,
    0xfffd, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
    0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0xfffd, 0x017e, 0x0178,
};

/** Decodes single-byte text up to the first zero byte: ISO-8859-1 byte for code point,
    windows-1252 likewise but for 0x80 to 0x9F, or US-ASCII, where a byte beyond 0x7F yields
    U+FFFD. */
void appendSingleBytes (std::string& out, const unsigned char* bytes, size_t size, Encoding encoding)
{
    for (size_t i = 0; i < size && bytes[i] != 0; ++i)
    {
        const auto b = bytes[i];

        if (b < 0x80)
            appendUtf8 (out, b);
        else if (encoding == Encoding::ascii)
            appendUtf8 (out, kReplacement);
        else if (encoding == Encoding::windows1252 && b < 0xa0)
            appendUtf8 (out, kWindows1252High[b - 0x80]);
        else
            appendUtf8 (out, b);
    }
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
        case Encoding::latin1:
        case Encoding::windows1252:
        case Encoding::ascii:    appendSingleBytes (text, bytes, size, *encoding); break;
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
    expat's recursion over entities that refer to entities live. A reference to any entity but
    the five predefined ones is refused too: with no internal subset such an entity is undeclared
    or declared in an external DTD, which is never read. In text expat reports it as skipped; in
    an attribute value it leaves it out without a word, so every start tag is looked at as expat
    read it.

    What the tree may cost the framework is bounded in proportion to the document, and so are the
    distinct names it pools. */
class TreeBuilder
{
public:
    /** With a sink, the elements go to it and no tree is built. */
    TreeBuilder (XML_Parser p, const std::string& input, int depthLimit, XmlNames& nameCount,
                 XmlElementSink* elementSink = nullptr)
        : parser (p), sink (elementSink), text (input), maxDepth (depthLimit), names (nameCount),
          // What the tree may cost: an element costs the framework far more than its few bytes.
          budget (8 * input.size() + 1024 * 1024)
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
        if (! content.empty() && ! open.empty())
        {
            auto string = juce::String::fromUTF8 (content.data(), (int) content.size());

            if (string.containsNonWhitespaceChars())
                open.back().children.push_back (std::unique_ptr<juce::XmlElement> (juce::XmlElement::createTextElement (string)));
        }

        content.clear();
    }

    /** Whether the start tag that expat just read refers to an entity that is not predefined,
        in an attribute value (names cannot hold "&"). */
    bool tagReferencesAnUnknownEntity() const
    {
        const auto at = XML_GetCurrentByteIndex (parser);
        const auto count = XML_GetCurrentByteCount (parser);

        if (at < 0 || count <= 0 || (size_t) at + (size_t) count > text.size())
            return false; // not in the document's own text: never, with no entities declared

        const auto* tag = text.data() + at;

        for (auto amp = (const char*) std::memchr (tag, '&', (size_t) count); amp != nullptr;
             amp = (const char*) std::memchr (amp + 1, '&', (size_t) (tag + count - amp - 1)))
            if (referencesAnUnknownEntity (tag, (size_t) count, (size_t) (amp - tag)))
                return true;

        return false;
    }

    /** Every element and attribute name is pooled by the framework (its string pool, a sorted
        array that moves every name after a new one), so the distinct names are counted against
        the document's allowance. */
    bool admitNames (const XML_Char* name, const XML_Char** attributes)
    {
        if (! names.admit (name))
            return false;

        for (auto** a = attributes; *a != nullptr; a += 2)
            if (! names.admit (*a))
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

        if (count > kMaxXmlAttributes || ! self.spend (bytes) || ! self.admitNames (name, attributes)
            || self.tagReferencesAnUnknownEntity())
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

        adoptChildrenInOrder (*ended.element, ended.children);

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
            self.content.append (s, (size_t) length);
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
    const std::string& text;
    const int maxDepth;
    XmlNames& names;
    size_t budget;
    bool refused = false;
    std::vector<Open> open;
    std::string content;
    std::unique_ptr<juce::XmlElement> root;
};

/** Reads the document through a builder and gives what use makes of the builder, or an empty
    result when the bytes hold no document or expat refused it (the builder's own refusals stop
    expat as well). */
template <typename Use>
auto readWith (const void* data, size_t size, int maxDepth, XmlNames* sharedNames, XmlElementSink* sink, Use&& use)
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

    XmlNames ownNames;
    TreeBuilder builder (parser.get(), *text, maxDepth, sharedNames != nullptr ? *sharedNames : ownNames, sink);

    if (XML_Parse (parser.get(), text->data(), (int) text->size(), XML_TRUE) != XML_STATUS_OK)
        return Result {};

    return use (builder);
}

} // namespace

//==============================================================================
XmlNames::XmlNames (size_t limit) : maxNames (limit) {}
XmlNames::~XmlNames() = default;

bool XmlNames::admit (const char* name)
{
    const std::string_view view (name);

    if (seen.count (view) != 0)
        return true;

    if (seen.size() >= maxNames)
        return false;

    seen.insert (names.emplace_back (view));
    return true;
}

std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size, int maxDepth, XmlNames* sharedNames)
{
    return readWith (data, size, maxDepth, sharedNames, nullptr, [] (TreeBuilder& builder) { return builder.takeRoot(); });
}

bool readXmlDocument (const void* data, size_t size, XmlElementSink& sink, int maxDepth)
{
    return readWith (data, size, maxDepth, nullptr, &sink, [] (TreeBuilder& builder) { return ! builder.wasRefused(); });
}

} // namespace KorvaneOD
