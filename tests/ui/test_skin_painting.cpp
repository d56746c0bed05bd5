// What the skin paints: the colours, boxes and positions of the panel, the controls, the bar,
// the readouts and the dialogs, probed in images painted at scale 1 and 2.

#include "PaintProbe.h"

#include "ui/skin/NavySkin.h"
#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using namespace KorvaneOD::test;
using layout::Kind;

using C = juce::Colour;

// Named colours the probes compare with; exact equality is expected wherever no tolerance is
// given.
const C kPanel { 0xff141518 }, kTopBand { 0xff1b1c20 }, kRule { 0xff000000 }, kSecondBand { 0xff18191c };
const C kAccent { 0xffff7a3d }, kCaption { 0xffbdb7aa }, kDimLabel { 0xff8f8a80 }, kInk { 0xffe7e1d3 };

// Every test in this fixture runs at device scales 1 and 2. Probe coordinates are in panel units
// and pixelAt maps them through the scale, so each probe must land inside a single colour at both
// scales.
class SkinPainting : public ::testing::TestWithParam<float>
{
protected:
    float scale() const { return GetParam(); }

    // By default an image is the 540 x 760 panel over kPanel.
    juce::Image paint (const std::function<void (juce::Graphics&)>& what, C background = kPanel,
                       juce::Point<int> size = { 540, 760 })
    {
        return paintAt (scale(), size, what, background);
    }

    C at (const juce::Image& image, float x, float y) const { return pixelAt (image, scale(), x, y); }

    NavySkin skin;
};

// The name generator turns the scale into the suffix Scale1 or Scale2.
INSTANTIATE_TEST_SUITE_P (Scales, SkinPainting, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& testCase) { return testCase.param == 1.0f ? std::string ("Scale1") : std::string ("Scale2"); });

TEST_P (SkinPainting, PanelBandsInBothLayouts)
{
    // Painting over white means any pixel the panel fails to cover reads white and matches none of
    // the expected colours.
    const auto tall = paint ([&] (juce::Graphics& g) { skin.paintPanel (g); }, juce::Colours::white);
    // From these probes the top band ends at y 43, a one-unit rule follows at 43, the second band
    // runs from 44 to 83, another rule sits at 83 and plain panel starts at 84.
    EXPECT_EQ (at (tall, 5, 20), kTopBand);
    EXPECT_EQ (at (tall, 535, 42.5f), kTopBand);
    EXPECT_EQ (at (tall, 5, 43.5f), kRule);
    EXPECT_EQ (at (tall, 270, 44.5f), kSecondBand);
    EXPECT_EQ (at (tall, 270, 82.5f), kSecondBand);
    EXPECT_EQ (at (tall, 270, 83.5f), kRule);
    EXPECT_EQ (at (tall, 270, 84.5f), kPanel);
    EXPECT_EQ (at (tall, 539.5f, 759.5f), kPanel);

    skin.setLayout (Kind::wide);
    // The wide layout is 900 x 560 and has only the first band and rule.
    const auto wide = paint ([&] (juce::Graphics& g) { skin.paintPanel (g); }, juce::Colours::white, { 900, 560 });
    EXPECT_EQ (at (wide, 899.5f, 20), kTopBand);
    EXPECT_EQ (at (wide, 5, 43.5f), kRule);
    EXPECT_EQ (at (wide, 5, 44.5f), kPanel); // no second band
    EXPECT_EQ (at (wide, 450, 83.5f), kPanel);
    EXPECT_EQ (at (wide, 899.5f, 559.5f), kPanel);
}

