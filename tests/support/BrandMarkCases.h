#pragma once

// Brand-mark files built to a given size: the costliest drawings of each kind the SVG guard lets
// through at its own limits. Shared by the brand-mark tests, which draw them on a small stack, and
// the benchmark, which times them.

#include <string>

namespace KorvaneOD::test::brand
{

/** A document of the lockup's proportions around a body. */
inline std::string document (const std::string& body, const std::string& size = "viewBox=\"0 0 374.338 64\"")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" " + size + ">\n"
         + body + "\n</svg>\n";
}

/** Path data of `curves` cubic curves (six numbers each, two more to start) zigzagging across
    the mark. */
inline std::string zigzag (int curves)
{
    std::string d = "M0 0";

    for (int i = 0; i < curves; ++i)
    {
        const auto x = std::to_string (i % 370);
        d += (i % 2 == 0) ? " C" + x + " 0 " + x + " 64 " + x + " 64" : " C" + x + " 64 " + x + " 0 " + x + " 0";
    }

    return d + "Z";
}

/** One path of `curves` curves, filled and stroked with round joins: every curve is flattened for
    the fill and again for the stroke. */
inline std::string longestPath (int curves)
{
    return document ("<path fill=\"#ffffff\" stroke=\"#ffffff\" stroke-width=\"3\" stroke-linejoin=\"round\" d=\""
                     + zigzag (curves) + "\"/>");
}

/** A text of `characters` letters beside a square. */
inline std::string longestText (int characters)
{
    std::string text;

    for (int i = 0; i < characters; ++i)
        text += (char) ('A' + i % 26);

    return document ("<path fill=\"#ffffff\" d=\"M0 0H64V64H0Z\"/><text x=\"80\" y=\"48\" font-size=\"32\" fill=\"#ffffff\">"
                     + text + "</text>");
}

/** `elements` elements in all: a style sheet, a gradient, and squares each looking up a class, a
    fill through the gradient and a clip path that is not there (each a search of the whole tree). */
inline std::string mostElements (int elements)
{
    std::string body = "<style>.m{fill:url(#g);opacity:0.9}</style>"
                       "<linearGradient id=\"g\" x1=\"0\" x2=\"1\"><stop offset=\"0\" stop-color=\"#fff\"/>"
                       "<stop offset=\"1\" stop-color=\"#eee\"/></linearGradient>";

    for (int i = 5; i < elements; ++i)   // the root, the style, the gradient and its two stops
    {
        const auto x = std::to_string (i % 360);
        body += "<path class=\"m\" clip-path=\"url(#none)\" d=\"M" + x + " 0h9v9h-9z\"/>";
    }

    return document (body);
}

/** A style sheet of at most `sheetCharacters` characters, the rule the shapes use last, and
    `paths` squares of that class in two groups of that class: the framework searches the whole
    sheet for every property of every shape, and of each group above it, that it does not state. */
inline std::string longestStyleSheet (int sheetCharacters, int paths)
{
    const std::string used = ".m{fill:#fff}";
    std::string sheet;

    for (int i = 0;; ++i)
    {
        // Named by letters: the guard refuses large numbers in a style sheet.
        std::string name = "r";

        for (auto n = i; n > 0; n /= 26)
            name += (char) ('a' + n % 26);

        const auto rule = "." + name + "{fill:#fff}";

        if (sheet.size() + rule.size() + used.size() > (size_t) sheetCharacters)
            break;

        sheet += rule;
    }

    std::string body = "<style>" + sheet + used + "</style><g class=\"m\"><g class=\"m\">";

    for (int i = 0; i < paths; ++i)
        body += "<path class=\"m\" d=\"M" + std::to_string (i % 360) + " 0h9v9h-9z\"/>";

    return document (body + "</g></g>");
}

/** The largest sheet that longestStyleSheet gives with `paths` squares within a limit on the
    style text searched: each square searches it three times over (itself and two groups), each
    group once and twice. */
inline int styleSheetWithin (long long limit, int paths)
{
    return (int) (limit / (3LL * paths + 3));
}

/** Squares in `groups` groups, each with a transform of `functions` functions (kFunctionCharacters
    each): the framework copies the rest of the attribute after each function it reads. */
inline constexpr int kFunctionCharacters = 9;

