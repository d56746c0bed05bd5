// The Standalone app's settings file as it is made safe for JUCE to read, before the app starts:
// after the clean-up, JUCE's own properties file and XML parser read what is left (the file, each
// value as JUCE's save parses it, the audio device's state as the device manager gets it) on a
// small stack, and a file that could not be read is kept beside it or, where that is impossible,
// the app is told not to read it.

#include "CaseNames.h"
#include "SmallStack.h"
#include "StandaloneSettingsFiles.h"
#include "TemporaryHome.h"
#include "plugin/XmlInput.h"
#include "standalone/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace
{

namespace settings = KorvaneOD::standalone;
namespace files = KorvaneOD::test::standaloneSettings;
using settings::SettingsFile;

/** What JUCE's app gets from the file: each value, with audioSetup as the device manager reads
    it (null when it is no document). Every value is parsed once more, as JUCE's save does. */
struct ReadByJuce
{
    juce::StringPairArray values;
    std::unique_ptr<juce::XmlElement> audioSetup;
};

ReadByJuce readAsJuceDoes (const juce::File& file)
{
    ReadByJuce read;
    KorvaneOD::test::runOnSmallStack ([&] {
        auto options = settings::settingsOptions();
        options.doNotSave = true;
        juce::PropertiesFile properties (file, options);
        read.values = properties.getAllProperties();
        read.audioSetup = properties.getXmlValue ("audioSetup");

        for (const auto& value : read.values.getAllValues())
            juce::parseXML (value);
    });
    return read;
}

struct Case
{
    std::string what;
    std::function<void (const juce::File&)> make;
    bool keptAside;
    std::optional<juce::String> audioSetupTag;  // the audio device state's root, if one is read
    std::optional<juce::String> windowX;        // the value kept beside it, if any
};

std::function<void (const juce::File&)> bytes (std::string content)
{
    // Written in place: a name may leave no room for a temporary file beside it.
    return [content] (const juce::File& f) {
        std::ofstream out (f.getFullPathName().toStdString(), std::ios::binary | std::ios::trunc);
        out.write (content.data(), (std::streamsize) content.size());
        ASSERT_TRUE (out.good());
    };
}

class StandaloneSettingsCleanUp : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override   { ASSERT_TRUE (folder.createDirectory()); }

    // A folder of this test's own: test processes run side by side.
    KorvaneOD::test::TemporaryHome home;
    const juce::File folder = home.folder().getChildFile ("settings");
};

TEST_P (StandaloneSettingsCleanUp, LeavesOnlyWhatJuceReadsSafely)
{
    const auto& c = GetParam();
    const auto file = folder.getChildFile ("Korvane OD.settings");
    const auto aside = folder.getChildFile ("Korvane OD.settings.unreadable");
    c.make (file);

    struct stat before {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &before), 0);
    const auto original = S_ISREG (before.st_mode) ? file.loadFileAsString() : juce::String();

    ASSERT_EQ (settings::makeSettingsSafeToRead (file), SettingsFile::safeToRead);

    struct stat kept {};
    EXPECT_EQ (::lstat (aside.getFullPathName().toRawUTF8(), &kept) == 0, c.keptAside);
    if (c.keptAside)
    {
        EXPECT_EQ (kept.st_ino, before.st_ino) << "something else than the file was kept aside";
        EXPECT_EQ (kept.st_mode & S_IFMT, before.st_mode & S_IFMT);
        if (S_ISREG (kept.st_mode))
        {
            EXPECT_TRUE (aside.loadFileAsString() == original) << "the file kept aside is not the file as it was";
        }
    }

    if (file.exists())
    {
        ASSERT_TRUE (file.existsAsFile()) << "something other than a file is left where JUCE reads";
    }

    const auto read = readAsJuceDoes (file);
    EXPECT_EQ (read.audioSetup != nullptr ? std::optional (read.audioSetup->getTagName()) : std::nullopt, c.audioSetupTag);
    EXPECT_EQ (read.values.containsKey ("windowX") ? std::optional (read.values["windowX"]) : std::nullopt, c.windowX);

    // Done once, there is nothing left to do: a second start neither writes nor keeps anything aside.
    const auto written = file.loadFileAsString();
    aside.deleteRecursively();
    EXPECT_EQ (settings::makeSettingsSafeToRead (file), SettingsFile::safeToRead);
    EXPECT_TRUE (file.loadFileAsString() == written);
    EXPECT_FALSE (aside.exists());
}

