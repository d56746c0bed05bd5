#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/*  What the framework's SVG code (JUCE 7) cannot survive, checked on a tree we built before the
    tree is handed to it. A drawing an ordinary editor exports passes: transforms, gradients and
    clip paths referenced by url(#…), <use>, long ids, units, exponents. Each check below names
    the fault in the framework it keeps away. */
namespace KorvaneOD::ui::svg
{

/** Coordinates of a drawing stay within this, every transform applied. The framework turns a
    drawable's float bounds into integers unchecked (Rectangle::getSmallestIntegerContainer): a
    coordinate beyond the integer range is undefined behaviour, and one anywhere near it makes
    edge tables of absurd size. */
inline constexpr double kMaxCoordinate = 1.0e6;

/** How many links (use, clip-path, gradient) the framework may follow one inside another. It
    follows each by recursion, without a limit of its own. */
inline constexpr int kMaxReferenceChain = 16;

/** How many elements the framework may visit in all, the ones reached through links counted
    each time: links that fan out would otherwise make it parse without end. */
inline constexpr int kMaxVisits = 20000;

/** The range of factors a transform, composed as the framework composes it (in floats), may scale
    any direction by. A singular transform (a scale of 0) makes the framework divide by zero: NaN
    coordinates, gradients and stroke widths, converted to integers unchecked; one that overflows
    a float makes infinities that become NaN the same way. */
inline constexpr double kMinScale = 1.0e-4;
inline constexpr double kMaxScale = 1.0e4;

/*  What a brand mark may cost the framework to build and draw. The real marks take a few elements
    and some hundred numbers of path data; each limit is far above that and keeps the worst case
    well under a second (see bench/bench_brand_mark.cpp). */

/** Elements in the whole document. The framework searches the whole tree for every link and
    looks every style up through the parents: the cost grows with the square of this. */
inline constexpr int kMaxElements = 1000;

/** Numbers of path data and points, counted each time their element is drawn (through links as
    well). Each flattened for the fill and the stroke. */
inline constexpr long long kMaxPathNumbers = 12000;

/** Characters of text, counted each time their element is drawn. Each laid out as a glyph. */
inline constexpr long long kMaxTextCharacters = 1000;

/** Characters of a transform attribute. The framework copies the rest of the attribute after
    each function it reads: the cost grows with the square of this. An editor writes one matrix
    of some fifty characters. */
inline constexpr int kMaxTransformCharacters = 256;

/** Characters of style text (style attributes, and style sheets by class) that looking one
    property up may search, summed over the elements drawn (through links as well). The framework
    looks each property of each shape up that way, some fifteen of them, from the shape up. */
inline constexpr long long kMaxStyleSearch = 1000000;

/** True when the framework's SVG code can build a drawable of this tree safely:
    - no path data ends in an H or V without its number (the path parser then steps past the end
      of the string: a heap overflow);
    - every number the framework reads (lengths and coordinates, opacities, offsets, colours:
      not an editor's own attributes, which it never reads) is one its number reader reads
      without overflowing an int (an exponent of four or more digits), and every length and
      coordinate, with its units and percentages, and every transform and viewBox mapping on
      the way to it (in either direction), stays within kMaxCoordinate (see there);
    - no link (xlink:href, url(#…), also from a <style> element) leads back to where it came
      from, through an element's own links, those it inherits, or those of what it contains,
      and chains of links stay within kMaxReferenceChain and kMaxVisits (the framework follows
      them all by recursion);
    - every transform (transform, gradientTransform), composed as the framework composes it, is
      within kMinScale and kMaxScale (see there), and none is longer than kMaxTransformCharacters;
    - no stroke is dashed (see namesDashes in SvgGuard.cpp);
    - the drawing stays within kMaxElements, kMaxPathNumbers, kMaxTextCharacters and
      kMaxStyleSearch;
    - there is no <image> (see hasNoImages in SvgGuard.cpp). */
bool isSafeToDraw (const juce::XmlElement& root);

/** The widest and tallest image the framework paints a window into, in pixels: the X protocol
    gives a window's sizes in 16 bits. */
inline constexpr double kMaxImagePixels = 65535.0;

/** True when the framework's software renderer can paint every fill and stroke of a drawable
    the framework built, with the drawing fitted by its bounds (its aspect kept) into a box of at
    most largestBox pixels either way, anywhere in an image of up to kMaxImagePixels: it paints
    gradients in integer arithmetic, which a gradient long in pixels, or far in its own lengths
    from what it fills, overflows (see SvgGuard.cpp). Every transform, viewBox mapping and
    percentage is in the drawable's numbers by then. */
bool paintsSafely (const juce::Drawable& drawing, double largestBox);

} // namespace KorvaneOD::ui::svg
