// The Navy skin's layout as the installed fonts give it, its hit outlines, the artwork's image
// sets, frames and bounds.

#include "PaintProbe.h"
#include "PedalWindowGrid.h"
#include "ResourceTree.h"

#include "ui/skin/ArtworkPlacement.h"
#include "ui/skin/NavySkin.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using KorvaneOD::test::paintAt;
using KorvaneOD::test::pixelAt;
using layout::Kind;

// Both layouts, in the order the per-layout tests visit them.
constexpr Kind kKinds[] = { Kind::tall, Kind::wide };

// Labels traces and failure messages; any kind other than tall reads as "wide".
const char* nameOf (Kind kind)
{
    return kind == Kind::tall ? "tall" : "wide";
}

// The box of every part, indexed by the part's number from 0 to kPartCount - 1, so two results can
// be compared element by element, as the layout round trip below does.
std::vector<juce::Rectangle<float>> allBoxes (const Skin& skin)
{
    std::vector<juce::Rectangle<float>> boxes;
    for (int p = 0; p < kPartCount; ++p)
        boxes.push_back (skin.place ((Part) p));
    return boxes;
}

TEST (NavySkin, IsNavyAndStartsTall)
{
    // A fresh skin must report the name "Navy" and the tall layout before any call to setLayout.
    NavySkin skin;
    EXPECT_EQ (skin.getName(), "Navy");
    EXPECT_EQ (skin.getLayout(), Kind::tall);
    // Between the layouts the gear keeps its y, width and height and only moves right, from x 495
    // to x 855, 360 units.
    EXPECT_EQ (skin.place (Part::settings), juce::Rectangle<float> (495, 6, 36, 32));

    skin.setLayout (Kind::wide);
    EXPECT_EQ (skin.getLayout(), Kind::wide);
    EXPECT_EQ (skin.place (Part::settings), juce::Rectangle<float> (855, 6, 36, 32));
}

