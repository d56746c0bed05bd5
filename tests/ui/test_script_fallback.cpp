// Preset names in any script: characters the window's font lacks (Japanese, say) are drawn from
// an installed face that has them, wherever a name shows (the top bar, the preset menu, the save
// dialog's field, the dialogs' messages), at the same size, place and colour; text the font has
// looks exactly as before.
//
// build/screenshots/script-names-<scale>x.png: the bar, the preset menu and the save and delete
// dialogs holding names in four scripts.
//
// The cases that need a face with Japanese glyphs skip on a machine without one (the test
// command installs fonts-droid-fallback).

#include "MissingTool.h"
#include "PaintProbe.h"
#include "PanelScene.h"
#include "ResourceTree.h"
#include "tests/support/Screenshots.h"

#include "editor/PresetBarLookAndFeel.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"
#include "ui/resources/FallbackFaces.h"
#include "ui/resources/UiResources.h"
#include "ui/skin/NavySkin.h"
#include "ui/skin/SkinLayout.h"
#include "ui/skin/SkinText.h"

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <functional>

namespace
{
using namespace KorvaneOD;
using namespace KorvaneOD::test;
using ui::PanelDialog;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

const juce::String kJapan = utf8 ("\xe6\x97\xa5\xe6\x9c\xac");      // 日本
const juce::String kJapanSwapped = utf8 ("\xe6\x9c\xac\xe6\x97\xa5"); // 本日
const juce::String kCafe = utf8 ("Caf\xc3\xa9");
const juce::String kGreece = utf8 ("\xce\x95\xce\xbb\xce\xbb\xce\xac\xce\xb4\xce\xb1");
const juce::String kHello = utf8 ("\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82");
const juce::String kEllipsis = utf8 ("\xe2\x80\xa6");

/** Two characters of the last private-use plane, which no face has. */
const juce::String kNowhere = juce::String::charToString (0x10fffd) + juce::String::charToString (0x10fffd);

juce::String quoted (const juce::String& s) { return utf8 ("\xe2\x80\x9c") + s + utf8 ("\xe2\x80\x9d"); }

/** Whether fontconfig lists an installed outline face with the character (asked here directly,
    not through the code under test). */
bool installedFaceHas (juce::juce_wchar c)
{
    auto* pattern = FcPatternCreate();
    auto* wanted = FcCharSetCreate();
    FcCharSetAddChar (wanted, (FcChar32) c);
    FcPatternAddCharSet (pattern, FC_CHARSET, wanted);
    FcPatternAddBool (pattern, FC_SCALABLE, FcTrue);
    FcPatternAddBool (pattern, FC_COLOR, FcFalse); // colour faces have no outlines to borrow
    auto* objects = FcObjectSetBuild (FC_FILE, nullptr);
    auto* fonts = FcFontList (nullptr, pattern, objects);
    const bool any = fonts != nullptr && fonts->nfont > 0;

    if (fonts != nullptr)
        FcFontSetDestroy (fonts);
    FcObjectSetDestroy (objects);
    FcCharSetDestroy (wanted);
    FcPatternDestroy (pattern);
    return any;
}

#define SKIP_WITHOUT_JAPANESE_FACE() \
    if (! installedFaceHas (0x65e5)) \
        KORVANE_SKIP_FOR_MISSING_TOOL ("no installed face has Japanese glyphs (apt-get install fonts-droid-fallback)")

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;

    return true;
}

/** The window's preset-menu row drawing and its row measuring, as the framework calls them. */
juce::Image paintMenuRow (PresetBarLookAndFeel& look, const juce::String& text, float scale)
{
    return paintAt (scale, { 200, 24 }, [&] (juce::Graphics& g)
    {
        look.drawPopupMenuItem (g, { 0, 0, 200, 24 }, false, true, false, false, false, text, {}, nullptr, nullptr);
    }, juce::Colour (0xff1a1a1a));
}

//==============================================================================
/** A place in the window where a user's preset name shows. */
struct Surface
{
    const char* name;
    juce::Rectangle<float> textArea; // where the name's ink must lie, in layout units
    juce::Colour background, ink;
};