TEST_P (SkinPainting, SurroundCarriesTheBandsToTheWindowEdges)
{
    // A 700 x 860 window around a panel at (80, 20) drawn at the given scale: the surround paints
    // in window pixels, so the image is painted at scale 1 here.
    const float s = scale();
    // The panel rectangle is in window pixels, so its size is the design size times the scale.
    const juce::Rectangle<float> panel (80.0f, 20.0f, 540.0f * s, 760.0f * s);
    const auto image = paintAt (1.0f, { 700, 900 }, [&] (juce::Graphics& g) { skin.paintSurround (g, { 0, 0, 700, 900 }, panel, s); },
                                juce::Colours::white);

    EXPECT_EQ (image.getPixelAt (0, 5), kPanel);                       // above the panel
    // Panel y values map into the window as 20 + y × s; for example, at s = 2 the rule at panel y
    // 43.5 lands at window row 107.
    EXPECT_EQ (image.getPixelAt (2, (int) (20 + 20 * s)), kTopBand);    // left of the panel
    EXPECT_EQ (image.getPixelAt (699, (int) (20 + 42.5f * s)), kTopBand);
    EXPECT_EQ (image.getPixelAt (699, (int) (20 + 43.5f * s)), kRule);
    EXPECT_EQ (image.getPixelAt (2, (int) (20 + 60 * s)), kSecondBand);
    EXPECT_EQ (image.getPixelAt (699, (int) (20 + 83.5f * s)), kRule);
    EXPECT_EQ (image.getPixelAt (2, (int) (20 + 90 * s)), kPanel);
    EXPECT_EQ (image.getPixelAt (699, 899), kPanel);

    skin.setLayout (Kind::wide);
    const auto wide = paintAt (1.0f, { 700, 900 }, [&] (juce::Graphics& g) { skin.paintSurround (g, { 0, 0, 700, 900 }, panel, s); },
                               juce::Colours::white);
    EXPECT_EQ (wide.getPixelAt (2, (int) (20 + 43.5f * s)), kRule);
    // In the wide layout there is no second band to carry sideways, so panel y 60 is plain panel.
    EXPECT_EQ (wide.getPixelAt (2, (int) (20 + 60 * s)), kPanel);
}

TEST_P (SkinPainting, CaptionsSitOnTheirBoxes)
{
    for (auto kind : { Kind::tall, Kind::wide })
    {
        skin.setLayout (kind);
        // Each layout is painted at its own design size so every caption box falls inside the
        // image.
        const auto size = layout::designSize (kind).toInt();
        const auto image = paint ([&] (juce::Graphics& g) {
            for (auto part : { Part::inputCaption, Part::outputCaption, Part::oversamplingCaption })
                skin.paintCaption (g, part);
        }, kPanel, size);

        for (auto part : { Part::inputCaption, Part::outputCaption, Part::oversamplingCaption })
        {
            const auto box = skin.place (part);
            // inkWhere returns the bounding box of pixels that differ from the background. The
            // search area is the box widened by 6, so ink overhanging the box is still found.
            const auto ink = inkWhere (image, scale(), box.expanded (6.0f), kPanel);
            // Within a device pixel, and the overshoot of round letters below the baseline.
            const float px = 1.0f / scale() + 0.01f, overshoot = 0.25f;
            EXPECT_NEAR (ink.getX(), box.getX(), px) << (int) part;
            EXPECT_NEAR (ink.getRight(), box.getRight(), 2 * px) << (int) part;
            EXPECT_NEAR (ink.getBottom(), box.getBottom(), px + overshoot) << (int) part;
            EXPECT_NEAR (ink.getY(), box.getY(), 2 * px) << (int) part;
            EXPECT_TRUE (hasColour (image, scale(), box, kCaption, 2 * (int) scale())) << (int) part;
        }

        // Any other part has no caption.
        const auto none = paint ([&] (juce::Graphics& g) { skin.paintCaption (g, Part::save); }, kPanel, size);
        // Part::save has no caption, so paintCaption draws nothing anywhere in the image.
        EXPECT_TRUE (inkWhere (none, scale(), { 0, 0, (float) size.x, (float) size.y }, kPanel).isEmpty());
    }
}