TEST (NavySkin, RealLayoutKeepsThePartsApartAndInPlace)
{
    NavySkin skin;

    for (auto kind : kKinds)
    {
        SCOPED_TRACE (nameOf (kind));
        skin.setLayout (kind);
        // Reads the box in whatever layout was set last, so it must be called after setLayout in
        // each pass.
        const auto at = [&] (Part p) { return skin.place (p); };

        // The bar: brand, preset box, SAVE, DELETE and gear in a row, apart from each other.
        const Part row[] = { Part::brand, Part::presetBox, Part::save, Part::remove, Part::settings };
        // Each part's left edge is at or past the previous part's right edge, so the five run left
        // to right without overlap; touching is allowed here.
        for (size_t i = 1; i < std::size (row); ++i)
            EXPECT_LE (at (row[i - 1]).getRight(), at (row[i]).getX()) << (int) row[i];
        // The gear needs a wider gap than its neighbours: at least 8 units after DELETE's right
        // edge.
        EXPECT_LE (at (Part::remove).getRight(), at (Part::settings).getX() - 8.0f);

        // The buttons inside the preset box, the name between them.
        for (auto p : { Part::previous, Part::next, Part::presetName })
            EXPECT_TRUE (at (Part::presetBox).contains (at (p))) << (int) p;
        // Exact equality with no gap: the name's box starts where the previous button ends and
        // ends where the next begins, so it takes all the width between them.
        EXPECT_EQ (at (Part::previous).getRight(), at (Part::presetName).getX());
        EXPECT_EQ (at (Part::presetName).getRight(), at (Part::next).getX());

        // Text buttons are whole units wide and hold their label with room to spare.
        for (auto p : { Part::save, Part::remove })
        {
            // Equal to its own rounding, so the width is a whole number of units in both layouts.
            EXPECT_EQ (at (p).getWidth(), std::round (at (p).getWidth())) << (int) p;
            // The least each button may be is its label's ink width, in the part's own font, plus
            // 22 units; SAVE is measured for save and DELETE for remove.
            EXPECT_GE (at (p).getWidth(), 22.0f + NavySkin::inkBox (skin.fontFor (p), p == Part::save ? "SAVE" : "DELETE").getWidth());
        }

        // Captions are exactly as wide as their ink.
        const std::pair<Part, const char*> captions[] = { { Part::inputCaption, "INPUT" },
                                                          { Part::outputCaption, "OUTPUT" },
                                                          { Part::oversamplingCaption, "OVERSAMPLING" } };
        // Compared with exact float equality, so the caption's width must come straight from
        // inkBox with the same font and text, with no padding or rounding.
        for (auto [part, text] : captions)
            EXPECT_EQ (at (part).getWidth(), NavySkin::inkBox (skin.fontFor (part), text).getWidth()) << text;

        // None of the trim, value, caption and selector boxes overlap each other or the bar.
        const Part controls[] = { Part::inputCaption, Part::inputKnob, Part::inputValue, Part::outputCaption,
                                  Part::outputKnob, Part::outputValue, Part::oversamplingCaption, Part::oversampling };
        // Each pair is checked once because j starts past i, and every box must begin at y 44 or
        // lower, below the bar.
        for (size_t i = 0; i < std::size (controls); ++i)
        {
            EXPECT_GE (at (controls[i]).getY(), 44.0f) << (int) controls[i];
            for (size_t j = i + 1; j < std::size (controls); ++j)
                EXPECT_FALSE (at (controls[i]).intersects (at (controls[j]))) << (int) controls[i] << " " << (int) controls[j];
        }

        // Tall: all eight boxes end by y 83, and the two checks below fix the order input,
        // oversampling, output from left to right.
        if (kind == Kind::tall)
        {
            // One row in the band between the rules at 43 and 83, left to right.
            for (auto p : controls)
                EXPECT_LE (at (p).getBottom(), 83.0f) << (int) p;
            EXPECT_LT (at (Part::inputValue).getRight(), at (Part::oversamplingCaption).getX());
            EXPECT_LT (at (Part::oversampling).getRight(), at (Part::outputValue).getX());
        }
        else
        {
            // Two columns either side of the pedal, clear of its artwork.
            const auto pedal = skin.knobBounds (KnobId::volume).getUnion (skin.knobBounds (KnobId::gain)).toFloat();
            // Wide: the pedal is the union of the volume and gain art bounds; the input value must
            // end before its left edge and the output value start after its right edge.
            EXPECT_LT (at (Part::inputValue).getRight(), pedal.getX());
            EXPECT_GT (at (Part::outputValue).getX(), pedal.getRight());
        }
    }
}

// The tests that drive the window with a real pointer in a host and in the Standalone click and
// look at these places of the tall panel: each must lie well inside its part.
TEST (NavySkin, PointerTestsClickAndLookInsideTheirParts)
{
    namespace grid = KorvaneOD::test::grid;
    NavySkin skin;
    // The grid's points are in tall layout units, so the tall design size must equal the grid's
    // width and height for them to mean the same places.
    ASSERT_EQ (juce::Point<float> (grid::kWidth, grid::kHeight), layout::designSize (Kind::tall));

    const std::pair<grid::Point, Part> points[] = { { grid::kPrevious, Part::previous }, { grid::kPresetName, Part::presetName },
                                                    { grid::kNext, Part::next }, { grid::kSave, Part::save },
                                                    { grid::kDelete, Part::remove }, { grid::kInputValue, Part::inputValue } };
    // reduced (4.0f) trims 4 units from each edge, so each point must lie at least 4 units inside
    // its part's box, not merely on its edge.
    for (const auto& [at, part] : points)
        EXPECT_TRUE (skin.place (part).reduced (4.0f).contains (at.x, at.y))
            << "(" << at.x << ", " << at.y << ") for part " << (int) part << " in " << skin.place (part).toString();

    // Whole areas rather than points: the grid rectangles for the name text and the DELETE label
    // must fit inside their parts' boxes.
    const std::pair<grid::Area, Part> areas[] = { { grid::kNameText, Part::presetName }, { grid::kDeleteLabel, Part::remove } };
    for (const auto& [area, part] : areas)
        EXPECT_TRUE (skin.place (part).contains (juce::Rectangle<float> ((float) area.x, (float) area.y, (float) area.w, (float) area.h)))
            << "area at " << area.x << " for part " << (int) part << " in " << skin.place (part).toString();

    // The volume point is tested against the knob's hit outline, the path the next tests measure,
    // not against a box.
    EXPECT_TRUE (skin.knobHitArea (KnobId::volume).contains (grid::kVolume.x, grid::kVolume.y));

    // The spot beside the pedal is clear of every control.
    const auto [x, y] = grid::kBesidePedal;
    // The beside-pedal point must miss all three kinds of target: every part box, every knob
    // outline and the footswitch outline.
    for (const auto& box : allBoxes (skin))
        EXPECT_FALSE (box.contains (x, y)) << box.toString();
    for (int k = 0; k < kKnobCount; ++k)
        EXPECT_FALSE (skin.knobHitArea ((KnobId) k).contains (x, y)) << kKnobNames[(size_t) k];
    EXPECT_FALSE (skin.footswitchHitArea().contains (x, y));
}

