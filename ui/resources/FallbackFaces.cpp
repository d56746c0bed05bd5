#include "ui/resources/FallbackFaces.h"

#include "ui/resources/FontAdapter.h"

#include <map>
#include <optional>
#include <vector>

#if JUCE_LINUX // fontconfig is linked on Linux (CMakeLists.txt)
 #include <fontconfig/fontconfig.h>
 #include <fontconfig/fcfreetype.h>
 #include <ft2build.h>
 #include FT_FREETYPE_H
 #include FT_OUTLINE_H
 #define KORVANE_FONT_FALLBACK 1
#else
 #define KORVANE_FONT_FALLBACK 0
#endif

namespace KorvaneOD::ui
{

#if KORVANE_FONT_FALLBACK

class CharacterCoverage
{
public:
    /** Takes over one reference to the set. */
    explicit CharacterCoverage (FcCharSet* owned) : set (owned) {}
    ~CharacterCoverage() { FcCharSetDestroy (set); }

    bool has (juce::juce_wchar c) const { return FcCharSetHasChar (set, (FcChar32) c) != FcFalse; }

    CharacterCoverage (const CharacterCoverage&) = delete;
    CharacterCoverage& operator= (const CharacterCoverage&) = delete;

private:
    FcCharSet* set;
};

namespace
{

/** A glyph in ems: the outline with its baseline origin at (0, 0), y downwards, and its advance. */
struct EmGlyph
{
    juce::Path outline;
    float advance = 0.0f;
};

//==============================================================================
/** The outline of FreeType's current glyph, scaled by s (y turned downwards). */
juce::Path outlineOf (FT_Outline& outline, float s)
{
    struct Sink
    {
        juce::Path path;
        float s;
        bool open = false;

        juce::Point<float> at (const FT_Vector* v) const { return { (float) v->x * s, (float) -v->y * s }; }
    } sink { {}, s };

    FT_Outline_Funcs funcs {};
    funcs.move_to = [] (const FT_Vector* to, void* user)
    {
        auto& k = *static_cast<Sink*> (user);
        if (k.open)
            k.path.closeSubPath();
        k.path.startNewSubPath (k.at (to));
        k.open = true;
        return 0;
    };
    funcs.line_to = [] (const FT_Vector* to, void* user)
    {
        auto& k = *static_cast<Sink*> (user);
        k.path.lineTo (k.at (to));
        return 0;
    };
    funcs.conic_to = [] (const FT_Vector* control, const FT_Vector* to, void* user)
    {
        auto& k = *static_cast<Sink*> (user);
        k.path.quadraticTo (k.at (control), k.at (to));
        return 0;
    };
    funcs.cubic_to = [] (const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user)
    {
        auto& k = *static_cast<Sink*> (user);
        k.path.cubicTo (k.at (c1), k.at (c2), k.at (to));
        return 0;
    };

    if (FT_Outline_Decompose (&outline, &funcs, &sink) != 0)
        return {};

    if (sink.open)
        sink.path.closeSubPath();

    return std::move (sink.path);
}

/** The glyph the face maps c to, in ems; false when it maps c to nothing or has no outline. */
bool loadEmGlyph (FT_Face face, juce::juce_wchar c, EmGlyph& glyph)
{
    const auto index = FT_Get_Char_Index (face, (FT_ULong) c);

    if (index == 0 || face->units_per_EM == 0)
        return false;

    if (FT_Load_Glyph (face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP | FT_LOAD_IGNORE_TRANSFORM | FT_LOAD_NO_HINTING) != 0
        || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return false;

    const auto s = 1.0f / (float) face->units_per_EM;
    glyph.outline = outlineOf (face->glyph->outline, s);
    glyph.advance = (float) face->glyph->metrics.horiAdvance * s;
    return true;
}

juce::String patternString (FcPattern* pattern, const char* object, int n = 0)
{
    FcChar8* value = nullptr;
    return FcPatternGetString (pattern, object, n, &value) == FcResultMatch
               ? juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (value)))
               : juce::String();
}

//==============================================================================
/** The installed faces that draw what a text's own face lacks, found through fontconfig and read
    with FreeType, with the choice for every character asked about so far. One per process. */
class FallbackFaces
{
public:
    static FallbackFaces& instance()
    {
        static FallbackFaces faces;
        return faces;
    }

    ~FallbackFaces()
    {
        systemTypefaces.clear();

        for (auto& face : faces)
        {
            FT_Done_Face (face.face);
            FcCharSetDestroy (face.coverage);
        }

        if (library != nullptr)
            FT_Done_FreeType (library);
    }

