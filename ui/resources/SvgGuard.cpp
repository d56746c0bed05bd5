#include "ui/resources/SvgGuard.h"

#include "NumberText.h"

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace KorvaneOD::ui::svg
{

namespace
{

/** A number as the framework's SVG code reads it: a float, 0 for one it cannot read. */
float frameworkFloat (const juce::String& text)
{
    const auto n = text.getFloatValue();
    return std::isfinite (n) ? n : 0.0f;
}

/** A transform attribute as the framework reads it (SVGState::parseTransform), in its floats and
    in its order: each function in turn, the later ones applied first. */
juce::AffineTransform frameworkTransform (juce::String text)
{
    juce::AffineTransform result;

    while (text.isNotEmpty())
    {
        juce::StringArray tokens;
        tokens.addTokens (text.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false), ", ", "");
        tokens.removeEmptyStrings (true);

        float n[6];

        for (int i = 0; i < 6; ++i)
            n[i] = frameworkFloat (tokens[i]);

        juce::AffineTransform t;

        if (text.startsWithIgnoreCase ("matrix"))          t = juce::AffineTransform (n[0], n[2], n[4], n[1], n[3], n[5]);
        else if (text.startsWithIgnoreCase ("translate"))  t = juce::AffineTransform::translation (n[0], n[1]);
        else if (text.startsWithIgnoreCase ("scale"))      t = juce::AffineTransform::scale (n[0], n[tokens.size() > 1 ? 1 : 0]);
        else if (text.startsWithIgnoreCase ("rotate"))     t = juce::AffineTransform::rotation (juce::degreesToRadians (n[0]), n[1], n[2]);
        else if (text.startsWithIgnoreCase ("skewX"))      t = juce::AffineTransform::shear (std::tan (juce::degreesToRadians (n[0])), 0.0f);
        else if (text.startsWithIgnoreCase ("skewY"))      t = juce::AffineTransform::shear (0.0f, std::tan (juce::degreesToRadians (n[0])));

        result = t.followedBy (result);
        text = text.fromFirstOccurrenceOf (")", false, false).trimStart();
    }

    return result;
}

/** A transform the framework can apply and invert: finite, its determinant (in floats, as the
    framework takes it for stroke widths and inverse transforms) neither 0 nor infinite, and no
    direction scaled by less than kMinScale or more than kMaxScale. */
bool isSaneTransform (const juce::AffineTransform& t)
{
    const double a = t.mat00, b = t.mat01, c = t.mat10, d = t.mat11;

    for (const auto v : { a, b, c, d, (double) t.mat02, (double) t.mat12 })
        if (! std::isfinite (v))
            return false;

    const auto determinant = t.getDeterminant();

    if (! std::isfinite (determinant) || determinant == 0.0f)
        return false;

    // The largest and smallest factor the transform scales a direction by (its singular values).
    const auto squares = a * a + b * b + c * c + d * d;
    const auto det = a * d - b * c;
    const auto largest = std::sqrt ((squares + std::sqrt (std::max (0.0, squares * squares - 4.0 * det * det))) / 2.0);
    const auto smallest = std::abs (det) / largest;

    return largest <= kMaxScale && smallest >= kMinScale;
}

/** True when every point within `extent` of the origin lands within kMaxCoordinate. */
bool keepsWithinLimit (const juce::AffineTransform& t, double extent)
{
    const auto x = (std::abs ((double) t.mat00) + std::abs ((double) t.mat01)) * extent + std::abs ((double) t.mat02);
    const auto y = (std::abs ((double) t.mat10) + std::abs ((double) t.mat11)) * extent + std::abs ((double) t.mat12);
    return x <= kMaxCoordinate && y <= kMaxCoordinate;   // false for NaN as well
}

juce::String tagOf (const juce::XmlElement& e)   { return e.getTagNameWithoutNamespace(); }

bool isGradient (const juce::XmlElement& e)
{
    const auto tag = tagOf (e);
    return tag == "linearGradient" || tag == "radialGradient";
}

bool isNumberStart (juce::juce_wchar c)   { return juce::CharacterFunctions::isDigit (c) || c == '-' || c == '+' || c == '.'; }
bool isNameChar (juce::juce_wchar c)      { return juce::CharacterFunctions::isLetter (c) || c == '_' || c == '#'; }

/** The numbers of a value as the framework's readers split them (a sign or point, digits, a
    fraction, an exponent, then a unit). In path data every run of digits is a number, whatever
    stands before it; elsewhere digits that follow a letter are part of a name or colour. Calls
    visit (text of the number, its unit); false when visit refuses one. */
template <typename Visit>
bool forEachNumber (const juce::String& value, bool isPathData, Visit&& visit)
{
    auto p = value.getCharPointer();

    for (juce::juce_wchar previous = 0; ! p.isEmpty();)
    {
        const auto c = *p;

        if (! isNumberStart (c))
        {
            previous = p.getAndAdvance();
            continue;
        }

        if (! isPathData && isNameChar (previous))
        {
            while (isNameChar (*p) || isNumberStart (*p))
                ++p;

            previous = 0;
            continue;
        }

        const auto start = p;
        ++p;

        while (p.isDigit()) ++p;

        if (*p == '.')
            for (++p; p.isDigit(); ++p) {}

        if ((*p == 'e' || *p == 'E') && isNumberStart (p[1]))
            for (p += 2; p.isDigit(); ++p) {}

        const juce::String number (start, p);
        const auto unitStart = p;

        while (p.isLetter() || *p == '%')
            ++p;

        if (number.containsAnyOf ("0123456789") && ! visit (number, juce::String (unitStart, p)))
            return false;

        previous = 0;
    }

    return true;
}

/** What a length's unit multiplies it by ("%" of the size given for proportions), computed as
    the framework computes it (SVGState::getCoordLength, in float), or in double for the bounds
    measured here. */
template <typename Number>
Number unitFactor (const juce::String& unit, Number sizeForProportions)
{
    constexpr Number dpi = 96;

    if (unit == "in")   return dpi;
    if (unit == "cm")   return dpi / (Number) 2.54;
    if (unit == "mm")   return dpi / (Number) 25.4;
    if (unit == "pc")   return 15;
    if (unit == "%")    return (Number) 0.01 * sizeForProportions;
    return 1;
}

/** The unit the framework takes a length text to have (SVGState::getCoordLength): the last two
    characters of the whole text, when it is longer than two, whatever stands between. */
juce::String frameworkUnit (const juce::String& text)
{
    if (text.length() <= 2)
        return {};

    const auto last = text.getLastCharacters (2);
    return last.getLastCharacter() == '%' ? juce::String ("%") : last;
}

/** A length as the framework reads it (SVGState::getCoordLength), in its floats: the number at
    the start of the text times what frameworkUnit makes of it. */
float frameworkLength (const juce::String& text, float sizeForProportions)
{
    return frameworkFloat (text) * unitFactor (frameworkUnit (text), sizeForProportions);
}

/** The next number of a list as the framework's list reader takes it (SVGState::parseNextNumber
    with units): after white space and commas, a sign, digits, a fraction, an exponent, then
    letters. False where none starts. */
bool nextListNumber (juce::String::CharPointerType& p, juce::String& number)
{
    while (p.isWhitespace() || *p == ',')
        ++p;

    const auto start = p;

    if (p.isDigit() || *p == '-' || *p == '+')
        ++p;

    while (p.isDigit()) ++p;

    if (*p == '.')
        for (++p; p.isDigit(); ++p) {}

    if ((*p == 'e' || *p == 'E') && (juce::CharacterFunctions::isDigit (p[1]) || p[1] == '-' || p[1] == '+'))
        for (p += 2; p.isDigit(); ++p) {}

    while (p.isLetter())
        ++p;

    if (p == start)
        return false;

    number = juce::String (start, p);
    return true;
}

/** True when the framework reads every number of a list of lengths safely, split as its list
    reader splits them (nextListNumber): there a name before digits does not hide them. */
bool listIsReadable (const juce::String& text)
{
    auto p = text.getCharPointer();

    for (juce::String number; nextListNumber (p, number);)
        if (number.containsAnyOf ("0123456789") && ! frameworkReadsNumber (number))
            return false;

    return true;
}

/** The placement a preserveAspectRatio gives (SVGState::parsePlacementFlags): 0, none at all,
    for an empty one. */
int placementFlags (const juce::String& align)
{
    using P = juce::RectanglePlacement;

    if (align.isEmpty())
        return 0;

    if (align.equalsIgnoreCase ("none"))
        return P::stretchToFit;

    return (align.containsIgnoreCase ("slice") ? P::fillDestination : 0)
         | (align.containsIgnoreCase ("xMin") ? P::xLeft : (align.containsIgnoreCase ("xMax") ? P::xRight : P::xMid))
         | (align.containsIgnoreCase ("yMin") ? P::yTop : (align.containsIgnoreCase ("yMax") ? P::yBottom : P::yMid));
}

/** A property of a style attribute as the framework looks it up (getAttributeFromStyleList):
    the first occurrence of the name that is not part of a longer one, up to the next ';'. */
juce::String styleProperty (const juce::String& style, const juce::String& name)
{
    const auto isIdentifierChar = [] (juce::juce_wchar c) { return juce::CharacterFunctions::isLetter (c) || c == '-'; };

    for (int i = style.indexOf (name); i >= 0; i = style.indexOf (i + 1, name))
    {
        if ((i == 0 || ! isIdentifierChar (style[i - 1])) && ! isIdentifierChar (style[i + name.length()]))
        {
            const auto colon = style.indexOfChar (i, ':');
            return colon < 0 ? juce::String() : style.substring (colon + 1).upToFirstOccurrenceOf (";", false, false).trim();
        }
    }

    return {};
}

/*  The attributes the framework's SVG code reads numbers from. Only these are measured: an
    editor's own attributes (inkscape:version="1.3.2 (091e20e, …)") and anything else it never
    reads can hold what they like. */

/** Read as lengths and coordinates, with units and percentages (getCoordLength, parseCoords,
    getCoordList; the stroke width and the font size from style text as well). */
const char* const kLengthAttributes[] = { "x", "y", "width", "height", "rx", "ry", "cx", "cy", "r", "x1", "y1", "x2", "y2",
                                          "dx", "dy", "viewBox", "stroke-width", "font-size" };
const char* const kLengthProperties[] = { "stroke-width", "font-size" };

/** Read as numbers that are no lengths: opacities and a stop's offset (each limited to 0..1),
    the numbers of rgb() and hsl() colours. (Transforms, path data and dashes have checks of
    their own.) */
const char* const kNumberAttributes[] = { "opacity", "fill-opacity", "stroke-opacity", "stop-opacity", "offset", "fill", "stroke",
                                          "stop-color" };

template <size_t size>
bool isOneOf (const juce::String& name, const char* const (&names)[size])
{
    return std::any_of (std::begin (names), std::end (names), [&name] (const char* n) { return name == n; });
}

/** True when a style text (a style attribute, a style sheet) gives a stroke-dasharray of lengths. */
bool styleNamesDashes (const juce::String& style)
{
    for (int at = style.indexOfIgnoreCase ("stroke-dasharray"); at >= 0; at = style.indexOfIgnoreCase (at + 1, "stroke-dasharray"))
    {
        const auto value = style.substring (at).fromFirstOccurrenceOf (":", false, false).upToFirstOccurrenceOf (";", false, false)
                                .upToFirstOccurrenceOf ("}", false, false);

        if (value.containsAnyOf ("0123456789"))
            return true;
    }

    return false;
}

/** The framework steps along a dashed stroke one dash at a time in floats: dashes much shorter than
    the path are a loop of as many steps, and for ever once a dash is below the float step at the
    distance reached. A brand mark has no dashed lines. */
bool namesDashes (const juce::XmlElement& e)
{
    return e.getStringAttribute ("stroke-dasharray").containsAnyOf ("0123456789")
        || styleNamesDashes (e.getStringAttribute ("style"));
}

/** What the framework's SVG code carries down the tree besides the transform (SVGState): the
    width and height an <svg> inside starts from, and the sizes percentages are taken of, 0
    until an <svg> element sets them. */
struct Viewport
{
    float width = 512.0f, height = 512.0f;
    float viewBoxW = 0.0f, viewBoxH = 0.0f;
};

//==============================================================================
class Check
{
public:
    explicit Check (const juce::XmlElement& root)
    {
        index (root, -1);
        linkAll();
        measureStyleSearches();
    }

    bool run()
    {
        return (int) nodes.size() <= kMaxElements && hasNoImages() && stylesLinkOnlyGradients()
            && linksEndAndStayBounded() && walk (0, {}, {}, 0);
    }

private:
    struct Node
    {
        const juce::XmlElement* element;
        int parent;
        int end;                 // one past the last node of its subtree, in document order
        std::vector<int> links;  // the nodes its own attributes link to
        long long styleSearch;   // characters of style text one property looked up on it may search
    };

    //==============================================================================
    void index (const juce::XmlElement& e, int parent)
    {
        const auto self = (int) nodes.size();
        nodes.push_back ({ &e, parent, 0, {}, 0 });

        // The framework finds a link's target as the first element of that id in document order,
        // below the root and not a <defs>.
        if (self > 0 && tagOf (e) != "defs")
            if (const auto id = e.getStringAttribute ("id"); id.isNotEmpty() && ids.count (id) == 0)
                ids[id] = self;

        for (auto* child : e.getChildIterator())
            if (! child->isTextElement())
                index (*child, self);

        nodes[(size_t) self].end = (int) nodes.size();
    }

    /** The ids of every "url(#id)" in a text. */
    static juce::StringArray urlTargets (const juce::String& text)
    {
        juce::StringArray targets;

        for (int at = text.indexOfIgnoreCase ("url("); at >= 0; at = text.indexOfIgnoreCase (at + 4, "url("))
        {
            const auto rest = text.substring (at + 4);
            const auto id = rest.upToFirstOccurrenceOf (")", false, false).fromFirstOccurrenceOf ("#", false, false).trim();

            if (id.isNotEmpty())
                targets.add (id);
        }

        return targets;
    }

    int targetOf (const juce::String& id) const
    {
        const auto found = ids.find (id);
        return found == ids.end() ? -1 : found->second;
    }

    /** The framework looks a property an element does not state up in its style attribute or, if
        it has none, in the style sheets by its class, then the same on its parent and up: each
        node's styleSearch is what that walks through at most. Parents come before their children. */
    void measureStyleSearches()
    {
        long long sheets = 0;

        for (const auto& node : nodes)
            if (tagOf (*node.element) == "style")
                sheets += node.element->getAllSubText().length();

        for (auto& node : nodes)
        {
            const auto& e = *node.element;
            const auto style = (long long) e.getStringAttribute ("style").length();
            const auto own = style > 0 ? style : (e.hasAttribute ("class") ? sheets : 0);
            node.styleSearch = own + (node.parent >= 0 ? nodes[(size_t) node.parent].styleSearch : 0);
        }
    }

    /** Fills in every node's own links, once the ids are known. */
    void linkAll()
    {
        for (auto& node : nodes)
        {
            const auto& e = *node.element;

            if (const auto href = e.getStringAttribute ("xlink:href"); href.startsWithChar ('#'))
                if (const auto t = targetOf (href.substring (1)); t >= 0)
                    node.links.push_back (t);

            for (int i = 0; i < e.getNumAttributes(); ++i)
                for (const auto& id : urlTargets (e.getAttributeValue (i)))
                    if (const auto t = targetOf (id); t >= 0)
                        node.links.push_back (t);
        }
    }

    /** The framework reads an image's link as a file name unless it is embedded data, and makes an
        image of the size the attributes or the image's own header state, unchecked: a size in
        the tens of thousands overflows its integer arithmetic and takes the process down. A brand
        mark is outlines: it has no images. */
    bool hasNoImages() const
    {
        for (const auto& node : nodes)
            if (tagOf (*node.element) == "image")
                return false;

        return true;
    }

    /** A <style> element's rules apply by class anywhere: links from them may lead to gradients
        only, which link nothing but other gradients. Its numbers must be readable and modest. */
    bool stylesLinkOnlyGradients() const
    {
        for (const auto& node : nodes)
        {
            if (tagOf (*node.element) != "style")
                continue;

            const auto text = node.element->getAllSubText();

            if (styleNamesDashes (text))
                return false;

            for (const auto& id : urlTargets (text))
                if (const auto t = targetOf (id); t >= 0 && ! isGradient (*nodes[(size_t) t].element))
                    return false;

            const auto modest = [] (const juce::String& number, const juce::String&)
            {
                return frameworkReadsNumber (number) && std::abs (number.getDoubleValue()) <= 1000.0;
            };

            if (! forEachNumber (text, false, modest))
                return false;
        }

        return true;
    }

    //==============================================================================
    /** What the framework may follow from a node when it draws it: for a gradient, its own link
        (to the gradient whose stops it takes); for anything else, every link of its subtree and
        the links it inherits from its ancestors (fill and clip-path are looked up the parents). */
    std::vector<int> followedFrom (int n) const
    {
        const auto& node = nodes[(size_t) n];

        if (isGradient (*node.element))
            return node.links;

        std::vector<int> result;

        for (auto i = n; i < node.end; ++i)
            result.insert (result.end(), nodes[(size_t) i].links.begin(), nodes[(size_t) i].links.end());

        for (auto a = node.parent; a >= 0; a = nodes[(size_t) a].parent)
            result.insert (result.end(), nodes[(size_t) a].links.begin(), nodes[(size_t) a].links.end());

        return result;
    }

    /** Depth-first through the links from the root: a link back to a node still being followed is
        a cycle. Each node's cost is what drawing it visits, its subtree and all it links to. */
    bool linksEndAndStayBounded()
    {
        state.assign (nodes.size(), 0);
        cost.assign (nodes.size(), 0);
        return follow (0, 0) && cost[0] <= kMaxVisits;
    }

    bool follow (int n, int depth)
    {
        if (state[(size_t) n] == 2)
            return true;

        if (state[(size_t) n] == 1 || depth > kMaxReferenceChain)
            return false;

        state[(size_t) n] = 1;
        auto total = (long long) (nodes[(size_t) n].end - n);

        for (const auto t : followedFrom (n))
        {
            if (! follow (t, depth + 1))
                return false;

            total = std::min<long long> (total + cost[(size_t) t], kMaxVisits + 1LL);
        }

        cost[(size_t) n] = total;
        state[(size_t) n] = 2;
        return true;
    }

    //==============================================================================
    static bool readNumbers (const juce::String& text, std::vector<double>& out)
    {
        return forEachNumber (text, false, [&out] (const juce::String& number, const juce::String&)
        {
            if (! frameworkReadsNumber (number))
                return false;

            out.push_back (number.getDoubleValue());
            return true;
        });
    }

    /** The path parser steps past the end of the string after an H or V that has no number. */
    static bool pathDataEndsSafely (const juce::String& d)
    {
        auto end = d.getCharPointer().findTerminatingNull();
        const auto start = d.getCharPointer();

        while (end != start)
        {
            auto previous = end;
            --previous;

            if (! previous.isWhitespace() && *previous != ',')
                break;

            end = previous;
        }

        if (end == start)
            return true;

        --end;
        return juce::String ("HhVv").indexOfChar (*end) < 0;
    }

    /** How far from its origin an element's lengths and coordinates reach, its units and path
        data included; false when the framework cannot read one of the numbers it reads from the
        element safely. Percentages are taken of the larger side of the viewport. */
    bool extentOf (const juce::XmlElement& e, const Viewport& viewport, double& extent) const
    {
        extent = 0.0;
        const auto sizeForProportions = (double) std::max (viewport.viewBoxW, viewport.viewBoxH);

        // Each number by its own unit or, where larger, by the unit the framework takes the
        // whole text to have.
        const auto measureLengths = [&] (const juce::String& text)
        {
            if (! listIsReadable (text))
                return false;

            const auto textFactor = unitFactor (frameworkUnit (text), sizeForProportions);

            return forEachNumber (text, false, [&] (const juce::String& number, const juce::String& unit)
            {
                if (! frameworkReadsNumber (number))
                    return false;

                const auto factor = std::max (unitFactor (unit, sizeForProportions), textFactor);
                extent = std::max (extent, std::abs (number.getDoubleValue()) * factor);
                return true;
            });
        };

        const auto readable = [] (const juce::String& text, bool isPathData)
        {
            return forEachNumber (text, isPathData, [] (const juce::String& number, const juce::String&)
            {
                return frameworkReadsNumber (number);
            });
        };

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto name = e.getAttributeName (i);
            const auto value = e.getAttributeValue (i);

            if (name == "d" || name == "points")
            {
                // Path data has commands where other values have units.
                const auto measure = [&] (const juce::String& number, const juce::String&)
                {
                    if (! frameworkReadsNumber (number))
                        return false;

                    extent = std::max (extent, std::abs (number.getDoubleValue()));
                    return true;
                };

                if (! forEachNumber (value, true, measure))
                    return false;
            }
            else if (name == "style")
            {
                if (! readable (value, false))
                    return false;

                for (const auto* property : kLengthProperties)
                    if (! measureLengths (styleProperty (value, property)))
                        return false;
            }
            else if (isOneOf (name, kLengthAttributes))
            {
                if (! measureLengths (value))
                    return false;
            }
            else if (isOneOf (name, kNumberAttributes))
            {
                if (! readable (value, false))
                    return false;
            }
        }

        if (tagOf (e) == "path")
        {
            const auto d = e.getStringAttribute ("d");

            if (! pathDataEndsSafely (d))
                return false;

            const auto bounds = juce::Drawable::parseSVGPath (d).getBounds();
            extent = std::max ({ extent, (double) std::abs (bounds.getX()), (double) std::abs (bounds.getY()),
                                 (double) std::abs (bounds.getRight()), (double) std::abs (bounds.getBottom()) });
        }

        return std::isfinite (extent);
    }

    /** The transform the framework composes from an element's transform attribute and the one it
        is drawn with; false when the attribute is too long, a number in it cannot be read safely
        or the result is not sane. */
    static bool composeTransform (const juce::String& text, juce::AffineTransform& transform)
    {
        std::vector<double> numbers;

        if (text.length() > kMaxTransformCharacters || ! readNumbers (text, numbers))
            return false;

        transform = frameworkTransform (text).followedBy (transform);
        return isSaneTransform (transform);
    }

    /** What drawing the element costs the framework, counted each time it is drawn: the numbers of
        its path data, the characters of its text and of style text searched for one property.
        False past kMaxPathNumbers, kMaxTextCharacters or kMaxStyleSearch. */
    bool countCost (int n)
    {
        const auto& e = *nodes[(size_t) n].element;
        const auto tag = tagOf (e);
        styleSearched += nodes[(size_t) n].styleSearch;

        if (tag == "path" || tag == "polygon" || tag == "polyline")
        {
            forEachNumber (e.getStringAttribute (tag == "path" ? "d" : "points"), true,
                           [this] (const juce::String&, const juce::String&) { ++pathNumbers; return true; });
        }
        else if (tag == "text" || tag == "tspan")
        {
            for (auto* child : e.getChildIterator())
                if (child->isTextElement())
                    textCharacters += (long long) child->getText().trim().length();
        }

        return pathNumbers <= kMaxPathNumbers && textCharacters <= kMaxTextCharacters && styleSearched <= kMaxStyleSearch;
    }

    /** An <svg> element as the framework enters it (SVGState::parseSVGElement), in its floats:
        its width and height (those around it where it states none, 100 for 0 or less), and its
        viewBox, which sets the size percentages are taken of and, with a preserveAspectRatio,
        is mapped onto the width and height, down as well as up. Without a viewBox, percentages
        are taken of the width and height, unless one around it set them. False when a number
        the framework reads here cannot be read safely. */
    static bool enterViewport (const juce::XmlElement& e, juce::AffineTransform& transform, Viewport& viewport)
    {
        const auto width = e.getStringAttribute ("width", juce::String (viewport.width));
        const auto height = e.getStringAttribute ("height", juce::String (viewport.height));
        const auto viewBox = e.getStringAttribute ("viewBox");

        if (! listIsReadable (width) || ! listIsReadable (height) || ! listIsReadable (viewBox))
            return false;

        auto inner = viewport;
        inner.width = frameworkLength (width, viewport.viewBoxW);
        inner.height = frameworkLength (height, viewport.viewBoxH);

        if (inner.width <= 0.0f)   inner.width = 100.0f;
        if (inner.height <= 0.0f)  inner.height = 100.0f;

        if (e.hasAttribute ("viewBox"))
        {
            float box[4] = {};
            auto p = viewBox.getCharPointer();
            auto read = 0;

            for (juce::String number; read < 4 && nextListNumber (p, number); ++read)
                box[read] = frameworkLength (number, read % 2 == 0 ? viewport.viewBoxW : viewport.viewBoxH);

            if (read == 4 && box[2] > 0.0f && box[3] > 0.0f)
            {
                inner.viewBoxW = box[2];
                inner.viewBoxH = box[3];

                if (const auto flags = placementFlags (e.getStringAttribute ("preserveAspectRatio").trim()); flags != 0)
                    transform = juce::RectanglePlacement (flags).getTransformToFit ({ box[0], box[1], box[2], box[3] },
                                                                                    { inner.width, inner.height })
                                    .followedBy (transform);
            }
        }
        else
        {
            if (viewport.viewBoxW == 0.0f)  inner.viewBoxW = inner.width;
            if (viewport.viewBoxH == 0.0f)  inner.viewBoxH = inner.height;
        }

        viewport = inner;
        return true;
    }

    /** Walks the drawing as the framework will build it, links included, with the transform on
        the way to each element composed as the framework composes it. */
    bool walk (int n, juce::AffineTransform transform, Viewport viewport, int depth)
    {
        if (++visits > kMaxVisits || depth > kMaxReferenceChain)
            return false;

        const auto& node = nodes[(size_t) n];
        const auto& e = *node.element;

        if (! countCost (n) || namesDashes (e))
            return false;

        if (e.hasAttribute ("transform") && ! composeTransform (e.getStringAttribute ("transform"), transform))
            return false;

        // A gradient's transform is applied to its fill on its own.
        if (isGradient (e) && e.hasAttribute ("gradientTransform"))
        {
            juce::AffineTransform own;

            if (! composeTransform (e.getStringAttribute ("gradientTransform"), own))
                return false;
        }

        if (tagOf (e) == "svg" && ! enterViewport (e, transform, viewport))
            return false;

        double extent = 0.0;

        if (! isSaneTransform (transform) || ! extentOf (e, viewport, extent) || ! keepsWithinLimit (transform, extent))
            return false;

        for (auto child = n + 1; child < node.end; child = nodes[(size_t) child].end)
            if (! walk (child, transform, viewport, depth))
                return false;

        for (const auto t : node.links)
        {
            if (isGradient (*nodes[(size_t) t].element))
                continue;

            auto linked = transform;

            if (tagOf (e) == "use")
            {
                std::vector<double> xy;

                if (! readNumbers (e.getStringAttribute ("x") + " " + e.getStringAttribute ("y"), xy))
                    return false;

                xy.resize (2, 0.0);
                linked = juce::AffineTransform::translation ((float) xy[0], (float) xy[1]).followedBy (transform);
            }

            if (! walk (t, linked, viewport, depth + 1))
                return false;
        }

        return true;
    }

    std::vector<Node> nodes;
    std::map<juce::String, int> ids;
    std::vector<char> state;
    std::vector<long long> cost;
    int visits = 0;
    long long pathNumbers = 0;
    long long textCharacters = 0;
    long long styleSearched = 0;
};