TEST (NavySkin, SwitchingLayoutsAndBackRestoresBoxesAndOutlines)
{
    NavySkin skin;
    // Snapshot of the tall layout, taken before any switch because a fresh skin starts tall.
    const auto boxes = allBoxes (skin);
    const auto volume = skin.knobHitArea (KnobId::volume);
    const auto foot = skin.footswitchHitArea();

    skin.setLayout (Kind::wide);
    // Shows that wide really changes some box, so the equality after switching back is not
    // trivially true.
    EXPECT_NE (allBoxes (skin), boxes);
    skin.setLayout (Kind::tall);

    EXPECT_EQ (allBoxes (skin), boxes);
    // The paths are compared through their string form.
    EXPECT_EQ (skin.knobHitArea (KnobId::volume).toString(), volume.toString());
    EXPECT_EQ (skin.footswitchHitArea().toString(), foot.toString());
}

// With a minimum of 0 the tap area adds nothing: in both layouts it equals each part's box
// exactly.
TEST (NavySkin, TapAreaWithoutMinimumIsThePartsBox)
{
    NavySkin skin;
    for (auto kind : kKinds)
    {
        skin.setLayout (kind);
        for (int p = 0; p < kPartCount; ++p)
            EXPECT_EQ (skin.tapArea ((Part) p, 0.0f), skin.place ((Part) p)) << nameOf (kind) << " part " << p;
    }
}

// Expected bounds of one control's hit outline in one layout, in layout units.
struct OutlineCase
{
    const char* name;
    Kind kind;
    // Values below kKnobCount are cast to KnobId; any other value selects the footswitch.
    int control; // KnobId, or 5 for the footswitch
    float left, right, top, bottom;
};

class HitOutline : public ::testing::TestWithParam<OutlineCase>
{
};

TEST_P (HitOutline, SpansTheControlInLayoutUnits)
{
    const auto& c = GetParam();
    NavySkin skin;
    skin.setLayout (c.kind);

    // One index picks either a knob's outline or the footswitch's, so knobs and footswitch share
    // one case table.
    const auto& path = c.control < kKnobCount ? skin.knobHitArea ((KnobId) c.control) : skin.footswitchHitArea();
    const auto b = path.getBounds();
    // Each edge must match within 0.01 units; the tall volume, tone and gain cases share top
    // 158.1111 and bottom 244.5, one row of knobs.
    EXPECT_NEAR (b.getX(), c.left, 0.01f);
    EXPECT_NEAR (b.getRight(), c.right, 0.01f);
    EXPECT_NEAR (b.getY(), c.top, 0.01f);
    EXPECT_NEAR (b.getBottom(), c.bottom, 0.01f);
}

