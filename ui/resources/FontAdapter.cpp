#include "ui/resources/FontAdapter.h"

#include "ui/resources/FallbackFaces.h"

#include <algorithm>
#include <array>

#if JUCE_LINUX || JUCE_BSD
 #include <ft2build.h>
 #include FT_FREETYPE_H
#endif

namespace KorvaneOD::ui
{

namespace
{

constexpr juce::juce_wchar kFirstTabularDigit = 0xE071;

/** What FreeType says of the bytes before the framework gets them. */
struct FontFacts
{
    bool usable = false;
    float heightPerEm = 0.0f;
    bool hasTabularDigits = false;
};

FontFacts inspect (const void* data, std::size_t size)
{
    FontFacts facts;

   #if JUCE_LINUX || JUCE_BSD
    FT_Library library = nullptr;

    if (FT_Init_FreeType (&library) != 0)
        return facts;

    FT_Face face = nullptr;

    if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) == 0)
    {
        // The framework divides by the face's height and picks the Unicode character map or
        // else the first one, without looking whether there is any. FreeType's ascender and
        // descender are the hhea table's (OS/2's where hhea has none).
        const auto heightPerEm = heightPerEmFrom (face->ascender, face->descender, face->units_per_EM);
        facts.usable = face->num_charmaps > 0 && heightPerEm > 0.0f;

        if (facts.usable)
            facts.heightPerEm = heightPerEm;

        if (facts.usable && FT_Select_Charmap (face, FT_ENCODING_UNICODE) == 0)
        {
            facts.hasTabularDigits = true;

            for (juce::juce_wchar c = kFirstTabularDigit; c < kFirstTabularDigit + 10; ++c)
                facts.hasTabularDigits = facts.hasTabularDigits && FT_Get_Char_Index (face, (FT_ULong) c) != 0;
        }

        FT_Done_Face (face);
    }

    FT_Done_FreeType (library);
   #else
    // Not FreeType's loader: the bytes go to the framework as they are, and its own point height
    // serves (heightPerEm stays unknown).
    juce::ignoreUnused (data, size);
    facts.usable = true;
   #endif

    return facts;
}

/** A character's outline and advance, in the typeface's units (its height is 1). */
bool readGlyph (juce::Typeface& typeface, juce::juce_wchar c, juce::Path& outline, float& advance)
{
    juce::Array<int> glyphs;
    juce::Array<float> offsets;
    typeface.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

    if (glyphs.size() != 1 || offsets.size() != 2)
        return false;

    advance = offsets[1];
    outline.clear();
    typeface.getOutlineForGlyph (glyphs[0], outline);
    return advance > 0.0f;
}

} // namespace

//==============================================================================
bool installTabularDigits (juce::Typeface& target, juce::Typeface& source, DigitSource from)
{
    auto* glyphs = dynamic_cast<juce::CustomTypeface*> (&target);

    if (glyphs == nullptr)
        return false;

    std::array<juce::Path, 10> outlines;
    std::array<float, 10> advances {};
    const juce::juce_wchar first = from == DigitSource::tabularGlyphs ? kFirstTabularDigit : (juce::juce_wchar) '0';

    for (size_t i = 0; i < 10; ++i)
        if (! readGlyph (source, first + (juce::juce_wchar) i, outlines[i], advances[i]))
            return false;

    const auto cell = *std::max_element (advances.begin(), advances.end());

    for (size_t i = 0; i < 10; ++i)
    {
        outlines[i].applyTransform (juce::AffineTransform::translation ((cell - advances[i]) * 0.5f, 0.0f));
        advances[i] = cell;
    }

    for (size_t i = 0; i < 10; ++i)
        glyphs->addGlyph ((juce::juce_wchar) ('0' + i), outlines[i], advances[i]);

    return true;
}

float heightPerEmFrom (long ascender, long descender, long unitsPerEm)
{
    const auto height = (float) ascender - (float) descender;
    return unitsPerEm > 0 && height > 0.0f ? height / (float) unitsPerEm : 0.0f;
}

LoadedTypeface loadTypeface (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto facts = inspect (data, size);

    if (! facts.usable)
        return {};

    LoadedTypeface face { juce::Typeface::createSystemTypefaceFor (data, size), facts.heightPerEm };

    if (face.typeface == nullptr)
        return {};

    // Its own tabular digits are read from the typeface itself; the normal digits are read from
    // a second copy, because asking the first for a digit would fix that digit's glyph there.
    if (! (facts.hasTabularDigits && installTabularDigits (*face.typeface, *face.typeface, DigitSource::tabularGlyphs)))
        if (auto source = juce::Typeface::createSystemTypefaceFor (data, size))
            installTabularDigits (*face.typeface, *source, DigitSource::normalDigits);

    // Characters the font lacks are drawn from an installed face that has them.
    face.typeface = withFallback (face.typeface, coverageOf (data, size), face.heightPerEm);
    return face;
}

juce::Font fontAtPointSize (const LoadedTypeface& face, float pointSize)
{
    if (face.typeface == nullptr)
        return juce::Font (14.0f, juce::Font::plain).withPointHeight (pointSize);

    const juce::Font font (face.typeface);
    return face.heightPerEm > 0.0f ? font.withHeight (pointSize * face.heightPerEm)
                                   : font.withPointHeight (pointSize);
}

juce::Rectangle<float> stringBounds (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox (0, -1, true);
}

juce::Rectangle<float> drawableBoundsUntransformed (const juce::Drawable& drawable)
{
    return drawable.getDrawableBounds().transformedBy (drawable.getTransform());
}

} // namespace KorvaneOD::ui
