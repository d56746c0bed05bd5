/*
 * Checks InterFonts, which turns the four Inter weight files in a resource folder's "fonts"
 * directory into juce::Font objects, along with the helpers loadTypeface, installTabularDigits and
 * stringBounds. The Fonts fixture copies Debian's Inter .otf files into a temporary resource tree
 * under the names InterFonts::files gives, indexed by Weight. Each test then builds its own
 * InterFonts on that folder. The tests cover em-based sizing, tracking as extra kerning, one face
 * per weight, digits widened to equal cells from the face's own glyphs, and fallback to the
 * framework's plain default face for absent or unreadable files. They also cover reading each file
 * once per instance and the bounds stringBounds reports for layout.
 */
#include "ResourceTree.h"

#include "ui/resources/FontAdapter.h"
#include "ui/resources/InterFonts.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace
{

using namespace KorvaneOD::ui;
using KorvaneOD::test::debianInter;
using KorvaneOD::test::makeFolder;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;

/** Debian's Inter .otf files under the names the window reads from "fonts". */
const char* const kDebianFiles[] { "Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf" };

/** Debian's Inter: (hhea ascender − descender) / unitsPerEm = 3408 / 2816. */
constexpr float kInterHeightPerEm = 3408.0f / 2816.0f;

// Reads the whole .otf of one weight into memory; the cast indexes kDebianFiles, whose order
// (Regular, Medium, SemiBold, Bold) matches the Weight values the other tests walk through as 0 to
// 3.
juce::MemoryBlock interBytes (Weight weight)
{
    juce::MemoryBlock bytes;
    debianInter (kDebianFiles[(int) weight]).loadFileAsData (bytes);
    return bytes;
}

/** A resource folder with the four fonts (Debian's Inter). */
class Fonts : public ::testing::Test
{
protected:
    // A failed ASSERT here ends SetUp with a fatal failure, and gtest then skips the test body, so
    // every test can assume all four weights are in place.
    void SetUp() override
    {
        for (int w = 0; w < 4; ++w)
        {
            ASSERT_TRUE (debianInter (kDebianFiles[w]).existsAsFile()) << "Debian's fonts-inter is needed (scripts/deps.sh)";
            makeFolder (fonts());
            // The copy is renamed to InterFonts::files[w], so what is tested is the name
            // InterFonts looks up, not Debian's file name.
            ASSERT_TRUE (debianInter (kDebianFiles[w]).copyFileTo (fonts().getChildFile (InterFonts::files[(size_t) w])));
        }
    }

    juce::File fonts() const                 { return tree.folder().getChildFile ("fonts"); }
    // The path InterFonts reads for weight w; tests delete or overwrite it to force the fallback
    // paths.
    juce::File fontFile (Weight w) const     { return fonts().getChildFile (InterFonts::files[(size_t) w]); }

    // Its folder is passed to InterFonts as the resource root, with the fonts one level below in
    // "fonts".
    TemporaryFolder tree;
};

// Builds a fresh 14-point plain font each time, so the check matches whatever default face the
// framework picks on this platform; the isBold test rejects a default face that was only
// emboldened for Weight::bold.
bool isDefaultPlainFace (const juce::Font& font)
{
    const juce::Font reference (14.0f, juce::Font::plain);
    return font.getTypefaceName() == reference.getTypefaceName()
        && font.getTypefaceStyle() == reference.getTypefaceStyle()
        && ! font.isBold();
}

//==============================================================================
TEST_F (Fonts, CaptionFontIsTenPointsOfInterSemiBoldLetterSpaced)
{
    InterFonts inter (tree.folder());
    const auto font = inter.font (10.0f, Weight::semiBold, 0.15f);

    EXPECT_EQ (font.getTypefaceName(), "Inter");
    EXPECT_EQ (font.getTypefaceStyle(), "Semi Bold");

    // The height of a 10 point em, not the framework's own point height (12.49 here).
    EXPECT_NEAR (font.getHeight(), 10.0f * kInterHeightPerEm, 1.0e-4f);
    // 10 × 3408 / 2816 = 12.1023, checked as a number too, so a wrong kInterHeightPerEm cannot
    // hide behind the first check.
    EXPECT_NEAR (font.getHeight(), 12.1023f, 1.0e-4f);

    // Tracking 0.15 of a 10-point size is 1.5 units per character, and JUCE keeps extra kerning as
    // a fraction of the font height: 1.5 / 12.1023 ≈ 0.124.
    EXPECT_FLOAT_EQ (font.getExtraKerningFactor(), 1.5f / font.getHeight());

    // Tracking adds 0.15 of the size after every character.
    const auto plainWidth = inter.font (10.0f, Weight::semiBold, 0.0f).getStringWidthFloat ("INPUT");
    // "INPUT" has five characters and each gets 1.5 extra, the last one included, so the string
    // grows by 7.5.
    EXPECT_NEAR (font.getStringWidthFloat ("INPUT") - plainWidth, 5 * 1.5f, 1.0e-4f);
}

TEST_F (Fonts, EveryWeightIsItsOwnFileAtPointSizeWithoutTracking)
{
    InterFonts inter (tree.folder());
    const char* styles[] { "Regular", "Medium", "Semi Bold", "Bold" };

    for (int w = 0; w < 4; ++w)
    {
        const auto font = inter.font (12.0f, (Weight) w, 0.0f);
        EXPECT_EQ (font.getTypefaceName(), "Inter");
        EXPECT_EQ (font.getTypefaceStyle(), styles[w]);
        EXPECT_NEAR (font.getHeight(), 12.0f * kInterHeightPerEm, 1.0e-4f);
        EXPECT_EQ (font.getExtraKerningFactor(), 0.0f);
        // The font of a weight carries the very typeface face() returns, so all sizes of one
        // weight share a single loaded face.
        EXPECT_EQ (inter.face ((Weight) w), font.getTypefacePtr());
    }
}

TEST_F (Fonts, DigitsAreEquallyWideInEveryWeight)
{
    InterFonts inter (tree.folder());

    for (int w = 0; w < 4; ++w)
    {
        const auto font = inter.font (11.0f, (Weight) w, 0.0f);
        EXPECT_FLOAT_EQ (font.getStringWidthFloat ("1111"), font.getStringWidthFloat ("8888")) << w;
        // Ten different digits measure exactly ten zeros, so each digit has the same advance.
        EXPECT_FLOAT_EQ (font.getStringWidthFloat ("0123456789"), 10.0f * font.getStringWidthFloat ("0")) << w;

        // …which the face as loaded does not do by itself.
        const auto bytes = interBytes ((Weight) w);
        // The same bytes loaded straight into JUCE, without InterFonts, at the same height, to
        // show the equal widths are InterFonts' work.
        const auto raw = juce::Font (juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize()))
                             .withHeight (font.getHeight());
        // Over four digits at 11 points, '8' outruns '1' by more than 4 units, so the raw face's
        // default digits are proportional.
        EXPECT_GT (raw.getStringWidthFloat ("8888") - raw.getStringWidthFloat ("1111"), 4.0f) << w;
    }
}

