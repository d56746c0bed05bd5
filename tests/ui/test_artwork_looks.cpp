// What the artwork must show, measured on the images of the build's bundle: knob pointers that
// sweep evenly over the top from lower left to lower right, lit variants that light up, a lamp
// that glows only when lit, a footswitch that goes down when pressed.

#include "ui/skin/ArtworkTables.h"

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <ostream>
#include <string>

namespace
{

using namespace KorvaneOD::ui::art;

juce::Image load (int set, Asset asset, int frame)
{
    const auto& info = kAssets[(std::size_t) asset];
    juce::String path = juce::String (kSets[(std::size_t) set].name) + "/" + info.name;
    path += info.frames > 1 ? "/" + juce::String (frame).paddedLeft ('0', 3) + ".png" : juce::String (".png");
    return juce::ImageFileFormat::loadFrom (
        juce::File (KORVANE_BINARY_DIR "/KorvaneODResources.bundle/Contents/Resources/ui").getChildFile (path));
}

/** Sums over the image's pixels that pass a test. */
struct Tally
{
    double count = 0, x = 0, y = 0;

    juce::Point<double> centre() const { return { x / count, y / count }; }
};

template <typename Test>
Tally tally (const juce::Image& image, Test&& test)
{
    Tally t;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (test (image.getPixelAt (x, y)))
            {
                t.count += 1;
                t.x += x;
                t.y += y;
            }
    return t;
}

// The print and pointers are light; the knob bodies, shadows and bevels are dark.
bool pointerInk (juce::Colour c)
{
    return c.getAlpha() >= 200 && c.getPerceivedBrightness() >= 0.55f;
}

// Warm light: strong red, much less blue.
bool glowing (juce::Colour c)
{
    return c.getAlpha() > 0 && c.getRed() >= 170 && c.getBlue() <= c.getRed() / 2;
}

struct KnobCase
{
    const char* name;
    Asset asset;
};

void PrintTo (const KnobCase& c, std::ostream* os) { *os << c.name; }

class KnobPointer : public ::testing::TestWithParam<KnobCase>
{
};

// Clockwise from lower left over the top to lower right, the two ends mirror images about the
// middle frame, which points straight up.
TEST_P (KnobPointer, SweepsEvenlyOverTheTopFromLowerLeftToLowerRight)
{
    const auto asset = GetParam().asset;
    const int frames = kAssets[(std::size_t) asset].frames;
    for (int s = 0; s < kNumSets; ++s)
    {
        const auto first = tally (load (s, asset, 0), pointerInk);
        const auto middle = tally (load (s, asset, frames / 2), pointerInk);
        const auto last = tally (load (s, asset, frames - 1), pointerInk);
        ASSERT_GT (first.count, 0) << kSets[(std::size_t) s].name;
        ASSERT_GT (middle.count, 0) << kSets[(std::size_t) s].name;
        ASSERT_GT (last.count, 0) << kSets[(std::size_t) s].name;

        const auto a = first.centre(), m = middle.centre(), b = last.centre();
        const double pixel = kSets[(std::size_t) s].scale / kSets[0].scale; // one set-0 pixel
        EXPECT_LT (a.x, m.x - 3 * pixel) << kSets[(std::size_t) s].name;
        EXPECT_GT (b.x, m.x + 3 * pixel) << kSets[(std::size_t) s].name;
        EXPECT_GT (a.y, m.y + 3 * pixel) << kSets[(std::size_t) s].name;
        EXPECT_NEAR (m.x - a.x, b.x - m.x, pixel) << kSets[(std::size_t) s].name;
        EXPECT_NEAR (a.y, b.y, pixel) << kSets[(std::size_t) s].name;

        // Frame by frame the pointer turns the same way, never back: seen from the middle of
        // the line between its two ends (a point inside the circle it runs on), its angle only
        // grows.
        const juce::Point<double> pivot { m.x, (a.y + b.y) / 2 };
        double previous = -10.0;
        for (int f = 0; f < frames; f += std::max (1, frames / 12))
        {
            const auto c = tally (load (s, asset, f), pointerInk).centre() - pivot;
            const double angle = std::atan2 (c.x, -c.y); // clockwise from straight up
            EXPECT_GT (angle, previous) << kSets[(std::size_t) s].name << " frame " << f;
            previous = angle;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Knobs, KnobPointer,
                          ::testing::Values (KnobCase { "Volume", Asset::knobVolume }, KnobCase { "Tone", Asset::knobTone },
                                             KnobCase { "Gain", Asset::knobGain }, KnobCase { "BodyOff", Asset::knobBodyOff },
                                             KnobCase { "BodyLit", Asset::knobBodyLit }, KnobCase { "PushOff", Asset::knobPushOff },
                                             KnobCase { "PushLit", Asset::knobPushLit }),
                          [] (const auto& p) { return std::string (p.param.name); });

TEST (ArtworkLooks, LitKnobsAndTheLitLampGlowAndTheirDarkVariantsDoNot)
{
    const std::pair<Asset, Asset> pairs[] = { { Asset::knobBodyLit, Asset::knobBodyOff },
                                              { Asset::knobPushLit, Asset::knobPushOff },
                                              { Asset::ledLit, Asset::ledOff } };
    for (int s = 0; s < kNumSets; ++s)
        for (const auto& [lit, dark] : pairs)
        {
            const int frame = kAssets[(std::size_t) lit].frames / 3;
            EXPECT_GT (tally (load (s, lit, frame), glowing).count, 0) << kAssets[(std::size_t) lit].name;
            EXPECT_EQ (tally (load (s, dark, frame), glowing).count, 0) << kAssets[(std::size_t) dark].name;
        }
}

TEST (ArtworkLooks, TheLampsGlowSpreadsWellBeyondItsBezel)
{
    for (int s = 0; s < kNumSets; ++s)
    {
        auto covered = [] (juce::Colour c) { return c.getAlpha() > 0; };
        const double lit = tally (load (s, Asset::ledLit, 0), covered).count;
        const double dark = tally (load (s, Asset::ledOff, 0), covered).count;
        EXPECT_GT (lit, 4.0 * dark) << kSets[(std::size_t) s].name;
    }
}

// The button's domed top and its polished wall hold the brightest highlights; pressed, they lie
// lower by at least the height of three set-0 pixels.
TEST (ArtworkLooks, TheFootswitchGoesDownWhenPressed)
{
    auto brightest = [] (juce::Colour c) { return c.getAlpha() == 255 && c.getPerceivedBrightness() >= 0.97f; };
    for (int s = 0; s < kNumSets; ++s)
    {
        const auto up = tally (load (s, Asset::footUp, 0), brightest);
        const auto down = tally (load (s, Asset::footDown, 0), brightest);
        ASSERT_GT (up.count, 0);
        ASSERT_GT (down.count, 0);
        EXPECT_GT (down.centre().y - up.centre().y, 3.0 * kSets[(std::size_t) s].scale / kSets[0].scale) << kSets[(std::size_t) s].name;
        EXPECT_NEAR (down.centre().x, up.centre().x, 2.0 * kSets[(std::size_t) s].scale / kSets[0].scale) << kSets[(std::size_t) s].name;
    }
}

} // namespace