TEST_P (SkinPainting, SegmentsShowSelectionHoverAndDividers)
{
    // Segment 1 is selected and segment 2 hovered.
    const juce::Rectangle<float> box (100, 100, 99, 26); // three segments 33 wide
    const auto image = paint ([&] (juce::Graphics& g) { skin.paintSegments (g, box, { "2x", "4x", "8x" }, 1, 2); });

    EXPECT_EQ (at (image, 104, 104), C (0xff202226));      // segment 0's background
    EXPECT_EQ (at (image, 137, 104), kPanel);              // the selected segment
    EXPECT_EQ (at (image, 137, 123.5f), kAccent);          // its accent bar, 3 above the bottom, 2 high
    EXPECT_EQ (at (image, 137, 124.5f), kAccent);
    EXPECT_EQ (at (image, 137, 122.5f), kPanel);
    // The outline occupies the box's last unit, from 125 to 126.
    EXPECT_EQ (at (image, 137, 125.5f), C (0xff2e3035));   // outline
    // The accent bar is drawn only under the selected segment.
    EXPECT_EQ (at (image, 110, 124.5f), C (0xff202226));
    EXPECT_EQ (at (image, 100.5f, 113), C (0xff2e3035));
    // At scale 1 a divider from 132.5 to 133.5 half-covers two device pixels, so neither reaches
    // the exact colour. At scale 2 it fills device columns 265 and 266, and 132.75 lands on 265.
    if (scale() == 2.0f)
    {
        EXPECT_EQ (at (image, 132.75f, 104), C (0xff2e3035)); // divider 1 at x 132.5 to 133.5
        EXPECT_EQ (at (image, 165.75f, 104), C (0xff2e3035));
    }

    // Labels: the selected one in the accent, the hovered one brighter than the rest.
    const auto segment = [&] (int i) { return juce::Rectangle<float> (box.getX() + 33.0f * (float) i + 3, 103, 27, 18); };
    // Small antialiased glyphs rarely reach their exact colour at scale 1, so the tolerance is
    // wider there.
    const int tolerance = scale() == 1.0f ? 40 : 8;
    EXPECT_TRUE (hasColour (image, scale(), segment (1), kAccent, tolerance));
    EXPECT_TRUE (hasColour (image, scale(), segment (2), kCaption, tolerance));
    EXPECT_TRUE (hasColour (image, scale(), segment (0), kDimLabel, tolerance));
    // Segment 0's dim label must not come close to the caption colour, which tells it apart from
    // the hovered label.
    EXPECT_FALSE (hasColour (image, scale(), segment (0), kCaption, 6));

    // Each label's ink is centred on its segment.
    for (int i = 0; i < 3; ++i)
    {
        const auto ink = inkWhere (image, scale(), segment (i).withTrimmedBottom (6), i == 1 ? kPanel : C (0xff202226));
        // The segment centres are at 116.5, 149.5 and 182.5.
        EXPECT_NEAR (ink.getCentreX(), box.getX() + 33.0f * ((float) i + 0.5f), 1.0f / scale() + 0.26f) << i;
        EXPECT_NEAR (ink.getCentreY(), box.getCentreY(), 1.5f) << i;
    }
}

TEST_P (SkinPainting, SegmentsWithoutLabelsOrSelection)
{
    const juce::Rectangle<float> box (10, 10, 60, 20);

    // No labels: one segment over the whole box, selectable.
    const auto one = paint ([&] (juce::Graphics& g) { skin.paintSegments (g, box, {}, 0, -1); }, C (0xffffffff));
    EXPECT_EQ (at (one, 40, 15), kPanel);
    EXPECT_EQ (at (one, 65, 15), kPanel);
    EXPECT_EQ (at (one, 40, 27.5f), kAccent);

    // Out-of-range selections select nothing; every label is dim.
    for (int selected : { -1, 3 })
    {
        const auto none = paint ([&] (juce::Graphics& g) { skin.paintSegments (g, box, { "2x", "4x", "8x" }, selected, 7); });
        EXPECT_FALSE (hasColour (none, scale(), box, kAccent, 40)) << selected;
        EXPECT_FALSE (hasColour (none, scale(), box, kCaption, 6)) << selected;
        // Where the accent bar would be, only the plain segment background shows.
        EXPECT_EQ (at (none, 12, 27.5f), C (0xff202226)) << selected;
    }

    // The four corners are rounded away: the pixel at the very corner stays the background.
    EXPECT_EQ (at (one, 10.1f, 10.1f), C (0xffffffff));
}

