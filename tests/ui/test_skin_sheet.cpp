// Writes the skin sheets, pictures of the whole panel a person can look at: for each device
// scale, the tall layout above the wide one, each as the playing panel (lamp on, a readout, a
// hovered segment and a long preset name), the panel switched off with the footswitch held and
// the art-problem box, and the panel under a save dialog.
//
// build/screenshots/skin-sheet-1x.png, skin-sheet-2x.png and one panel-<layout>-<scale>.png each.

#include "PanelScene.h"
#include "tests/support/Screenshots.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD;
using ui::layout::Kind;

juce::Image paintScene (ui::NavySkin& skin, float scale, const test::PanelScene& scene)
{
    const auto size = ui::layout::designSize (skin.getLayout());
    juce::Image image (juce::Image::ARGB, juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale), true,
                       juce::SoftwareImageType());
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    test::paintPanelScene (skin, g, scene);
    return image;
}

/** Share of the pixels of a box (in design units) that differ clearly between two pictures of
    the same size painted at `scale`. */
double shareDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<float> box, float scale)
{
    const auto area = box.transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer()
                          .getIntersection (a.getBounds());
    int differing = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            const int d = std::max ({ std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                      std::abs (p.getBlue() - q.getBlue()) });
            differing += d > 24 ? 1 : 0;
        }
    return area.isEmpty() ? 0.0 : (double) differing / (double) (area.getWidth() * area.getHeight());
}

class SkinSheet : public ::testing::TestWithParam<float>
{
};

TEST_P (SkinSheet, PaintsEveryPartOfThePanelInBothLayouts)
{
    const float scale = GetParam();
    const int gap = juce::roundToInt (24 * scale);
    ui::NavySkin skin;

    test::PanelScene playing;
    playing.readoutKnob = (int) ui::KnobId::tone;
    playing.presetName = "*An Overdrive Preset With a Very Long Name";

    test::PanelScene off;
    off.on = false;
    off.footswitchDown = true;
    off.frames = { 0, 120, 120, 60, 0 };
    off.input = 0.0f;
    off.output = 1.0f;
    off.inputText = "-24.0 dB";
    off.outputText = "+24.0 dB";
    off.inputHighlighted = true;
    off.oversampling = 2;
    off.oversamplingHover = 0;
    off.presetName = "Default";
    off.presetHover = true;
    off.deleteEnabled = false;
    off.artMessage = "Korvane OD's artwork is from another version (0.9). Please reinstall Korvane OD 1.0.0.";

    test::PanelScene dialog;
    dialog.dialog = true;

    std::vector<std::vector<juce::Image>> rows;
    for (auto kind : { Kind::tall, Kind::wide })
    {
        skin.setLayout (kind);
        rows.push_back ({ paintScene (skin, scale, playing), paintScene (skin, scale, off), paintScene (skin, scale, dialog) });

        // Every part of the playing panel puts ink into its box over the bare panel.
        juce::Image bare (juce::Image::ARGB, rows.back()[0].getWidth(), rows.back()[0].getHeight(), true, juce::SoftwareImageType());
        {
            juce::Graphics g (bare);
            g.addTransform (juce::AffineTransform::scale (scale));
            skin.paintPanel (g);
        }
        for (int part = 0; part < ui::kPartCount; ++part)
            EXPECT_GT (shareDiffering (rows.back()[0], bare, skin.place ((ui::Part) part), scale), 0.01)
                << (kind == Kind::tall ? "tall" : "wide") << " part " << part << " is blank";

        const auto name = juce::String ("panel-") + (kind == Kind::tall ? "tall" : "wide") + "-" + juce::String ((int) scale) + "x.png";
        EXPECT_TRUE (test::writeScreenshot (rows.back()[0], name));
    }

    int width = 0, height = gap;
    for (const auto& row : rows)
    {
        int rowWidth = gap;
        for (const auto& image : row)
            rowWidth += image.getWidth() + gap;
        width = std::max (width, rowWidth);
        height += row.front().getHeight() + gap;
    }

    juce::Image sheet (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff2b2d33));
        int y = gap;
        for (const auto& row : rows)
        {
            int x = gap;
            for (const auto& image : row)
            {
                g.drawImageAt (image, x, y);
                x += image.getWidth() + gap;
            }
            y += row.front().getHeight() + gap;
        }
    }

    EXPECT_TRUE (test::writeScreenshot (sheet, "skin-sheet-" + juce::String ((int) scale) + "x.png"));

    // Every panel is opaque: the panel paints each of its pixels.
    for (const auto& row : rows)
        for (const auto& image : row)
            for (auto [x, y] : { std::pair { 0, 0 }, std::pair { image.getWidth() - 1, image.getHeight() - 1 },
                                 std::pair { image.getWidth() / 2, image.getHeight() / 2 } })
                EXPECT_EQ (image.getPixelAt (x, y).getAlpha(), 255);
}

INSTANTIATE_TEST_SUITE_P (Scales, SkinSheet, ::testing::Values (1.0f, 2.0f),
                          [] (const auto& testCase) { return testCase.param == 1.0f ? std::string ("Scale1") : std::string ("Scale2"); });

} // namespace