// Master-pixel extents through the placements: tall (82.5, 104.5) x 1/3.6, wide (309.9375, 65.34625) x 0.2075.
INSTANTIATE_TEST_SUITE_P (
    NavySkin, HitOutline,
    ::testing::Values (OutlineCase { "TallVolume", Kind::tall, 0, 135.5556f, 208.3333f, 158.1111f, 244.5f },
                       OutlineCase { "WideVolume", Kind::wide, 0, 349.5700f, 403.9350f, 105.3938f, 169.9263f },
                       OutlineCase { "TallTone", Kind::tall, 1, 234.7222f, 305.2778f, 158.1111f, 244.5f },
                       OutlineCase { "TallGain", Kind::tall, 2, 331.3889f, 404.4444f, 158.1111f, 244.5f },
                       OutlineCase { "TallBody", Kind::tall, 3, 191.1111f, 249.7222f, 296.4444f, 362.8333f },
                       OutlineCase { "WidePush", Kind::wide, 4, 464.9400f, 508.9300f, 208.7288f, 258.3213f },
                       OutlineCase { "TallFootswitch", Kind::tall, 5, 226.1111f, 314.1667f, 584.5f, 670.0556f },
                       OutlineCase { "WideFootswitch", Kind::wide, 5, 417.2150f, 482.9925f, 423.9062f, 487.8162f }),
    KorvaneOD::test::CaseName());

TEST (NavySkin, HitOutlinesTakeTheirPointsFromTheHullTables)
{
    NavySkin skin;
    const auto& outline = skin.knobHitArea (KnobId::volume);

    // A closed polygon of 78 points: one start, 77 lines, one close.
    int starts = 0, lines = 0, closes = 0;
    for (juce::Path::Iterator it (outline); it.next();)
    {
        // Each comparison adds 1 when true and 0 when false, counting the elements of each type.
        starts += it.elementType == juce::Path::Iterator::startNewSubPath;
        lines += it.elementType == juce::Path::Iterator::lineTo;
        closes += it.elementType == juce::Path::Iterator::closePath;
    }
    EXPECT_EQ (starts, 1);
    // 77 lines after the start point make 78 points; the single close joins the last back to the
    // first.
    EXPECT_EQ (lines, 77);
    EXPECT_EQ (closes, 1);

    EXPECT_TRUE (outline.contains (172.0f, 200.0f)); // the knob's middle
    // (136, 160) lies inside the tall volume outline's bounds, 135.56 to 208.33 across and 158.11
    // to 244.5 down, yet outside the outline, so the outline is not its bounding box.
    EXPECT_FALSE (outline.contains (136.0f, 160.0f)); // the corner of its bounding box
}

// Expected whole-unit art bounds of one control in one layout.
struct BoundsCase
{
    const char* name;
    Kind kind;
    int control; // KnobId, or 5 for the footswitch
    juce::Rectangle<int> expected;
};

class ArtBounds : public ::testing::TestWithParam<BoundsCase>
{
};

TEST_P (ArtBounds, HoldEveryImageSetAndVariant)
{
    const auto& c = GetParam();
    NavySkin skin;
    skin.setLayout (c.kind);
    // The tall footswitch's bounds (223, 582, 187, 123) are also exactly where its first-set image
    // lands in the drawing test further down.
    EXPECT_EQ (c.control < kKnobCount ? skin.knobBounds ((KnobId) c.control) : skin.footswitchBounds(), c.expected);
}

INSTANTIATE_TEST_SUITE_P (NavySkin, ArtBounds,
                          ::testing::Values (BoundsCase { "TallVolume", Kind::tall, 0, { 130, 152, 83, 98 } },
                                             BoundsCase { "TallTone", Kind::tall, 1, { 230, 152, 80, 98 } },
                                             BoundsCase { "TallGain", Kind::tall, 2, { 327, 152, 83, 98 } },
                                             BoundsCase { "TallBody", Kind::tall, 3, { 186, 291, 67, 77 } },
                                             BoundsCase { "TallPush", Kind::tall, 4, { 286, 291, 68, 77 } },
                                             BoundsCase { "TallFootswitch", Kind::tall, 5, { 223, 582, 187, 123 } },
                                             BoundsCase { "WideVolume", Kind::wide, 0, { 345, 100, 63, 75 } },
                                             BoundsCase { "WideTone", Kind::wide, 1, { 420, 100, 60, 75 } },
                                             BoundsCase { "WideGain", Kind::wide, 2, { 492, 100, 63, 75 } },
                                             BoundsCase { "WideBody", Kind::wide, 3, { 387, 204, 51, 59 } },
                                             BoundsCase { "WidePush", Kind::wide, 4, { 461, 204, 52, 59 } },
                                             BoundsCase { "WideFootswitch", Kind::wide, 5, { 414, 422, 141, 92 } }),
                          KorvaneOD::test::CaseName());

