#pragma once

#include "ParameterIds.h"

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

/** What fills the frame: for each structure of the framework that outside input reaches, the
    input that costs it the most for its size (the list of those costs, with the bound that keeps
    each linear, is input-costs.md beside this file). Where the cost depends on the order of what
    is read, each order is a kind of its own. */
enum class Kind
{
    nesting,                     ///< <a><a>… then as many </a>: the deepest nesting
    entityChain,                 ///< an internal subset of entities each defined through the one
                                 ///  before, the last referenced in an attribute value and in text
    distinctAttributeNames,      ///< elements of 250 attributes each, every name new to the
                                 ///  document, in ascending order: the framework pools every name
    distinctAttributeNamesDescending, ///< the same in descending order: every new name goes to the
                                 ///  front of the pool's sorted array
    distinctElementNames,        ///< empty elements, every tag name new, ascending
    distinctElementNamesDescending, ///< the same, descending
    longText,                    ///< one text of "x"
    longAttribute,               ///< one attribute value of "x" (on the frame's element and
                                 ///  attribute, see fill)
    manyElements,                ///< <a/><a/>…
    manyPresets,                 ///< <Preset name="x"/>…, 18 bytes each, as a file of 600,000 presets
    manyNamedPresets,            ///< <Preset name="aaaaa"/>…, names distinct: each a preset in the
                                 ///  store's list, a row of the preset menu and a step of the bar
    presetsWithParams,           ///< presets of distinct names with a <Param> for each of the nine
                                 ///  parameters (as the plug-in writes them, less the white space)
    onePresetOfManyValues        ///< one <Preset name="x"> of <Param id="…" value="0"/>…, identifiers
                                 ///  distinct and scattered: the most values one preset's map holds,
                                 ///  none in the map's order
};

/** Every kind, for the readers' tables of rows: a reader meets every cost. */
inline constexpr Kind kAllKinds[] {
    Kind::nesting, Kind::entityChain,
    Kind::distinctAttributeNames, Kind::distinctAttributeNamesDescending,
    Kind::distinctElementNames, Kind::distinctElementNamesDescending,
    Kind::longText, Kind::longAttribute, Kind::manyElements, Kind::manyPresets
};

/** The kinds whose cost only the presets file's reader and writer build (its list of presets, a
    map of values per preset), and every step of the window that walks that list. */
inline constexpr Kind kPresetsFileKinds[] {
    Kind::manyNamedPresets, Kind::presetsWithParams, Kind::onePresetOfManyValues
};

inline const char* nameOf (Kind kind)
{
    switch (kind)
    {
        case Kind::nesting:                           return "Nesting";
        case Kind::entityChain:                       return "EntityChain";
        case Kind::distinctAttributeNames:            return "DistinctAttributeNames";
        case Kind::distinctAttributeNamesDescending:  return "DistinctAttributeNamesDescending";
        case Kind::distinctElementNames:              return "DistinctElementNames";
        case Kind::distinctElementNamesDescending:    return "DistinctElementNamesDescending";
        case Kind::longText:                          return "LongText";
        case Kind::longAttribute:                     return "LongAttribute";
        case Kind::manyElements:                      return "ManyElements";
        case Kind::manyPresets:                       return "ManyPresets";
        case Kind::manyNamedPresets:                  return "ManyNamedPresets";
        case Kind::presetsWithParams:                 return "PresetsWithParams";
        case Kind::onePresetOfManyValues:             return "OnePresetOfManyValues";
    }

    return "?";
}

/** What a reader must make of a worst case. */
enum class Outcome
{
    refused,   ///< not ours: nothing of it is taken
    read,      ///< read, with what it holds
    either     ///< read or refused, as long as what is read is right: a document the reader may
               ///  refuse by what its tree would cost (elements of a few bytes each take more than
               ///  a reader lets a document of its size add)
};

/** One row of a reader's table: a kind and what the reader must make of it. */
struct Row
{
    Kind kind;
    Outcome outcome;
};

/** A reader's table: every kind, with what the reader must make of it. Every reader refuses
    nesting beyond its depth, entities and more distinct names than its allowance, and reads long
    text and values; what it makes of many small elements depends on how its tree's cost compares
    with its size, and the reader says. */
