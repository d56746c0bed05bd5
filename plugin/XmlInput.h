#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

/*  Reading XML that comes from outside: a host's saved state, a presets file edited or damaged by
    hand, the files of the resource folder. Every reader of the plug-in goes through here, so that
    each rule about such input is made once. */
namespace KorvaneOD
{

/** Our documents nest three elements deep; anything deeper than this is not ours. */
inline constexpr int kMaxXmlDepth = 16;

/** More attributes than any element of ours or of a drawing exported by an editor carries. */
inline constexpr int kMaxXmlAttributes = 256;

/** More distinct names, of elements and attributes together, than any document of ours or a
    drawing uses. */
inline constexpr int kMaxXmlNames = 1024;

/** The characters an XML 1.0 document may hold: tab, line feed, carriage return and every
    Unicode scalar value from U+0020 on but U+FFFE and U+FFFF. Text with any other character
    cannot be written so that it reads back the same. */
constexpr bool isXmlCharacter (std::uint32_t c) noexcept
{
    return c == 0x9 || c == 0xa || c == 0xd
        || (c >= 0x20 && c <= 0xd7ff)
        || (c >= 0xe000 && c <= 0xfffd)
        || (c >= 0x10000 && c <= 0x10ffff);
}

/** The distinct element and attribute names that documents may bring into the framework's
    string pool, where every name read ends up. A new name costs the pool a move of every pooled
    name that sorts after it, so the names are bounded: a document has an allowance of its own, and
    a file made of several documents (each value of the Standalone's settings file) shares one. */
class XmlNames
{
public:
    explicit XmlNames (size_t limit = (size_t) kMaxXmlNames);
    ~XmlNames();

    /** Whether a document may use this name: one already seen, or a new one within the limit. */
    bool admit (const char* name);

private:
    // Looked up by view, so that a name seen before (every element's, almost always) costs no
    // copy; the deque keeps each name where it was put.
    std::unordered_set<std::string_view> seen;
    std::deque<std::string> names;
    size_t maxNames;
};

/** Parses bytes that may be damaged in any way as one whole XML document, and returns its root
    element, or null when they hold no well-formed document nested at most maxDepth deep.

    The bytes are read by expat, a streaming parser made for untrusted input: it neither recurses
    nor loops on what it reads. The tree is built from its callbacks without recursion, counting
    depth as it goes, and the framework's own XML parser (which recurses once per level and can be
    made to loop) never sees these bytes.

    Before that, the bytes are made into text of XML characters only, so that what is read is
    always what our writer can write again. They are decoded as their byte-order mark or their
    declaration says: UTF-8 (the default), UTF-16, ISO-8859-1, windows-1252 or US-ASCII, under any
    common spelling of their names ("utf8", "latin1", "cp1252", ...). A document declaring any
    other encoding is read when its bytes are all ASCII (nothing in it can be misread) and refused
    otherwise. A UTF-8 byte-order mark is dropped, the text ends at the first zero, and every
    malformed sequence (an overlong form, a lone surrogate, anything beyond U+10FFFF, a cut-off
    sequence, a byte beyond 0x7F in US-ASCII) and every character XML cannot hold becomes U+FFFD.
    A character reference to such a character (the framework's writer writes a control character
    as "&#1;") reads as U+FFFD as well, so a name that held one does not make the whole file
    unreadable; in comments and CDATA sections such a reference is plain text.

    Comments, processing instructions and a document type declaration without an internal subset
    (a plist's or an SVG's header) are read past; an external DTD is never fetched. A document type
    declaration with an internal subset (entity or attribute-list declarations) is refused, as is
    a reference to any entity but the five predefined ones: none of our documents has either, and
    entity expansion is where parsers recurse and amplify. Text that is only white space is
    dropped, as the framework's parser does; other text becomes text elements. An element with
    more than kMaxXmlAttributes attributes is refused, as is a document whose names are more than
    its allowance (`names`, else kMaxXmlNames of its own). Reading costs time and memory in
    proportion to the size of the bytes. */
std::unique_ptr<juce::XmlElement> parseXmlDocument (const void* data, size_t size, int maxDepth = kMaxXmlDepth,
                                                    XmlNames* names = nullptr);

/** Takes the elements of a document as readXmlDocument reads them, for a reader that keeps only
    some of what they hold: a tree of the framework's elements costs several allocations and
    name look-ups per element, which for a file of a million elements takes a second. */
class XmlElementSink
{
public:
    virtual ~XmlElementSink() = default;

    /** An element starts at this depth (the root's is 0). The attributes are its names and values
        in turn, ended by a null; all of it UTF-8 of XML characters, valid for this call only. */
    virtual void startElement (int depth, const char* name, const char* const* attributes) = 0;

    /** The element last started at this depth ends. */
    virtual void endElement (int depth) = 0;
};

/** Reads the bytes exactly as parseXmlDocument does, refusing what it refuses, but hands each
    element to the sink as it is read instead of building a tree (text is not handed on). True
    when parseXmlDocument would have given the root; when false, the sink may have taken elements
    of a document that was then refused, and what it made of them must be dropped. */
bool readXmlDocument (const void* data, size_t size, XmlElementSink& sink, int maxDepth = kMaxXmlDepth);

} // namespace KorvaneOD