/** Every digit of the target is the source's glyph, centred in a cell as wide as the widest. */
void expectCentredDigits (juce::Typeface& target, juce::Typeface& raw, juce::juce_wchar first)
{
    // The cell width is the widest of the raw face's ten digits, read at first to first + 9.
    float widest = 0.0f;

    for (juce::juce_wchar d = 0; d < 10; ++d)
        widest = std::max (widest, raw.getStringWidth (juce::String::charToString (first + d)));

    for (juce::juce_wchar d = 0; d < 10; ++d)
    {
        SCOPED_TRACE ((int) d);
        const auto original = juce::String::charToString (first + d);
        // Each target digit '0' + d must advance by exactly that cell width.
        EXPECT_FLOAT_EQ (target.getStringWidth (juce::String::charToString ('0' + d)), widest);

        juce::Path ours, theirs;
        target.getOutlineForGlyph ((int) ('0' + d), ours);
        raw.getOutlineForGlyph ((int) (first + d), theirs);
        ASSERT_FALSE (theirs.isEmpty());
        // The outline is shifted right by half the spare room. For example, a cell of 7 and a
        // glyph advance of 5 move the outline by 1.
        EXPECT_NEAR (ours.getBounds().getX() - theirs.getBounds().getX(), (widest - raw.getStringWidth (original)) / 2, 1.0e-6f);
        EXPECT_FLOAT_EQ (ours.getBounds().getWidth(), theirs.getBounds().getWidth());
        // Equal width and equal top mean the glyph is only moved sideways, never scaled or lifted.
        EXPECT_FLOAT_EQ (ours.getBounds().getY(), theirs.getBounds().getY());
    }
}