TEST (NavySkin, KnobFrameCounts)
{
    NavySkin skin;
    // In KnobId order volume, tone, gain, body, push: 121 frames (0 to 120) for the first three
    // and 61 (0 to 60) for the last two, matching the clamped paths in
    // ReadsKnobFramesFromTheSetsFolders.
    const int expected[] = { 121, 121, 121, 61, 61 };
    for (int k = 0; k < kKnobCount; ++k)
        EXPECT_EQ (skin.knobFrames ((KnobId) k), expected[k]) << kKnobNames[(size_t) k];
}

// A device pixel scale in one layout and the image set index expected for it.
struct SetCase
{
    const char* name;
    Kind kind;
    float pixelScale;
    int set;
};

class ImageSetChoice : public ::testing::TestWithParam<SetCase>
{
};

TEST_P (ImageSetChoice, TakesTheFirstSetDenseEnough)
{
    const auto& c = GetParam();
    // The set depends on both the device scale and the layout's placement scale: in tall, 1.0 and
    // 0.7 give set 0 but 1.01 already gives 1; 2.0 gives 1 and 2.4 gives 2; tall 3.0 and wide 4.0
    // stay at 2, the last of the three sets.
    EXPECT_EQ (art::imageSetFor (c.pixelScale, layout::placementOf (c.kind).scale), c.set);
}

INSTANTIATE_TEST_SUITE_P (NavySkin, ImageSetChoice,
                          ::testing::Values (SetCase { "Tall1x", Kind::tall, 1.0f, 0 },
                                             SetCase { "Tall2x", Kind::tall, 2.0f, 1 },
                                             SetCase { "Tall2xAt120Percent", Kind::tall, 2.4f, 2 },
                                             SetCase { "Tall3x", Kind::tall, 3.0f, 2 },
                                             SetCase { "TallJustAbove1x", Kind::tall, 1.01f, 1 },
                                             SetCase { "TallAt70Percent", Kind::tall, 0.7f, 0 },
                                             SetCase { "Wide1x", Kind::wide, 1.0f, 0 },
                                             SetCase { "Wide2x", Kind::wide, 2.0f, 1 },
                                             SetCase { "Wide4x", Kind::wide, 4.0f, 2 }),
                          KorvaneOD::test::CaseName());

//==============================================================================
// Drawing from a resource folder of small stand-in images: every image of set s is filled with
// the colour of s, so a probe tells which set was drawn.

const juce::Colour kSetColours[] = { juce::Colour (0xffff0000), juce::Colour (0xff00ff00), juce::Colour (0xff0000ff) };

// Fills a temporary resource folder before each test; every image of set s is the flat colour
// kSetColours[s], so one pixel probe tells which set was drawn.
class ArtworkDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Sets 0 to 2 each get the still, lit LED and raised footswitch images at frame 0.
        for (int set = 0; set < 3; ++set)
            for (auto asset : { art::Asset::still, art::Asset::ledLit, art::Asset::footUp })
                write (art::imageFile (folder.folder(), asset, set, 0), asset, set);

        // Only the tone knob gets frames, and only 0, 7 and 120: the first, one between and the
        // last of a 121-frame strip.
        for (int set = 0; set < 3; ++set)
            for (int frame : { 0, 7, 120 })
                write (art::imageFile (folder.folder(), art::Asset::knobTone, set, frame), art::Asset::knobTone, set);
    }

    static void write (const juce::File& file, art::Asset asset, int set)
    {
        // Each image has the width and height of its asset's rectangle for that set, so it fills
        // the place the skin gives that set.
        const auto& r = art::info (asset).rects[(size_t) set];
        juce::Image image (juce::Image::ARGB, r.w, r.h, true);
        image.clear (image.getBounds(), kSetColours[set]);
        // The file's folder is created first, since the stream cannot open a file in a folder that
        // does not exist.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }

    // Turns an absolute path into one relative to the temporary folder, so the expected paths
    // below hold wherever that folder is.
    juce::String relative (const juce::String& path) const
    {
        return juce::File (path).getRelativePathFrom (folder.folder());
    }

    KorvaneOD::test::TemporaryFolder folder;
};