TEST_P (SkinPainting, TrimKnobStaysInsideItsInkBoundsAndPointsAtItsValue)
{
    const juce::Rectangle<float> bounds (100, 100, 40, 40);
    // The ink bounds depend only on the bounds, not on the value, so one rectangle serves every
    // probe below.
    const auto inkBounds = skin.trimKnobInkBounds (bounds);

    struct Probe
    {
        float value, degrees;
    };

    // Values outside 0 to 1 are clamped: -2 points like 0 at -150 degrees and 7 like 1 at +150,
    // while 0.5 points straight up.
    for (const auto& probe : { Probe { 0.0f, -150.0f }, Probe { -2.0f, -150.0f }, Probe { 0.5f, 0.0f },
                               Probe { 1.0f, 150.0f }, Probe { 7.0f, 150.0f } })
    {
        const float value = probe.value;
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintTrimKnob (g, bounds, value, false); },
                                  juce::Colours::transparentBlack);

        // Every touched device pixel lies in the ink bounds widened to whole device pixels.
        const auto drawn = inkWhere (image, scale(), { 0, 0, 300, 300 }, juce::Colours::transparentBlack);
        // The ink bounds are scaled to device pixels, rounded out to whole pixels and scaled back.
        // For example, at scale 2 an edge at -0.9 widens to -1.0.
        EXPECT_TRUE (((inkBounds * scale()).getSmallestIntegerContainer().toFloat() / scale()).contains (drawn)) << value;

        // The pointer's middle, 0.55 of the radius out along the angle, is pointer-coloured.
        const float a = juce::degreesToRadians (probe.degrees);
        const auto c = bounds.getCentre();
        // The radius is half the 40-unit box, so 0.55 of it is 11. Zero degrees points up and
        // positive angles turn clockwise, hence +sin for x and -cos for y.
        EXPECT_LE (channelDistance (at (image, c.x + 11.0f * std::sin (a), c.y - 11.0f * std::cos (a)), kInk), 8) << value;
    }

    // The rim follows the highlight.
    const auto rim = [&] (bool highlighted)
    {
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintTrimKnob (g, bounds, 0.5f, highlighted); },
                                  juce::Colours::transparentBlack);
        // This point is the middle of the left edge, on the rim.
        return at (image, 100.5f, 120.0f);
    };
    EXPECT_LE (channelDistance (rim (true), C (0xff3a3d44)), 24);
    EXPECT_LE (channelDistance (rim (false), C (0xff111214)), 24);
}

TEST (SkinGeometry, TrimKnobInkBounds)
{
    NavySkin skin;
    const auto b = skin.trimKnobInkBounds ({ 0, 0, 20, 20 });
    // For a 20 x 20 box the bounds run from x -0.9 to 20.9 and from y -0.5 to 21.7, reaching
    // further below the box than above it.
    EXPECT_NEAR (b.getX(), -0.9f, 1e-5f);
    EXPECT_NEAR (b.getY(), -0.5f, 1e-5f);
    EXPECT_NEAR (b.getWidth(), 21.8f, 1e-5f);
    EXPECT_NEAR (b.getHeight(), 22.2f, 1e-5f);

    // An empty box: only the 0.5 margin is left.
    EXPECT_EQ (skin.trimKnobInkBounds ({ 5, 5, 0, 0 }), juce::Rectangle<float> (4.5f, 4.5f, 1.0f, 1.0f));
}

TEST (SkinGeometry, ArtProblemBoxesAreCentredAcrossThePanel)
{
    NavySkin skin;
    // The boxes are centred across the panel: (540 − 320) / 2 = 110 and (900 − 320) / 2 = 290.
    // Vertically both sit 20 below centre, at 341 = (760 − 118) / 2 + 20 and 241 = (560 − 118) / 2
    // + 20. The text box is inset 20 at the sides and 42 from the top.
    EXPECT_EQ (skin.artProblemBox(), juce::Rectangle<float> (110, 341, 320, 118));
    EXPECT_EQ (skin.artProblemTextBox(), juce::Rectangle<float> (130, 383, 280, 62));
    skin.setLayout (Kind::wide);
    EXPECT_EQ (skin.artProblemBox(), juce::Rectangle<float> (290, 241, 320, 118));
    EXPECT_EQ (skin.artProblemTextBox(), juce::Rectangle<float> (310, 283, 280, 62));
}

