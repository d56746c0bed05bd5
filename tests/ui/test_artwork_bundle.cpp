// The resources bundle the build draws (tools/artwork): what the window reads from it, checked
// on the bundle in the build tree.

#include "ui/resources/UiResources.h"
#include "ui/skin/ArtworkTables.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using namespace KorvaneOD::ui::art;

// Returns the bundle folder that the build wrote into its binary directory. The path is made once,
// from a string literal joined with the build-directory macro, and every test here reads from that
// folder unless it passes another one in.
const juce::File& bundle()
{
    static const juce::File folder (KORVANE_BINARY_DIR "/KorvaneODResources.bundle");
    return folder;
}

// The default argument points at the build's bundle. The generator test passes its own scratch
// bundle, so that the same Contents/Resources layout is read from both.
juce::File resources (const juce::File& b = bundle()) { return b.getChildFile ("Contents/Resources"); }

// Gives the image's path relative to the ui folder. A multi-frame asset is a folder with one
// zero-padded file per frame: for frame 7 of an asset with 64 frames this is
// "<set>/<asset>/007.png". A single-frame asset is "<set>/<asset>.png", and the frame argument is
// then ignored.
juce::String imagePath (int set, int asset, int frame)
{
    const auto& a = kAssets[(std::size_t) asset];
    const juce::String folder = juce::String (kSets[(std::size_t) set].name) + "/" + a.name;
    return a.frames > 1 ? folder + "/" + juce::String (frame).paddedLeft ('0', 3) + ".png" : folder + ".png";
}

/** The manifest's image lines: six fields, the first naming a .png; path to listed size. */
std::vector<std::pair<juce::String, juce::String>> manifestLines (const juce::File& ui)
{
    juce::StringArray lines;
    lines.addLines (ui.getChildFile ("MANIFEST.txt").loadFileAsString());
    std::vector<std::pair<juce::String, juce::String>> result;
    for (const auto& line : lines)
    {
        // Splits on "|" with no quote characters. Header lines, font lines and any line with other
        // than six fields are skipped. The size, field 4, is kept as text because the tests
        // compare it as text.
        const auto fields = juce::StringArray::fromTokens (line, "|", "");
        if (fields.size() == 6 && fields[0].trim().endsWith (".png"))
            result.emplace_back (fields[0].trim(), fields[4].trim());
    }
    return result;
}

// Reads the pixel as PixelARGB, so it is only meaningful for ARGB images. Each caller asserts that
// format before reading.
juce::uint8 alphaAt (const juce::Image::BitmapData& pixels, int x, int y)
{
    return reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha();
}

// Gives an invalid image when the file is missing or cannot be decoded, so callers check isValid
// before using it.
juce::Image load (int set, Asset asset, int frame)
{
    return juce::ImageFileFormat::loadFrom (resources().getChildFile ("ui").getChildFile (imagePath (set, (int) asset, frame)));
}

//==============================================================================
// What the window itself concludes about the bundle the build drew: usable, this version, complete.
TEST (ArtworkBundle, PassesTheWindowsOwnArtworkCheck)
{
    // Besides a kind of 0 and no problems, the test pins the version the check reports at "1.0.0".
    // Changing the plugin's version string therefore means changing the next expectation too.
    const auto status = KorvaneOD::ui::checkArt (resources(), JucePlugin_VersionString);
    EXPECT_EQ (status.kind, 0);
    EXPECT_EQ (status.version, "1.0.0");
    EXPECT_EQ (status.problems, 0);
}