const Surface kSurfaces[] {
    { "Bar", {}, juce::Colour (0xff0c0d0f), juce::Colour (0xffe7e1d3) },
    { "MenuRow", { 8, 0, 184, 24 }, juce::Colour (0xff1a1a1a), juce::Colours::white },
    { "DialogMessage", { 20, 40, 280, 46 }, juce::Colour (0xff1b1c20), juce::Colour (0xffbdb7aa) },
    { "SaveField", { 8, 0, 272, 28 }, juce::Colour (0xff0b0a09), juce::Colour (0xffe7e1d3) },
};

void PrintTo (const Surface& surface, std::ostream* out) { *out << surface.name; }

class ScriptNames : public ::testing::TestWithParam<Surface>
{
protected:
    static constexpr float kScale = 2.0f;

    /** The surface showing the name, at device scale 2. */
    juce::Image show (const juce::String& name)
    {
        const juce::String surface = GetParam().name;

        if (surface == "Bar")
        {
            const auto box = skin.place (ui::Part::presetBox);
            return paintAt (kScale, { (int) std::ceil (box.getRight()), (int) std::ceil (box.getBottom()) },
                            [&] (juce::Graphics& g) { skin.paintPresetBox (g, name, false); }, GetParam().background);
        }

        if (surface == "MenuRow")
            return paintMenuRow (look, name, kScale);

        if (surface == "DialogMessage")
            return paintAt (kScale, { 320, 140 }, [&] (juce::Graphics& g)
            {
                g.fillAll (GetParam().background);
                skin.paintBodyText (g, { 20, 40, 280, 46 }, "Delete " + quoted (name) + "? This cannot be undone.", false);
            });

        // Typed into the save dialog's field, as a user types it (through its input filter).
        PanelDialog dialog (skin, { "Save preset", "Name this preset. Return saves, Esc cancels.", "SAVE", "CANCEL", true, {} });
        dialog.setBounds (0, 0, 320, 168);
        dialog.getTextField().insertTextAtCaret (name);
        EXPECT_EQ (dialog.getTextField().getText(), name);
        return dialog.getTextField().createComponentSnapshot (dialog.getTextField().getLocalBounds(), true, kScale);
    }

    /** Where to look for ink: inside the outlines of the box and the field. */
    juce::Rectangle<float> searchArea (const juce::Image& image) const
    {
        const juce::String surface = GetParam().name;

        if (surface == "Bar")
            return skin.place (ui::Part::presetBox).reduced (2.0f);

        return (juce::Rectangle<float> (0, 0, (float) image.getWidth(), (float) image.getHeight()) / kScale)
            .reduced (surface == "SaveField" ? 2.0f : 0.0f);
    }

    juce::Rectangle<float> textArea() const
    {
        return GetParam().textArea.isEmpty() ? skin.place (ui::Part::presetName) : GetParam().textArea;
    }

    ui::NavySkin skin;
    PresetBarLookAndFeel look;
};

INSTANTIATE_TEST_SUITE_P (Everywhere, ScriptNames, ::testing::ValuesIn (kSurfaces), CaseName());

TEST_P (ScriptNames, NamesInAScriptTheFontLacksCanBeToldApart)
{
    SKIP_WITHOUT_JAPANESE_FACE();

    // Two presets whose names differ only in the order of two characters the window's font does
    // not have must not look the same (as two empty boxes each do)...
    const auto japan = show (kJapan);
    EXPECT_FALSE (sameImage (japan, show (kJapanSwapped)));

    // ...and neither looks like two characters that no face has (which keep the box).
    EXPECT_FALSE (sameImage (japan, show (kNowhere)));
}

TEST_P (ScriptNames, BorrowedGlyphsSitWhereTheTextGoesInItsColour)
{
    SKIP_WITHOUT_JAPANESE_FACE();

    const auto background = GetParam().background;
    const auto japan = show (kJapan);
    const auto latin = show ("Warm");
    const auto area = searchArea (japan);

    const auto ink = inkWhere (japan, kScale, area, background);
    const auto latinInk = inkWhere (latin, kScale, area, background);
    ASSERT_FALSE (ink.isEmpty());

    // Inside the text's box, on the line the Latin text is on, and at least as tall as its capitals.
    EXPECT_TRUE (textArea().contains (ink)) << ink.toString() << " in " << textArea().toString();
    EXPECT_LT (ink.getY(), latinInk.getBottom());
    EXPECT_GT (ink.getBottom(), latinInk.getY());
    EXPECT_GE (ink.getHeight(), latinInk.getHeight() - 1.0f);
    EXPECT_LE (ink.getHeight(), latinInk.getHeight() * 1.6f);

    // Drawn in the text's colour: the thick strokes reach it fully.
    EXPECT_TRUE (hasColour (japan, kScale, ink, GetParam().ink, 3));
}