    /** The glyph that the face chosen for c gives it, in ems; false when no installed face has it. */
    bool glyphFor (juce::juce_wchar c, EmGlyph& glyph)
    {
        const juce::ScopedLock sl (lock);
        const auto face = faceFor (c);
        return face >= 0 && loadEmGlyph (faces[(size_t) face].face, c, glyph);
    }

    /** The system face's typeface with fallback, made once per name and style. */
    juce::Typeface::Ptr systemTypeface (const juce::Typeface::Ptr& primary)
    {
        const juce::ScopedLock sl (lock);
        const auto key = primary->getName() + "\n" + primary->getStyle();
        const auto found = systemTypefaces.find (key);

        if (found != systemTypefaces.end())
            return found->second;

        auto typeface = makeSystemTypeface (primary);
        systemTypefaces[key] = typeface;
        return typeface;
    }

    /** The coverage of face 0 of the bytes. */
    std::shared_ptr<const CharacterCoverage> coverageOfData (const void* data, std::size_t size)
    {
        const juce::ScopedLock sl (lock);
        FT_Face face = nullptr;

        if (library == nullptr || FT_New_Memory_Face (library, static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &face) != 0)
            return {};

        auto* set = FcFreeTypeCharSet (face, nullptr);
        FT_Done_Face (face);
        return set != nullptr ? std::make_shared<const CharacterCoverage> (set) : nullptr;
    }

    FallbackFaces (const FallbackFaces&) = delete;
    FallbackFaces& operator= (const FallbackFaces&) = delete;

private:
    struct Face
    {
        FT_Face face;
        FcCharSet* coverage;
        juce::String file;
        int index;
    };

    FallbackFaces()
    {
        if (FT_Init_FreeType (&library) != 0)
            library = nullptr;
    }

    /** The index in faces of the face that draws c, or -1; decided once per character. */
    int faceFor (juce::juce_wchar c)
    {
        const auto known = chosen.find (c);

        if (known != chosen.end())
            return known->second;

        const auto face = lookUp (c);
        chosen[c] = face;
        return face;
    }

    /** A face already open that has c keeps a text in as few faces as possible; otherwise the
        installed faces in fontconfig's order of preference for a sans-serif face with c. */
    int lookUp (juce::juce_wchar c)
    {
        if (library == nullptr)
            return -1;

        EmGlyph glyph;

        for (size_t i = 0; i < faces.size(); ++i)
            if (FcCharSetHasChar (faces[i].coverage, (FcChar32) c) && loadEmGlyph (faces[i].face, c, glyph))
                return (int) i;

        auto* pattern = FcPatternCreate();
        auto* wanted = FcCharSetCreate();
        FcCharSetAddChar (wanted, (FcChar32) c);
        FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
        FcCharSetDestroy (wanted);
        FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> ("sans-serif"));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        auto result = FcResultNoMatch;
        auto* sorted = FcFontSort (nullptr, pattern, FcTrue, nullptr, &result);
        FcPatternDestroy (pattern);

        int face = -1;

        for (int i = 0; sorted != nullptr && i < sorted->nfont && face < 0; ++i)
            face = open (sorted->fonts[i], c);

        if (sorted != nullptr)
            FcFontSetDestroy (sorted);

        return face;
    }

    /** Opens the font of a fontconfig pattern when it draws c as an outline: its index in faces,
        else -1. (Colour and bitmap faces have no outlines to draw.) */
    int open (FcPattern* font, juce::juce_wchar c)
    {
        FcCharSet* coverage = nullptr;
        FcBool flag = FcFalse;
        int index = 0;

        if (FcPatternGetCharSet (font, FC_CHARSET, 0, &coverage) != FcResultMatch || ! FcCharSetHasChar (coverage, (FcChar32) c))
            return -1;

        if ((FcPatternGetBool (font, FC_SCALABLE, 0, &flag) == FcResultMatch && ! flag)
            || (FcPatternGetBool (font, FC_COLOR, 0, &flag) == FcResultMatch && flag))
            return -1;

        const auto file = patternString (font, FC_FILE);
        FcPatternGetInteger (font, FC_INDEX, 0, &index);

        if (file.isEmpty())
            return -1;

        for (const auto& open : faces)
            if (open.file == file && open.index == index)
                return -1; // already open, and it did not draw c

        FT_Face face = nullptr;

        if (FT_New_Face (library, file.toRawUTF8(), index, &face) != 0)
            return -1;

        EmGlyph glyph;

        if (FT_Select_Charmap (face, FT_ENCODING_UNICODE) != 0 || ! loadEmGlyph (face, c, glyph))
        {
            FT_Done_Face (face);
            return -1;
        }

        faces.push_back ({ face, FcCharSetCopy (coverage), file, index });
        return (int) faces.size() - 1;
    }

