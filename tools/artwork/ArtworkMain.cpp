/*  korvane-artwork: draws the pedal and writes the window's whole resources bundle.

        korvane-artwork --out DIR/KorvaneODResources.bundle --version 1.0.0
                        --fonts /usr/share/fonts/opentype/inter --licence FILE
                        [--sheet contact-sheet.png] [--preview pedal.png]
                        [--sets tall100_1x,...] [--jobs N]

    The bundle is built beside DIR under a temporary name and moved into place when complete, so
    a failed run never leaves half a bundle where the old one was. Output depends only on the
    inputs: the same fonts and version give the same bytes, however many threads draw. */

#include "BrandMarks.h"
#include "PedalPainter.h"
#include "PngWriter.h"
#include "ui/resources/BrandMark.h"
#include "ui/resources/InterFonts.h"
#include "ui/resources/UiResources.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <map>
#include <thread>
#include <vector>

#include <sched.h>

namespace
{

using namespace KorvaneOD;
using ui::art::Asset;

// Debian's fonts-inter files, in the order of the window's weights (ui::InterFonts::files, the
// names the window reads them under).
constexpr const char* kDebianFonts[] = { "Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf" };
// The two lists must have the same length. main copies fontData[i] under InterFonts::files[i] and
// takes entries 2 and 3 as the semi-bold and bold weights.
static_assert (std::size (kDebianFonts) == ui::InterFonts::files.size());
constexpr const char* kFontLicence = "Inter-LICENSE.txt";

// Unset files stay as a default juce::File, which parse and main compare against to detect missing
// options. A jobs value of 0 means the thread count is chosen automatically.
struct Options
{
    juce::File out, fonts, licence, sheet, preview;
    juce::String version;
    juce::StringArray sets;
    int jobs = 0;
};

[[noreturn]] void fail (const juce::String& message)
{
    std::fprintf (stderr, "korvane-artwork: %s\n", message.toRawUTF8());
    std::exit (1);
}

// Every option takes a value, so arguments are read in pairs and a lone trailing option fails with
// "missing value". File values are resolved against the working directory. --jobs uses
// getIntValue, so non-numeric text gives 0, the automatic choice. Every --sets name must exist in
// kSets.
Options parse (int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        if (i + 1 >= argc)
            fail ("missing value after " + arg);
        const juce::String value (argv[++i]);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (value);
        if (arg == "--out") o.out = file;
        else if (arg == "--fonts") o.fonts = file;
        else if (arg == "--licence") o.licence = file;
        else if (arg == "--sheet") o.sheet = file;
        else if (arg == "--preview") o.preview = file;
        else if (arg == "--version") o.version = value;
        else if (arg == "--sets") o.sets = juce::StringArray::fromTokens (value, ",", "");
        else if (arg == "--jobs") o.jobs = value.getIntValue();
        else fail ("unknown option " + arg);
    }
    // Only these four are required; --sheet, --preview, --sets and --jobs may be left out.
    if (o.out == juce::File() || o.fonts == juce::File() || o.licence == juce::File() || o.version.isEmpty())
        fail ("--out, --version, --fonts and --licence are required");
    for (const auto& name : o.sets)
        if (std::none_of (ui::art::kSets.begin(), ui::art::kSets.end(), [&] (const auto& s) { return name == s.name; }))
            fail ("no image set named " + name);
    return o;
}

// Counts the CPUs this process may run on, which can be fewer than the machine has. The fallback
// hardware_concurrency may report 0, hence the lower bound of 1.
int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity (0, sizeof (set), &set) == 0)
        return std::max (1, CPU_COUNT (&set));
    return std::max (1, (int) std::thread::hardware_concurrency());
}

juce::MemoryBlock read (const juce::File& file)
{
    juce::MemoryBlock data;
    // An empty file is treated as unreadable too.
    if (! file.loadFileAsData (data) || data.isEmpty())
        fail ("cannot read " + file.getFullPathName());
    return data;
}

void write (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        fail ("cannot write " + file.getFullPathName());
}