inline std::string longestTransforms (int functions, int groups)
{
    std::string transform;

    for (int i = 0; i < functions; ++i)
        transform += "scale(1) ";

    std::string body;

    for (int i = 0; i < groups; ++i)
        body += "<g fill=\"#ffffff\" transform=\"" + transform + "\"><path d=\"M" + std::to_string (i % 360) + " 0h9v9h-9z\"/></g>";

    return document (body);
}

/** Clip paths `levels` deep, each holding two empty shapes clipped by the one below: the framework
    builds the shapes of each clip path again for every shape it clips, 2^levels in all. */
inline std::string clipPathsFanningOut (int levels)
{
    std::string body = "<clipPath id=\"c0\"><path d=\"\"/></clipPath>";

    for (int i = 1; i <= levels; ++i)
    {
        const auto below = "url(#c" + std::to_string (i - 1) + ")";
        body += "<clipPath id=\"c" + std::to_string (i) + "\"><path clip-path=\"" + below + "\" d=\"\"/>"
                "<path clip-path=\"" + below + "\" d=\"\"/></clipPath>";
    }

    return document (body + "<path fill=\"#ffffff\" clip-path=\"url(#c" + std::to_string (levels) + ")\" d=\"M0 0H64V64H0Z\"/>");
}

/** A gradient of `stops` stops, evenly spaced, filling `shapes` bars across the mark: the
    framework builds the gradient again for every shape, inserting each stop in order after a
    search of those before it, and paints each with a colour table of 256 entries for each pair
    of stops, up to three a pixel. */
inline std::string gradientOfManyStops (int stops, int shapes)
{
    std::string body = "<linearGradient id=\"g\" x1=\"0\" x2=\"1\">";

    for (int i = 0; i < stops; ++i)
        body += "<stop offset=\"" + std::to_string ((double) i / (stops - 1)) + "\" stop-color=\"#" + (i % 2 == 0 ? "fff" : "ddd") + "\"/>";

    body += "</linearGradient>";

    for (int i = 0; i < shapes; ++i)
        body += "<path fill=\"url(#g)\" d=\"M" + std::to_string (i * 365 / shapes) + " 0h9v64h-9z\"/>";

    return document (body);
}

/** The most stops gradientOfManyStops may have, with the most shapes, within a limit on the
    elements and one on the elements visited: every element but the root and the gradient is a
    stop or a shape, and each shape visits the gradient and its stops once more. */
struct StopsAndShapes
{
    int stops;
    int shapes;
};

inline StopsAndShapes mostStopsWithin (int elements, int visits)
{
    StopsAndShapes most { elements - 3, 1 };

    for (int shapes = 2;; ++shapes)
    {
        const auto stops = elements - 2 - shapes;

        if (elements + shapes * (stops + 1) > visits)
            return most;

        most = { stops, shapes };
    }
}

/** A mark followed by empty elements of names never seen before, as many as `bytes` hold: the
    framework pools every element's name in one sorted array for the life of the process, each
    new name moving the ones after it. In descending order every name goes to the front. Names
    start with `first`, so that each row brings names of its own. */
inline std::string elementsOfNewNames (size_t bytes, bool descending, char first)
{
    std::string body = "<path fill=\"#ffffff\" d=\"M0 0H64V64H0Z\"/>";
    constexpr int kNames = 26 * 26 * 26 * 26;

    for (int i = 0; body.size() + 8 < bytes && i < kNames; ++i)
    {
        // Four letters counting in base 26, the most significant first.
        std::string name (5, first);

        for (int n = descending ? kNames - 1 - i : i, digit = 4; digit > 0; --digit, n /= 26)
            name[(size_t) digit] = (char) ('a' + n % 26);

        body += "<" + name + "/>";
    }

    return document (body);
}

/** Squares in `groups` groups nested one in another, each group with a transform of its own. */
inline std::string deepestNesting (int groups)
{
    std::string body;

    for (int i = 0; i < groups; ++i)
        body += "<g transform=\"translate(1 0) scale(1.01)\" fill=\"#ffffff\"><path d=\"M0 0h9v9h-9z\"/>";

    for (int i = 0; i < groups; ++i)
        body += "</g>";

    return document (body);
}

} // namespace KorvaneOD::test::brand