TEST (ArtworkBundle, ManifestListsEveryImageOnceWithItsSizeInBytes)
{
    // Holds one key per image the tables describe. Each value counts that path's manifest lines
    // and starts at 0.
    std::map<juce::String, int> expected;
    for (int s = 0; s < kNumSets; ++s)
        for (int a = 0; a < kNumAssets; ++a)
            for (int f = 0; f < kAssets[(std::size_t) a].frames; ++f)
                expected[imagePath (s, a, f)] = 0;
    // The loops do not depend on the set, so every set adds the same number of images. With 612
    // per set (the generator test below) this total means three sets. Changing the tables means
    // changing this figure, and the ASSERT stops the test before anything else is checked.
    ASSERT_EQ (expected.size(), 1836u);

    const auto ui = resources().getChildFile ("ui");
    const auto lines = manifestLines (ui);
    // The equal sizes, together with the once-only check per line, catch extra lines. The final
    // loop catches paths that are missing.
    EXPECT_EQ (lines.size(), expected.size());
    for (const auto& [path, bytes] : lines)
    {
        auto known = expected.find (path);
        ASSERT_NE (known, expected.end()) << path << " is not an image of the tables";
        // Pre-increment makes a first sighting 1. A second line for the same path makes it 2 and
        // fails.
        EXPECT_EQ (++known->second, 1) << path << " is listed twice";
        const auto file = ui.getChildFile (path);
        ASSERT_TRUE (file.existsAsFile()) << path;
        // The file's byte count is turned into decimal text and must match the manifest field
        // character for character. A size written with units or leading zeros would fail.
        EXPECT_EQ (juce::String (file.getSize()), bytes) << path;
    }
    for (const auto& [path, count] : expected)
        EXPECT_EQ (count, 1) << path << " is missing from the manifest";
}

// Reads only the first 24 bytes of each PNG rather than decoding it. Bytes 1 to 3 of the signature
// spell "PNG", bytes 12 to 15 hold the first chunk's type "IHDR", and width and height follow as
// big-endian 32-bit values at offsets 16 and 20.
TEST (ArtworkBundle, EveryImageIsExactlyItsRectanglesSize)
{
    const auto ui = resources().getChildFile ("ui");
    for (int s = 0; s < kNumSets; ++s)
        for (int a = 0; a < kNumAssets; ++a)
            for (int f = 0; f < kAssets[(std::size_t) a].frames; ++f)
            {
                const auto path = imagePath (s, a, f);
                juce::MemoryBlock head;
                juce::FileInputStream in (ui.getChildFile (path));
                ASSERT_TRUE (in.openedOk()) << path;
                ASSERT_EQ (in.readIntoMemoryBlock (head, 24), 24u) << path;
                const auto* b = static_cast<const juce::uint8*> (head.getData());
                ASSERT_EQ (juce::String::fromUTF8 ((const char*) b + 1, 3), "PNG") << path;
                ASSERT_EQ (juce::String::fromUTF8 ((const char*) b + 12, 4), "IHDR") << path;
                // Each asset has one rectangle per set, indexed by the set number. Its w and h are
                // the size the image must have in that set.
                const auto rect = kAssets[(std::size_t) a].rects[(std::size_t) s];
                EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (b + 16), rect.w) << path;
                EXPECT_EQ ((int) juce::ByteOrder::bigEndianInt (b + 20), rect.h) << path;
            }
}

TEST (ArtworkBundle, InfoPlistGivesThePluginsVersion)
{
    // parseXML gives null for a missing or unparsable file. The plist's values sit in its top
    // dict, each key element followed by its value element.
    const auto plist = juce::parseXML (bundle().getChildFile ("Contents/Info.plist"));
    ASSERT_NE (plist, nullptr);
    const auto* dict = plist->getChildByName ("dict");
    ASSERT_NE (dict, nullptr);
    juce::String version;
    // The value is the element just after the matching key. If the key appears more than once the
    // last one wins; if it is absent, version stays empty and the expectation fails.
    for (auto* key : dict->getChildWithTagNameIterator ("key"))
        if (key->getAllSubText() == "CFBundleShortVersionString" && key->getNextElement() != nullptr)
            version = key->getNextElement()->getAllSubText().trim();
    EXPECT_EQ (version, JucePlugin_VersionString);
}

TEST (ArtworkBundle, CarriesDebiansInterUnderTheWindowsNamesWithItsLicence)
{
    // Each copy must be byte for byte the source .otf, so the .ttf name is only a rename. All four
    // weights are required.
    const auto fonts = resources().getChildFile ("fonts");
    for (const char* weight : { "Regular", "Medium", "SemiBold", "Bold" })
    {
        const auto copy = fonts.getChildFile (juce::String ("Inter-") + weight + ".ttf");
        const juce::File original (juce::String (KORVANE_INTER_DIR) + "/Inter-" + weight + ".otf");
        EXPECT_TRUE (copy.existsAsFile()) << weight;
        EXPECT_TRUE (copy.hasIdenticalContentTo (original)) << weight;
    }
    // Only checks that the licence text mentions the identifier "OFL-1.1", not its full wording.
    EXPECT_TRUE (fonts.getChildFile ("Inter-LICENSE.txt").loadFileAsString().contains ("OFL-1.1"));
}