void write (const juce::File& file, const juce::String& text)
{
    write (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** Writes a file that does not exist yet, in the staging folder. Safe from several threads at
    once, unlike File::replaceWithData, whose temporary names come from one shared generator. */
bool writeNew (const juce::File& file, const juce::MemoryBlock& data)
{
    // "wb" truncates any existing file; no temporary name is involved.
    std::FILE* f = std::fopen (file.getFullPathName().toRawUTF8(), "wb");
    if (f == nullptr)
        return false;
    const bool written = std::fwrite (data.getData(), 1, data.getSize(), f) == data.getSize();
    // fclose runs even after a short write, so the handle is always closed. Both the write and the
    // close must succeed.
    return std::fclose (f) == 0 && written;
}

std::uint64_t fnv1a (const void* data, size_t size)
{
    // Standard 64-bit FNV-1a: start from the offset basis, XOR in each byte, then multiply by the
    // prime. Empty input returns the offset basis.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ static_cast<const std::uint8_t*> (data)[i]) * 0x100000001b3ull;
    return h;
}

//==============================================================================
/** One image of the bundle. */
struct Job
{
    Asset asset;
    int set;
    int frame;

    /** The image's path under "ui". */
    juce::String path() const
    {
        // Builds the image's path. Set "s", asset "knob" with several frames, frame 7 gives
        // "s/knob/007.png". A one-frame asset gives "s/knob.png". Padding is to at least three
        // digits, so frame 1000 keeps four.
        const auto& info = ui::art::info (asset);
        juce::String p = juce::String (ui::art::kSets[(size_t) set].name) + "/" + info.name;
        if (info.frames > 1)
            return p + "/" + juce::String (frame).paddedLeft ('0', 3) + ".png";
        return p + ".png";
    }
};

// Filled by drawImages at the index of the matching job.
struct Written
{
    size_t bytes = 0;
    std::uint64_t hash = 0;
};

// Order is by set in kSets order, then asset, then frame. written and the manifest follow this
// order, so the output does not depend on thread count. An empty setNames means every set.
std::vector<Job> jobsFor (const juce::StringArray& setNames)
{
    std::vector<Job> jobs;
    for (int s = 0; s < ui::art::kNumSets; ++s)
    {
        if (! setNames.isEmpty() && ! setNames.contains (ui::art::kSets[(size_t) s].name))
            continue;
        for (int a = 0; a < ui::art::kNumAssets; ++a)
            for (int f = 0; f < ui::art::kAssets[(size_t) a].frames; ++f)
                jobs.push_back ({ static_cast<Asset> (a), s, f });
    }
    return jobs;
}

/** Draws and writes every image, spreading them over threads; returns each one's size and hash,
    in job order. */
std::vector<Written> drawImages (const artwork::PedalPainter& painter, const std::vector<Job>& jobs,
                                 const juce::File& images, int threads)
{
    // Folders first, here: threads creating the same folder at once would trip over each other.
    for (const auto& job : jobs)
        if (! images.getChildFile (job.path()).getParentDirectory().createDirectory())
            fail ("cannot create a folder under " + images.getFullPathName());

    // Each worker writes only the slot it claimed, so no two threads touch the same element.
    std::vector<Written> written (jobs.size());
    std::atomic<size_t> next { 0 };
    std::atomic<bool> failed { false };

    auto work = [&]
    {
        // next++ gives each index to exactly one thread. After a failure, workers stop claiming
        // new jobs, but jobs already in progress finish.
        for (size_t i; (i = next++) < jobs.size() && ! failed;)
        {
            const auto& job = jobs[i];
            const auto png = artwork::encodePng (painter.render (job.asset, job.set, job.frame));
            if (png.isEmpty() || ! writeNew (images.getChildFile (job.path()), png))
            {
                failed = true;
                break;
            }
            written[i] = { png.getSize(), fnv1a (png.getData(), png.getSize()) };
        }
    };

    std::vector<std::thread> pool;
    // The calling thread is itself a worker, so threads = 1 draws everything inline without
    // starting another thread.
    for (int t = 1; t < threads; ++t)
        pool.emplace_back (work);
    work();
    for (auto& t : pool)
        t.join();

    // fail exits the process. The staging folder is left behind and the existing output is not
    // touched.
    if (failed)
        fail ("could not draw or write an image under " + images.getFullPathName());
    return written;
}

juce::String manifest (const std::vector<Job>& jobs, const std::vector<Written>& written)
{
    // One line per image in job order; the hash is printed as 16 zero-padded hex digits.
    juce::String text ("# path|asset|frame|width x height|bytes|FNV-1a 64\n");
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        const auto& job = jobs[i];
        // The rectangle is the asset's own one for the job's set, so the size recorded is that
        // set's size.
        const auto& rect = ui::art::info (job.asset).rects[(size_t) job.set];
        text << job.path() << "|" << ui::art::info (job.asset).name << "|" << job.frame << "|" << rect.w << "x" << rect.h
             << "|" << (juce::int64) written[i].bytes << "|" << juce::String::toHexString ((juce::int64) written[i].hash).paddedLeft ('0', 16)
             << "\n";
    }
    return text;
}

juce::String infoPlist (const juce::String& version)
{
    juce::String text;
    // The same version text goes into both the short and the full bundle version.
    text << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         << "<plist version=\"1.0\">\n"
         << "<dict>\n"
         << "    <key>CFBundleName</key>\n    <string>KorvaneODResources</string>\n"
         << "    <key>CFBundlePackageType</key>\n    <string>BNDL</string>\n"
         << "    <key>CFBundleShortVersionString</key>\n    <string>" << version << "</string>\n"
         << "    <key>CFBundleVersion</key>\n    <string>" << version << "</string>\n"
         << "</dict>\n"
         << "</plist>\n";
    return text;
}

//==============================================================================
// Pictures for people: the pedal put together from the written images, as the window shows it.

struct Pose
{
    bool lit;
    bool down;
    int knobs[5]; // frames of Volume, Tone, Gain, Body, Push
};

// A static cache keyed by path; a failed read ends the process, so entries are never retried. It
// is used only from main's thread, after drawImages has finished.
juce::Image load (const juce::File& images, const Job& job)
{
    // Each image is read once; the pictures reuse the still and the lamp many times.
    static std::map<juce::String, juce::Image> loaded;
    auto& image = loaded[job.path()];
    if (! image.isValid())
        image = juce::ImageFileFormat::loadFrom (images.getChildFile (job.path()));
    if (! image.isValid())
        fail ("cannot read back " + job.path());
    return image;
}

void place (juce::Graphics& g, const juce::File& images, Asset asset, int set, int frame, juce::Point<int> origin)
{
    // Rectangles share the set's coordinate space. Subtracting the still's origin places each
    // piece relative to the still: x 120 with the still at x 100 lands at 20.
    const auto& r = ui::art::info (asset).rects[(size_t) set];
    g.drawImageAt (load (images, { asset, set, frame }), r.x - origin.x, r.y - origin.y);
}

/** The still's rectangle in one set with everything on it, over the panel's colour or, without
    a background, on transparency. */
juce::Image pedal (const juce::File& images, int set, const Pose& pose, bool background = true)
{
    const auto& still = ui::art::info (Asset::still).rects[(size_t) set];
    const juce::Point<int> origin { still.x, still.y };
    // Opaque RGB when a background is drawn, ARGB cleared to transparent otherwise.
    juce::Image image (background ? juce::Image::RGB : juce::Image::ARGB, still.w, still.h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    if (background)
        g.fillAll (juce::Colour (0xff141518));
    // Draw order matters: the still goes first, then the lamp and footswitch, then the knobs on
    // top.
    place (g, images, Asset::still, set, 0, origin);
    place (g, images, pose.lit ? Asset::ledLit : Asset::ledOff, set, 0, origin);
    place (g, images, pose.down ? Asset::footDown : Asset::footUp, set, 0, origin);
    const Asset knobs[] = { Asset::knobVolume, Asset::knobTone, Asset::knobGain,
                            pose.lit ? Asset::knobBodyLit : Asset::knobBodyOff,
                            pose.lit ? Asset::knobPushLit : Asset::knobPushOff };
    for (int k = 0; k < 5; ++k)
        place (g, images, knobs[k], set, pose.knobs[k], origin);
    return image;
}

// Knob frames in Volume, Tone, Gain, Body, Push order. The lit pose draws the lit Body and Push
// variants.
const Pose kOnUp { true, false, { 30, 60, 95, 15, 45 } };
const Pose kOffDown { false, true, { 0, 120, 60, 60, 0 } };

/** A knob's frames in a row, each on the piece of the pedal beneath it (with the lamp lit for
    a lit variant). */
juce::Image knobStrip (const juce::File& images, int set, Asset knob, bool lit)
{
    const auto& r = ui::art::info (knob).rects[(size_t) set];
    const int frames = ui::art::info (knob).frames;
    // Five frames spread across the range: 128 frames give 0, 32, 64, 96, 127.
    const int shown[] = { 0, frames / 4, frames / 2, 3 * frames / 4, frames - 1 };
    juce::Image strip (juce::Image::RGB, 5 * r.w, r.h, true, juce::SoftwareImageType());
    juce::Graphics g (strip);
    for (int i = 0; i < 5; ++i)
    {
        // The origin moves left by i knob widths so the knob lands in the i-th cell. The clip
        // keeps that cell's background and still inside its width, and ScopedSaveState restores
        // the clip after each cell.
        const juce::Point<int> origin { r.x - i * r.w, r.y };
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (i * r.w, 0, r.w, r.h);
        g.fillAll (juce::Colour (0xff141518));
        place (g, images, Asset::still, set, 0, origin);
        place (g, images, lit ? Asset::ledLit : Asset::ledOff, set, 0, origin);
        place (g, images, knob, set, shown[i], origin);
    }
    return strip;
}

void writePng (const juce::File& file, const juce::Image& image)
{
    const auto png = artwork::encodePng (image);
    if (png.isEmpty())
        fail ("cannot encode " + file.getFullPathName());
    write (file, png.getData(), png.getSize());
}

/** Every set's pedal lit with the footswitch up and dark with it pressed, then every knob's
    frames in the largest set, with the lamp and footswitch up close. */
void writeContactSheet (const juce::File& file, const juce::File& images)
{
    // Two passes: the first measures the widest row and the summed row heights, the second draws.
    // A row of images 300 and 200 wide needs 40+300+40+200+40 = 620 pixels.
    constexpr int gap = 40;
    std::vector<std::vector<juce::Image>> rows;
    // Sets 2, 1 and 0 are used by index; they exist on disk only when every set was drawn, which
    // main checks before calling.
    rows.push_back ({ pedal (images, 2, kOnUp), pedal (images, 2, kOffDown) });
    rows.push_back ({ pedal (images, 1, kOnUp), pedal (images, 1, kOffDown), pedal (images, 0, kOnUp), pedal (images, 0, kOffDown) });
    rows.push_back ({ knobStrip (images, 2, Asset::knobVolume, false), knobStrip (images, 2, Asset::knobBodyOff, false) });
    rows.push_back ({ knobStrip (images, 2, Asset::knobTone, false), knobStrip (images, 2, Asset::knobBodyLit, true) });
    rows.push_back ({ knobStrip (images, 2, Asset::knobGain, false), knobStrip (images, 2, Asset::knobPushOff, false) });
    rows.push_back ({ knobStrip (images, 1, Asset::knobVolume, false), knobStrip (images, 2, Asset::knobPushLit, true) });
    rows.push_back ({ knobStrip (images, 0, Asset::knobVolume, false), knobStrip (images, 0, Asset::knobPushLit, true) });

    int width = 0, height = gap;
    for (const auto& row : rows)
    {
        int w = gap, h = 0;
        for (const auto& image : row)
        {
            w += image.getWidth() + gap;
            h = std::max (h, image.getHeight());
        }
        width = std::max (width, w);
        height += h + gap;
    }

    juce::Image sheet (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff2a2b30));
    int y = gap;
    for (const auto& row : rows)
    {
        int x = gap, h = 0;
        for (const auto& image : row)
        {
            g.drawImageAt (image, x, y);
            x += image.getWidth() + gap;
            h = std::max (h, image.getHeight());
        }
        y += h + gap;
    }
    writePng (file, sheet);
}

} // namespace

