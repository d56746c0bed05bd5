// The skin's layout maths with injected ink widths: the boxes depend on the installed fonts, so
// the worked examples are checked here with the widths given, and the real layout by relations
// in test_navy_skin.cpp.

#include "ResourceTree.h"

#include "ui/skin/SkinLayout.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD::ui;
using layout::InkWidths;
using layout::Kind;

using Box = juce::Rectangle<float>;

Box at (const layout::PartBoxes& boxes, Part part)
{
    return boxes[(size_t) part];
}

void expectBox (Box expected, Box actual, const char* what)
{
    // Every value here is computed in float from float constants: compare exactly.
    EXPECT_EQ (expected.getX(), actual.getX()) << what;
    EXPECT_EQ (expected.getY(), actual.getY()) << what;
    EXPECT_EQ (expected.getWidth(), actual.getWidth()) << what;
    EXPECT_EQ (expected.getHeight(), actual.getHeight()) << what;
}

TEST (SkinLayout, BrandAndGearBoxesInBothLayouts)
{
    const InkWidths ink { 38.0f, 52.0f, 30.0f, 40.0f, 80.0f };
    const auto tall = layout::partBoxes (Kind::tall, ink);
    const auto wide = layout::partBoxes (Kind::wide, ink);

    expectBox ({ 16.0f, 8.0f, 163.77374267578125f, 28.0f }, at (tall, Part::brand), "tall brand");
    expectBox ({ 16.0f, 8.0f, 163.77374267578125f, 28.0f }, at (wide, Part::brand), "wide brand");
    expectBox ({ 495.0f, 6.0f, 36.0f, 32.0f }, at (tall, Part::settings), "tall gear");
    expectBox ({ 855.0f, 6.0f, 36.0f, 32.0f }, at (wide, Part::settings), "wide gear");
}

struct PresetRowCase
{
    const char* name;
    Kind kind;
    float saveInk, deleteInk;
    float x0, saveWidth, deleteWidth;
};

class PresetRow : public ::testing::TestWithParam<PresetRowCase>
{
};

TEST_P (PresetRow, PlacesTheWholeRowFromItsStart)
{
    const auto& c = GetParam();
    const auto boxes = layout::partBoxes (c.kind, { c.saveInk, c.deleteInk, 30.0f, 40.0f, 80.0f });
    const float x0 = c.x0;

    expectBox ({ x0, 8, 150, 28 }, at (boxes, Part::presetBox), "preset box");
    expectBox ({ x0, 8, 26, 28 }, at (boxes, Part::previous), "previous");
    expectBox ({ x0 + 124, 8, 26, 28 }, at (boxes, Part::next), "next");
    expectBox ({ x0 + 26, 8, 98, 28 }, at (boxes, Part::presetName), "name");
    expectBox ({ x0 + 158, 8, c.saveWidth, 28 }, at (boxes, Part::save), "save");
    expectBox ({ x0 + 158 + c.saveWidth + 8, 8, c.deleteWidth, 28 }, at (boxes, Part::remove), "delete");
}

INSTANTIATE_TEST_SUITE_P (
    SkinLayout, PresetRow,
    ::testing::Values (
        // 300 wide: centred it would start at 120, over the brand, so it ends 8 left of the gear.
        PresetRowCase { "TallRowOverlappingBrandMovesAgainstGear", Kind::tall, 38.0f, 52.0f, 187.0f, 60.0f, 74.0f },
        PresetRowCase { "WideRowIsCentred", Kind::wide, 38.0f, 52.0f, 300.0f, 60.0f, 74.0f },
        // 299 wide: 450 - 149.5 = 300.5 rounds away from zero.
        PresetRowCase { "HalfwayCentreRoundsAwayFromZero", Kind::wide, 38.0f, 51.0f, 301.0f, 60.0f, 73.0f },
        // Fractional ink widths round the button widths up to whole units.
        PresetRowCase { "ButtonWidthsRoundUp", Kind::wide, 38.2f, 51.01f, 300.0f, 61.0f, 74.0f },
        // 790 wide: the row ends 8 left of the gear even if it then starts left of the brand.
        PresetRowCase { "VeryWideRowEndsAgainstTheGear", Kind::wide, 300.0f, 280.0f, 57.0f, 322.0f, 302.0f }),
    KorvaneOD::test::CaseName());

TEST (SkinLayout, TallTrimRowFollowsTheCaptionInks)
{
    const float iW = 30.5f, oW = 41.25f, vW = 83.75f;
    const auto b = layout::partBoxes (Kind::tall, { 38.0f, 52.0f, iW, oW, vW });

    const float capY = 59.86000061035156f, capH = 7.279999732971191f;
    expectBox ({ 16, capY, iW, capH }, at (b, Part::inputCaption), "input caption");
    expectBox ({ 26 + iW, 53.5f, 20, 20 }, at (b, Part::inputKnob), "input knob");
    expectBox ({ 56 + iW, 52.5f, 50, 22 }, at (b, Part::inputValue), "input value");
    expectBox ({ 524 - oW, capY, oW, capH }, at (b, Part::outputCaption), "output caption");
    expectBox ({ 494 - oW, 53.5f, 20, 20 }, at (b, Part::outputKnob), "output knob");
    expectBox ({ 434 - oW, 52.5f, 50, 22 }, at (b, Part::outputValue), "output value");

    const float x14 = 270.0f - (vW + 108.0f) / 2.0f;
    expectBox ({ x14, capY, vW, capH }, at (b, Part::oversamplingCaption), "oversampling caption");
    expectBox ({ x14 + vW + 10, 50.5f, 98, 26 }, at (b, Part::oversampling), "segments");

    // Everything in the band is centred on y 63.5.
    for (auto part : { Part::inputCaption, Part::inputKnob, Part::inputValue, Part::oversampling })
        EXPECT_NEAR (at (b, part).getCentreY(), 63.5f, 1e-5f);
}

