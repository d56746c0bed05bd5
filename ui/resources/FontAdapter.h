#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstddef>

/*  What the window needs from fonts and drawings that JUCE 7.0.5 lacks or does differently, in
    one place:

    - point sizes: Font::withPointHeight takes the face's normalised ascent for the points factor,
      3 % too large for Inter; the true factor, the framework's font height of one em, comes from
      the font's own metrics (ascender − descender over units per em, as FreeType reads them from
      the hhea and head tables);
    - tabular figures: there is no OpenType feature support, so a loaded typeface gets equally wide
      digits as its glyphs for '0' to '9' (Inter's own tabular digits at U+E071 to U+E07A, or else
      its normal digits, centred in cells as wide as the widest);
    - string bounds, and a drawable's bounds through its own transform, which have no single call
      here. (A drawable from SVG text is our own parse and then Drawable::createFromSVG: see BrandMark.) */
namespace KorvaneOD::ui
{

/** A typeface made from the bytes of a font file, with the metric the framework does not keep. */
struct LoadedTypeface
{
    /** Null when the bytes make no typeface. */
    juce::Typeface::Ptr typeface;

    /** The framework's font height (ascent plus descent) of one em; 0 when unknown. */
    float heightPerEm = 0.0f;
};

/** The framework's font height of one em from a font's own metrics: ascender − descender over
    units per em (FreeType reads them from the hhea and head tables, the very numbers the
    framework's glyphs are scaled by); 0 when they give no height. */
float heightPerEmFrom (long ascender, long descender, long unitsPerEm);

/** Makes a typeface from font-file bytes, with tabular digits, that draws the characters the font
    lacks from installed faces that have them (FallbackFaces.h). Bytes that FreeType cannot open
    give no typeface (the framework's loader would dereference a null face on them). */
LoadedTypeface loadTypeface (const void* data, std::size_t size);

/** Where installTabularDigits takes the digits from. */
enum class DigitSource
{
    tabularGlyphs, ///< the font's tabular digits at U+E071 to U+E07A (Inter's)
    normalDigits   ///< its digits '0' to '9'
};

/** Gives the target typeface equally wide glyphs for '0' to '9': the source's digits, each
    centred in a cell as wide as the widest. (Debian's Inter has tabular digits, but in three
    weights its tabular four is 2 to 5 font units (of 2816 to the em) narrower than the others,
    so they are centred too.) The source is a typeface made from the same font; the target must be fresh (no digit
    asked for yet), and for normal digits the source must be another copy, since reading a digit
    fixes its glyph. False, with the target unchanged, when the target takes no glyphs (only
    FreeType's typefaces do) or the source has no such glyphs. */
bool installTabularDigits (juce::Typeface& target, juce::Typeface& source, DigitSource from);

/** A font of the typeface whose em is pointSize: its height is pointSize × heightPerEm, or the
    framework's own point height when heightPerEm is unknown. Without a typeface, the plain
    default face at that point height. */
juce::Font fontAtPointSize (const LoadedTypeface& face, float pointSize);

/** The box of a line of text set at the origin (baseline at y 0), white space included. */
juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text);

/** A drawable's bounds in its parent's coordinates, through its own transform (which
    setTransformToFit, for one, sets). */
juce::Rectangle<float> drawableBoundsUntransformed (const juce::Drawable& drawable);

} // namespace KorvaneOD::ui