TEST_F (ArtworkDrawing, PicksTheSetFromThePhysicalScaleAndReloadsOnChange)
{
    NavySkin skin (folder.folder());
    // No set is chosen until something is painted; -1 marks that state.
    EXPECT_EQ (skin.currentImageSet(), -1);

    // The scales go up, down, then higher still, so the set must be chosen again on each paint:
    // 2.0 picks set 1, 1.0 set 0 and 2.4 set 2.
    for (auto [scale, set] : { std::pair { 2.0f, 1 }, std::pair { 1.0f, 0 }, std::pair { 2.4f, 2 } })
    {
        const auto image = paintAt (scale, { 540, 760 }, [&] (juce::Graphics& g) {
            skin.paintPedal (g, {});
            skin.paintKnob (g, KnobId::tone, 7, false);
        });
        EXPECT_EQ (skin.currentImageSet(), set) << scale;
        // The still image, and the knob frame from the same set.
        EXPECT_EQ (pixelAt (image, scale, 110.0f, 400.0f), kSetColours[set]) << scale;
        // (110, 400) probes the still image and (270, 200) the tone knob's frame 7; both must
        // carry the colour of the same set.
        EXPECT_EQ (pixelAt (image, scale, 270.0f, 200.0f), kSetColours[set]) << scale;
    }
}

TEST_F (ArtworkDrawing, PlacesTheFirstSetAtItsRectanglesInTheTallLayout)
{
    NavySkin skin (folder.folder());
    const auto image = paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintFootswitch (g, false); });

    // Any pixel that is not transparent black counts as ink, so the result is the area the
    // footswitch image covered.
    const auto drawn = KorvaneOD::test::inkWhere (image, 1.0f, { 0, 0, 540, 760 }, juce::Colours::transparentBlack);
    // Equal to the tall footswitch art bounds, so at scale 1 the first set's image lands exactly
    // on its rectangle.
    EXPECT_EQ (drawn, juce::Rectangle<float> (223, 582, 187, 123));
}

TEST_F (ArtworkDrawing, ReadsKnobFramesFromTheSetsFolders)
{
    NavySkin skin (folder.folder());
    // The store is reached through SharedResourcePointer, so every skin's frames go into the same
    // one; the test reads the latest loaded path at the front of its entries.
    juce::SharedResourcePointer<KnobFrameStore> store;
    const auto front = [&] { return relative (store->entries().front().path); };

    paintAt (2.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintKnob (g, KnobId::tone, 7, false); });
    // Scale 2 picks set 1, read from the _2x folder; the frame number is written with three
    // digits.
    EXPECT_EQ (front(), "ui/tall100_2x/knob_TONE/007.png");

    // Frames outside the strip are clamped to its ends.
    paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintKnob (g, KnobId::tone, -3, false); });
    // Frame -3 clamps to the first frame, 000.
    EXPECT_EQ (front(), "ui/tall100_1x/knob_TONE/000.png");
    paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintKnob (g, KnobId::volume, 500, true); });
    // Frame 500 clamps to the last of volume's 121 frames, 120; the lit flag adds no suffix to the
    // volume folder.
    EXPECT_EQ (front(), "ui/tall100_1x/knob_VOLUME/120.png");
    paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintKnob (g, KnobId::body, 500, false); });
    // Body has 61 frames, so 500 clamps to 60, and unlit body frames come from a folder ending in
    // _off.
    EXPECT_EQ (front(), "ui/tall100_1x/knob_BODY_off/060.png");
    paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin.paintKnob (g, KnobId::push, 3, true); });
    // Frame 3 is in range and kept, and lit push frames come from a folder ending in _lit.
    EXPECT_EQ (front(), "ui/tall100_1x/knob_PUSH_lit/003.png");
}