TEST (SkinLayout, WideTrimColumnsAreCentredBesideThePedal)
{
    const float iW = 30.5f, oW = 41.25f, vW = 83.75f;
    const auto b = layout::partBoxes (Kind::wide, { 38.0f, 52.0f, iW, oW, vW });

    const float L = 212.38751220703125f, R = 687.6124877929688f;
    const float capY = 204.72000122070312f, capH = 7.279999732971191f;
    expectBox ({ L - iW / 2, capY, iW, capH }, at (b, Part::inputCaption), "input caption");
    expectBox ({ L - 20, 224, 40, 40 }, at (b, Part::inputKnob), "input knob");
    expectBox ({ L - 25, 276, 50, 22 }, at (b, Part::inputValue), "input value");
    expectBox ({ R - oW / 2, capY, oW, capH }, at (b, Part::outputCaption), "output caption");
    expectBox ({ R - 20, 224, 40, 40 }, at (b, Part::outputKnob), "output knob");
    expectBox ({ R - 25, 276, 50, 22 }, at (b, Part::outputValue), "output value");
    expectBox ({ R - vW / 2, 354, vW, capH }, at (b, Part::oversamplingCaption), "oversampling caption");
    expectBox ({ R - 49, 354 + capH + 12, 98, 26 }, at (b, Part::oversampling), "segments");
    EXPECT_NEAR (at (b, Part::oversampling).getY(), 373.28f, 1e-4f);
    EXPECT_NEAR (at (b, Part::inputCaption).getBottom(), 212.0f, 1e-4f);
}

TEST (SkinLayout, ReadoutBoxWidensToWholeUnits)
{
    // The exact box (-2.5, 32, 33, 17) widened to whole units.
    EXPECT_EQ (layout::readoutBox ({ 10, 20, 8, 9 }, 21.0f), juce::Rectangle<int> (-3, 32, 34, 17));
    EXPECT_EQ (layout::readoutBox ({ 0, 0, 40, 40 }, 28.0f), juce::Rectangle<int> (0, 43, 40, 17));

    // Absurd inputs are clamped to the integer range instead of overflowing (an unclamped cast
    // gives INT_MIN for both edges), and NaN counts as 0.
    constexpr int intMax = std::numeric_limits<int>::max(), intMin = std::numeric_limits<int>::min();
    EXPECT_EQ (layout::readoutBox ({ 0, 0, 1.0e30f, 10 }, 1.0e30f), juce::Rectangle<int> (0, 13, intMax, 17));
    EXPECT_EQ (layout::readoutBox ({ -1.0e30f, 0, 10, 10 }, 20.0f), juce::Rectangle<int> (intMin, 13, 0, 17));
    EXPECT_EQ (layout::readoutBox ({ 0, 0, 10, 10 }, std::numeric_limits<float>::quiet_NaN()),
               juce::Rectangle<int> (0, 13, 0, 17));
}

struct FitCase
{
    const char* name;
    const char* text;
    float maxWidth;
    const char* expected; // '~' stands for U+2026
};

class NameFitting : public ::testing::TestWithParam<FitCase>
{
};

TEST_P (NameFitting, ShortensFromTheEndWithAnEllipsis)
{
    const auto& c = GetParam();
    // Every character one unit wide, so widths are lengths.
    const auto width = [] (const juce::String& s) { return (float) s.length(); };
    const auto ellipsis = juce::String::charToString ((juce::juce_wchar) 0x2026);
    const auto expected = juce::String (c.expected).replace ("~", ellipsis);

    EXPECT_EQ (layout::fitWithEllipsis (c.text, c.maxWidth, width), expected);
}

INSTANTIATE_TEST_SUITE_P (
    SkinLayout, NameFitting,
    ::testing::Values (
        FitCase { "FittingTextIsKept", "Crunch", 6.0f, "Crunch" },
        FitCase { "OneCharacterIsNeverShortened", "X", 0.0f, "X" },
        FitCase { "EachStepDropsTheEllipsisAndOneMore", "ABCDEFGH", 5.0f, "ABCD~" },
        FitCase { "FirstStepDropsTwo", "ABCDEFGH", 7.0f, "ABCDEF~" },
        FitCase { "BlanksBeforeTheEllipsisGo", "Lead  x", 6.0f, "Lead~" },
        FitCase { "NeverShorterThanTheEllipsis", "ABCDEFGH", 0.0f, "~" },
        FitCase { "DirtyMarkStaysAtTheFront", "*Big Muffled Lead", 8.0f, "*Big Mu~" }),
    KorvaneOD::test::CaseName());

} // namespace