//==============================================================================
class ScriptFonts : public ::testing::Test
{
protected:
    /** The width of an em in the font: that of its em space (the default face has one). */
    static float emOf (const juce::Font& font)
    {
        const auto em = font.getStringWidthFloat (utf8 ("\xe2\x80\x83"));
        EXPECT_GT (em, 0.5f * font.getHeight());
        return em;
    }

    ui::NavySkin skin;
};

TEST_F (ScriptFonts, BorrowedGlyphsAreSetAtTheSamePointSize)
{
    SKIP_WITHOUT_JAPANESE_FACE();

    // CJK ideographs are one em wide in every face: at 12 points, 12 units each.
    const auto name = skin.fontFor (ui::Part::presetName);
    EXPECT_NEAR (name.getStringWidthFloat (kJapan), 24.0f, 0.01f);
    EXPECT_NEAR (name.getStringWidthFloat ("A" + kJapan + "A"), 24.0f + 2.0f * name.getStringWidthFloat ("A"), 0.01f);

    // The same in the menu's face (the framework's default, height 12).
    const auto menu = ui::withFallback (juce::Font (12.0f));
    EXPECT_NEAR (menu.getStringWidthFloat (kJapan), 2.0f * emOf (juce::Font (12.0f)), 0.01f);
}

TEST_F (ScriptFonts, EveryScriptWithAnInstalledFaceIsDrawnFromIt)
{
    // A letter of each script: drawn with a glyph of its own wherever an installed face has it,
    // else with the window's font's box, as before.
    const auto font = skin.fontFor (ui::Part::presetName);
    const auto outline = [&] (const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        juce::Path path;
        glyphs.createPath (path);
        return path;
    };
    const auto box = outline (juce::String::charToString (0x10fffd));

    struct Letter { const char* script; juce::juce_wchar c; };
    const Letter letters[] { { "Han", 0x65e5 }, { "Hangul", 0xd55c }, { "Kana", 0x30ab }, { "Thai", 0x0e01 },
                             { "Hebrew", 0x05e9 }, { "Arabic", 0x0628 }, { "Devanagari", 0x0915 }, { "Emoji", 0x1f3b8 } };

    for (const auto& letter : letters)
    {
        SCOPED_TRACE (letter.script);
        const auto drawn = outline (juce::String::charToString (letter.c));

        if (installedFaceHas (letter.c))
        {
            EXPECT_FALSE (drawn.isEmpty());
            EXPECT_NE (drawn.toString(), box.toString());
        }
        else
        {
            EXPECT_EQ (drawn.toString(), box.toString());
        }
    }
}

TEST_F (ScriptFonts, TextTheFontHasIsLaidOutAndDrawnAsBefore)
{
    // The Inter typeface exactly as the font file makes it (no other face involved), with the
    // window's own digits, against the window's font: same glyphs, same places, same pixels.
    const auto font = skin.fontFor (ui::Part::presetName);
    juce::MemoryBlock bytes;
    ASSERT_TRUE (ui::resourceDirectory().getChildFile (ui::kFontsFolder).getChildFile (ui::InterFonts::files[1]).loadFileAsData (bytes));
    const auto plain = juce::Font (juce::Typeface::createSystemTypefaceFor (bytes.getData(), bytes.getSize())).withHeight (font.getHeight());

    for (const auto& text : { kCafe, kGreece, kHello, juce::String ("*Edge of Breakup (mine)"), kNowhere })
    {
        SCOPED_TRACE (text.toStdString());
        juce::Array<int> glyphs, plainGlyphs;
        juce::Array<float> offsets, plainOffsets;
        font.getGlyphPositions (text, glyphs, offsets);
        plain.getGlyphPositions (text, plainGlyphs, plainOffsets);
        EXPECT_EQ (glyphs, plainGlyphs);
        EXPECT_EQ (offsets, plainOffsets);

        const auto draw = [&text] (const juce::Font& f)
        {
            return paintAt (2.0f, { 200, 20 }, [&] (juce::Graphics& g)
            {
                g.setColour (juce::Colours::white);
                ui::skintext::drawLine (g, f, text, 3.0f, 14.0f);
            }, juce::Colours::black);
        };
        EXPECT_TRUE (sameImage (draw (font), draw (plain)));
    }
}