//==============================================================================
/*  What the framework's software renderer computes in int when it fills with a gradient
    (RenderingHelpers, ColourGradient), the drawing fitted into its box by a scale of s pixels to
    a unit of the drawing:
    - ColourGradient::createLookupTable makes a table of 3 * (int) L entries, at most 256 for each
      pair of stops after the first, L the distance between the gradient's ends in pixels: L must
      convert to an int and three times it stay one.
    - A linear gradient (GradientPixelIterators::Linear) finds a pixel's entry as
      (x * scale - start) >> 12 in int, for the table's last index N and the gradient's length D
      in pixels square to its colour lines: scale = 4096 N / D (times the cosine of its slope),
      start the same position at the image's left edge (or top, for a vertical one). Each such
      value is 4096 N times how many gradient lengths the pixel lies past the first end. N is at
      most 3 L: for the pixels of the shape that is 4096 N |t| (|t| the largest number of
      gradient lengths any corner of the shape's bounds lies from the first end), and from
      there to the image's edge up to 4096 (N / D) kMaxImagePixels more, where N / D <= 3 L / D
      whatever the fit.
    A radial gradient looks its pixels up in doubles, its table as above. */

/** The largest magnitude any of those integers may reach: half an int's range, the other half
    room for what the framework's floats round differently from the doubles here. */
