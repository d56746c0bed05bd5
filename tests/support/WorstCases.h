#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/*  Documents that cost an XML reader the most for their size, made up to a given size, so that a
    reader can be handed the worst of what its own size limit lets through. The tests read each at
    a reader's limit on a small stack (a recursion or a quadratic cost then ends or stalls the
    test); the benchmarks time them.

    A document is a frame, the reader's own root element and whatever must come first inside it,
    around a filler that makes the cost: */
namespace KorvaneOD::test::worst
{

/** The root start tag with what precedes the filler, and the end tag. The root's name is taken
    from the start tag. */
struct Frame
{
    std::string open;
    std::string close;

    std::string rootName() const
    {
        const auto end = open.find_first_of (" \t\r\n/>", 1);
        return open.substr (1, end - 1);
    }
};

/** What fills the frame. */
enum class Kind
{
    nesting,           ///< <a><a>… then as many </a>: the deepest nesting
    entityChain,       ///< an internal subset of entities each defined through the one before, the
                       ///  last referenced in an attribute value and in text
    distinctNames,     ///< elements of 250 attributes each, every name new to the document
    longText,          ///< one text of "x"
    longAttribute,     ///< one attribute value of "x" (on the frame's element and attribute, see fill)
    manyElements,      ///< <a/><a/>…
    manyPresets,       ///< <Preset name="x"/>…, 18 bytes each, as a file of 600,000 presets
    namedPresets,      ///< <Preset name="n0"/><Preset name="n1"/>…: presets of distinct names, each a
                       ///  row of the preset menu and a step of the preset bar
    presetsWithParams, ///< presets of distinct names with a <Param> for each of the nine parameters
                       ///  (as the plug-in writes them, less the white space)
    manyParams         ///< one <Preset name="x"> of <Param id="n0" value="0"/>…, identifiers distinct
};

inline const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::nesting:        return "Nesting";
        case Kind::entityChain:    return "EntityChain";
        case Kind::distinctNames:  return "DistinctNames";
        case Kind::longText:       return "LongText";
        case Kind::longAttribute:  return "LongAttribute";
        case Kind::manyElements:   return "ManyElements";
        case Kind::manyPresets:    return "ManyPresets";
        case Kind::namedPresets:   return "NamedPresets";
        case Kind::presetsWithParams: return "PresetsWithParams";
        case Kind::manyParams:     return "ManyParams";
    }

    return "?";
}

/** The attributes per element of Kind::distinctNames: as many as an element may carry, short of
    the readers' limit per element. */
inline constexpr int kNamesPerElement = 250;

/** The element and attribute that Kind::longAttribute sets. */
struct Attribute
{
    std::string element = "x";
    std::string name = "v";
    std::string prefix;   ///< the start of the value, before the run of filler characters
    char filler = 'x';
};

/** Name number n in a base-36 spelling, starting with a letter. */
inline std::string distinctName (std::uint64_t n)
{
    std::string name = "n";

    do
    {
        name += "0123456789abcdefghijklmnopqrstuvwxyz"[n % 36];
        n /= 36;
    }
    while (n != 0);

    return name;
}

/** The document of this kind in the frame, of at most maxBytes bytes and as close to it as the
    kind's unit allows (a few dozen bytes short at most). */
