/*
 * Tests which resources folder an executable finds, on Linux and Apple folder trees built in a
 * temporary folder, and which XDG data folders are derived from given environment values. Each
 * parameterised case writes a stand-alone executable file into the tree. It then makes inner
 * folders, or a plain file where one would go, at the places its flags choose. Finally it compares
 * the first existing folder among the candidates with the one the row expects. Paths are compared
 * as full path strings, so "nothing found" is the empty path of a default juce::File.
 */
#include "ResourceTree.h"

#include "ui/resources/UiResources.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace
{

using namespace KorvaneOD::ui;
using KorvaneOD::test::innerFolder;
using KorvaneOD::test::makeFolder;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;

// Turns files into full path names, in order, so a StringArray of expected paths can be compared
// and printed on failure.
juce::StringArray pathsOf (const juce::Array<juce::File>& files)
{
    juce::StringArray paths;

    for (const auto& f : files)
        paths.add (f.getFullPathName());

    return paths;
}

//==============================================================================
// Which folder an executable finds, on a folder tree laid out as each format installs it.

enum class Found { nothing, besideExecutable, dataHome, dataDirs };

// One Linux test row: the flags choose where inner folders are made, and expected picks an entry
// of the test's expected array by the enum's order.
struct LinuxLayout
{
    const char* name;
    const char* executable;     // relative to the tree
    bool besideExecutable;      // a resources bundle beside the executable
    bool inDataHome;            // … in the first data folder
    bool inDataDirs;            // … in the second
    // Writes a plain file at the inner folder's path in dataFolders[0]; the rows here set it only
    // with inDataHome false, so the file is not overwritten by a folder.
    bool dataHomeIsAFile;       // the first data folder's inner folder is a plain file
    Found expected;
};

// Lets gtest print a parameter by its row name rather than as raw bytes.
std::ostream& operator<< (std::ostream& out, const LinuxLayout& layout)   { return out << layout.name; }

class LinuxResourceFolder : public ::testing::TestWithParam<LinuxLayout> {};

TEST_P (LinuxResourceFolder, FindsTheBundleItsFormatLooksFor)
{
    const auto& layout = GetParam();
    TemporaryFolder tree;
    const auto root = tree.folder();

    const auto executable = root.getChildFile (layout.executable);
    writeFile (executable, "\x7f" "ELF");

    // Index 0 plays the data home and index 1 the data dirs; the DataHomeBeforeDataDirs row makes
    // both and expects index 0, so candidates are searched in this order.
    const juce::Array<juce::File> dataFolders { root.getChildFile ("home/.local/share/Harrowick/KorvaneOD"),
                                                root.getChildFile ("usr/share/Harrowick/KorvaneOD") };

    if (layout.besideExecutable)   makeFolder (innerFolder (executable.getParentDirectory()));
    if (layout.inDataHome)         makeFolder (innerFolder (dataFolders[0]));
    if (layout.inDataDirs)         makeFolder (innerFolder (dataFolders[1]));
    if (layout.dataHomeIsAFile)    writeFile (innerFolder (dataFolders[0]), "not a folder");

    // Indexed by Found's underlying value, so its order must match the enum: nothing is 0, a
    // default File whose full path is empty.
    const juce::File expected[] { juce::File(), innerFolder (executable.getParentDirectory()),
                                  innerFolder (dataFolders[0]), innerFolder (dataFolders[1]) };

    EXPECT_EQ (firstExistingFolder (linuxResourceCandidates (executable, dataFolders)).getFullPathName(),
               expected[(int) layout.expected].getFullPathName());
}

// Rows inside a plugin bundle expect the data folders even when a bundle sits beside the
// executable, while paths the rows name as no plugin (a plain .so, an x86_64-win folder, a helper
// in an lv2 bundle) find the folder beside the executable. An aarch64-linux VST3 still expects
// dataHome.
INSTANTIATE_TEST_SUITE_P (
    Layouts, LinuxResourceFolder,
    ::testing::Values (
        LinuxLayout { "Vst3LooksOnlyInDataFolders", "vst3/Korvane OD.vst3/Contents/x86_64-linux/Korvane OD.so",
                      true, false, true, false, Found::dataDirs },
        LinuxLayout { "Vst3WithoutInstalledBundleFindsNothing", "vst3/Korvane OD.vst3/Contents/x86_64-linux/Korvane OD.so",
                      true, false, false, false, Found::nothing },
        LinuxLayout { "Vst3OfAnotherArchitecture", "vst3/Korvane OD.vst3/Contents/aarch64-linux/Korvane OD.so",
                      true, true, false, false, Found::dataHome },
        LinuxLayout { "Lv2LooksOnlyInDataFolders", "lv2/Korvane OD.lv2/Korvane OD.so",
                      true, true, true, false, Found::dataHome },
        LinuxLayout { "Lv2WithoutInstalledBundleFindsNothing", "lv2/Korvane OD.lv2/Korvane OD.so",
                      true, false, false, false, Found::nothing },
        LinuxLayout { "DataHomeBeforeDataDirs", "lv2/Korvane OD.lv2/Korvane OD.so",
                      false, true, true, false, Found::dataHome },
        LinuxLayout { "PlainFileIsNoFolder", "lv2/Korvane OD.lv2/Korvane OD.so",
                      false, false, true, true, Found::dataDirs },
        LinuxLayout { "StandaloneBesideItselfFirst", "build/Standalone/Korvane OD",
                      true, true, true, false, Found::besideExecutable },
        LinuxLayout { "StandaloneThenDataFolders", "bin/korvane-od",
                      false, false, true, false, Found::dataDirs },
        LinuxLayout { "TestProgramBesideItself", "build/tests/ui_tests",
                      true, true, false, false, Found::besideExecutable },
        LinuxLayout { "SharedLibraryOutsideABundleIsNoPlugin", "lib/libkorvane.so",
                      true, true, false, false, Found::besideExecutable },
        LinuxLayout { "Vst3WindowsFolderIsNoLinuxPlugin", "vst3/Korvane OD.vst3/Contents/x86_64-win/Korvane OD.so",
                      true, true, false, false, Found::besideExecutable },
        LinuxLayout { "ProgramInsideLv2BundleIsNoPlugin", "lv2/Korvane OD.lv2/korvane-helper",
                      true, true, false, false, Found::besideExecutable }),
    KorvaneOD::test::CaseName());

//==============================================================================
struct AppleLayout
{
    const char* name;
    const char* executable;
    bool besideExecutable;
    bool inAppExtension;         // in "PlugIns/Korvane OD.appex" beside the executable
    bool inApplicationSupport;
    // As on Linux, a plain file where the inner folder would be, so a non-folder at that path must
    // not count.
    bool applicationSupportIsAFile;
    const char* expected;        // relative to the tree; empty for none
};

std::ostream& operator<< (std::ostream& out, const AppleLayout& layout)   { return out << layout.name; }

class AppleResourceFolder : public ::testing::TestWithParam<AppleLayout> {};

TEST_P (AppleResourceFolder, FindsTheBundleItsFormatLooksFor)
{
    const auto& layout = GetParam();
    TemporaryFolder tree;
    const auto root = tree.folder();

    const auto executable = root.getChildFile (layout.executable);
    // The PlugIns/Korvane OD.appex path and the folder beside the executable are both taken
    // relative to this parent.
    const auto folder = executable.getParentDirectory();
    const auto support = root.getChildFile ("Library/Application Support/Harrowick/KorvaneOD");
    writeFile (executable, "\xcf\xfa\xed\xfe");

    if (layout.besideExecutable)           makeFolder (innerFolder (folder));
    if (layout.inAppExtension)             makeFolder (innerFolder (folder.getChildFile ("PlugIns/Korvane OD.appex")));
    if (layout.inApplicationSupport)       makeFolder (innerFolder (support));
    if (layout.applicationSupportIsAFile)  writeFile (innerFolder (support), "not a folder");

    const auto found = firstExistingFolder (appleResourceCandidates (executable, support));
    // An empty expected maps to an empty string, matching the empty full path of the default File
    // returned when nothing is found.
    const auto expected = juce::String (layout.expected).isEmpty() ? juce::String()
                                                                    : innerFolder (root.getChildFile (layout.expected)).getFullPathName();
    EXPECT_EQ (found.getFullPathName(), expected);
}

// With the executable in Contents/MacOS of a .component, the folder beside it and the app
// extension are not found, and only Application Support counts. A lowercase macos or a MacOS
// outside Contents falls back to the folder beside and then the app extension, in that order.
INSTANTIATE_TEST_SUITE_P (
    Layouts, AppleResourceFolder,
    ::testing::Values (
        AppleLayout { "InstalledBundleIgnoresItsOwnFolder", "Korvane OD.component/Contents/MacOS/Korvane OD",
                      true, true, false, false, "" },
        AppleLayout { "InstalledBundleFindsApplicationSupport", "Korvane OD.component/Contents/MacOS/Korvane OD",
                      true, false, true, false, "Library/Application Support/Harrowick/KorvaneOD" },
        AppleLayout { "ApplicationSupportAsPlainFile", "Korvane OD.component/Contents/MacOS/Korvane OD",
                      true, false, false, true, "" },
        AppleLayout { "FolderNameComparedWithCase", "Korvane OD.component/Contents/macos/Korvane OD",
                      true, false, true, false, "Korvane OD.component/Contents/macos" },
        AppleLayout { "MacOSOutsideContents", "tools/MacOS/korvane",
                      false, true, true, false, "tools/MacOS/PlugIns/Korvane OD.appex" },
        AppleLayout { "BesideExecutableBeforeAppExtension", "build/korvane",
                      true, true, false, false, "build" }),
    KorvaneOD::test::CaseName());

//==============================================================================
TEST (XdgDataFolders, FollowTheXdgDefaultsAndSkipWhatTheyCallInvalid)
{
    // A fixed home keeps the expected paths independent of the machine's environment.
    const juce::File home ("/home/ann");

    // Home is per case so one case can pass a default juce::File to stand for no home.
    struct Case { const char* name; const char* dataHome; const char* dataDirs; const juce::File home; juce::StringArray expected; };

    // Traced cases: an empty data home gives home plus .local/share, and empty data dirs give
    // /usr/local/share then /usr/share. The data dirs split on colons, and /srv/share/ yields no
    // doubled slash. A relative data home falls back to the default, and empty or relative dirs
    // entries are dropped. With no home and no data home there is no first entry; each path gets
    // Harrowick/KorvaneOD appended.
    const Case cases[] {
        { "Defaults", "", "", home,
          { "/home/ann/.local/share/Harrowick/KorvaneOD", "/usr/local/share/Harrowick/KorvaneOD", "/usr/share/Harrowick/KorvaneOD" } },
        { "BothSet", "/data/home", "/opt/share:/srv/share/", home,
          { "/data/home/Harrowick/KorvaneOD", "/opt/share/Harrowick/KorvaneOD", "/srv/share/Harrowick/KorvaneOD" } },
        { "RelativeDataHomeFallsBackToDefault", "relative/share", "/opt/share", home,
          { "/home/ann/.local/share/Harrowick/KorvaneOD", "/opt/share/Harrowick/KorvaneOD" } },
        { "EmptyAndRelativeEntriesSkipped", "/d", "::share:/opt/share::", home,
          { "/d/Harrowick/KorvaneOD", "/opt/share/Harrowick/KorvaneOD" } },
        { "NoHomeNoDataHome", "", "/usr/share", juce::File(),
          { "/usr/share/Harrowick/KorvaneOD" } },
    };

    // All cases run in one test, so the case name labels which one failed.
    for (const auto& c : cases)
        EXPECT_EQ (pathsOf (xdgDataFolders (c.dataHome, c.dataDirs, c.home)), c.expected) << c.name;
}

} // namespace