constexpr double kGradientIntegerLimit = 1073741824.0;

constexpr double kFixedPointOne = 4096.0;    // 1 << GradientPixelIterators::Linear::numScaleBits
constexpr double kEntriesPerPixel = 3.0;
constexpr double kEntriesPerStop = 256.0;

juce::Point<double> transformed (juce::Point<float> p, const juce::AffineTransform& t)
{
    return { (double) t.mat00 * p.x + (double) t.mat01 * p.y + (double) t.mat02,
             (double) t.mat10 * p.x + (double) t.mat11 * p.y + (double) t.mat12 };
}

bool isFinite (const juce::AffineTransform& t)
{
    return std::isfinite (t.mat00) && std::isfinite (t.mat01) && std::isfinite (t.mat02)
        && std::isfinite (t.mat10) && std::isfinite (t.mat11) && std::isfinite (t.mat12);
}

/** True when the renderer can fill with `fill` the pixels of `bounds` (in the coordinates of a
    shape that `toDrawing` maps into the drawing's), with the drawing fitted into its box by a
    scale of at most `fitScale`. */
bool gradientPaintsSafely (const juce::FillType& fill, const juce::AffineTransform& toDrawing,
                           juce::Rectangle<float> bounds, double fitScale)
{
    if (! fill.isGradient())
        return true;

    const auto& gradient = *fill.gradient;

    // The ends as the framework made them: a linear gradient's ends nearly one point are NaN
    // (it divides by the square of its length, which a float rounds to 0).
    if (! std::isfinite (gradient.point1.x) || ! std::isfinite (gradient.point1.y)
        || ! std::isfinite (gradient.point2.x) || ! std::isfinite (gradient.point2.y) || ! isFinite (fill.transform))
        return false;

    // The gradient in the drawing's units: what the renderer transforms, times the fit's scale.
    const auto toDrawingUnits = fill.transform.followedBy (toDrawing);
    const auto p1 = transformed (gradient.point1, toDrawingUnits);
    const auto p2 = transformed (gradient.point2, toDrawingUnits);
    const auto length = p1.getDistanceFrom (p2);

    if (! std::isfinite (length) || kEntriesPerPixel * fitScale * length > kGradientIntegerLimit)
        return false;

    if (gradient.isRadial)
        return true;

    // The renderer's colour lines: square to the gradient where the transform keeps angles, and
    // through a point 100 units aside from the second end, transformed, where it does not.
    const auto aside = transformed (juce::Line<float> (gradient.point2, gradient.point1).getPointAlongLine (0.0f, 100.0f), toDrawingUnits);
    const auto line = aside - p2;
    const auto lineSquared = line.getDotProduct (line);
    const auto foot = lineSquared > 0.0 ? p2 + line * ((p1 - p2).getDotProduct (line) / lineSquared) : p2;
    const auto along = foot - p1;
    const auto squareLength = along.getDotProduct (along);   // D squared, in the drawing's units

    if (! std::isfinite (squareLength) || ! (squareLength > 0.0))
        return false;

    auto farthest = 0.0;   // |t| at the farthest corner

    for (const auto corner : { bounds.getTopLeft(), bounds.getTopRight(), bounds.getBottomLeft(), bounds.getBottomRight() })
        farthest = std::max (farthest, std::abs ((transformed (corner, toDrawing) - p1).getDotProduct (along) / squareLength));

    const auto entries = std::min (kEntriesPerStop * std::max (1, gradient.getNumColours() - 1), kEntriesPerPixel * fitScale * length);
    const auto entriesPerUnit = kEntriesPerPixel * length / std::sqrt (squareLength);   // N / D at most

    return kFixedPointOne * (entries * farthest + entriesPerUnit * kMaxImagePixels) <= kGradientIntegerLimit;
}

