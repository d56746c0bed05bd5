/*
 * Finds the folder of artwork, fonts and brand marks for this process and judges whether it is
 * usable. resourceDirectory builds a list of candidate folders for the platform
 * (appleResourceCandidates, or xdgDataFolders feeding linuxResourceCandidates) and keeps the first
 * one that exists. checkArt then reads the bundle's version and, only when it matches, checks each
 * manifest image and each font file. Both results are computed by the first call into
 * function-local statics. Each file is read through readResourceFile and parseResourceXml with a
 * byte bound and a nesting bound.
 */
#include "ui/resources/UiResources.h"

#include "plugin/SafeFile.h"
#include "plugin/XmlInput.h"
#include "ui/resources/InterFonts.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>

namespace KorvaneOD::ui
{

namespace
{

/** The resource folder, relative to the folder that holds the resources bundle. */
const juce::String kInner { juce::String (kBundleName) + "/" + kBundleResources };

/** The machine-wide home of the resources bundle on macOS. */
constexpr const char* kAppleApplicationSupport = "/Library/Application Support/Harrowick/KorvaneOD";

/** The bundle's folder below each XDG data folder on Linux. */
constexpr const char* kDataSubfolder = "Harrowick/KorvaneOD";

// The nesting bound passed to parseResourceXml when reading the bundle's Info.plist.
constexpr int kMaxPlistDepth = 16;

//==============================================================================
bool isAbsolutePath (const juce::String& path)
{
    // Only a leading '/' counts, so both an empty string and "rel/dir" are not absolute;
    // xdgDataFolders relies on this to drop empty and relative entries.
    return path.startsWithChar ('/');
}

// True for the library of an installed plug-in, e.g. "/x/Foo.lv2/Foo.so" or
// "/x/Foo.vst3/Contents/x86_64-linux/Foo.so"; a file not ending in ".so" is false at once.
bool isInstalledLinuxPlugin (const juce::File& executable)
{
    if (! executable.getFileName().endsWith (".so"))
        return false;

    const auto folder = executable.getParentDirectory();

    if (folder.getFileName().endsWith (".lv2"))
        return true;

    const auto contents = folder.getParentDirectory();

    return folder.getFileName().endsWith ("-linux")
        && contents.getFileName() == "Contents"
        && contents.getParentDirectory().getFileName().endsWith (".vst3");
}

//==============================================================================
/** The version in the bundle's property list: the text of the element after the last key
    "CFBundleShortVersionString" of the root's first "dict", trimmed; empty when there is none. */
juce::String readBundleVersion (const juce::File& plist)
{
    juce::MemoryBlock content;

    // An unreadable or oversized plist gives an empty version, which differs from any non-empty
    // expected version.
    if (! readResourceFile (plist, kMaxPlistBytes, content))
        return {};

    const auto root = parseResourceXml (content, kMaxPlistDepth);

    if (root == nullptr)
        return {};

    const juce::XmlElement* dict = nullptr;

    // Only the first non-text "dict" child of the root is searched; any later one is ignored.
    for (auto* child : root->getChildIterator())
    {
        if (! child->isTextElement() && child->getTagName().equalsIgnoreCase ("dict"))
        {
            dict = child;
            break;
        }
    }

    if (dict == nullptr)
        return {};

    juce::String version;

    for (auto* child : dict->getChildIterator())
    {
        // Every matching key is visited, so with duplicate keys the last one followed by an
        // element wins.
        if (child->isTextElement()
            || ! child->getTagName().equalsIgnoreCase ("key")
            || child->getAllSubText() != "CFBundleShortVersionString")
            continue;

        auto* value = child->getNextElement();

        while (value != nullptr && value->isTextElement())
            value = value->getNextElement();

        // A key with no element after it ends the search and keeps any version an earlier key
        // gave.
        if (value == nullptr)
            break;

        version = value->getAllSubText().trim();
    }

    return version;
}

//==============================================================================
bool isBlank (char c) noexcept
{
    // The same characters as isspace in the C locale, without depending on the locale or on the
    // sign of char.
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

std::string_view trimmed (std::string_view text) noexcept
{
    while (! text.empty() && isBlank (text.front()))
        text.remove_prefix (1);

    while (! text.empty() && isBlank (text.back()))
        text.remove_suffix (1);

    return text;
}

/** An optional sign and the leading decimal digits (saturating); 0 without digits. */
std::int64_t leadingInteger (std::string_view text) noexcept
{
    bool negative = false;

    if (! text.empty() && (text.front() == '+' || text.front() == '-'))
    {
        negative = text.front() == '-';
        text.remove_prefix (1);
    }

    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;

    for (const char c : text)
    {
        if (c < '0' || c > '9')
            break;

        const auto digit = c - '0';
        // Saturates instead of overflowing: once value * 10 + digit would pass the int64 maximum,
        // value stays at the maximum. For "42kB" the loop stops at 'k' and gives 42; for "" or
        // "kB" it gives 0.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }

    return negative ? -value : value;
}

/** An image line of the manifest: exactly six fields separated by '|', the first ending in
    ".png" once trimmed. Gives the trimmed first and fifth fields. */
bool splitImageLine (std::string_view line, std::string_view& path, std::string_view& size) noexcept
{
    std::string_view fields[6];
    int count = 0;

    for (;;)
    {
        const auto bar = line.find ('|');

        // Checked before storing, so a seventh field rejects the line instead of writing past
        // fields. "a.png|1|2|3|99|5" fills six fields and is accepted; "a.png|1|2|3|99|5|6" is
        // rejected on reaching its seventh.
        if (count == 6)
            return false;

        fields[count++] = line.substr (0, bar);

        // The last field runs to the end of the line; an empty line gives one empty field and
        // fails the count check.
        if (bar == std::string_view::npos)
            break;

        line.remove_prefix (bar + 1);
    }

    if (count != 6)
        return false;

    path = trimmed (fields[0]);
    size = trimmed (fields[4]);

    constexpr std::string_view extension { ".png" };
    // The extension test is case-sensitive, so a line naming "A.PNG" is not an image line.
    return path.size() >= extension.size() && path.substr (path.size() - extension.size()) == extension;
}

bool isGoodImage (const juce::File& artFolder, std::string_view path, std::string_view size)
{
    // Embedded NULs and invalid UTF-8 are turned away before the bytes become a path, and the line
    // counts as a problem.
    if (path.find ('\0') != std::string_view::npos
        || ! juce::CharPointer_UTF8::isValidString (path.data(), (int) path.size()))
        return false;

    const auto file = artFolder.getChildFile (juce::String::fromUTF8 (path.data(), (int) path.size()));
    // A size field without digits reads as 0, so only an empty file matches it.
    return file.existsAsFile() && file.getSize() == leadingInteger (size);
}

/** Checks every image the manifest lists; returns the number of problems, counting one for a
    manifest that lists no image (missing, unreadable, empty or unrecognised) or more images
    than any bundle holds. */
int checkImages (const juce::File& folder)
{
    juce::MemoryBlock content;

    // A missing or oversized manifest leaves text empty, so the loop does nothing and the result
    // is the single problem for zero images.
    if (! readResourceFile (folder.getChildFile (kManifestFile), kMaxManifestBytes, content))
        content.reset();

    const std::string_view text { static_cast<const char*> (content.getData()), content.getSize() };
    const auto artFolder = folder.getChildFile (kArtFolder);

    int problems = 0;
    int images = 0;
    std::size_t start = 0;

    while (start < text.size())
    {
        // A line ends at a line feed, a carriage return, or a carriage return and a line feed.
        const auto end = std::min (text.find_first_of ("\r\n", start), text.size());
        const auto line = text.substr (start, end - start);
        // Steps past the terminator, two bytes for "\r\n" and one otherwise. For "a\r\nb" the
        // first line ends at index 1 and the next starts at 3; a last line without a terminator
        // puts start past the end, which ends the loop.
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);

        std::string_view path, size;

        // A line that splitImageLine rejects is neither an image nor a problem.
        if (! splitImageLine (line, path, size))
            continue;

        // Stops at the first image past kMaxManifestImages, adding one problem and checking no
        // further lines.
        if (++images > kMaxManifestImages)
            return problems + 1;

        if (! isGoodImage (artFolder, path, size))
            ++problems;
    }

    return images == 0 ? problems + 1 : problems;
}

} // namespace

//==============================================================================
juce::Array<juce::File> appleResourceCandidates (const juce::File& executable, const juce::File& applicationSupport)
{
    const auto folder = executable.getParentDirectory();

    // The only candidate is then applicationSupport/KorvaneODResources.bundle/Contents/Resources.
    if (folder.getFileName() == "MacOS" && folder.getParentDirectory().getFileName() == "Contents")
        return { applicationSupport.getChildFile (kInner) };

    juce::Array<juce::File> candidates { folder.getChildFile (kInner) };

    // Non-recursive search for "*.appex" folders; their order is whatever the file system gives,
    // and firstExistingFolder takes the first that exists.
    for (const auto& entry : juce::RangedDirectoryIterator (folder.getChildFile ("PlugIns"), false, "*.appex",
                                                             juce::File::findDirectories))
        candidates.add (entry.getFile().getChildFile (kInner));

    return candidates;
}

juce::Array<juce::File> linuxResourceCandidates (const juce::File& executable, const juce::Array<juce::File>& dataFolders)
{
    juce::Array<juce::File> candidates;

    if (! isInstalledLinuxPlugin (executable))
        candidates.add (executable.getParentDirectory().getChildFile (kInner));

    for (const auto& folder : dataFolders)
        candidates.add (folder.getChildFile (kInner));

    return candidates;
}

juce::Array<juce::File> xdgDataFolders (const juce::String& dataHome, const juce::String& dataDirs, const juce::File& home)
{
    juce::StringArray roots;

    // Example: an empty dataHome with home "/home/u" adds "/home/u/.local/share"; a relative home
    // adds nothing.
    if (isAbsolutePath (dataHome))
        roots.add (dataHome);
    else if (isAbsolutePath (home.getFullPathName()))
        roots.add (home.getChildFile (".local/share").getFullPathName());

    // A set $XDG_DATA_DIRS replaces the default list entirely rather than adding to it.
    roots.addTokens (dataDirs.isEmpty() ? juce::String ("/usr/local/share:/usr/share") : dataDirs, ":", {});

    juce::Array<juce::File> folders;

    for (const auto& root : roots)
        if (isAbsolutePath (root))
            folders.add (juce::File (root).getChildFile (kDataSubfolder));

    return folders;
}

juce::File firstExistingFolder (const juce::Array<juce::File>& candidates)
{
    for (const auto& candidate : candidates)
        if (candidate.getFullPathName().isNotEmpty() && candidate.isDirectory())
            return candidate;

    return {};
}

juce::File resourceDirectory()
{
    // The lambda runs once, on the first call, under C++'s thread-safe static initialisation, so a
    // bundle installed later is not seen by this process.
    static const juce::File folder = []
    {
        const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

       #if JUCE_MAC || JUCE_IOS
        return firstExistingFolder (appleResourceCandidates (executable, juce::File (kAppleApplicationSupport)));
       #else
        juce::ignoreUnused (kAppleApplicationSupport);
        const auto dataFolders = xdgDataFolders (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                                                 juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {}),
                                                 juce::File::getSpecialLocation (juce::File::userHomeDirectory));
        return firstExistingFolder (linuxResourceCandidates (executable, dataFolders));
       #endif
    }();

