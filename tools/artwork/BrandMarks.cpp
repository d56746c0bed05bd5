/*
 * Turns a font face into two white SVG marks made only of outlines. letters builds the name as one
 * path fitted to a fixed ink box. wordmarkSvg places that path alone, and lockupSvg places it
 * beside a ring and an H. Each path goes through pathElement and svgPathData to become a path
 * element, and document wraps the elements in an svg root sized to the box. Every coordinate
 * passes through number, so the text always has at most three decimals.
 */
#include "BrandMarks.h"

#include <cstdio>

namespace KorvaneOD::artwork
{
namespace
{

constexpr float kWordmarkWidth = 293.39f;
constexpr float kWordmarkHeight = 34.0f;
constexpr float kLockupWidth = 374.338f;
constexpr float kLockupHeight = 64.0f;

// The letters' ink is this tall, centred in the wordmark's height.
constexpr float kLetterHeight = 30.0f;

juce::String number (float v)
{
    char text[32];
    // Prints to three decimals, then drops trailing zeros and a bare point only when a point
    // exists, so 34.000 becomes "34" and 293.390 becomes "293.39" while "100" keeps its zeros; a
    // tiny negative that rounds to "-0" is written as "0".
    std::snprintf (text, sizeof (text), "%.3f", (double) v);
    juce::String s (text);
    if (s.containsChar ('.'))
        s = s.trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    return s == "-0" ? juce::String ("0") : s;
}

/** "HARROWICK" with its ink exactly kWordmarkWidth wide and kLetterHeight tall, its top-left
    ink corner at the origin: the letters keep their shapes and advances, and the space left over
    is shared equally between the eight gaps. */
juce::Path letters (const juce::Typeface::Ptr& face)
{
    const juce::String name ("HARROWICK");
    juce::GlyphArrangement glyphs;
    // Height 100 is only a working size; the scale below normalises it.
    glyphs.addLineOfText (juce::Font (face).withHeight (100.0f), name, 0.0f, 0.0f);

    juce::Path plain;
    glyphs.createPath (plain);
    // One factor for the whole word, taken from its ink height, so every letter keeps its shape;
    // if the ink is 72 tall, scale is 30 / 72.
    const float scale = kLetterHeight / plain.getBounds().getHeight();
    // Leftover width shared among the 8 gaps. Glyph i moves gap * i, so the last glyph moves 8 *
    // gap and the ink spans exactly kWordmarkWidth; for a scaled ink width of 260, gap is about
    // 4.17.
    const float gap = (kWordmarkWidth - plain.getBounds().getWidth() * scale) / (float) (name.length() - 1);

    juce::Path result;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
    {
        juce::Path glyph;
        glyphs.getGlyph (i).createPath (glyph);
        glyph.applyTransform (juce::AffineTransform::scale (scale).translated (gap * (float) i, 0.0f));
        result.addPath (glyph);
    }
    const auto ink = result.getBounds();
    // Glyphs sit on a baseline at y 0 with their ink above it, so the ink's top-left corner is
    // moved to the origin.
    result.applyTransform (juce::AffineTransform::translation (-ink.getX(), -ink.getY()));
    return result;
}

juce::String document (float width, float height, const juce::StringArray& paths)
{
    juce::String svg;
    svg << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << number (width) << "\" height=\"" << number (height)
        << "\" viewBox=\"0 0 " << number (width) << " " << number (height) << "\">\n";
    for (const auto& p : paths)
        svg << "  " << p << "\n";
    svg << "</svg>\n";
    return svg;
}

juce::String pathElement (const juce::Path& p, bool evenOdd)
{
    return juce::String ("<path fill=\"#ffffff\"") + (evenOdd ? " fill-rule=\"evenodd\"" : "") + " d=\""
           + svgPathData (p) + "\"/>";
}

} // namespace

juce::String svgPathData (const juce::Path& path)
{
    juce::StringArray parts;
    // Writes absolute commands in the path's own order, separated by spaces.
    for (juce::Path::Iterator i (path); i.next();)
    {
        switch (i.elementType)
        {
            case juce::Path::Iterator::startNewSubPath:
                parts.add ("M" + number (i.x1) + " " + number (i.y1));
                break;
            case juce::Path::Iterator::lineTo:
                parts.add ("L" + number (i.x1) + " " + number (i.y1));
                break;
            case juce::Path::Iterator::quadraticTo:
                parts.add ("Q" + number (i.x1) + " " + number (i.y1) + " " + number (i.x2) + " " + number (i.y2));
                break;
            case juce::Path::Iterator::cubicTo:
                parts.add ("C" + number (i.x1) + " " + number (i.y1) + " " + number (i.x2) + " " + number (i.y2) + " "
                           + number (i.x3) + " " + number (i.y3));
                break;
            case juce::Path::Iterator::closePath:
                parts.add ("Z");
                break;
        }
    }
    return parts.joinIntoString (" ");
}

juce::String wordmarkSvg (const juce::Typeface::Ptr& face)
{
    auto word = letters (face);
    // Centres the 30-tall ink in the 34-tall box: a 2-pixel offset.
    word.applyTransform (juce::AffineTransform::translation (0.0f, (kWordmarkHeight - kLetterHeight) * 0.5f));
    return document (kWordmarkWidth, kWordmarkHeight, { pathElement (word, false) });
}

juce::String lockupSvg (const juce::Typeface::Ptr& face)
{
    // The emblem: a ring around a bold H, filling a 64 x 64 square at the left.
    const float r = kLockupHeight * 0.5f;
    juce::Path ring;
    ring.addEllipse (0.0f, 0.0f, 2.0f * r, 2.0f * r);
    // Inset by 4.5 on each side, so the inner disc is 55 across. With the even-odd fill given at
    // the end, it becomes a hole that leaves a ring 4.5 wide.
    ring.addEllipse (4.5f, 4.5f, 2.0f * r - 9.0f, 2.0f * r - 9.0f);

    juce::GlyphArrangement h;
    h.addLineOfText (juce::Font (face).withHeight (100.0f), "H", 0.0f, 0.0f);
    juce::Path letter;
    h.createPath (letter);
    const auto hb = letter.getBounds();
    const float hs = 28.0f / hb.getHeight();
    // Centres the H's ink on the origin, scales it to 28 tall, then moves it to the emblem's
    // centre (32, 32).
    letter.applyTransform (juce::AffineTransform::translation (-hb.getCentreX(), -hb.getCentreY()).scaled (hs).translated (r, r));

    // The wordmark right-aligned, centred on the emblem's height.
    auto word = letters (face);
    // x offset 374.338 - 293.39 = 80.948 puts the ink against the right edge; y offset (64 - 30) /
    // 2 = 17.
    word.applyTransform (juce::AffineTransform::translation (kLockupWidth - kWordmarkWidth, (kLockupHeight - kLetterHeight) * 0.5f));

    // Only the ring needs even-odd filling; the letters use the default rule.
    return document (kLockupWidth, kLockupHeight, { pathElement (ring, true), pathElement (letter, false), pathElement (word, false) });
}

} // namespace KorvaneOD::artwork