/** Every fill and stroke of the drawable and of its children, with what maps each into the
    drawing's coordinates. */
bool fillsPaintSafely (const juce::Component& c, const juce::AffineTransform& parentToDrawing, double fitScale)
{
    const auto toDrawing = c.getTransform().followedBy (parentToDrawing);

    if (const auto* shape = dynamic_cast<const juce::DrawableShape*> (&c))
    {
        const auto bounds = shape->getDrawableBounds();

        if (! gradientPaintsSafely (shape->getFill(), toDrawing, bounds, fitScale)
            || ! gradientPaintsSafely (shape->getStrokeFill(), toDrawing, bounds, fitScale))
            return false;
    }

    for (const auto* child : c.getChildren())
        if (! fillsPaintSafely (*child, toDrawing, fitScale))
            return false;

    return true;
}

} // namespace

bool isSafeToDraw (const juce::XmlElement& root)
{
    return Check (root).run();
}

/*  The drawing is fitted by its bounds with its aspect kept: a scale of at most largestBox over
    its longer side. */
bool paintsSafely (const juce::Drawable& drawing, double largestBox)
{
    const auto bounds = drawing.getDrawableBounds().transformedBy (drawing.getTransform());
    const auto fitScale = largestBox / std::max (bounds.getWidth(), bounds.getHeight());

    return std::isfinite (fitScale) && fillsPaintSafely (drawing, {}, fitScale);
}

} // namespace KorvaneOD::ui::svg