TEST (SkinGeometry, ValueReadoutSitsUnderTheKnob)
{
    NavySkin skin;
    const juce::Rectangle<float> knob (130.2f, 152.0f, 80.3f, 90.0f);

    for (auto text : { "0.0", "5.0", "10.0" })
    {
        const auto r = skin.valueReadoutBounds (knob, text);
        // The readout starts 3 below the knob's bottom: 152 + 90 + 3 = 245.
        EXPECT_EQ (r.getY(), 245) << text;
        EXPECT_EQ (r.getHeight(), 17) << text;
        EXPECT_NEAR ((float) r.getCentreX(), knob.getCentreX(), 1.0f) << text;
        EXPECT_GT (r.getWidth(), 12) << text;
    }

    // Tabular figures: every digit is as wide as every other.
    EXPECT_EQ (skin.valueReadoutBounds (knob, "1.1"), skin.valueReadoutBounds (knob, "8.8"));
}

TEST_P (SkinPainting, TextButtonsKeepTheirFaceAndDimTheirText)
{
    const juce::Rectangle<float> r (20, 20, 60, 28);
    const C face (0xff222429);

    for (bool enabled : { true, false })
    {
        const auto image = paint ([&] (juce::Graphics& g) {
            skin.paintBarButton (g, r, BarButtonKind::text, "SAVE", false, false, enabled);
        });
        EXPECT_EQ (at (image, 24, 24), face) << enabled;
        // The outline runs along the left edge at x 20.
        EXPECT_EQ (at (image, 20.5f, 34), C (0xff2e3035)) << enabled;

        // Disabled text is the face overlaid with a translucent caption colour.
        const auto text = enabled ? kCaption : face.overlaidWith (C (0x59bdb7aa));
        EXPECT_TRUE (hasColour (image, scale(), r.reduced (4), text, scale() == 1.0f ? 12 : 3)) << enabled;
        if (! enabled)
        {
            // Disabled text never reaches the full caption colour.
            EXPECT_FALSE (hasColour (image, scale(), r, kCaption, 40));
        }

        // The label's ink is centred across the face, its baseline 0.728 font heights / 2 below the middle.
        const auto ink = inkWhere (image, scale(), r.reduced (3), face);
        const auto height = skin.fontFor (Part::save).getHeight();
        EXPECT_NEAR (ink.getCentreX(), r.getCentreX(), 0.75f) << enabled;
        EXPECT_NEAR (ink.getBottom(), r.getCentreY() + 0.728f * height / 2.0f, 1.0f / scale() + 0.25f) << enabled;
    }

    // Pressed, the whole face moves down by one unit.
    const auto down = paint ([&] (juce::Graphics& g) { skin.paintBarButton (g, r, BarButtonKind::text, "SAVE", false, true, true); });
    // Pressed, the top outline moves from y 20 to 21 and the bottom one to 48.
    EXPECT_EQ (at (down, 28, 20.5f), kPanel);
    EXPECT_EQ (at (down, 28, 21.5f), C (0xff2e3035));
    EXPECT_EQ (at (down, 28, 47.5f), face);
    EXPECT_EQ (at (down, 28, 48.5f), C (0xff2e3035));
}