TEST_F (ScriptFonts, MixedNamesAreShortenedAndCentredByTheirInk)
{
    SKIP_WITHOUT_JAPANESE_FACE();

    const auto n = skin.place (ui::Part::presetName);
    const auto font = skin.fontFor (ui::Part::presetName);
    const auto inkWidth = [&] (const juce::String& s) { return ui::NavySkin::inkBox (font, s).getWidth(); };

    const juce::String longName = "*" + kJapan + " Lead " + kJapan + kJapanSwapped + kJapan + kJapanSwapped + kJapan + kJapan;
    ASSERT_GT (inkWidth (longName), n.getWidth() - 4.0f);
    const auto fitted = ui::layout::fitWithEllipsis (longName, n.getWidth() - 4.0f, inkWidth);
    EXPECT_TRUE (fitted.endsWith (kEllipsis)) << fitted;
    EXPECT_TRUE (fitted.startsWith ("*" + kJapan + " Lead")) << fitted;
    EXPECT_LE (inkWidth (fitted), n.getWidth() - 4.0f);
    // Not shortened further than needed: one more character would not fit.
    EXPECT_GT (inkWidth (longName.substring (0, fitted.length()) + kEllipsis), n.getWidth() - 4.0f);

    const auto box = skin.place (ui::Part::presetBox);
    const auto image = paintAt (2.0f, { (int) std::ceil (box.getRight()), (int) std::ceil (box.getBottom()) },
                                [&] (juce::Graphics& g) { skin.paintPresetBox (g, longName, false); });
    const auto ink = boundsWhere (image, 2.0f, n, [] (juce::Colour c) { return c.getBrightness() > 0.3f; });
    EXPECT_NEAR (ink.getCentreX(), n.getCentreX(), 1.0f);
}

TEST_F (ScriptFonts, MenuRowsAreMeasuredWithTheGlyphsTheyShow)
{
    SKIP_WITHOUT_JAPANESE_FACE();

    PresetBarLookAndFeel look;
    const juce::String name = kJapan + kJapanSwapped + kJapan + kJapanSwapped + kJapan;
    int width = 0, height = 0;
    look.getIdealPopupMenuItemSize (name, false, -1, width, height);

    // The font the rows are measured with gives the ideographs their own widths (an em each), not
    // those of boxes, so the row is as wide as the name it shows.
    const auto measuring = look.getPopupMenuFont();
    EXPECT_NEAR (measuring.getStringWidthFloat (name), 10.0f * emOf (measuring), 0.05f);
    EXPECT_GE ((float) width, measuring.getStringWidthFloat (name));
    EXPECT_FALSE (sameImage (paintMenuRow (look, name, 1.0f), paintMenuRow (look, kNowhere + kNowhere + kNowhere + kNowhere + kNowhere, 1.0f)));
}

//==============================================================================
/** The bar, the preset menu dropped from it, and the save and delete dialogs, with user presets
    named in four scripts, for a person to look at. */
class ScriptSheet : public ::testing::TestWithParam<float>
{
};