inline std::string document (Kind kind, const Frame& frame, std::size_t maxBytes, const Attribute& attribute = {})
{
    const auto framing = frame.open.size() + frame.close.size();
    const auto room = maxBytes > framing ? maxBytes - framing : 0;

    std::string doc;
    doc.reserve (maxBytes);

    switch (kind)
    {
        case Kind::nesting:
        {
            const auto levels = room / 7;
            doc += frame.open;

            for (std::size_t i = 0; i < levels; ++i)
                doc += "<a>";

            for (std::size_t i = 0; i < levels; ++i)
                doc += "</a>";

            doc += frame.close;
            break;
        }

        case Kind::entityChain:
        {
            // <!DOCTYPE root [<!ENTITY e0 "x"><!ENTITY e1 "&e0;">…]>, the levels that fit.
            const auto head = "<!DOCTYPE " + frame.rootName() + " [<!ENTITY e0 \"x\">";
            std::string declarations;
            std::size_t level = 0;

            for (;;)
            {
                const auto next = "<!ENTITY e" + std::to_string (level + 1) + " \"&e" + std::to_string (level) + ";\">";
                const auto use = "<x v=\"&e" + std::to_string (level + 1) + ";\">&e" + std::to_string (level + 1) + ";</x>";

                if (head.size() + declarations.size() + next.size() + 2 + use.size() > room)
                    break;

                declarations += next;
                ++level;
            }

            const auto last = "&e" + std::to_string (level) + ";";
            doc += head + declarations + "]>" + frame.open + "<x v=\"" + last + "\">" + last + "</x>" + frame.close;
            break;
        }

        case Kind::distinctNames:
        {
            doc += frame.open;
            const auto limit = maxBytes - frame.close.size();
            std::uint64_t next = 0;
            std::string element;

            for (;;)
            {
                element = "<a";

                for (int i = 0; i < kNamesPerElement; ++i)
                    element += " " + distinctName (next++) + "=\"\"";

                element += "/>";

                if (doc.size() + element.size() > limit)
                    break;

                doc += element;
            }

            doc += frame.close;
            break;
        }

        case Kind::longText:
            doc += frame.open;
            doc.append (room, 'x');
            doc += frame.close;
            break;

        case Kind::longAttribute:
        {
            const auto start = "<" + attribute.element + " " + attribute.name + "=\"" + attribute.prefix;
            const auto end = std::string ("\"/>");
            doc += frame.open + start;
            doc.append (room > start.size() + end.size() ? room - start.size() - end.size() : 0, attribute.filler);
            doc += end + frame.close;
            break;
        }

        case Kind::manyElements:
            doc += frame.open;

            for (std::size_t i = 0; i < room / 4; ++i)
                doc += "<a/>";

            doc += frame.close;
            break;

        case Kind::manyPresets:
            doc += frame.open;

            for (std::size_t i = 0; i < room / 18; ++i)
                doc += "<Preset name=\"x\"/>";

            doc += frame.close;
            break;

        case Kind::namedPresets:
        case Kind::presetsWithParams:
        case Kind::manyParams:
        {
            static constexpr const char* parameterIds[] = { "gain", "fat", "hot", "tone", "volume", "oversampling",
                                                            "input", "output", "bypass" };
            const auto limit = maxBytes - frame.close.size() - (kind == Kind::manyParams ? 9 : 0);
            std::string unit;
            doc += frame.open;

            if (kind == Kind::manyParams)
                doc += "<Preset name=\"x\">";

            for (std::uint64_t n = 0;; ++n)
            {
                if (kind == Kind::manyParams)
                {
                    unit = "<Param id=\"" + distinctName (n) + "\" value=\"0\"/>";
                }
                else
                {
                    unit = "<Preset name=\"" + distinctName (n) + "\"";

                    if (kind == Kind::namedPresets)
                    {
                        unit += "/>";
                    }
                    else
                    {
                        unit += ">";

                        for (const auto* id : parameterIds)
                            unit += std::string ("<Param id=\"") + id + "\" value=\"0.5\"/>";

                        unit += "</Preset>";
                    }
                }

                if (doc.size() + unit.size() > limit)
                    break;

                doc += unit;
            }

            if (kind == Kind::manyParams)
                doc += "</Preset>";

            doc += frame.close;
            break;
        }
    }

    return doc;
}

/** The number of Kind::manyPresets presets in a document of at most maxBytes in this frame. */
inline std::size_t presetsIn (const Frame& frame, std::size_t maxBytes)
{
    const auto framing = frame.open.size() + frame.close.size();
    return maxBytes > framing ? (maxBytes - framing) / 18 : 0;
}

/** The plug-in's state blob holding this XML text: "VC2!", the little-endian length of the text
    with its terminating zero, the text and the zero (the framework's binary XML wrapper). */
inline std::string stateBlob (const std::string& xml)
{
    const auto length = (std::uint32_t) (xml.size() + 1);
    std::string blob = "VC2!";

    for (int i = 0; i < 4; ++i)
        blob += (char) ((length >> (8 * i)) & 0xff);

    blob += xml;
    blob += '\0';
    return blob;
}

/** The bytes a state blob adds around its XML text. */
inline constexpr std::size_t kStateBlobFraming = 9;

} // namespace KorvaneOD::test::worst