    /** The face's file as fontconfig names it, for its coverage and em; the primary itself when
        fontconfig knows no face of that family. */
    juce::Typeface::Ptr makeSystemTypeface (const juce::Typeface::Ptr& primary)
    {
        if (library == nullptr)
            return primary;

        auto* pattern = FcPatternCreate();
        FcPatternAddString (pattern, FC_FAMILY, reinterpret_cast<const FcChar8*> (primary->getName().toRawUTF8()));
        FcPatternAddString (pattern, FC_STYLE, reinterpret_cast<const FcChar8*> (primary->getStyle().toRawUTF8()));
        FcConfigSubstitute (nullptr, pattern, FcMatchPattern);
        FcDefaultSubstitute (pattern);

        auto result = FcResultNoMatch;
        auto* match = FcFontMatch (nullptr, pattern, &result);
        FcPatternDestroy (pattern);

        if (match == nullptr)
            return primary;

        bool sameFamily = false;

        for (int n = 0; ! sameFamily; ++n)
        {
            const auto family = patternString (match, FC_FAMILY, n);

            if (family.isEmpty())
                break;

            sameFamily = family.equalsIgnoreCase (primary->getName());
        }

        FcCharSet* set = nullptr;
        int index = 0;
        const auto file = patternString (match, FC_FILE);
        FcPatternGetInteger (match, FC_INDEX, 0, &index);
        float heightPerEm = 0.0f;
        std::shared_ptr<const CharacterCoverage> coverage;

        if (sameFamily && file.isNotEmpty() && FcPatternGetCharSet (match, FC_CHARSET, 0, &set) == FcResultMatch)
        {
            FT_Face face = nullptr;

            if (FT_New_Face (library, file.toRawUTF8(), index, &face) == 0)
            {
                heightPerEm = heightPerEmFrom (face->ascender, face->descender, face->units_per_EM);
                FT_Done_Face (face);
                coverage = std::make_shared<const CharacterCoverage> (FcCharSetCopy (set));
            }
        }

        FcPatternDestroy (match);
        return withFallback (primary, coverage, heightPerEm);
    }

    FT_Library library = nullptr;
    std::vector<Face> faces;
    std::map<juce::juce_wchar, int> chosen;
    std::map<juce::String, juce::Typeface::Ptr> systemTypefaces;
    juce::CriticalSection lock;
};

//==============================================================================
/** The primary typeface, with the glyphs of other faces for the characters it lacks. Glyph
    numbers of its own pass through; a borrowed glyph is numbered kBorrowed + its character,
    above any number a JUCE typeface uses, so the framework's glyph cache (which tells fonts
    apart by name and style, which this typeface shares with the primary) never mixes them. */
class FallbackTypeface final : public juce::Typeface
{
public:
    static constexpr int kBorrowed = 0x40000000;

    FallbackTypeface (juce::Typeface::Ptr primaryFace, std::shared_ptr<const CharacterCoverage> primaryCoverage,
                      float primaryHeightPerEm)
        : juce::Typeface (primaryFace->getName(), primaryFace->getStyle()),
          primary (std::move (primaryFace)),
          coverage (std::move (primaryCoverage)),
          heightPerEm (primaryHeightPerEm)
    {
    }

    float getAscent() const override                        { return primary->getAscent(); }
    float getDescent() const override                       { return primary->getDescent(); }
    float getHeightToPointsFactor() const override          { return primary->getHeightToPointsFactor(); }
    bool isSuitableForFont (const juce::Font& font) const override { return primary->isSuitableForFont (font); }
    bool isHinted() const override                          { return primary->isHinted(); }

    float getStringWidth (const juce::String& text) override
    {
        if (primaryDrawsAll (text))
            return primary->getStringWidth (text);

        juce::Array<int> glyphs;
        juce::Array<float> offsets;
        getGlyphPositions (text, glyphs, offsets);
        return offsets.getLast();
    }

    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        if (primaryDrawsAll (text))
        {
            primary->getGlyphPositions (text, glyphs, xOffsets);
            return;
        }

        // Runs of the primary's characters keep its own spacing; a borrowed glyph takes its
        // face's advance at the primary's em.
        xOffsets.add (0.0f);
        float x = 0.0f;

