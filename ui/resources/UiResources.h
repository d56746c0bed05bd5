#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <string_view>

/*  The resource folder: the inner folder of the resources bundle "KorvaneODResources.bundle" that
    holds everything the window draws from (artwork images, fonts, brand marks), how it is found,
    and the check that tells the panel whether it is usable.

    Layout, relative to the resource folder:
        ../Info.plist                          the bundle's version (CFBundleShortVersionString)
        ui/MANIFEST.txt                        one line per image: path|…|…|…|size in bytes|…
        ui/<set>/<asset>.png                   one-frame assets
        ui/<set>/<asset>/<NNN>.png             knob frames, numbered from 000
        fonts/Inter-Regular.ttf … Bold.ttf     the four weights (InterFonts::files)
        brand/harrowick-lockup-white.svg, brand/harrowick-wordmark-white.svg */
namespace KorvaneOD::ui
{

/** The resources bundle, the resource folder inside it and its property list, relative to the
    bundle. */
inline constexpr const char* kBundleName = "KorvaneODResources.bundle";
inline constexpr const char* kBundleResources = "Contents/Resources";
inline constexpr const char* kBundleInfo = "Contents/Info.plist";

/** Folder names inside the resource folder. */
inline constexpr const char* kArtFolder = "ui";
inline constexpr const char* kManifestFile = "ui/MANIFEST.txt";
inline constexpr const char* kFontsFolder = "fonts";
inline constexpr const char* kBrandFolder = "brand";

/** What the check reads, bounded far above what a real bundle holds (a property list of a few
    hundred bytes; some two thousand images in a manifest of about 100 kB). A larger file counts
    as unreadable; the images after the first kMaxManifestImages as one problem. */
inline constexpr std::size_t kMaxPlistBytes = 64 * 1024;
inline constexpr std::size_t kMaxManifestBytes = 2 * 1024 * 1024;
inline constexpr int kMaxManifestImages = 16384;

/** The verdict on a resource folder. */
struct ArtStatus
{
    /** 0 usable, 1 not installed (no resource folder), 2 another version, 3 incomplete. */
    int kind = 1;

    /** The version in the bundle's property list, trimmed; empty when none was read. */
    juce::String version;

    /** Missing or wrong files; above 0 exactly when kind is 3. */
    int problems = 0;
};

/** The resource folder of this process, or the empty File when there is none. Decided by the
    first call, from the location of the running executable (a plug-in's own shared library);
    every later call returns the same value. */
juce::File resourceDirectory();

/** Examines a resource folder: the bundle's version against the expected one, then every image
    the manifest lists (present, with the listed size) and the four font files. Only reads. */
ArtStatus checkArt (const juce::File& folder, const juce::String& expectedVersion);

/** checkArt of resourceDirectory() against this build's own version, computed by the first call
    and kept for the life of the process. */
const ArtStatus& artStatus();

//==============================================================================
/*  The rules under resourceDirectory(), as functions of the executable and the folders to look
    in, so that every layout can be tried on a folder tree of its own. */

/** The macOS rule. An executable in "Contents/MacOS" runs from an installed bundle and looks only
    at the machine-wide application-support folder; anything else looks beside itself, then in
    each app extension (a folder "….appex" in "PlugIns") beside it, as the file system lists them. */
juce::Array<juce::File> appleResourceCandidates (const juce::File& executable, const juce::File& applicationSupport);

/** The Linux rule. An installed plug-in (the shared library in "….vst3/Contents/…-linux", or
    directly in a "….lv2" bundle) looks only in the data folders; anything else (Standalone,
    tests, tools) looks beside itself first, then in the data folders. */
juce::Array<juce::File> linuxResourceCandidates (const juce::File& executable, const juce::Array<juce::File>& dataFolders);

/** Where an installed resources bundle lives on Linux: "Harrowick/KorvaneOD" in $XDG_DATA_HOME
    (default ~/.local/share), then in each entry of $XDG_DATA_DIRS (default
    /usr/local/share:/usr/share). Empty and relative entries are skipped, as the XDG rules say. */
juce::Array<juce::File> xdgDataFolders (const juce::String& dataHome, const juce::String& dataDirs, const juce::File& home);

/** The first candidate that is an existing folder, or the empty File. */
juce::File firstExistingFolder (const juce::Array<juce::File>& candidates);

//==============================================================================
/*  Reading files of the resource folder. They come from outside the program, so every read is
    bounded: a file larger than the reader expects by far counts as unreadable. */

/** The whole content of a regular file of at most maxBytes, or nothing: false for a missing
    file, a folder, a FIFO or device, an oversized file, or a failed read (files::readRegularFile). */
bool readResourceFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& content);

/** The root of the XML document in a resource file nested at most maxDepth deep, read the way
    every outside document is (parseXmlDocument), or null. */
std::unique_ptr<juce::XmlElement> parseResourceXml (const juce::MemoryBlock& content, int maxDepth);

} // namespace KorvaneOD::ui