int main (int argc, char** argv)
{
    // parse ends the process on any error before a file is touched.
    const auto options = parse (argc, argv);
    const auto started = juce::Time::getMillisecondCounterHiRes();

    // The fonts, read once: copied into the bundle and used for the pedal's print and the marks.
    std::vector<juce::MemoryBlock> fontData;
    for (const auto* name : kDebianFonts)
        fontData.push_back (read (options.fonts.getChildFile (name)));
    // fontData lives for the rest of main, and these typefaces are built from its bytes.
    const auto semiBold = juce::Typeface::createSystemTypefaceFor (fontData[2].getData(), fontData[2].getSize());
    const auto bold = juce::Typeface::createSystemTypefaceFor (fontData[3].getData(), fontData[3].getSize());
    if (semiBold == nullptr || bold == nullptr)
        fail ("cannot load the Inter fonts from " + options.fonts.getFullPathName());

    const artwork::PedalPainter painter ({ semiBold, bold });

    // The staging folder sits beside the output with ".partial" appended. It is wiped first so
    // leftovers of an earlier failed run do not end up in the bundle.
    const auto staging = options.out.getSiblingFile (options.out.getFileName() + ".partial");
    if (! staging.deleteRecursively() || ! staging.createDirectory())
        fail ("cannot create " + staging.getFullPathName());
    const auto resources = staging.getChildFile (ui::kBundleResources);
    const auto images = resources.getChildFile (ui::kArtFolder);
    const auto fonts = resources.getChildFile (ui::kFontsFolder);
    const auto brand = resources.getChildFile (ui::kBrandFolder);

    write (staging.getChildFile (ui::kBundleInfo), infoPlist (options.version));

    for (size_t i = 0; i < fontData.size(); ++i)
        write (fonts.getChildFile (ui::InterFonts::files[i]), fontData[i].getData(), fontData[i].getSize());
    const auto licence = read (options.licence);
    write (fonts.getChildFile (kFontLicence), licence.getData(), licence.getSize());

    write (brand.getChildFile (ui::BrandMark::kLockupFile), artwork::lockupSvg (bold));
    write (brand.getChildFile (ui::BrandMark::kWordmarkFile), artwork::wordmarkSvg (bold));

    const auto jobs = jobsFor (options.sets);
    // The automatic thread count is capped at 8; an explicit --jobs is used as given.
    const int threads = options.jobs > 0 ? options.jobs : std::min (8, availableCores());
    const auto written = drawImages (painter, jobs, images, threads);
    // The manifest is written only after every image, since it needs their sizes and hashes.
    write (resources.getChildFile (ui::kManifestFile), manifest (jobs, written));

    const bool everySet = options.sets.isEmpty();
    // With --sets the sheet and preview are skipped without a message, because they need images
    // from sets that were not drawn.
    if (options.sheet != juce::File() && everySet)
        writeContactSheet (options.sheet, images);
    if (options.preview != juce::File() && everySet)
    {
        // The lit pedal on transparency, cut to the enclosure and its shadow: a picture for the
        // project's front page.
        constexpr int set = 1;
        const auto& still = ui::art::info (Asset::still).rects[(size_t) set];
        const auto& grid = ui::art::kSets[(size_t) set];
        const auto area = painter.pedalBounds();
        // Maps the painter's pedal bounds to the set's pixels through scale and origin, relative
        // to the still. Left and top use floor, right and bottom ceil, so partly covered pixels
        // stay in. Origin 10, x 4.3 and scale 2 give 18.6, floored to 18.
        const auto left = (int) std::floor (grid.originX + area.getX() * grid.scale) - still.x;
        const auto top = (int) std::floor (grid.originY + area.getY() * grid.scale) - still.y;
        const auto right = (int) std::ceil (grid.originX + area.getRight() * grid.scale) - still.x;
        const auto bottom = (int) std::ceil (grid.originY + area.getBottom() * grid.scale) - still.y;
        // Left and top are clamped at 0, and the width and height are measured from the clamped
        // edges.
        const juce::Rectangle<int> crop { std::max (0, left), std::max (0, top), right - std::max (0, left), bottom - std::max (0, top) };
        writePng (options.preview, pedal (images, set, kOnUp, false).getClippedImage (crop));
    }

    // The old bundle is removed and staging renamed only once every file is in staging; if the
    // move fails, staging remains.
    if (! options.out.deleteRecursively() || ! staging.moveFileTo (options.out))
        fail ("cannot move the bundle to " + options.out.getFullPathName());

    std::printf ("korvane-artwork: %d images in %s (%d threads, %.2f s)\n", (int) jobs.size(),
                 options.out.getFullPathName().toRawUTF8(), threads,
                 (juce::Time::getMillisecondCounterHiRes() - started) / 1000.0);
    return 0;
}
