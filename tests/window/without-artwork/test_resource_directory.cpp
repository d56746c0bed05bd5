// The resource folder is looked for once per process. This program finds no resources bundle
// beside itself, so a fresh lookup would follow the data folders: here a later change to them
// shows whether the first answer was kept.

#include "ResourceTree.h"

#include "ui/resources/UiResources.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{

using namespace KorvaneOD::ui;
using KorvaneOD::test::innerFolder;
using KorvaneOD::test::makeFolder;
using KorvaneOD::test::TemporaryFolder;
using KorvaneOD::test::writeFile;

/** The folder a lookup made now would find, by the same rule resourceDirectory follows. */
juce::File foundAfresh()
{
    return firstExistingFolder (linuxResourceCandidates (
        juce::File::getSpecialLocation (juce::File::currentExecutableFile),
        xdgDataFolders (juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {}),
                        juce::SystemStats::getEnvironmentVariable ("XDG_DATA_DIRS", {}),
                        juce::File::getSpecialLocation (juce::File::userHomeDirectory))));
}

TEST (ResourceDirectory, IsDecidedOnceForTheProcess)
{
    TemporaryFolder before, after;
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    ::setenv ("XDG_DATA_HOME", before.folder().getFullPathName().toRawUTF8(), 1);

    const auto first = resourceDirectory();
    const auto firstStatus = artStatus();
    ASSERT_EQ (first.getFullPathName(), "") << "this program must not find a resources bundle";
    ASSERT_EQ (firstStatus.kind, 1);

    // The data folder moves to one that holds a bundle (of another version, so its verdict would
    // differ too).
    const auto bundle = innerFolder (after.folder().getChildFile ("Harrowick/KorvaneOD"));
    makeFolder (bundle);
    writeFile (bundle.getSiblingFile ("Info.plist"),
               "<plist><dict><key>CFBundleShortVersionString</key><string>9.9</string></dict></plist>");
    ::setenv ("XDG_DATA_HOME", after.folder().getFullPathName().toRawUTF8(), 1);
    ASSERT_EQ (foundAfresh().getFullPathName(), bundle.getFullPathName()) << "a lookup made now would find the new bundle";

    EXPECT_EQ (resourceDirectory().getFullPathName(), first.getFullPathName());
    EXPECT_EQ (artStatus().kind, firstStatus.kind);
    EXPECT_EQ (artStatus().version, firstStatus.version);
    EXPECT_EQ (artStatus().problems, firstStatus.problems);

    ::setenv ("XDG_DATA_HOME", previous.toRawUTF8(), 1);
}

} // namespace