TEST_P (SkinPainting, GearAndChevronsFollowTheLayoutNotTheRectangle)
{
    const juce::Rectangle<float> elsewhere (300, 300, 40, 40);
    const auto glyph = [&] (BarButtonKind kind, bool down)
    {
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintBarButton (g, elsewhere, kind, {}, true, down, true); });
        // Nothing is drawn in the passed rectangle; the glyph is found in the bar's top 60 units
        // instead.
        EXPECT_TRUE (inkWhere (image, scale(), elsewhere, kPanel).isEmpty());
        return inkWhere (image, scale(), { 0, 0, 540, 60 }, kPanel);
    };

    const auto gear = glyph (BarButtonKind::gear, false);
    const auto settings = skin.place (Part::settings);
    EXPECT_NEAR (gear.getCentreX(), settings.getCentreX(), 0.75f);
    EXPECT_NEAR (gear.getCentreY(), settings.getCentreY(), 0.75f);
    EXPECT_NEAR (gear.getWidth(), 22.0f, 1.5f); // teeth reach 11 from the centre
    // A pressed glyph's ink bounds are exactly one unit lower.
    EXPECT_EQ (glyph (BarButtonKind::gear, true), gear.translated (0, 1));

    const auto p = skin.place (Part::presetBox);
    const auto previous = glyph (BarButtonKind::previous, false);
    const auto next = glyph (BarButtonKind::next, false);
    // The previous chevron spans x 10.5 to 14 from the preset box's left edge, and next mirrors it
    // from the right.
    EXPECT_NEAR (previous.getX(), p.getX() + 10.5f, 1.0f);
    EXPECT_NEAR (previous.getRight(), p.getX() + 14.0f, 1.0f);
    EXPECT_NEAR (next.getRight(), p.getRight() - 10.5f, 1.0f);
    EXPECT_NEAR (previous.getCentreY(), p.getCentreY(), 0.5f);
    EXPECT_EQ (glyph (BarButtonKind::next, true), next.translated (0, 1));

    // The gear's hole shows the background.
    const auto image = paint ([&] (juce::Graphics& g) { skin.paintBarButton (g, {}, BarButtonKind::gear, {}, false, false, true); });
    EXPECT_EQ (at (image, settings.getCentreX(), settings.getCentreY()), kPanel);
    // Six units above the centre lies on the gear's ring, in the caption colour.
    EXPECT_EQ (at (image, settings.getCentreX(), settings.getCentreY() - 6.0f), kCaption);

    // Disabled chevrons are dim.
    const auto dim = paint ([&] (juce::Graphics& g) { skin.paintBarButton (g, {}, BarButtonKind::previous, {}, true, false, false); });
    // A disabled chevron never reaches its full colour.
    EXPECT_FALSE (hasColour (dim, scale(), p, C (0xff9a958a), 40));
}

TEST_P (SkinPainting, PresetBoxFitsTheNameInsideIt)
{
    const auto p = skin.place (Part::presetBox);
    const auto n = skin.place (Part::presetName);

    // A short name, a long one starting with '*' that must be shortened, and a single character.
    for (auto name : { "Default", "*An Extraordinarily Long Preset Name That Cannot Fit", "W" })
    {
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintPresetBox (g, name, false); });
        // The outline takes row 0.5. Row 1.5 is a vertical gradient over the box's 28-unit height,
        // sampled at 1.5 / 28 of the way.
        EXPECT_EQ (at (image, p.getX() + 6, p.getY() + 1.5f), C (0xff08090a).interpolatedWith (C (0xff0e0f11), 1.5f / 28.0f));
        EXPECT_EQ (at (image, p.getX() + 6, p.getY() + 0.5f), C (0xff2a2c31));

        const auto ink = inkWhere (image, scale(), n.withTrimmedTop (4).withTrimmedBottom (4), C (0xff0b0c0e));
        EXPECT_FALSE (ink.isEmpty()) << name;
        // The ink keeps a 2-unit margin inside the name box on both sides, give or take one device
        // pixel.
        EXPECT_GE (ink.getX(), n.getX() + 2.0f - 1.0f / scale()) << name;
        EXPECT_LE (ink.getRight(), n.getRight() - 2.0f + 1.0f / scale()) << name;
        EXPECT_NEAR (ink.getCentreX(), n.getCentreX(), 0.75f) << name;
        EXPECT_TRUE (hasColour (image, scale(), n, kInk, scale() == 1.0f ? 24 : 6)) << name;
    }

    const auto hover = paint ([&] (juce::Graphics& g) { skin.paintPresetBox (g, "Default", true); });
    // Hovering changes the name's colour.
    EXPECT_TRUE (hasColour (hover, scale(), n, C (0xff0b0c0d).overlaidWith (C (0xf2ffffff)), scale() == 1.0f ? 24 : 6));
}