TEST_F (Fonts, DigitsAreInterOwnTabularFigures)
{
    for (int w = 0; w < 4; ++w)
    {
        SCOPED_TRACE (kDebianFiles[w]);
        const auto bytes = interBytes ((Weight) w);
        const auto loaded = loadTypeface (bytes.getData(), bytes.getSize());
        const auto raw = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
        ASSERT_NE (loaded.typeface, nullptr);
        // The loaded face's '0' to '9' are compared with the ten raw code points from 0xE071 on,
        // in order.
        expectCentredDigits (*loaded.typeface, *raw, 0xE071);
    }
}

TEST_F (Fonts, NormalDigitsCentredInEqualCellsForAFontWithoutTabularOnes)
{
    const auto bytes = interBytes (Weight::regular);
    // Three faces from the same bytes: target is changed, source lends its glyphs, and raw stays
    // untouched as the reference, so the change to target cannot leak into what it is compared
    // against.
    const auto target = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    const auto source = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());
    const auto raw = juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize());

    // With DigitSource::normalDigits the cells are built from the source's ordinary '0' to '9',
    // which is why the reference below starts at '0'.
    ASSERT_TRUE (installTabularDigits (*target, *source, DigitSource::normalDigits));
    expectCentredDigits (*target, *raw, '0');

    // A typeface that does not take glyphs is left alone.
    struct Plain : juce::Typeface
    {
        Plain() : juce::Typeface ("Plain", "Regular") {}
        float getAscent() const override                { return 0.8f; }
        float getDescent() const override               { return 0.2f; }
        float getHeightToPointsFactor() const override  { return 0.8f; }
        float getStringWidth (const juce::String&) override   { return 0.0f; }
        void getGlyphPositions (const juce::String&, juce::Array<int>&, juce::Array<float>&) override {}
        bool getOutlineForGlyph (int, juce::Path&) override   { return false; }
    } plainFace;

    // raw worked as a source above, so the false here comes from Plain as the target.
    EXPECT_FALSE (installTabularDigits (plainFace, *raw, DigitSource::normalDigits));
}

//==============================================================================
TEST_F (Fonts, MissingFileFallsBackToThePlainDefaultFaceForGood)
{
    // Only the bold file goes; the other three weights still load.
    ASSERT_TRUE (fontFile (Weight::bold).deleteFile());
    InterFonts inter (tree.folder());

    const auto font = inter.font (14.0f, Weight::bold, 0.0f);
    EXPECT_TRUE (isDefaultPlainFace (font));
    // The fallback is sized in points, so its point height is the requested 14, unlike Inter's
    // em-based height.
    EXPECT_NEAR (font.getHeightInPoints(), 14.0f, 1.0e-4f);
    EXPECT_EQ (inter.face (Weight::bold), nullptr);

    // Tracking still applies, in units of the size.
    EXPECT_FLOAT_EQ (inter.font (14.0f, Weight::bold, 0.1f).getExtraKerningFactor(), 1.4f / font.getHeight());

    // The file is not looked for again while this instance lives…
    ASSERT_TRUE (debianInter ("Inter-Bold.otf").copyFileTo (fontFile (Weight::bold)));
    // The earlier failure is kept, so the restored file has no effect on this instance.
    EXPECT_TRUE (isDefaultPlainFace (inter.font (14.0f, Weight::bold, 0.0f)));

    // …and a new one reads it.
    EXPECT_EQ (InterFonts (tree.folder()).font (14.0f, Weight::bold, 0.0f).getTypefaceName(), "Inter");
}