inline std::vector<Row> rowsOf (Outcome manyElements, Outcome manyPresets)
{
    std::vector<Row> rows;

    for (const auto kind : kAllKinds)
    {
        switch (kind)
        {
            case Kind::nesting:
            case Kind::entityChain:
            case Kind::distinctAttributeNames:
            case Kind::distinctAttributeNamesDescending:
            case Kind::distinctElementNames:
            case Kind::distinctElementNamesDescending:
                rows.push_back ({ kind, Outcome::refused });
                break;

            case Kind::longText:
            case Kind::longAttribute:
                rows.push_back ({ kind, Outcome::read });
                break;

            case Kind::manyElements:
                rows.push_back ({ kind, manyElements });
                break;

            case Kind::manyPresets:
                rows.push_back ({ kind, manyPresets });
                break;

            case Kind::manyNamedPresets:
            case Kind::presetsWithParams:
            case Kind::onePresetOfManyValues:
                break; // the presets file's own (kPresetsFileKinds)
        }
    }

    return rows;
}

inline std::ostream& operator<< (std::ostream& out, const Row& row)   { return out << nameOf (row.kind); }

/** The attributes per element of Kind::distinctAttributeNames: as many as an element may carry,
    short of the readers' limit per element. */
inline constexpr int kNamesPerElement = 250;

/** The element and attribute that Kind::longAttribute sets. */
struct Attribute
{
    std::string element = "x";
    std::string name = "v";
    std::string prefix;   ///< the start of the value, before the run of filler characters
    char filler = 'x';
};

/** Name number n of kNameLetters lower-case letters, in the order of their numbers (ascending)
    or the reverse (descending): names the framework's pool sorts as they are numbered. */
inline constexpr int kNameLetters = 5;

inline std::string distinctName (std::uint64_t n, bool descending = false)
{
    constexpr std::uint64_t count = 26ull * 26 * 26 * 26 * 26;
    auto number = descending ? count - 1 - n % count : n % count;
    std::string name (kNameLetters, 'a');

    for (int i = kNameLetters; --i >= 0; number /= 26)
        name[(size_t) i] = (char) ('a' + number % 26);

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

        case Kind::distinctAttributeNames:
        case Kind::distinctAttributeNamesDescending:
        {
            const bool descending = kind == Kind::distinctAttributeNamesDescending;
            doc += frame.open;
            const auto limit = maxBytes - frame.close.size();
            std::uint64_t next = 0;
            std::string element;

            for (;;)
            {
                element = "<a";

                for (int i = 0; i < kNamesPerElement; ++i)
                    element += " " + distinctName (next++, descending) + "=\"\"";

                element += "/>";

                if (doc.size() + element.size() > limit)
                    break;

                doc += element;
            }

            doc += frame.close;
            break;
        }

        case Kind::distinctElementNames:
        case Kind::distinctElementNamesDescending:
        {
            const bool descending = kind == Kind::distinctElementNamesDescending;
            doc += frame.open;

            for (std::size_t i = 0; i < room / (kNameLetters + 3); ++i)
                doc += "<" + distinctName (i, descending) + "/>";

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

        case Kind::manyNamedPresets:
        case Kind::presetsWithParams:
        case Kind::onePresetOfManyValues:
        {
            const auto limit = maxBytes - frame.close.size() - (kind == Kind::onePresetOfManyValues ? 9 : 0);
            std::string unit;
            doc += frame.open;

            if (kind == Kind::onePresetOfManyValues)
                doc += "<Preset name=\"x\">";

            for (std::uint64_t n = 0;; ++n)
            {
                if (kind == Kind::onePresetOfManyValues)
                {
                    // Out of order, all over the names: 1000003 is a prime that does not
                    // divide their count, so its multiples give every name once.
                    unit = "<Param id=\"" + distinctName (n * 1000003) + "\" value=\"0\"/>";
                }
                else
                {
                    unit = "<Preset name=\"" + distinctName (n) + "\"";

                    if (kind == Kind::manyNamedPresets)
                    {
                        unit += "/>";
                    }
                    else
                    {
                        unit += ">";

                        for (const auto* id : ids::kAll)
                            unit += std::string ("<Param id=\"") + id + "\" value=\"0.5\"/>";

                        unit += "</Preset>";
                    }
                }

                if (doc.size() + unit.size() > limit)
                    break;

                doc += unit;
            }

            if (kind == Kind::onePresetOfManyValues)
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