    return folder;
}

//==============================================================================
ArtStatus checkArt (const juce::File& folder, const juce::String& expectedVersion)
{
    ArtStatus status;

    // Without a folder, kind keeps its default 1 ("not installed"), with an empty version and no
    // problems.
    if (folder.getFullPathName().isEmpty() || ! folder.isDirectory())
        return status;

    // folder is ".../Contents/Resources", so its parent's "Info.plist" is the bundle's
    // "Contents/Info.plist".
    status.version = readBundleVersion (folder.getParentDirectory().getChildFile ("Info.plist"));

    // The match is exact and case-sensitive on the trimmed text; on a mismatch (kind 2) nothing
    // else is checked and problems stays 0.
    if (status.version != expectedVersion)
    {
        status.kind = 2;
        return status;
    }

    status.problems = checkImages (folder);

    const auto fonts = folder.getChildFile (kFontsFolder);

    // Each name in InterFonts::files that is missing from the fonts folder adds one problem.
    for (const auto* name : InterFonts::files)
        if (! fonts.getChildFile (name).existsAsFile())
            ++status.problems;

    // This keeps ArtStatus's rule that problems is above 0 exactly when kind is 3.
    status.kind = status.problems > 0 ? 3 : 0;
    return status;
}

const ArtStatus& artStatus()
{
    // JucePlugin_VersionString is the project's version, handed to the code by the build.
    static const ArtStatus status = checkArt (resourceDirectory(), JucePlugin_VersionString);
    return status;
}

//==============================================================================
bool readResourceFile (const juce::File& file, std::size_t maxBytes, juce::MemoryBlock& content)
{
    std::string bytes;
    // Cleared first, so on any failure content is empty rather than holding an earlier file.
    content.reset();

    if (! files::readRegularFile (file.getFullPathName().toStdString(), maxBytes, bytes))
        return false;

    content.append (bytes.data(), bytes.size());
    return true;
}

std::unique_ptr<juce::XmlElement> parseResourceXml (const juce::MemoryBlock& content, int maxDepth)
{
    return parseXmlDocument (content.getData(), content.getSize(), maxDepth);
}

} // namespace KorvaneOD::ui