TEST_F (Fonts, EachFileIsReadOnce)
{
    InterFonts inter (tree.folder());
    EXPECT_EQ (inter.font (10.0f, Weight::regular, 0.0f).getTypefaceName(), "Inter");

    ASSERT_TRUE (fontFile (Weight::regular).deleteFile());
    // A different size and tracking still give Inter after the file is gone, so the loaded face is
    // kept per weight, not per size.
    EXPECT_EQ (inter.font (12.0f, Weight::regular, 0.2f).getTypefaceName(), "Inter");
}

TEST_F (Fonts, UnusableFilesFallBackWithoutHarm)
{
    // A real Medium file whose bytes the truncated cases below are cut from.
    const auto inter = interBytes (Weight::medium);

    // Which files must be refused is known; a font cut in half may or may not be usable to
    // FreeType, but either way it must do no harm.
    enum class Verdict { refused, eitherWay };
    struct Case { const char* name; Verdict verdict; std::function<void (const juce::File&)> make; };
    // Folder puts a directory where the file was, Empty writes no bytes, NotAFont writes 5000
    // 'x's, TableDirectoryOnly keeps the first 300 bytes of a real font and CutInHalf keeps half
    // of one.
    const Case cases[] {
        { "Folder", Verdict::refused, [] (const juce::File& f) { f.deleteFile(); makeFolder (f); } },
        { "Empty", Verdict::refused, [] (const juce::File& f) { writeFile (f, ""); } },
        { "NotAFont", Verdict::refused, [] (const juce::File& f) { writeFile (f, std::string (5000, 'x')); } },
        { "TableDirectoryOnly", Verdict::refused, [&] (const juce::File& f) { writeFile (f, inter.getData(), 300); } },
        { "CutInHalf", Verdict::eitherWay, [&] (const juce::File& f) { writeFile (f, inter.getData(), inter.getSize() / 2); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case rewrites the same Medium path and gets a fresh InterFonts, since an instance
        // never reads a file twice.
        c.make (fontFile (Weight::medium));

        InterFonts fonts (tree.folder());
        const auto font = fonts.font (12.0f, Weight::medium, 0.0f);

        if (c.verdict == Verdict::refused)
        {
            EXPECT_EQ (fonts.face (Weight::medium), nullptr);
            EXPECT_TRUE (isDefaultPlainFace (font));
        }
        else if (fonts.face (Weight::medium) == nullptr)
        {
            EXPECT_TRUE (isDefaultPlainFace (font));
        }

        // Whatever FreeType makes of it, measuring and drawing text must be safe.
        juce::Image image (juce::Image::ARGB, 64, 16, true);
        juce::Graphics g (image);
        g.setFont (font);
        // Draws digits and letters into a small ARGB image, whichever face the font ended up with.
        g.drawText ("0123 Tone", 0, 0, 64, 16, juce::Justification::left);
        EXPECT_GE (font.getStringWidthFloat ("0123"), 0.0f);
    }
}

TEST (InterFontsWithoutFolder, EveryWeightFallsBack)
{
    // A default-constructed juce::File as the root, so every weight fails and falls back.
    InterFonts inter { juce::File() };

    for (int w = 0; w < 4; ++w)
    {
        EXPECT_TRUE (isDefaultPlainFace (inter.font (12.0f, (Weight) w, 0.0f)));
        EXPECT_EQ (inter.face ((Weight) w), nullptr);
    }
}

//==============================================================================
TEST_F (Fonts, StringBoundsSpanTheAdvanceAndTheLineHeight)
{
    InterFonts inter (tree.folder());
    const auto font = inter.font (12.0f, Weight::medium, 0.0f);

    // The leading and trailing spaces count towards the width because the bounds follow the
    // advance, not the ink; the y of minus the ascent puts the baseline at 0.
    const auto bounds = stringBounds (font, " SAVE ");
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f);
    EXPECT_NEAR (bounds.getWidth(), font.getStringWidthFloat (" SAVE "), 1.0e-3f);
    EXPECT_NEAR (bounds.getY(), -font.getAscent(), 1.0e-4f);
    EXPECT_NEAR (bounds.getHeight(), font.getHeight(), 1.0e-4f);

    // An empty string gives an empty rectangle rather than a line-high one.
    EXPECT_TRUE (stringBounds (font, {}).isEmpty());
}

} // namespace
