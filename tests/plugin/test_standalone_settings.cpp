// The Standalone app's settings file as it is made safe for JUCE to read, before the app starts:
// after the clean-up, JUCE's own properties file and XML parser read what is left (the file, each
// value as JUCE's save parses it, the audio device's state as the device manager gets it) on a
// small stack, and a file that could not be read is kept beside it or, where that is impossible,
// the app is told not to read it. A file JUCE wrote is left as it is, text values and all, and
// the values the app starts with are the same whether or not the file can be written.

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

/** The values as one text ("name=value" lines), for messages that show what differs. */
std::string described (const juce::StringPairArray& values)
{
    std::string text;
    for (int i = 0; i < values.size(); ++i)
        text += (values.getAllKeys()[i] + "=" + values.getAllValues()[i] + "\n").toStdString();
    return text;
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

    const auto clean = settings::makeSettingsSafeToRead (file);
    ASSERT_EQ (clean.file, SettingsFile::safeToRead);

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
    EXPECT_EQ (described (clean.values), described (read.values)) << "the values reported are not those JUCE reads";

    // Done once, there is nothing left to do: a second start neither writes nor keeps anything aside.
    const auto written = file.loadFileAsString();
    aside.deleteRecursively();
    EXPECT_EQ (settings::makeSettingsSafeToRead (file).file, SettingsFile::safeToRead);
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
        // Text that does not start with '<' is left as text: JUCE's parser gives up on it at once.
        Case { "text values", bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12 &amp; &gt;\"/></PROPERTIES>"),
               false, std::nullopt, "12 & >" },
        Case { "a value of text, then a document",
               bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/><VALUE name=\"other\" val=\"x &lt;a/&gt;\"/></PROPERTIES>"),
               false, std::nullopt, "12" },
        // After white space, JUCE's parser reads a document: it is read as one here too.
        Case { "a document after white space that loops JUCE's parser",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&#10; &lt;DEVICESETUP&gt;&lt;?x?&gt;t&lt;/DEVICESETUP&gt;\"/>"
                      "<VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               false, "DEVICESETUP", "12" },
        // Beyond ASCII, what JUCE's parser skips as white space depends on the locale (in a UTF-8
        // one, an ideographic space): such text is not kept as text, and our reader refuses it.
        Case { "a document after a space that some locales skip",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&#x3000;&lt;DEVICESETUP&gt;&lt;?x?&gt;t&lt;/DEVICESETUP&gt;\"/>"
                      "<VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
               true, std::nullopt, "12" },
        // Documents in values that JUCE's parser would read otherwise than ours, or not at all.
        Case { "a value whose document is cut short",
               bytes ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;&lt;?x?&gt;t\"/><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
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

// Text values that JUCE's app wrote itself, such as the path that "Save current state..." stores
// (lastStateFile): whatever '<' they hold, text JUCE's parser does not take for a document stays
// text, and a file JUCE wrote is left as it is, at every start.
TEST (StandaloneSettingsTextValues, AFileJuceWroteIsLeftAsItIs)
{
    const KorvaneOD::test::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("settings");
    const auto file = folder.getChildFile ("Korvane OD.settings");
    const auto aside = folder.getChildFile ("Korvane OD.settings.unreadable");

    const struct { const char* what; juce::String value; } cases[] = {
        { "a path through a folder named with '<'", "/home/ana/<takes>/pedal.xml" },
        { "a folder named with '<' and '>'", "/home/ana/live <2024> set/pedal state" },
        { "a path in another script", juce::CharPointer_UTF8 ("/home/\xe3\x83\x8a/<\xe9\x9f\xb3>/s.xml") },
        { "text, then a document", "x <a/>" },
        { "markup characters", "gain < 3 & tone > 5" },
        // JUCE's parser reads this one as a document, and JUCE stores it as one.
        { "a document after white space", " \n<a b=\"1\"/>" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());

        juce::StringPairArray values (false);
        values.set ("audioSetup", "<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"default\"/>");
        values.set ("filterState", "1174.VMjLg...");
        values.set ("lastStateFile", c.value);
        values.set ("windowX", "12");
        ASSERT_TRUE (files::writeAsJuceDoes (file, values));
        const auto written = file.loadFileAsString();
        const auto juceRead = readAsJuceDoes (file);

        for (int start = 1; start <= 2; ++start)
        {
            SCOPED_TRACE ("start " + std::to_string (start));
            const auto clean = settings::makeSettingsSafeToRead (file);
            EXPECT_EQ (clean.file, SettingsFile::safeToRead);
            EXPECT_FALSE (aside.exists()) << "a file JUCE wrote was kept aside";
            EXPECT_TRUE (file.loadFileAsString() == written) << "a file JUCE wrote was changed:\n" << file.loadFileAsString();
            EXPECT_EQ (described (readAsJuceDoes (file).values), described (juceRead.values));
            EXPECT_EQ (described (clean.values), described (juceRead.values));
        }

        if (! c.value.trimStart().startsWithChar ('<'))
        {
            EXPECT_TRUE (juceRead.values["lastStateFile"] == c.value) << juceRead.values["lastStateFile"];
        }
    }

    folder.deleteRecursively();
}

/** Files whose names leave no room beside them: for a temporary name (13 more characters) nor
    for ".unreadable" (11 more), or for ".unreadable" only. Where the values read cannot be written
    in its place, the app still starts with them, the same values it gets from a file that could be
    written; what can be neither kept aside nor replaced is not read by JUCE and stays as it was. */
TEST (StandaloneSettingsCleanUpWithoutRoom, TheAppStartsWithTheValuesReadWhereNoneCanBeWritten)
{
    const KorvaneOD::test::TemporaryHome home;
    const auto folder = home.folder().getChildFile ("settings");
    const auto roomy = home.folder().getChildFile ("roomy/Korvane OD.settings");
    const std::string neitherName = std::string (245, 'k') + ".settings";
    const std::string asideOnlyName = std::string (235, 'k') + ".settings";

    const std::function<void (const juce::File&)> fifo = [] (const juce::File& f) {
        ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);
    };
    const std::function<void (const juce::File&)> nothing = [] (const juce::File&) {};

    const struct
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        SettingsFile withoutRoom;       // no room for a temporary name nor for ".unreadable"
        SettingsFile withRoomAside;     // room for ".unreadable" only
    } cases[] = {
        { "a FIFO", fifo, SettingsFile::notToBeRead, SettingsFile::safeToRead },
        { "a value JUCE's parser loops on", bytes (files::audioSetupThatLoops()), SettingsFile::notToBeRead, SettingsFile::notToBeRead },
        { "a value our reader refuses", bytes (files::audioSetupNestedTooDeep()), SettingsFile::notToBeRead, SettingsFile::notWritten },
        { "as JUCE writes it, but for the spacing", bytes ("<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>"),
          SettingsFile::notToBeRead, SettingsFile::notToBeRead },
        { "as JUCE writes it", bytes (files::asJuceWritesIt()), SettingsFile::safeToRead, SettingsFile::safeToRead },
        { "nothing", nothing, SettingsFile::safeToRead, SettingsFile::safeToRead },
    };

    for (const auto& c : cases)
    {
        // The values JUCE reads from the same file made safe where there is room.
        roomy.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (roomy.getParentDirectory().createDirectory());
        c.make (roomy);
        ASSERT_EQ (settings::makeSettingsSafeToRead (roomy).file, SettingsFile::safeToRead);
        const auto expected = described (readAsJuceDoes (roomy).values);

        for (const auto& [name, state] : { std::pair (neitherName, c.withoutRoom), std::pair (asideOnlyName, c.withRoomAside) })
        {
            SCOPED_TRACE (std::string (c.what) + ", a name of " + std::to_string (name.size()) + " characters");
            folder.deleteRecursively();
            ASSERT_TRUE (folder.createDirectory());
            const auto file = folder.getChildFile (name);
            const auto aside = folder.getChildFile (name + ".unreadable");
            c.make (file);
            const auto there = folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories);
            // A FIFO is no file to read (JUCE's existsAsFile says it is one).
            struct stat made {};
            const bool regular = ::lstat (file.getFullPathName().toRawUTF8(), &made) == 0 && S_ISREG (made.st_mode);
            const auto before = regular ? file.loadFileAsString() : juce::String();

            const auto clean = settings::makeSettingsSafeToRead (file);
            EXPECT_EQ (clean.file, state);
            EXPECT_EQ (described (clean.values), expected) << "the app does not start with the values read";
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), there) << "something was left beside it";

            if (state == SettingsFile::notToBeRead && regular)
            {
                EXPECT_TRUE (file.loadFileAsString() == before) << "a file JUCE must not read was changed";
            }
            if (state == SettingsFile::notWritten && regular)
            {
                EXPECT_FALSE (file.exists());
                EXPECT_TRUE (aside.loadFileAsString() == before) << "the file kept aside is not the file as it was";
            }
        }
    }

    folder.deleteRecursively();
}

} // namespace