/** An audio setup value of elements nested this deep, held as text. */
std::string nestedAudioSetup (int depth)
{
    std::string s = "<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/><VALUE name=\"audioSetup\" val=\"";
    for (int i = 0; i < depth; ++i)
        s += "&lt;a&gt;";
    for (int i = 0; i < depth; ++i)
        s += "&lt;/a&gt;";
    return s + "\"/></PROPERTIES>";
}

/** A file of this many values, windowX first. */
std::string manyValues (int count)
{
    std::string s = "<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/>";
    for (int i = 1; i < count; ++i)
        s += "<VALUE name=\"v" + std::to_string (i) + "\" val=\"\"/>";
    return s + "</PROPERTIES>";
}

INSTANTIATE_TEST_SUITE_P (
    Files, StandaloneSettingsCleanUp,
    ::testing::Values (
        Case { "as JUCE writes it", bytes (files::asJuceWritesIt()), false, "DEVICESETUP", "12" },
        // The device's state read by our reader and written as JUCE writes a document value.
        Case { "audio setup that loops JUCE's parser", bytes (files::audioSetupThatLoops()), false, "DEVICESETUP", "12" },
        Case { "audio setup nested too deep", bytes (files::audioSetupNestedTooDeep()), true, std::nullopt, "12" },
        Case { "larger than the limit", bytes (files::largerThanTheLimit()), true, std::nullopt, std::nullopt },
        Case { "a FIFO", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); },
               true, std::nullopt, std::nullopt },
        Case { "a folder", [] (const juce::File& f) { ASSERT_TRUE (f.createDirectory()); }, true, std::nullopt, std::nullopt },
        Case { "cut short", bytes ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP"), true, std::nullopt, std::nullopt },
        Case { "processing instruction then text", bytes ("<PROPERTIES><?x?>t<VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               false, std::nullopt, "12" },
        Case { "another root", bytes ("<DEVICESETUP/>"), true, std::nullopt, std::nullopt },
        // Text without a '<' is left as text: JUCE's parser gives up on it at once.
        Case { "text values", bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12 &amp; &gt;\"/></PROPERTIES>"),
               false, std::nullopt, "12 & >" },
        // Documents in values that JUCE's parser would read otherwise than ours, or not at all.
        Case { "a value whose document is cut short",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;&lt;?x?&gt;t\"/><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               true, std::nullopt, "12" },
        Case { "a value of text, then a document",
               bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/><VALUE name=\"other\" val=\"x &lt;a/&gt;\"/></PROPERTIES>"),
               true, std::nullopt, "12" },
        Case { "a name JUCE's parser cuts short",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP a\xc2\xb7" "b=\"1\"/></VALUE><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               true, std::nullopt, "12" },
        // A value's document sits two levels down in the file, which is read 16 levels deep at most.
        Case { "a value nested as deep as the file allows", bytes (nestedAudioSetup (KorvaneOD::kMaxXmlDepth - 2)), false, "a", "12" },
        Case { "a value nested one level deeper", bytes (nestedAudioSetup (KorvaneOD::kMaxXmlDepth - 1)), true, std::nullopt, "12" },
        Case { "more values than any app stores", bytes (manyValues (20000)), true, std::nullopt, "12" },
        Case { "text as the value's first child",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\">t<DEVICESETUP/></VALUE><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               true, std::nullopt, "12" }),
    KorvaneOD::test::NamedByWhat());

/** A file whose name leaves no room for ".unreadable" or a temporary name beside it: it can be
    neither moved aside nor replaced, and the app must not read it. */
TEST (StandaloneSettingsCleanUpWithoutRoom, WhatCannotBeMovedOrReplacedIsNotToBeRead)
{
    const KorvaneOD::test::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("settings");
    ASSERT_TRUE (folder.createDirectory());
    const auto file = folder.getChildFile (std::string (245, 'k') + ".settings");

    const struct { const char* what; std::function<void()> make; SettingsFile expected; } cases[] = {
        { "a FIFO", [&] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0644), 0); }, SettingsFile::notToBeRead },
        { "a value JUCE's parser loops on", [&] { bytes (files::audioSetupThatLoops()) (file); }, SettingsFile::notToBeRead },
        { "a value our reader refuses", [&] { bytes (files::audioSetupNestedTooDeep()) (file); }, SettingsFile::notToBeRead },
        { "as JUCE writes it, but for the spacing", [&] { bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>") (file); },
          SettingsFile::notToBeRead },
        { "as JUCE writes it", [&] { bytes (files::asJuceWritesIt()) (file); }, SettingsFile::safeToRead },
        { "nothing", [] {}, SettingsFile::safeToRead },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        c.make();
        const auto there = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);

        EXPECT_EQ (settings::makeSettingsSafeToRead (file), c.expected);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), there) << "something was left beside it";
    }

    folder.deleteRecursively();
}

} // namespace