TEST_F (ArtworkDrawing, WindowsShareTheKnobFrames)
{
    // Two skins over the same folder, one per open window.
    NavySkin first (folder.folder()), second (folder.folder());
    juce::SharedResourcePointer<KnobFrameStore> store;
    // Entries left by earlier tests are counted first, as the shared store is not emptied between
    // tests.
    const auto before = store->entries().size();

    for (auto* skin : { &first, &second })
        paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) { skin->paintKnob (g, KnobId::tone, 120, false); });

    const auto path = art::imageFile (folder.folder(), art::Asset::knobTone, 0, 120).getFullPathName();
    const auto copies = std::count_if (store->entries().begin(), store->entries().end(),
                                       [&] (const KnobFrameStore::Entry& e) { return e.path == path; });
    // The frame's file path appears once, however many skins drew it.
    EXPECT_EQ (copies, 1);
    // Both skins' paints together add at most one entry.
    EXPECT_LE (store->entries().size(), before + 1);
}

TEST_F (ArtworkDrawing, MissingImagesDrawNothing)
{
    // A folder that does not exist: painting must still go through without drawing.
    NavySkin skin (folder.folder().getChildFile ("nowhere"));
    const auto image = paintAt (1.0f, { 540, 760 }, [&] (juce::Graphics& g) {
        skin.paintPedal (g, { false, false });
        skin.paintKnob (g, KnobId::gain, 60, true);
        skin.paintFootswitch (g, true);
    });
    // Neither the pedal, the knob nor the footswitch leaves a single pixel of ink.
    EXPECT_TRUE (KorvaneOD::test::inkWhere (image, 1.0f, { 0, 0, 540, 760 }, juce::Colours::transparentBlack).isEmpty());
}

//==============================================================================
// Most of a one-frame image is clear; drawing keeps the resampler to the part in ink and must
// look the same as drawing the whole image. The stand-in still has a clear border around a block
// of soft-edged, uneven ink.

juce::Image stillWithClearBorder (int set)
{
    // Same size as the still image of that set, so the skin places it at its usual rectangle.
    const auto& r = art::info (art::Asset::still).rects[(size_t) set];
    juce::Image image (juce::Image::ARGB, r.w, r.h, true);
    juce::Graphics g (image);
    // The ink block starts 10% in from the left and 5% down, is 55% wide and 80% tall, leaving
    // clear margins of 35% on the right and 15% at the bottom.
    const auto ink = juce::Rectangle<float> ((float) r.w * 0.1f, (float) r.h * 0.05f, (float) r.w * 0.55f, (float) r.h * 0.8f);
    // A gradient from opaque to a quarter-alpha colour, with rounded corners, gives partly
    // transparent edges, where drawing only part of the image would show.
    g.setGradientFill ({ juce::Colour (0xff1b2c4d), ink.getX(), ink.getY(), juce::Colour (0x40e7e1d3), ink.getRight(), ink.getBottom(), false });
    g.fillRoundedRectangle (ink, 7.3f);
    g.setColour (juce::Colour (0xc0ff7a3d));
    // The ring inside the block adds uneven ink that a flat fill would not have.
    g.drawEllipse (ink.reduced (ink.getWidth() * 0.3f), 3.7f);
    return image;
}

TEST (ArtworkInk, BoundsHoldEveryPixelThatIsNotClear)
{
    juce::Image clear (juce::Image::ARGB, 30, 20, true);
    // A fully transparent image and a null image both have empty ink bounds.
    EXPECT_TRUE (art::inkBounds (clear).isEmpty());
    EXPECT_TRUE (art::inkBounds ({}).isEmpty());

    juce::Image dots (juce::Image::ARGB, 30, 20, true);
    // Alpha 1 of 255 is enough to count as ink.
    dots.setPixelAt (7, 3, juce::Colour (0x01000000)); // barely there still counts
    dots.setPixelAt (21, 15, juce::Colours::white);
    dots.setPixelAt (4, 9, juce::Colour (0x80102030));
    // The three pixels span x 4 to 21 and y 3 to 15, so the box is 18 wide and 13 high, counting
    // both ends.
    EXPECT_EQ (art::inkBounds (dots), juce::Rectangle<int> (4, 3, 18, 13));

    juce::Image corner (juce::Image::ARGB, 30, 20, true);
    corner.setPixelAt (29, 19, juce::Colours::white);
    // A pixel in the last row and column gives a 1 by 1 box there, so the scan reaches the image's
    // far edges.
    EXPECT_EQ (art::inkBounds (corner), juce::Rectangle<int> (29, 19, 1, 1));

    juce::Image opaque (juce::Image::RGB, 30, 20, true);
    // An RGB image has no alpha to be clear, so all of it counts as ink.
    EXPECT_EQ (art::inkBounds (opaque), opaque.getBounds());
}