//==============================================================================
struct MarkCase
{
    const char* name;
    const char* file;
    double width, height;
};

// Makes gtest print the parameter by its name instead of as raw bytes.
void PrintTo (const MarkCase& c, std::ostream* os) { *os << c.name; }

class BrandMarkFile : public ::testing::TestWithParam<MarkCase>
{
};

// White outlines only, in a box of the proportions the bar fits them into, the letters reaching
// across the whole box (the lockup's wordmark ends at its right edge).
TEST_P (BrandMarkFile, IsWhiteOutlinesFillingItsBox)
{
    const auto& c = GetParam();
    const auto svg = juce::parseXML (resources().getChildFile ("brand").getChildFile (c.file));
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getTagName(), "svg");
    EXPECT_DOUBLE_EQ (svg->getDoubleAttribute ("width"), c.width);
    EXPECT_DOUBLE_EQ (svg->getDoubleAttribute ("height"), c.height);
    // The viewBox is compared as text built from the attribute strings themselves. Width "64"
    // therefore needs exactly "0 0 374.338 64" for the lockup; a viewBox written as "0 0 374.338
    // 64.0" fails.
    EXPECT_EQ (svg->getStringAttribute ("viewBox"), "0 0 " + svg->getStringAttribute ("width") + " " + svg->getStringAttribute ("height"));
    ASSERT_GT (svg->getNumChildElements(), 0);
    // Only the root's direct children are checked. Each must be a childless path filled "#ffffff",
    // so groups, defs and style elements fail.
    for (auto* child : svg->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "path");
        EXPECT_EQ (child->getStringAttribute ("fill"), "#ffffff");
        EXPECT_EQ (child->getNumChildElements(), 0);
    }

    const auto drawable = juce::Drawable::createFromSVG (*svg);
    ASSERT_NE (drawable, nullptr);
    // Maps the drawing's bounds through its own transform into the file's coordinates. With the
    // 0.01 tolerance, the ink must stay inside the box and span over 99 % of its width: more than
    // 370.59 of the lockup's 374.338.
    const auto ink = drawable->getDrawableBounds().transformedBy (drawable->getTransform());
    EXPECT_GE (ink.getX(), -0.01f);
    EXPECT_GE (ink.getY(), -0.01f);
    EXPECT_LE (ink.getRight(), c.width + 0.01);
    EXPECT_LE (ink.getBottom(), c.height + 0.01);
    EXPECT_GT (ink.getWidth(), 0.99 * c.width);
}