TEST_P (ScriptSheet, ShowsNamesInFourScripts)
{
    const float scale = GetParam();
    const juce::String names[] { kJapan, kCafe, kGreece, kHello };

    ui::NavySkin skin;
    PresetBarLookAndFeel look;
    const auto design = ui::layout::designSize (skin.getLayout());
    const int w = (int) design.x, h = 330;

    // The preset menu: "Default", two factory presets, a separator, the user presets (the loaded
    // one ticked, another under the mouse).
    struct Row { juce::String text; bool separator = false, ticked = false, highlighted = false; };
    std::vector<Row> rows { { "Default" }, { "Clean Boost" }, { "Edge of Breakup" }, { {}, true } };
    for (const auto& name : names)
        rows.push_back ({ name });
    rows[4].ticked = true;
    rows[6].highlighted = true;

    const auto nameBox = skin.place (ui::Part::presetName).toNearestInt();
    int menuWidth = nameBox.getWidth(), menuHeight = 0;
    std::vector<int> heights;
    for (const auto& row : rows)
    {
        int rw = 0, rh = 0;
        look.getIdealPopupMenuItemSize (row.text, row.separator, -1, rw, rh);
        menuWidth = std::max (menuWidth, rw);
        heights.push_back (rh);
        menuHeight += rh;
    }
    const int border = look.getPopupMenuBorderSize();

    std::vector<juce::Image> shots;
    const auto panelShot = [&] (const std::function<void (juce::Graphics&)>& paint)
    {
        juce::Image shot (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true,
                          juce::SoftwareImageType());
        juce::Graphics g (shot);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        shots.push_back (shot);
    };

    // 1: the bar with the loaded name, and the menu under it.
    panelShot ([&] (juce::Graphics& g)
    {
        PanelScene scene;
        scene.presetName = kJapan;
        paintPanelScene (skin, g, scene);

        const juce::Rectangle<int> menu (nameBox.getX(), nameBox.getBottom() + 2, menuWidth + 2 * border, menuHeight + 2 * border);
        juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (menu.getPosition());
        g.reduceClipRegion (menu.withZeroOrigin());
        look.drawPopupMenuBackground (g, menu.getWidth(), menu.getHeight());
        int y = border;
        for (size_t i = 0; i < rows.size(); ++i)
        {
            juce::Graphics::ScopedSaveState rowState (g);
            g.setOrigin ({ border, y });
            g.reduceClipRegion (0, 0, menuWidth, heights[i]);
            look.drawPopupMenuItem (g, { 0, 0, menuWidth, heights[i] }, rows[i].separator, true, rows[i].highlighted,
                                    rows[i].ticked, false, rows[i].text, {}, nullptr, nullptr);
            y += heights[i];
        }
    });

    // 2 to 5: each other name in the bar, with the save dialog holding it as typed, or the
    // delete dialog quoting it.
    for (size_t i = 0; i < std::size (names); ++i)
    {
        panelShot ([&] (juce::Graphics& g)
        {
            PanelScene scene;
            scene.presetName = "*" + names[i];
            ui::DialogLayer layer (skin);
            layer.setBounds (0, 0, w, h);

            if (i % 2 == 0)
            {
                auto dialog = std::make_unique<PanelDialog> (skin, PanelDialog::Spec { "Save preset", "Name this preset. Return saves, Esc cancels.",
                                                                                        "SAVE", "CANCEL", true, {} });
                dialog->getTextField().insertTextAtCaret (names[i] + " 2");
                layer.show (std::move (dialog), 1.0f);
            }
            else
            {
                layer.show (std::make_unique<PanelDialog> (skin, PanelDialog::Spec { "Delete preset", "Delete " + quoted (names[i]) + "? This cannot be undone.",
                                                                                     "DELETE", "CANCEL", false, {} }), 1.0f);
            }

            {
                juce::Graphics::ScopedSaveState state (g);
                paintPanelScene (skin, g, scene);
            }
            layer.paintEntireComponent (g, false);
        });
    }

    // Side by side, two rows.
    const int gap = juce::roundToInt (16 * scale), sw = shots[0].getWidth(), sh = shots[0].getHeight();
    juce::Image sheet (juce::Image::ARGB, 3 * sw + 4 * gap, 2 * sh + 3 * gap, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2b2d33));
        for (size_t i = 0; i < shots.size(); ++i)
            g.drawImageAt (shots[i], gap + (int) (i % 3) * (sw + gap), gap + (int) (i / 3) * (sh + gap));
    }

    const auto file = "script-names-" + juce::String ((int) scale) + "x.png";
    EXPECT_TRUE (writeScreenshot (sheet, file));
}

INSTANTIATE_TEST_SUITE_P (Scales, ScriptSheet, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& p) { return p.param == 1.0f ? std::string ("Scale1") : std::string ("Scale2"); });

} // namespace