// A layout and the device scale at which its still image is painted.
struct InkCase
{
    const char* name;
    Kind kind;
    float scale;
};

class ArtworkInkDrawing : public ::testing::TestWithParam<InkCase>
{
};

TEST_P (ArtworkInkDrawing, MatchesTheWholeImage)
{
    const auto c = GetParam();
    KorvaneOD::test::TemporaryFolder folder;
    // All three sets are written, since the scale decides which one the skin draws.
    for (int set = 0; set < 3; ++set)
    {
        const auto file = art::imageFile (folder.folder(), art::Asset::still, set, 0);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk() && juce::PNGImageFormat().writeImageToStream (stillWithClearBorder (set), out));
    }

    NavySkin skin (folder.folder());
    skin.setLayout (c.kind);
    const auto size = layout::designSize (c.kind).toInt();
    const auto background = juce::Colour (0xff141518);

    // The skin's own drawing, over an opaque background so that partly transparent edges blend the
    // same way in both images.
    const auto drawn = paintAt (c.scale, size, [&] (juce::Graphics& g) { skin.paintPedal (g, {}); }, background);
    // Read after painting, so the reference below draws the very set the skin picked.
    const int set = skin.currentImageSet();
    const auto whole = paintAt (c.scale, size, [&] (juce::Graphics& g) {
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        // The reference draws the whole still image with the same transform and high-quality
        // resampling, without limiting the resampler to the ink.
        g.drawImageTransformed (juce::ImageCache::getFromFile (art::imageFile (folder.folder(), art::Asset::still, set, 0)),
                                art::imageTransform (art::Asset::still, set, layout::placementOf (c.kind)));
    }, background);

    int differing = 0, most = 0;
    for (int y = 0; y < drawn.getHeight(); ++y)
        for (int x = 0; x < drawn.getWidth(); ++x)
        {
            // Only the largest distance is tested; the count of pixels that differ at all goes
            // into the failure message.
            const int d = KorvaneOD::test::channelDistance (drawn.getPixelAt (x, y), whole.getPixelAt (x, y));
            differing += d != 0 ? 1 : 0;
            most = std::max (most, d);
        }

    // The resampler steps along each span from its ends, so a span cut by the clip samples within a
    // 256th of a pixel of where the whole span does (as in any partial repaint): a level or two in
    // a few pixels. Ink cut off at the clip's edge would differ by far more.
    EXPECT_LE (most, 2) << "image set " << set << ", " << differing << " pixels differ";
}

// Whole, fractional and uneven scales such as 1.37, 0.83 and 3.1, so the ink's edges fall at
// sub-pixel positions.
INSTANTIATE_TEST_SUITE_P (NavySkin, ArtworkInkDrawing,
                          ::testing::Values (InkCase { "TallAtSetScale", Kind::tall, 1.0f },
                                             InkCase { "TallLarge1x", Kind::tall, 1.2f },
                                             InkCase { "TallLarge2x", Kind::tall, 2.4f },
                                             InkCase { "TallOddScale", Kind::tall, 1.37f },
                                             InkCase { "Wide1x", Kind::wide, 1.0f },
                                             InkCase { "WideLarge2x", Kind::wide, 2.4f },
                                             InkCase { "WideOddScale", Kind::wide, 0.83f },
                                             InkCase { "WideDense", Kind::wide, 3.1f }),
                          KorvaneOD::test::CaseName());

} // namespace