// The name lambda gives test names such as
// Marks/BrandMarkFile.IsWhiteOutlinesFillingItsBox/Lockup.
INSTANTIATE_TEST_SUITE_P (Marks, BrandMarkFile,
                          ::testing::Values (MarkCase { "Lockup", "harrowick-lockup-white.svg", 374.338, 64.0 },
                                             MarkCase { "Wordmark", "harrowick-wordmark-white.svg", 293.39, 34.0 }),
                          [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// Each control's pixels lie inside its outline, so that what the user sees is what takes the
// pointer; and they fill most of it, so the outline is not much larger than the control.

struct OutlineCase
{
    const char* name;
    Asset asset;
    const HullPoint* hull;
    std::size_t points;
    double minimumCover; // share of the outline's pixels that are at least half opaque
};

void PrintTo (const OutlineCase& c, std::ostream* os) { *os << c.name; }

class ControlImages : public ::testing::TestWithParam<OutlineCase>
{
};

// Gives the shortest distance from (x, y) to the closed outline, which runs from the last vertex
// back to the first. The point is projected onto each edge, with t clamped to [0, 1] so points
// beyond an end measure to that end. For edge (0,0)-(10,0), point (5,3) gives t 0.5 and distance
// 3, while point (12,1) gives t 1 and distance hypot(2,1), about 2.24.
double distanceToOutline (const HullPoint* hull, std::size_t n, double x, double y)
{
    double best = 1e30;
    for (std::size_t i = 0; i < n; ++i)
    {
        const auto a = hull[i], b = hull[(i + 1) % n];
        const double dx = b.x - a.x, dy = b.y - a.y;
        const double t = std::clamp (((x - a.x) * dx + (y - a.y) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        best = std::min (best, std::hypot (x - a.x - t * dx, y - a.y - t * dy));
    }
    return best;
}

TEST_P (ControlImages, EveryFrameLiesInsideTheOutlineAndFillsIt)
{
    const auto& c = GetParam();
    // Builds the hull as a closed path in the hull's own units, the units pixel centres are mapped
    // into below.
    juce::Path outline;
    outline.startNewSubPath (c.hull[0].x, c.hull[0].y);
    for (std::size_t i = 1; i < c.points; ++i)
        outline.lineTo (c.hull[i].x, c.hull[i].y);
    outline.closeSubPath();

    const auto& info = kAssets[(std::size_t) c.asset];
    for (int s = 0; s < kNumSets; ++s)
    {
        const auto& set = kSets[(std::size_t) s];
        const auto& rect = info.rects[(std::size_t) s];

        // Where each pixel's centre lies: 1 inside the outline, 0 within 0.75 pixel of it
        // (anti-aliasing of the edge), -1 farther out.
        std::vector<int> where ((std::size_t) (rect.w * rect.h));
        int inside = 0;
        for (int y = 0; y < rect.h; ++y)
            for (int x = 0; x < rect.w; ++x)
            {
                // The pixel's centre in set pixels, less the set's origin, divided by its scale
                // gives hull units. For example, with rect.x 100, x 0, originX 0 and scale 2, mx =
                // (100 + 0.5) / 2 = 50.25.
                const double mx = (rect.x + x + 0.5 - set.originX) / set.scale;
                const double my = (rect.y + y + 0.5 - set.originY) / set.scale;
                int w = -1;
                if (outline.contains ((float) mx, (float) my))
                    w = 1;
                else if (distanceToOutline (c.hull, c.points, mx, my) * set.scale <= 0.75)
                    w = 0;
                where[(std::size_t) (y * rect.w + x)] = w;
                // Counts the pixels whose centre lies inside the outline. This is the denominator
                // of the cover ratio.
                inside += w == 1;
            }

        for (int f = 0; f < info.frames; ++f)
        {
            const auto image = load (s, c.asset, f);
            ASSERT_TRUE (image.isValid()) << imagePath (s, (int) c.asset, f);
            ASSERT_EQ (image.getWidth(), rect.w);
            ASSERT_EQ (image.getHeight(), rect.h);
            // Needed because alphaAt reads each pixel as PixelARGB.
            ASSERT_EQ (image.getFormat(), juce::Image::ARGB);
            const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
            int outside = 0, covered = 0;
            for (int y = 0; y < rect.h; ++y)
                for (int x = 0; x < rect.w; ++x)
                {
                    const auto alpha = alphaAt (pixels, x, y);
                    const int w = where[(std::size_t) (y * rect.w + x)];
                    // Any ink on a pixel farther out than the band fails. Band pixels may hold any
                    // alpha. Cover counts only inside pixels that are at least half opaque (alpha
                    // 128 of 255).
                    outside += alpha > 0 && w < 0;
                    covered += alpha >= 128 && w == 1;
                }
            EXPECT_EQ (outside, 0) << imagePath (s, (int) c.asset, f);
            // For example, 7000 covered pixels out of 10000 inside gives 0.7, which just meets the
            // minimum used by every case below.
            EXPECT_GE ((double) covered / inside, c.minimumCover) << imagePath (s, (int) c.asset, f);
        }
    }
}

// Lit and unlit variants share one hull, so both must lie inside and fill the same outline.
INSTANTIATE_TEST_SUITE_P (
    Controls, ControlImages,
    ::testing::Values (OutlineCase { "Volume", Asset::knobVolume, kHullVolume, std::size (kHullVolume), 0.7 },
                       OutlineCase { "Tone", Asset::knobTone, kHullTone, std::size (kHullTone), 0.7 },
                       OutlineCase { "Gain", Asset::knobGain, kHullGain, std::size (kHullGain), 0.7 },
                       OutlineCase { "BodyOff", Asset::knobBodyOff, kHullBody, std::size (kHullBody), 0.7 },
                       OutlineCase { "BodyLit", Asset::knobBodyLit, kHullBody, std::size (kHullBody), 0.7 },
                       OutlineCase { "PushOff", Asset::knobPushOff, kHullPush, std::size (kHullPush), 0.7 },
                       OutlineCase { "PushLit", Asset::knobPushLit, kHullPush, std::size (kHullPush), 0.7 },
                       OutlineCase { "FootswitchUp", Asset::footUp, kHullFootswitch, std::size (kHullFootswitch), 0.7 },
                       OutlineCase { "FootswitchDown", Asset::footDown, kHullFootswitch, std::size (kHullFootswitch), 0.7 }),
    [] (const auto& p) { return std::string (p.param.name); });

//==============================================================================
// The panel paints its captions before the pedal, and in the wide layout the still's rectangle
// reaches over the right-hand column's: the still must be clear there. The captions' widths
// come from the font's ink at run time, so each box here is as wide as its text could be
// (every letter at most 12.5 units: an em of 10 points and the tracking), which holds the real
// box whatever the font measures.

struct CaptionCase
{
    const char* name;
    Placement layout;
    juce::Rectangle<double> box;
};

constexpr double kMaxLetter = 12.5;

// All three helpers give boxes 7.28 units tall and letters × 12.5 wide. leftAligned (16, 59.86, 5)
// spans x 16 to 78.5, and rightAligned (524, 59.86, 6) spans 449 to 524.
juce::Rectangle<double> leftAligned (double x, double y, int letters) { return { x, y, letters * kMaxLetter, 7.28 }; }
juce::Rectangle<double> rightAligned (double right, double y, int letters) { return { right - letters * kMaxLetter, y, letters * kMaxLetter, 7.28 }; }
// For example, centred (687.6125, 354, 12) is 150 wide, from 612.6125 to 762.6125. The tall
// oversampling box above starts at 270 − (150 + 108) / 2 = 141.
juce::Rectangle<double> centred (double centre, double y, int letters) { return { centre - letters * kMaxLetter / 2, y, letters * kMaxLetter, 7.28 }; }

// The tall row: "INPUT" from x 16, "OUTPUT" ending at 524, "OVERSAMPLING" starting at
// 270 - (width + 108) / 2. The wide columns: centred on 212.38751 and 687.6125.
const CaptionCase kCaptionCases[] = {
    { "TallInput", kTallPlacement, leftAligned (16.0, 59.86, 5) },
    { "TallOutput", kTallPlacement, rightAligned (524.0, 59.86, 6) },
    { "TallOversampling", kTallPlacement, { 270.0 - (12 * kMaxLetter + 108.0) / 2, 59.86, 12 * kMaxLetter, 7.28 } },
    { "WideInput", kWidePlacement, centred (212.38751, 204.72, 5) },
    { "WideOutput", kWidePlacement, centred (687.6125, 204.72, 6) },
    { "WideOversampling", kWidePlacement, centred (687.6125, 354.0, 12) },
};

void PrintTo (const CaptionCase& c, std::ostream* os) { *os << c.name; }

class StillUnderCaption : public ::testing::TestWithParam<CaptionCase>
{
};

TEST_P (StillUnderCaption, IsTransparentInEverySet)
{
    const auto& c = GetParam();
    for (int s = 0; s < kNumSets; ++s)
    {
        const auto& set = kSets[(std::size_t) s];
        const auto rect = kAssets[(std::size_t) Asset::still].rects[(std::size_t) s];
        const auto image = load (s, Asset::still, 0);
        ASSERT_TRUE (image.isValid());
        ASSERT_EQ (image.getFormat(), juce::Image::ARGB);

        // The still's pixel (x, y) covers layout units from tx + x k to tx + (x + 1) k, as the
        // skin draws it.
        const double k = c.layout.scale / set.scale;
        // The rectangle's offset from the set's origin, in set pixels, times k gives layout units.
        // Adding the placement's position then gives where the still's first pixel is drawn.
        const double tx = c.layout.x + (rect.x - set.originX) * k;
        const double ty = c.layout.y + (rect.y - set.originY) * k;
        // Floor and ceil take in every pixel that the box even partly covers. Clamping to the
        // image cuts a box that reaches past the still. A box that misses the still entirely
        // leaves an empty range, so the check passes without looking at any pixel.
        const int x0 = std::max (0, (int) std::floor ((c.box.getX() - tx) / k));
        const int x1 = std::min (rect.w, (int) std::ceil ((c.box.getRight() - tx) / k));
        const int y0 = std::max (0, (int) std::floor ((c.box.getY() - ty) / k));
        const int y1 = std::min (rect.h, (int) std::ceil ((c.box.getBottom() - ty) / k));
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        int opaque = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                opaque += alphaAt (pixels, x, y) > 0;
        // A single pixel with any alpha under the caption box fails the set.
        EXPECT_EQ (opaque, 0) << set.name;
    }
}

INSTANTIATE_TEST_SUITE_P (Captions, StillUnderCaption, ::testing::ValuesIn (kCaptionCases),
                          [] (const auto& p) { return std::string (p.param.name); });

// Otherwise the test above would pass for a still that never reaches the captions.
TEST (StillUnderCaption, TheWideRightColumnLiesInsideTheStillsRectangle)
{
    // Set 0 under the wide placement, in layout units. If the still stopped short of the right
    // column, the empty pixel ranges above would pass unseen.
    const auto rect = kAssets[(std::size_t) Asset::still].rects[0];
    const double k = kWidePlacement.scale / kSets[0].scale;
    const juce::Rectangle<double> still { kWidePlacement.x + (rect.x - kSets[0].originX) * k,
                                          kWidePlacement.y + (rect.y - kSets[0].originY) * k, rect.w * k, rect.h * k };
    EXPECT_TRUE (still.intersects (centred (687.6125, 204.72, 6)));
    EXPECT_TRUE (still.intersects (centred (687.6125, 354.0, 12)));
}

//==============================================================================
// The generator's output depends only on its inputs: drawn again, with another number of
// threads, one image set comes out byte for byte the same as in the build's bundle.
TEST (ArtworkGenerator, DrawsTheSameBytesAgain)
{
    // A fresh, uniquely named folder in the temp directory, so that the new drawing never mixes
    // with an earlier run's files.
    const auto scratch = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("korvane-artwork", "");
    ASSERT_TRUE (scratch.createDirectory());
    const auto out = scratch.getChildFile ("KorvaneODResources.bundle");

    juce::ChildProcess generator;
    // Draws only set 0 with three jobs, and reuses the build's version, fonts and licence. Any
    // difference between the files then comes from the drawing itself.
    ASSERT_TRUE (generator.start (juce::StringArray { KORVANE_ARTWORK_TOOL, "--out", out.getFullPathName(), "--version",
                                                      JucePlugin_VersionString, "--fonts", KORVANE_INTER_DIR, "--licence",
                                                      KORVANE_INTER_LICENCE, "--sets", kSets[0].name, "--jobs", "3" }));
    // Reads the tool's output until it closes, then waits. The log is printed if the run fails.
    const auto log = generator.readAllProcessOutput();
    // The timeout is in milliseconds: 120000 is two minutes.
    ASSERT_TRUE (generator.waitForProcessToFinish (120000)) << log;
    ASSERT_EQ (generator.getExitCode(), 0u) << log;

    int compared = 0;
    // Walks every file under the new bundle. The manifest is skipped because it lists only the one
    // set drawn, so it cannot match the build's full manifest byte for byte.
    for (const auto& entry : juce::RangedDirectoryIterator (out, true, "*", juce::File::findFiles))
    {
        const auto relative = entry.getFile().getRelativePathFrom (out);
        if (relative.endsWith ("MANIFEST.txt"))
            continue;
        EXPECT_TRUE (entry.getFile().hasIdenticalContentTo (bundle().getChildFile (relative))) << relative;
        ++compared;
    }
    // 612 images plus 8 other files gives 620. A file added to or dropped from the tool's output
    // changes this count.
    EXPECT_EQ (compared, 612 + 8); // one set's images, the plist, four fonts and their licence, two marks

    // Each of the 612 pairs of path and size text must appear verbatim among the full manifest's
    // lines.
    const auto full = manifestLines (resources().getChildFile ("ui"));
    const auto again = manifestLines (resources (out).getChildFile ("ui"));
    EXPECT_EQ (again.size(), 612u);
    for (const auto& line : again)
        EXPECT_NE (std::find (full.begin(), full.end(), line), full.end()) << line.first;

    scratch.deleteRecursively();
}

} // namespace