TEST_P (SkinPainting, ReadoutsAndValueBoxes)
{
    const juce::Rectangle<float> knob (230, 152, 80, 98);
    const auto readout = skin.valueReadoutBounds (knob, "5.0").toFloat();
    const auto image = paint ([&] (juce::Graphics& g) { skin.paintValueReadout (g, knob, "5.0"); });

    // Two units inside the left edge, the readout's translucent fill lies over the panel.
    EXPECT_LE (channelDistance (at (image, readout.getX() + 2, readout.getCentreY()), kPanel.overlaidWith (C (0xd90e0f12))), 1);
    // Half a unit outside the readout the panel is untouched.
    EXPECT_EQ (at (image, readout.getX() - 0.5f, readout.getCentreY()), kPanel);
    EXPECT_TRUE (hasColour (image, scale(), readout, C (0xffede6d6), scale() == 1.0f ? 30 : 8));
    const auto ink = inkWhere (image, scale(), readout.reduced (2), kPanel.overlaidWith (C (0xd90e0f12)));
    EXPECT_NEAR (ink.getCentreX(), readout.getCentreX(), 0.75f);

    const juce::Rectangle<float> box (100, 50, 50, 22);
    for (bool highlighted : { false, true })
    {
        const auto value = paint ([&] (juce::Graphics& g) { skin.paintReadout (g, box, "-24.0 dB", highlighted); });
        // The value box's fill is the same whether highlighted or not; only the outline changes.
        EXPECT_EQ (at (value, 110, 53), C (0xff0b0a09));
        EXPECT_EQ (at (value, 100.5f, 61), C (highlighted ? 0xff5a5d66 : 0xff2a2c31));
        EXPECT_TRUE (hasColour (value, scale(), box, kInk, scale() == 1.0f ? 40 : 10));
    }
}

TEST_P (SkinPainting, DialogWashPanelTitleAndError)
{
    const juce::Rectangle<float> r (100, 200, 320, 150);
    const auto image = paint ([&] (juce::Graphics& g) {
        skin.paintDialogWash (g, { 0, 0, 540, 760 });
        skin.paintDialog (g, r, "Save preset", "A preset of that name exists.", 98.0f);
    });

    // The wash darkens the whole panel.
    EXPECT_LE (channelDistance (at (image, 50, 50), kPanel.overlaidWith (C (0x9e000000))), 1);
    EXPECT_EQ (at (image, 110, 340), C (0xff1b1c20));
    // The dialog's outline runs along its left edge.
    EXPECT_EQ (at (image, 100.5f, 280), C (0xff2e3035));

    // The title in capitals on its line, the error on its own below the text field.
    const auto title = inkWhere (image, scale(), { 110, 205, 300, 35 }, C (0xff1b1c20));
    EXPECT_NEAR (title.getX(), 120.0f, 1.0f);
    EXPECT_GE (title.getY(), 214.0f);
    EXPECT_LE (title.getBottom(), 234.0f);
    const auto error = inkWhere (image, scale(), { 110, 295, 300, 30 }, C (0xff1b1c20));
    EXPECT_GE (error.getY(), 304.0f);
    EXPECT_LE (error.getBottom(), 320.0f + 1.0f / scale());
    EXPECT_TRUE (hasColour (image, scale(), error, kInk, scale() == 1.0f ? 40 : 10));

    // Without a text field the error line's top is at 66; with no error there is no line at all.
    const auto lower = paint ([&] (juce::Graphics& g) { skin.paintDialog (g, r, "Delete", "Could not delete.", 0.0f); });
    const auto line = inkWhere (lower, scale(), { 110, 250, 300, 40 }, C (0xff1b1c20));
    // With a text-field height of 0 the error line's ink starts at least at 200 + 66 = 266.
    EXPECT_GE (line.getY(), 266.0f);
    EXPECT_LE (line.getBottom(), 282.0f + 1.0f / scale());

    const auto quiet = paint ([&] (juce::Graphics& g) { skin.paintDialog (g, r, "Delete", {}, 98.0f); });
    // With an empty error, nothing at all is drawn below the title.
    EXPECT_TRUE (inkWhere (quiet, scale(), { 110, 240, 300, 100 }, C (0xff1b1c20)).isEmpty());
}