        for (auto t = text.getCharPointer(); ! t.isEmpty();)
        {
            const auto runStart = t;

            while (! t.isEmpty() && borrowed (*t) == nullptr)
                ++t;

            if (t != runStart)
            {
                juce::Array<int> runGlyphs;
                juce::Array<float> runOffsets;
                primary->getGlyphPositions (juce::String (runStart, t), runGlyphs, runOffsets);
                glyphs.addArray (runGlyphs);

                for (int i = 1; i < runOffsets.size(); ++i)
                    xOffsets.add (x + runOffsets[i]);

                x += runOffsets.isEmpty() ? 0.0f : runOffsets.getLast();
            }

            if (! t.isEmpty())
            {
                const auto c = t.getAndAdvance();
                x += borrowed (c)->advance;
                glyphs.add (kBorrowed + (int) c);
                xOffsets.add (x);
            }
        }
    }

    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        if (const auto* glyph = borrowedGlyph (glyphNumber))
        {
            path = glyph->outline;
            return true;
        }

        return primary->getOutlineForGlyph (glyphNumber, path);
    }

    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform, float fontHeight) override
    {
        if (const auto* glyph = borrowedGlyph (glyphNumber))
            return glyph->outline.isEmpty() ? nullptr
                                            : new juce::EdgeTable (glyph->outline.getBoundsTransformed (transform)
                                                                       .getSmallestIntegerContainer().expanded (1, 0),
                                                                   glyph->outline, transform);

        return primary->getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }

private:
    /** Characters the primary draws whatever its coverage: white space and control characters. */
    static bool alwaysPrimary (juce::juce_wchar c)
    {
        return c < 0x20 || (c >= 0x7f && c < 0xa0) || juce::CharacterFunctions::isWhitespace (c);
    }

    bool primaryDrawsAll (const juce::String& text)
    {
        for (auto t = text.getCharPointer(); ! t.isEmpty();)
            if (borrowed (t.getAndAdvance()) != nullptr)
                return false;

        return true;
    }

    /** The glyph another face lends for c, in this typeface's units (its height is 1); null
        when the primary draws c. */
    const EmGlyph* borrowed (juce::juce_wchar c)
    {
        if (covers (*coverage, c) || alwaysPrimary (c))
            return nullptr;

        const juce::ScopedLock sl (lock);
        auto found = lent.find (c);

        if (found == lent.end())
        {
            EmGlyph glyph;
            bool has = FallbackFaces::instance().glyphFor (c, glyph);

            if (has)
            {
                // From ems to the primary's height units.
                const auto s = 1.0f / heightPerEm;
                glyph.outline.applyTransform (juce::AffineTransform::scale (s));
                glyph.advance *= s;
            }

            found = lent.emplace (c, has ? std::optional<EmGlyph> (std::move (glyph)) : std::nullopt).first;
        }

        return found->second.has_value() ? &*found->second : nullptr;
    }

    const EmGlyph* borrowedGlyph (int glyphNumber)
    {
        return glyphNumber >= kBorrowed && glyphNumber - kBorrowed <= 0x10ffff
                   ? borrowed ((juce::juce_wchar) (glyphNumber - kBorrowed))
                   : nullptr;
    }

    const juce::Typeface::Ptr primary;
    const std::shared_ptr<const CharacterCoverage> coverage;
    const float heightPerEm;
    std::map<juce::juce_wchar, std::optional<EmGlyph>> lent;
    juce::CriticalSection lock;
};

} // namespace

//==============================================================================
std::shared_ptr<const CharacterCoverage> coverageOf (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    return FallbackFaces::instance().coverageOfData (data, size);
}

bool covers (const CharacterCoverage& coverage, juce::juce_wchar c)
{
    return coverage.has (c);
}

juce::Typeface::Ptr withFallback (juce::Typeface::Ptr primary, std::shared_ptr<const CharacterCoverage> coverage,
                                  float heightPerEm)
{
    if (primary == nullptr || coverage == nullptr || ! (heightPerEm > 0.0f) || dynamic_cast<FallbackTypeface*> (primary.get()) != nullptr)
        return primary;

    return new FallbackTypeface (std::move (primary), std::move (coverage), heightPerEm);
}

juce::Font withFallback (const juce::Font& font)
{
    const auto primary = font.getTypefacePtr();

    if (primary == nullptr || dynamic_cast<FallbackTypeface*> (primary.get()) != nullptr)
        return font;

    const auto typeface = FallbackFaces::instance().systemTypeface (primary);

    if (typeface == primary)
        return font;

    juce::Font result (typeface);
    result.setHeight (font.getHeight());
    result.setHorizontalScale (font.getHorizontalScale());
    result.setExtraKerningFactor (font.getExtraKerningFactor());
    result.setUnderline (font.isUnderlined());
    return result;
}

#else // no fontconfig: every typeface draws only its own characters

class CharacterCoverage
{
};

std::shared_ptr<const CharacterCoverage> coverageOf (const void*, std::size_t)        { return {}; }
bool covers (const CharacterCoverage&, juce::juce_wchar)                               { return true; }
juce::Typeface::Ptr withFallback (juce::Typeface::Ptr primary, std::shared_ptr<const CharacterCoverage>, float) { return primary; }
juce::Font withFallback (const juce::Font& font)                                       { return font; }

#endif

} // namespace KorvaneOD::ui
