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

/** The size the framework gives a drawing that states none (or less than this). */
constexpr double kDefaultSize = 512.0;

/** What the framework multiplies a length of this unit by ("%" of the viewBox's size). */
double unitFactor (const juce::String& unit, double viewBoxSize)
{
    if (unit == "in")   return 96.0;
    if (unit == "cm")   return 96.0 / 2.54;
    if (unit == "mm")   return 96.0 / 25.4;
    if (unit == "pc")   return 15.0;
    if (unit == "%")    return viewBoxSize / 100.0;
    return 1.0;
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
            && linksEndAndStayBounded() && walk (0, {}, 0.0, 0);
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
            out.push_back (number.getDoubleValue());
            return frameworkReadsNumber (number);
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

    /** How far from its origin an element's own numbers reach, its units and path data included;
        false when the framework cannot read one of them safely. */
    bool extentOf (const juce::XmlElement& e, double viewBoxSize, double& extent) const
    {
        extent = 0.0;

        for (int i = 0; i < e.getNumAttributes(); ++i)
        {
            const auto name = e.getAttributeName (i);

            if (name == "id" || name == "class" || name == "xlink:href" || name == "href" || name == "transform")
                continue;

            const auto isPathData = name == "d" || name == "points";

            const auto measure = [&] (const juce::String& number, const juce::String& unit)
            {
                if (! frameworkReadsNumber (number))
                    return false;

                // Path data has commands where other values have units.
                const auto factor = isPathData ? 1.0 : unitFactor (unit, viewBoxSize);
                extent = std::max (extent, std::abs (number.getDoubleValue()) * factor);
                return true;
            };

            if (! forEachNumber (e.getAttributeValue (i), isPathData, measure))
                return false;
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

    /** Walks the drawing as the framework will build it, links included, with the transform on
        the way to each element composed as the framework composes it. */
    bool walk (int n, juce::AffineTransform transform, double viewBoxSize, int depth)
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

        if (tagOf (e) == "svg")
        {
            // A viewBox is mapped onto the width and height: bounded by its larger scale.
            std::vector<double> box;

            if (! readNumbers (e.getStringAttribute ("viewBox"), box))
                return false;

            if (box.size() >= 4 && box[2] > 0 && box[3] > 0)
            {
                double size[2] = { kDefaultSize, kDefaultSize };

                for (int i = 0; i < 2; ++i)
                {
                    const auto length = [&] (const juce::String& number, const juce::String& unit)
                    {
                        size[i] = std::abs (number.getDoubleValue()) * unitFactor (unit, viewBoxSize);
                        return frameworkReadsNumber (number);
                    };

                    if (! forEachNumber (e.getStringAttribute (i == 0 ? "width" : "height"), false, length))
                        return false;
                }

                // The framework takes 100 for a size of 0 or less, 512 for none.
                const auto scale = std::max ({ std::max (size[0], kDefaultSize) / box[2],
                                               std::max (size[1], kDefaultSize) / box[3], 1.0 });
                transform = juce::AffineTransform::translation ((float) -box[0], (float) -box[1])
                                .scaled ((float) scale).followedBy (transform);
                viewBoxSize = std::max (box[2], box[3]);
            }
        }

        double extent = 0.0;

        if (! isSaneTransform (transform) || ! extentOf (e, viewBoxSize, extent) || ! keepsWithinLimit (transform, extent))
            return false;

        for (auto child = n + 1; child < node.end; child = nodes[(size_t) child].end)
            if (! walk (child, transform, viewBoxSize, depth))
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

            if (! walk (t, linked, viewBoxSize, depth + 1))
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

} // namespace

bool isSafeToDraw (const juce::XmlElement& root)
{
    return Check (root).run();
}

} // namespace KorvaneOD::ui::svg