TEST_P (SkinPainting, ArtProblemShowsOnlyWithAMessage)
{
    for (auto kind : { Kind::tall, Kind::wide })
    {
        skin.setLayout (kind);
        const auto size = layout::designSize (kind).toInt();
        const auto full = juce::Rectangle<float> (0, 0, (float) size.x, (float) size.y);

        const auto nothing = paint ([&] (juce::Graphics& g) { skin.paintArtProblem (g, {}); }, kPanel, size);
        // An empty message paints nothing.
        EXPECT_TRUE (inkWhere (nothing, scale(), full, kPanel).isEmpty());

        const auto image = paint ([&] (juce::Graphics& g) {
            skin.paintArtProblem (g, "Korvane OD's artwork is not installed. Please reinstall Korvane OD.");
        }, kPanel, size);
        const auto box = skin.artProblemBox();
        // The ink fills the art-problem box exactly, with nothing drawn outside it.
        EXPECT_EQ (inkWhere (image, scale(), full, kPanel), box);
        // Two lines of text in the text box, starting at its left edge.
        const auto text = inkWhere (image, scale(), skin.artProblemTextBox(), C (0xff1b1c20));
        EXPECT_NEAR (text.getX(), skin.artProblemTextBox().getX(), 1.0f);
        EXPECT_GT (text.getHeight(), 20.0f);
        EXPECT_TRUE (hasColour (image, scale(), text, kInk, scale() == 1.0f ? 40 : 10));
    }
}

TEST_P (SkinPainting, BodyTextAndBrandText)
{
    const juce::Rectangle<float> r (40, 100, 200, 60);
    for (bool bright : { false, true })
    {
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintBodyText (g, r, "Name the new ones", bright); });
        const auto ink = inkWhere (image, scale(), r.expanded (10), kPanel);
        // The text starts at the rectangle's left edge.
        EXPECT_NEAR (ink.getX(), 40.0f, 1.0f);
        EXPECT_NEAR (ink.getBottom(), 111.0f, 1.0f); // baseline 11 below the top; no descenders
        // The bright flag switches the text from the caption colour to kInk.
        EXPECT_TRUE (hasColour (image, scale(), ink, bright ? kInk : kCaption, scale() == 1.0f ? 40 : 10));
    }

    const auto brand = paint ([&] (juce::Graphics& g) { skin.paintBrand (g, BrandForm::text); });
    const auto b = skin.place (Part::brand);
    // The search area stops at y 43, above the rule.
    const auto ink = inkWhere (brand, scale(), { 0, 0, 540, 43 }, kPanel);
    EXPECT_TRUE (b.contains (ink));
    EXPECT_NEAR (ink.getCentreY(), b.getCentreY(), 2.0f);
}

TEST_P (SkinPainting, BrandMarksFitTheBrandBoxFromItsTopLeft)
{
    const auto b = skin.place (Part::brand);
    for (auto form : { BrandForm::lockup, BrandForm::wordmark })
    {
        const auto image = paint ([&] (juce::Graphics& g) { skin.paintBrand (g, form); });
        const auto ink = inkWhere (image, scale(), { 0, 0, 540, 43 }, kPanel);
        ASSERT_FALSE (ink.isEmpty()) << (int) form;
        // Each mark stays within the brand box give or take one device pixel, and starts within 4
        // units of its left edge.
        EXPECT_TRUE (b.expanded (1.0f / scale()).contains (ink)) << (int) form;
        EXPECT_LT (ink.getX(), b.getX() + 4.0f) << (int) form;
    }
}

TEST (SkinStyle, TextFieldColoursAndIndents)
{
    NavySkin skin;
    juce::TextEditor editor;
    // The styling sets colours, justification and indents on the editor, and its font matches the
    // preset name's height.
    skin.styleTextField (editor);

    EXPECT_EQ (editor.findColour (juce::TextEditor::backgroundColourId), C (0xff0b0a09));
    EXPECT_EQ (editor.findColour (juce::TextEditor::textColourId), kInk);
    EXPECT_EQ (editor.findColour (juce::TextEditor::outlineColourId), C (0xff2a2c31));
    EXPECT_EQ (editor.findColour (juce::TextEditor::focusedOutlineColourId), C (0xff5a5d66));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightColourId), C (0x4cbdb7aa));
    EXPECT_EQ (editor.findColour (juce::TextEditor::highlightedTextColourId), kInk);
    EXPECT_EQ (editor.findColour (juce::CaretComponent::caretColourId), kInk);
    EXPECT_EQ (editor.getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    EXPECT_EQ (editor.getLeftIndent(), 8);
    EXPECT_EQ (editor.getTopIndent(), 0);
    EXPECT_EQ (editor.getFont().getHeight(), skin.fontFor (Part::presetName).getHeight());
}

} // namespace
