/*
 * Exercises the preset store that each KorvaneODProcessor owns through its presetManager: factory
 * presets, applying and saving parameter values, and the shared presets.xml file in a temporary
 * home folder. Each test builds processors, writes or damages the file directly, then checks the
 * processor's parameters, the store's in-memory list and the exact bytes or file status on disk.
 * The fixture gives paths and readers for the presets file, its backups and leftover temporary
 * files. A second fixture, with one value per case, puts non-regular objects at the file's path.
 * Further tests pit two instances against one file and check that the store rereads only when the
 * file's stamp changed.
 */
#include "PluginProcessor.h"
#include "PresetsFile.h"
#include "FileSizeLimit.h"
#include "SmallStack.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

using KorvaneOD::test::TemporaryHome;
using KorvaneOD::test::runOnSmallStack;
using KorvaneOD::test::FileSizeLimit;

// Reads a parameter's plain value, not its 0-to-1 normalised form, through the raw atomic value
// the tree state keeps.
float plain (KorvaneODProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Sets a parameter by plain value: it is mapped into the 0-to-1 range first, so values outside the
// parameter's range are clamped by that mapping.
void setPlain (KorvaneODProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Flattens preset names to standard strings so whole lists can be compared with EXPECT_EQ and
// printed readably on failure.
std::vector<std::string> names (const std::vector<PresetManager::Preset>& presets)
{
    std::vector<std::string> result;

    for (const auto& preset : presets)
        result.push_back (preset.name.toStdString());

    return result;
}

// Builds the stamp the store should hold for the file, using stat so links are followed; a missing
// path, or a folder, leaves exists false with the other fields at their defaults.
PresetManager::FileStamp stampOnDisk (const juce::File& file)
{
    PresetManager::FileStamp s;
    struct stat info {};

    if (::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISDIR (info.st_mode))
    {
        s.exists = true;
        s.inode = (std::uint64_t) info.st_ino;
        s.size = (std::int64_t) info.st_size;
        // Whole milliseconds: for example 10 s and 2,500,000 ns give 10 * 1000 + 2 = 10002 ms, so
        // sub-millisecond changes are not seen.
        s.modifiedMs = (std::int64_t) info.st_mtim.tv_sec * 1000 + (std::int64_t) info.st_mtim.tv_nsec / 1000000;
    }

    return s;
}

// Both helpers build a menu entry with the given name, as if picked from the menu; the two flags
// are true, false for a factory row and false, false for a user row.
PresetManager::MenuEntry factoryRow (const char* name)   { return { name, true, false }; }
PresetManager::MenuEntry userRow (const char* name)      { return { name, false, false }; }

class PresetsTest : public ::testing::Test
{
protected:
    // The single presets file every processor in a test reads and writes; all instances share it
    // through the temporary home.
    juce::File presetsFile() const   { return home.presetsFolder().getChildFile ("presets.xml"); }

    void writePresetsFile (const juce::String& text) const
    {
        // The folder may not exist yet in a fresh home, and writing into a missing folder would
        // fail.
        home.presetsFolder().createDirectory();
        // Written as plain UTF-8 with no byte-order mark, and a null line-end argument keeps line
        // ends as given. A failing ASSERT here returns only from this helper, not from the test.
        ASSERT_TRUE (presetsFile().replaceWithText (text, false, false, nullptr));
    }

    juce::MemoryBlock fileBytes() const
    {
        juce::MemoryBlock block;
        presetsFile().loadFileAsData (block);
        return block;
    }

    // Sorted so that backups taken in the same run compare in a stable name order.
    juce::Array<juce::File> backups() const
    {
        auto found = home.presetsFolder().findChildFiles (juce::File::findFiles, false, "presets.unreadable-*.xml");
        found.sort();
        return found;
    }

    /** Files the writer may have left behind (it must leave none). */
    int strayFiles() const
    {
        // Matches files and folders alike, since a leftover could be either.
        return home.presetsFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*_temp*").size();
    }

    // Redirects the home folder for the fixture's lifetime, so no test touches a real user's
    // presets.
    TemporaryHome home;
};

//==============================================================================
TEST_F (PresetsTest, FactoryPresetsComeFirstWithTrimsAtZeroAndFourTimesOversampling)
{
    // Expected factory values in menu order; every factory preset also sets input and output to 0
    // and oversampling to 1.
    struct Row { const char* name; float gain, tone, fat, hot, volume; };
    const Row rows[] = {
        { "Clean Boost",     0.1f,  0.55f, 0.4f, 0.0f, 1.0f   },
        { "Edge of Breakup", 0.3f,  0.5f,  0.5f, 0.0f, 0.361f },
        { "Blues Crunch",    0.6f,  0.45f, 0.6f, 0.3f, 0.141f },
        { "Rock Rhythm",     0.75f, 0.55f, 0.6f, 0.6f, 0.104f },
        { "Singing Lead",    0.9f,  0.6f,  0.7f, 1.0f, 0.129f },
        { "Dark & Thick",    0.6f,  0.25f, 0.9f, 0.5f, 0.136f },
        { "Bright Cut",      0.5f,  0.8f,  0.3f, 0.3f, 0.152f },
    };

    KorvaneODProcessor processor;
    const auto& manager = processor.presetManager;

    // Seven factory presets and no file yet: the whole list is factory rows, and the stamp reports
    // no file.
    ASSERT_EQ (manager.factoryCount, 7);
    ASSERT_EQ (manager.presets.size(), 7u);
    EXPECT_FALSE (manager.fileUnreadable);
    EXPECT_FALSE (manager.stamp.exists);
    EXPECT_TRUE (manager.currentName.isEmpty());
    // An empty current name shows as "--".
    EXPECT_EQ (manager.getCurrentPresetName(), "--");

    for (size_t i = 0; i < std::size (rows); ++i)
    {
        const auto& preset = manager.presets[i];
        SCOPED_TRACE (rows[i].name);

        EXPECT_EQ (preset.name, rows[i].name);
        EXPECT_TRUE (preset.isFactory);

        const std::map<juce::String, float> expected { { "gain", rows[i].gain }, { "tone", rows[i].tone },
                                                       { "fat", rows[i].fat }, { "hot", rows[i].hot },
                                                       { "volume", rows[i].volume }, { "input", 0.0f },
                                                       { "output", 0.0f }, { "oversampling", 1.0f } };
        // Exact map equality: a factory preset holds exactly these eight identifiers, with bypass
        // absent.
        EXPECT_EQ (preset.values, expected);
    }

    // Building the store changed no parameter.
    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.5f);
    // Still the defaults, so building the factory list applied nothing.
    EXPECT_FLOAT_EQ (plain (processor, "volume"), 0.298f);
}

TEST_F (PresetsTest, LoadingAFactoryPresetResetsTrimsAndOversamplingButNotBypassAndMakesNoGestures)
{
    KorvaneODProcessor processor;

    // Counts begin and end gestures on every parameter; loading a preset is expected to set values
    // without announcing any gesture.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        void parameterGestureChanged (int, bool) override   { ++gestures; }
        int gestures = 0;
    } counter;

    // Moves the trims, oversampling and bypass away from what "Clean Boost" holds, so the load
    // must visibly reset the first three and leave bypass alone.
    setPlain (processor, "input", 6.0f);
    setPlain (processor, "output", -3.0f);
    setPlain (processor, "oversampling", 0.0f);
    setPlain (processor, "bypass", 1.0f);

    for (auto* parameter : processor.getParameters())
        parameter->addListener (&counter);

    processor.presetManager.loadMenuEntry (factoryRow ("Clean Boost"));

    // Removed before the counter goes out of scope, which happens before the processor's, so no
    // parameter keeps a pointer to a destroyed listener.
    for (auto* parameter : processor.getParameters())
        parameter->removeListener (&counter);

    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.1f);
    EXPECT_FLOAT_EQ (plain (processor, "tone"), 0.55f);
    EXPECT_FLOAT_EQ (plain (processor, "fat"), 0.4f);
    EXPECT_FLOAT_EQ (plain (processor, "hot"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "volume"), 1.0f);
    EXPECT_FLOAT_EQ (plain (processor, "input"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "output"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "oversampling"), 1.0f);
    EXPECT_FLOAT_EQ (plain (processor, "bypass"), 1.0f);
    EXPECT_EQ (counter.gestures, 0);

    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "Clean Boost");
    EXPECT_TRUE (processor.presetManager.currentIsFactory);
    // Index 0 is the first factory row.
    EXPECT_EQ (processor.presetManager.currentIndex(), 0);
}

TEST_F (PresetsTest, LoadDefaultsRestoresEveryDefaultButBypassAndForgetsThePreset)
{
    KorvaneODProcessor processor;
    // A preset is loaded first so that loadDefaults must also clear the current name, and input
    // and bypass are moved to show which defaults it restores.
    processor.presetManager.loadMenuEntry (factoryRow ("Bright Cut"));
    setPlain (processor, "input", -12.0f);
    setPlain (processor, "bypass", 1.0f);

    processor.presetManager.loadDefaults();

    // Keyed by pointer, which only fixes iteration order; the exact float compare holds because
    // each default is stored and read back unchanged.
    const std::map<const char*, float> defaults { { "gain", 0.5f }, { "fat", 0.5f }, { "hot", 0.0f },
                                                  { "tone", 0.5f }, { "volume", 0.298f }, { "oversampling", 1.0f },
                                                  { "input", 0.0f }, { "output", 0.0f }, { "bypass", 1.0f } };

    for (const auto& [id, value] : defaults)
        EXPECT_EQ (plain (processor, id), value) << id;

    EXPECT_TRUE (processor.presetManager.currentName.isEmpty());
    EXPECT_FALSE (processor.presetManager.currentIsFactory);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "--");
}

TEST_F (PresetsTest, ApplyingAPresetIgnoresBypassAndUnknownIdentifiersAndDefaultsWhatItLacks)
{
    KorvaneODProcessor processor;
    setPlain (processor, "tone", 0.9f);
    setPlain (processor, "bypass", 1.0f);

    // A hand-built preset: "drive" is an identifier with no parameter, input 40 lies above its
    // range, and output is NaN.
    PresetManager::Preset preset;
    preset.values = { { "gain", 0.2f }, { "bypass", 0.0f }, { "drive", 0.7f }, { "input", 40.0f },
                      { "output", std::numeric_limits<float>::quiet_NaN() } };
    processor.presetManager.applyPreset (preset);

    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.2f);
    // Tone is absent from the preset, so it returns to its 0.5 default rather than keeping 0.9.
    EXPECT_FLOAT_EQ (plain (processor, "tone"), 0.5f);
    // 40 is clamped to the top of the input range, 24.
    EXPECT_FLOAT_EQ (plain (processor, "input"), 24.0f);
    // The NaN is not applied; output ends at its 0 default.
    EXPECT_FLOAT_EQ (plain (processor, "output"), 0.0f);
    // Bypass is skipped even though the preset names it.
    EXPECT_FLOAT_EQ (plain (processor, "bypass"), 1.0f);
}

//==============================================================================
TEST_F (PresetsTest, SavingWritesTheDocumentAndReplacesByExactNameInPlace)
{
    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    // Non-default gain, input and oversampling, plus bypass on, so the written document shows
    // which values are saved and that bypass is left out.
    setPlain (processor, "gain", 0.25f);
    setPlain (processor, "input", -6.0f);
    setPlain (processor, "oversampling", 2.0f);
    setPlain (processor, "bypass", 1.0f);

    ASSERT_TRUE (manager.savePreset ("Mine"));
    EXPECT_EQ (manager.currentName, "Mine");
    EXPECT_FALSE (manager.currentIsFactory);
    EXPECT_EQ (manager.getCurrentPresetName(), "Mine");

    // Identifiers in byte order, numbers in the framework's double form, no bypass, no factory
    // presets, the framework's default layout with CR LF line ends.
    const juce::String expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
        "<Presets>\r\n"
        "  <Preset name=\"Mine\">\r\n"
        "    <Param id=\"fat\" value=\"0.5\"/>\r\n"
        "    <Param id=\"gain\" value=\"0.25\"/>\r\n"
        "    <Param id=\"hot\" value=\"0.0\"/>\r\n"
        "    <Param id=\"input\" value=\"-6.0\"/>\r\n"
        "    <Param id=\"output\" value=\"0.0\"/>\r\n"
        "    <Param id=\"oversampling\" value=\"2.0\"/>\r\n"
        "    <Param id=\"tone\" value=\"0.5\"/>\r\n"
        "    <Param id=\"volume\" value=\"0.2980000078678131\"/>\r\n"
        "  </Preset>\r\n"
        "</Presets>\r\n";
    // The volume default 0.298 is stored as a float; widened to double it prints as
    // 0.2980000078678131. Whole-number values print as "0.0", "-6.0" and "2.0".
    EXPECT_EQ (presetsFile().loadFileAsString(), expected);
    // After its own write the store has recorded the new file's stamp.
    EXPECT_EQ (manager.stamp, stampOnDisk (presetsFile()));

    ASSERT_TRUE (manager.savePreset ("Other"));
    setPlain (processor, "gain", 0.75f);
    // Saving "Mine" again replaces it in its first slot rather than appending; "mine" differs in
    // case only, so it is a new preset at the end.
    ASSERT_TRUE (manager.savePreset ("Mine"));
    ASSERT_TRUE (manager.savePreset ("mine"));

    const auto users = manager.getUserPresets();
    EXPECT_EQ (names (users), (std::vector<std::string> { "Mine", "Other", "mine" }));
    EXPECT_FLOAT_EQ (users[0].values.at ("gain"), 0.75f);
    EXPECT_FLOAT_EQ (users[1].values.at ("gain"), 0.25f);
    // Eight values: every saved parameter except bypass.
    EXPECT_EQ (users[0].values.size(), 8u);
    EXPECT_EQ (users[0].values.count ("bypass"), 0u);
    EXPECT_EQ (manager.currentName, "mine");
}

TEST_F (PresetsTest, ANameIsStoredAsItReadsBackAndSavingItAgainReplacesIt)
{
    // The two UTF-8 sequences named by their code points, and a lone high surrogate encoded as if
    // it were a character.
    const juce::String fffe (juce::CharPointer_UTF8 ("\xef\xbf\xbe")), ffff (juce::CharPointer_UTF8 ("\xef\xbf\xbf"));
    const juce::String loneSurrogate (juce::CharPointer_UTF8 ("\xed\xa0\x80"));

    // Each typed name and the name storableName makes of it: control characters other than tab,
    // line feed and carriage return are dropped, as are the non-characters and the lone surrogate.
    const struct { const char* name; juce::String typed; juce::String stored; } cases[] = {
        { "control characters", juce::String ("x") + juce::juce_wchar (1) + "y" + juce::juce_wchar (0x1b), "xy" },
        { "non-characters", "a" + fffe + "b" + ffff, "ab" },
        { "lone surrogate", "c" + loneSurrogate + "d", "cd" },
        { "tab and line ends", "t\tu\nv\r", "t\tu\nv\r" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Starts each case without a file, so the user list holds exactly the one saved name.
        presetsFile().deleteFile();

        KorvaneODProcessor processor;
        auto& manager = processor.presetManager;
        EXPECT_EQ (PresetManager::storableName (c.typed), c.stored);

        // Saving stores the cleaned name, so the current name matches what another instance reads,
        // not what was typed.
        ASSERT_TRUE (manager.savePreset (c.typed));
        EXPECT_EQ (manager.getCurrentPresetName(), c.stored);

        // Another instance, and the next start, read the same name.
        KorvaneODProcessor other;
        EXPECT_EQ (names (other.presetManager.getUserPresets()), (std::vector<std::string> { c.stored.toStdString() }));

        // Saving the same name again replaces the preset instead of adding one.
        ASSERT_TRUE (other.presetManager.savePreset (c.typed));
        EXPECT_EQ (names (other.presetManager.getUserPresets()), (std::vector<std::string> { c.stored.toStdString() }));
    }
}

TEST_F (PresetsTest, SavingCreatesTheFolderAndFileWhenMissing)
{
    KorvaneODProcessor processor;
    // Deletes the presets folder's parent after the processor exists, so saving must create the
    // missing folders as well as the file.
    home.presetsFolder().getParentDirectory().deleteRecursively();

    ASSERT_TRUE (processor.presetManager.savePreset ("First"));
    EXPECT_TRUE (presetsFile().existsAsFile());
    EXPECT_EQ (names (processor.presetManager.getUserPresets()), std::vector<std::string> { "First" });
}

TEST_F (PresetsTest, DuplicateNamesActOnTheFirstAndMarkBothRows)
{
    // Two presets share the name "Dup", with a different preset between them and different gains,
    // so every result shows which copy was used.
    writePresetsFile ("<Presets>"
                      "<Preset name=\"Dup\"><Param id=\"gain\" value=\"0.1\"/></Preset>"
                      "<Preset name=\"Solo\"><Param id=\"gain\" value=\"0.2\"/></Preset>"
                      "<Preset name=\"Dup\"><Param id=\"gain\" value=\"0.3\"/></Preset>"
                      "</Presets>");

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    manager.loadMenuEntry (userRow ("Dup"));
    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.1f);
    // The first "Dup" is the first user row, after the seven factory rows.
    EXPECT_EQ (manager.currentIndex(), 7);

    int currentRows = 0;

    // Rows are marked current by name, so both "Dup" rows are marked even though only the first
    // was loaded.
    for (const auto& row : manager.menuEntries())
        if (row.isCurrent)
        {
            EXPECT_EQ (row.name, "Dup");
            ++currentRows;
        }

    EXPECT_EQ (currentRows, 2);

    setPlain (processor, "gain", 0.9f);
    // The save replaces the first "Dup" (gain 0.9), and the second keeps 0.3.
    ASSERT_TRUE (manager.savePreset ("Dup"));

    auto users = manager.getUserPresets();
    ASSERT_EQ (names (users), (std::vector<std::string> { "Dup", "Solo", "Dup" }));
    EXPECT_FLOAT_EQ (users[0].values.at ("gain"), 0.9f);
    EXPECT_FLOAT_EQ (users[2].values.at ("gain"), 0.3f);

    // Deleting by name also removes only the first match.
    ASSERT_TRUE (manager.deletePreset ("Dup"));
    users = manager.getUserPresets();
    ASSERT_EQ (names (users), (std::vector<std::string> { "Solo", "Dup" }));
    EXPECT_FLOAT_EQ (users[1].values.at ("gain"), 0.3f);

    // The loaded user preset was deleted by name.
    EXPECT_TRUE (manager.currentName.isEmpty());
}

TEST_F (PresetsTest, UserPresetOfAFactoryNameIsAPresetOfItsOwn)
{
    // A user preset named like a factory one but with a different gain.
    writePresetsFile ("<Presets><Preset name=\"Clean Boost\"><Param id=\"gain\" value=\"0.95\"/></Preset></Presets>");

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    // The factory row loads the factory values (gain 0.1), not the user preset's 0.95.
    manager.loadMenuEntry (factoryRow ("Clean Boost"));
    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.1f);

    const auto rows = manager.menuEntries();
    ASSERT_EQ (rows.size(), 8u);
    // Only the factory row is current: the factory flag is part of which rows match the current
    // preset.
    EXPECT_TRUE (rows[0].isCurrent);
    EXPECT_FALSE (rows[7].isCurrent);

    manager.loadMenuEntry (userRow ("Clean Boost"));
    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.95f);
    // Index 7 is the first user row.
    EXPECT_EQ (manager.currentIndex(), 7);

    // Deleting by the name of a factory preset touches only the user range.
    ASSERT_TRUE (manager.deletePreset ("Clean Boost"));
    // The factory "Clean Boost" stays at index 0 and only the user copy is gone.
    EXPECT_EQ (manager.presets.size(), 7u);
    EXPECT_EQ (manager.presets[0].name, "Clean Boost");
}

TEST_F (PresetsTest, ReadingKeepsWhatNoParameterUsesAndWritesItBack)
{
    // A document full of oddities: a root attribute, a preset attribute and text, bypass, an
    // unknown id, a repeated id, a Param without id, a Param without value, a lowercase element, a
    // nameless preset, an empty preset, a foreign element, and one preset to delete later.
    writePresetsFile ("<?xml version=\"1.0\"?>\n"
                      "<Presets version=\"7\">\n"
                      "  <Preset name=\"Keep\" colour=\"red\">text\n"
                      "    <Param id=\"bypass\" value=\"1\"/>\n"
                      "    <Param id=\"mystery\" value=\"3.5\"/>\n"
                      "    <Param id=\"gain\" value=\"0.4\"/>\n"
                      "    <Param id=\"gain\" value=\"0.2\"/>\n"
                      "    <Param value=\"0.125\"/>\n"
                      "    <Param id=\"tone\"/>\n"
                      "    <param id=\"fat\" value=\"0.9\"/>\n"
                      "  </Preset>\n"
                      "  <Preset><Param id=\"gain\" value=\"0.6\"/></Preset>\n"
                      "  <Preset name=\"Empty\"/>\n"
                      "  <Other name=\"Skipped\"/>\n"
                      "  <Preset name=\"Gone\"><Param id=\"gain\" value=\"0.7\"/></Preset>\n"
                      "</Presets>\n");

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;
    EXPECT_FALSE (manager.fileUnreadable);

    const auto users = manager.getUserPresets();
    // The nameless preset reads as an empty name, the empty one has no values, and the foreign
    // element is skipped; none of these makes the file unreadable.
    ASSERT_EQ (names (users), (std::vector<std::string> { "Keep", "", "Empty", "Gone" }));

    // What "Keep" reads as: the later gain wins (0.2), the id-less Param is keyed by the empty
    // string, the value-less one reads 0, and the lowercase param is not read at all.
    const std::map<juce::String, float> keep { { "bypass", 1.0f }, { "mystery", 3.5f }, { "gain", 0.2f },
                                               { "", 0.125f }, { "tone", 0.0f } };
    EXPECT_EQ (users[0].values, keep);
    EXPECT_TRUE (users[2].values.empty());

    // Bypass and fat are set so that loading "Keep" shows bypass ignored and fat, which "Keep"
    // lacks, returned to its default.
    setPlain (processor, "bypass", 0.0f);
    setPlain (processor, "fat", 0.1f);
    manager.loadMenuEntry (userRow ("Keep"));
    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.2f);
    EXPECT_FLOAT_EQ (plain (processor, "tone"), 0.0f);
    EXPECT_FLOAT_EQ (plain (processor, "fat"), 0.5f);   // lacked: back to its default
    EXPECT_FLOAT_EQ (plain (processor, "bypass"), 0.0f);

    // Deleting writes the file again; the reread below shows the kept unknown and bypass values
    // survive that write.
    ASSERT_TRUE (manager.deletePreset ("Gone"));

    KorvaneODProcessor reader;
    const auto reread = reader.presetManager.getUserPresets();
    ASSERT_EQ (names (reread), (std::vector<std::string> { "Keep", "", "Empty" }));
    EXPECT_EQ (reread[0].values, keep);
    EXPECT_TRUE (reread[2].values.empty());
}

TEST_F (PresetsTest, FilesInOtherEncodingsAreReadAndDamagedOnesAreUnreadable)
{
    const juce::String name (juce::CharPointer_UTF8 ("D\u00fcnn \u00e9t\u00e9"));
    const auto document = "<Presets><Preset name=\"" + name + "\"><Param id=\"gain\" value=\"0.3\"/></Preset></Presets>";

    // UTF-16 with a byte-order mark, each character written as one 16-bit unit; enough here
    // because every character of the document lies in the 16-bit range.
    const auto utf16 = [&document] (bool bigEndian)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) (bigEndian ? 0xfe : 0xff));
        out.writeByte ((char) (bigEndian ? 0xff : 0xfe));

        for (auto c : document)
            bigEndian ? out.writeShortBigEndian ((short) c) : out.writeShort ((short) c);

        return out.getMemoryBlock();
    };

    // The three UTF-8 byte-order-mark bytes, then the document.
    juce::MemoryBlock withBom ("\xef\xbb\xbf", 3);
    withBom.append (document.toRawUTF8(), document.getNumBytesAsUTF8());

    // The document begins with 9 bytes of "<Presets>", 7 of "<Preset" and 7 of " name=\"", then
    // "D": 24 bytes, so byte 25 is the first of the two bytes of the u with diaeresis.
    const std::string cut = document.toStdString().substr (0, 25); // ends inside the first non-ASCII character

    const struct
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool readable;
    } files[] = {
        { "UTF-8 with byte-order mark", withBom, true },
        { "UTF-16 little-endian", utf16 (false), true },
        { "UTF-16 big-endian", utf16 (true), true },
        { "cut inside a character", juce::MemoryBlock (cut.data(), cut.size()), false },
    };

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.name);
        home.presetsFolder().createDirectory();
        // Raw bytes are written so that no text conversion alters the encoding under test.
        ASSERT_TRUE (presetsFile().replaceWithData (file.bytes.getData(), file.bytes.getSize()));

        KorvaneODProcessor processor;
        // The cut file is both incomplete and invalid UTF-8, so it must be flagged unreadable.
        EXPECT_EQ (processor.presetManager.fileUnreadable, ! file.readable);

        if (file.readable)
        {
            const auto users = processor.presetManager.getUserPresets();
            ASSERT_EQ (users.size(), 1u);
            EXPECT_EQ (users[0].name, name);
            EXPECT_FLOAT_EQ (users[0].values.at ("gain"), 0.3f);
        }
    }
}

TEST_F (PresetsTest, DeletingANameThatIsGoneSucceedsWithoutWriting)
{
    KorvaneODProcessor processor;
    KorvaneODProcessor other;

    // Two presets so that the file still exists after "A" is deleted by the other instance.
    ASSERT_TRUE (processor.presetManager.savePreset ("A"));
    ASSERT_TRUE (processor.presetManager.savePreset ("B"));
    processor.presetManager.loadMenuEntry (userRow ("A"));
    ASSERT_TRUE (other.presetManager.deletePreset ("A"));

    // Bytes and stamp are taken after the other instance's delete, so the checks below catch any
    // further write.
    const auto bytes = fileBytes();
    const auto stampBefore = stampOnDisk (presetsFile());

    // The name is no longer in the file, so the delete succeeds without writing.
    EXPECT_TRUE (processor.presetManager.deletePreset ("A"));
    EXPECT_TRUE (processor.presetManager.deletePreset ("Never there"));

    EXPECT_EQ (fileBytes(), bytes);
    EXPECT_EQ (stampOnDisk (presetsFile()), stampBefore);

    // The loaded preset vanished with the other instance's delete: its name is kept, but it
    // is no longer found; saving it again makes it the loaded one again.
    EXPECT_EQ (processor.presetManager.currentName, "A");
    // The current name is kept but matches no row, so the index is -1 and the display shows "--".
    EXPECT_EQ (processor.presetManager.currentIndex(), -1);
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "--");
    ASSERT_TRUE (other.presetManager.savePreset ("A"));
    // getCurrentPresetName sees the other instance's save, so it rereads before resolving the
    // name.
    EXPECT_EQ (processor.presetManager.getCurrentPresetName(), "A");
}

//==============================================================================
// The window hands the store names of rows of its own list; the store rereads the file, which
// replaces those rows, before it uses the name (AddressSanitizer reports a reference kept).
TEST_F (PresetsTest, NamesTakenFromTheListSurviveTheRereadBeforeTheyAreUsed)
{
    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    // Two saves so that after deleting the first user row, the same index names "B", passed by
    // reference into the next save.
    ASSERT_TRUE (manager.savePreset ("A"));
    ASSERT_TRUE (manager.savePreset ("B"));

    // The name is a reference into presets, which a reread replaces; the store must copy it before
    // rereading.
    ASSERT_TRUE (manager.deletePreset (manager.presets[(size_t) manager.factoryCount].name));
    ASSERT_TRUE (manager.savePreset (manager.presets[(size_t) manager.factoryCount].name));

    const auto user = manager.getUserPresets();
    ASSERT_EQ (user.size(), 1u);
    EXPECT_EQ (user[0].name, "B");
    // Saving "B" replaced the existing "B", leaving one user preset, and made it current.
    EXPECT_EQ (manager.getCurrentPresetName(), "B");
}

TEST_F (PresetsTest, AFolderAtTheFilesPathMakesSavingFailWithoutChangingAnything)
{
    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;
    // Load a factory preset first, so that a failed save can be seen to leave the current preset
    // unchanged.
    manager.loadMenuEntry (factoryRow ("Blues Crunch"));

    // An empty folder: a writer that deletes whatever stands at the target would get past it.
    ASSERT_TRUE (presetsFile().createDirectory().wasOk());

    EXPECT_FALSE (manager.savePreset ("Lost"));
    // A failed save does not take the new name as current.
    EXPECT_EQ (manager.currentName, "Blues Crunch");
    EXPECT_TRUE (manager.currentIsFactory);
    EXPECT_TRUE (manager.getUserPresets().empty());
    // The folder is still there, nothing was written beside it, and the folder is not taken for an
    // unreadable file.
    EXPECT_TRUE (presetsFile().isDirectory());
    EXPECT_EQ (strayFiles(), 0);
    EXPECT_FALSE (manager.fileUnreadable);
}

TEST_F (PresetsTest, AWriteThatStopsShortKeepsTheOldFileAndTheListInMemory)
{
    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    ASSERT_TRUE (manager.savePreset ("A"));
    ASSERT_TRUE (manager.savePreset ("B"));
    manager.loadMenuEntry (userRow ("A"));

    const auto bytes = fileBytes();
    // Preset to true so that a call that never ran would not pass as a failure.
    bool savedC = true, deletedB = true;

    {
        // Writes are limited for this scope only, so the saves before and the reads after it are
        // unaffected.
        const FileSizeLimit limit (64);
        savedC = manager.savePreset ("C");
        deletedB = manager.deletePreset ("B");
    }

    EXPECT_FALSE (savedC);
    EXPECT_FALSE (deletedB);
    // The file keeps its old bytes, and the in-memory user list still holds "A" and "B": neither
    // the added "C" nor the removal of "B" is kept.
    EXPECT_EQ (fileBytes(), bytes);
    EXPECT_EQ (strayFiles(), 0);
    EXPECT_EQ (manager.currentName, "A");
    // Read straight from presets, not through getUserPresets, to check the list in memory without
    // a reread.
    EXPECT_EQ (names ({ manager.presets.begin() + manager.factoryCount, manager.presets.end() }),
               (std::vector<std::string> { "A", "B" }));
}

//==============================================================================
TEST_F (PresetsTest, UnreadableFileIsMovedAsideAtTheNextSave)
{
    // Four unreadable files: a lowercase root element, an empty file, a document cut off, and a
    // root of another name.
    const char* const contents[] = { "<presets><Preset name=\"X\"><Param id=\"gain\" value=\"1\"/></Preset></presets>",
                                     "",
                                     "<Presets><Preset name=\"Half\">",
                                     "<Banks/>" };

    for (const auto* content : contents)
    {
        SCOPED_TRACE (content);

        // Backups from the previous case are removed so exactly one is expected each time.
        for (const auto& backup : backups())
            backup.deleteFile();

        writePresetsFile (content);

        KorvaneODProcessor processor;
        auto& manager = processor.presetManager;
        EXPECT_TRUE (manager.fileUnreadable);
        EXPECT_TRUE (manager.getUserPresets().empty());
        // Only the seven factory rows are offered while the file is unreadable.
        EXPECT_EQ (manager.menuEntries().size(), 7u);

        // The save moves the unreadable file aside, which clears the flag and lets a fresh file be
        // written.
        ASSERT_TRUE (manager.savePreset ("New"));
        EXPECT_FALSE (manager.fileUnreadable);

        const auto found = backups();
        ASSERT_EQ (found.size(), 1);
        // The backup keeps the damaged bytes as they were.
        EXPECT_EQ (found[0].loadFileAsString(), content);

        KorvaneODProcessor reader;
        EXPECT_EQ (names (reader.presetManager.getUserPresets()), std::vector<std::string> { "New" });
    }
}

TEST_F (PresetsTest, BackupsWithinOneSecondAreNumbered)
{
    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;
    const juce::String contents[] = { "first", "second", "third" };

    // The backup name carries the local time to the second; retry in the rare case that the
    // three saves straddle a second boundary.
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        for (const auto& backup : backups())
            backup.deleteFile();

        // Formatted the same way the backup name's time appears, so an equal before and after
        // proves all three saves fell in one second.
        const auto before = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

        for (const auto& content : contents)
        {
            writePresetsFile (content);
            // Makes the store notice the file that replaced its own last write, so the next save
            // has an unreadable file to move aside.
            manager.syncFromDisk();
            ASSERT_TRUE (manager.fileUnreadable);
            ASSERT_TRUE (manager.savePreset ("Kept"));
        }

        const auto after = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");

        if (before != after)
            continue;

        const auto folder = home.presetsFolder();
        const auto stem = "presets.unreadable-" + before;
        // The first backup in a second takes the plain name, later ones add "-2" and "-3".
        EXPECT_EQ (folder.getChildFile (stem + ".xml").loadFileAsString(), "first");
        EXPECT_EQ (folder.getChildFile (stem + "-2.xml").loadFileAsString(), "second");
        EXPECT_EQ (folder.getChildFile (stem + "-3.xml").loadFileAsString(), "third");
        EXPECT_EQ (backups().size(), 3);
        return;
    }

    FAIL() << "no three saves within one second";
}

TEST_F (PresetsTest, DeeplyNestedFileIsUnreadableWithoutRunningOutOfStack)
{
    std::string text ("<Presets><Preset name=\"Deep\">");

    // 30000 nested, never-closed elements: too deep for a parser that recurses once per level on a
    // small stack, and unfinished as well.
    for (int i = 0; i < 30000; ++i)
        text += "<Param id=\"gain\" value=\"0.1\">";

    const juce::String deep (text);
    writePresetsFile (deep);

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;

    // The framework's parser recurses once per level; hosts may create plug-ins on a thread
    // with little stack. The store reads the file exactly this way when it is created.
    runOnSmallStack ([&manager] { manager.reloadUserPresets(); });

    // The file is flagged unreadable instead of the reading thread overflowing its stack.
    EXPECT_TRUE (manager.fileUnreadable);
    EXPECT_TRUE (manager.getUserPresets().empty());

    // Unreadable like any damaged presets file: kept aside at the next save.
    ASSERT_TRUE (manager.savePreset ("New"));
    const auto found = backups();
    ASSERT_EQ (found.size(), 1);
    // The backup holds the deep document byte for byte.
    EXPECT_EQ (found[0].loadFileAsString(), deep);
}

/** Files found by fuzzing. The first froze every host as it created the plug-in; the second made
    the next save write a file the store could not read back, so every user preset left the menu. */
TEST_F (PresetsTest, FuzzedFilesReadAndTheNextSaveStaysReadable)
{
    const struct
    {
        const char* name;
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        { "processing instruction then text", "<Presets><?x?>t</Presets>", {} },
        { "character beyond Unicode", "<Presets><Preset name=\"a\xf4\x90\x80\x80\"/></Presets>", { "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" } },
        { "control character written by the framework", "<Presets><Preset name=\"b&#1;\"/></Presets>", { "b\xef\xbf\xbd" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        home.presetsFolder().createDirectory();
        ASSERT_TRUE (presetsFile().replaceWithData (c.text.data(), c.text.size()));

        KorvaneODProcessor processor;
        EXPECT_FALSE (processor.presetManager.fileUnreadable);
        EXPECT_EQ (names (processor.presetManager.getUserPresets()), c.names);

        // Saving writes the read names back out; the next instance must read them all again, which
        // fails if the written file cannot be parsed.
        ASSERT_TRUE (processor.presetManager.savePreset ("Saved"));

        KorvaneODProcessor next;
        EXPECT_FALSE (next.presetManager.fileUnreadable);
        auto expected = c.names;
        expected.push_back ("Saved");
        EXPECT_EQ (names (next.presetManager.getUserPresets()), expected);
        // A readable file is never moved aside.
        EXPECT_TRUE (backups().isEmpty());
    }
}

//==============================================================================
/** Something at the presets file's path that is not a regular file of a presets file's size:
    it is never read (no hang on a FIFO, no endless read of a device), shows no user presets, and
    stays exactly where and what it is: saving fails rather than write through it, replace it or
    move it aside. */
struct OccupantCase
{
    // Shown in the test's name through PrintTo and the name generator below.
    const char* name;
    // Creates the object at the presets file's path; runs after the presets folder exists.
    std::function<void (const juce::File&)> make;
    bool unreadable; // false where the path holds no file at all as far as the stamp can see
};

// Lets the framework print a case as its name instead of raw bytes.
void PrintTo (const OccupantCase& c, std::ostream* out)   { *out << c.name; }

// Adds the presets fixture to a test that takes one OccupantCase.
class PresetsPathTest : public PresetsTest, public ::testing::WithParamInterface<OccupantCase> {};

/** Stands at the writing end of a FIFO for as long as it lives. Opening a FIFO for reading waits
    for a writer; if the plug-in ever does that, this writer lets it through (and hands it an
    empty file) and notes that it happened, so that the test fails instead of hanging. It opens
    the FIFO through a second name of its own, which stays with the FIFO wherever the plug-in
    might move it. */
class FifoWriter
{
public:
    // The hard link is made first, so both names refer to the same FIFO; a failure throws before
    // any thread starts.
    FifoWriter (const juce::File& fifo, const juce::File& secondName)
        : path (secondName.getFullPathName().toStdString())
    {
        if (::link (fifo.getFullPathName().toRawUTF8(), path.c_str()) != 0)
            throw std::runtime_error ("cannot link the FIFO");

        // Loops opening the FIFO for writing; each open blocks until a reader opens it. An open
        // that returns before stopping was set means the plug-in opened the FIFO to read.
        thread = std::thread ([this]
        {
            while (! stopping)
            {
                const auto fd = ::open (path.c_str(), O_WRONLY | O_CLOEXEC);

                // Ends the thread if the second name can no longer be opened, so the join in the
                // destructor cannot hang on it.
                if (fd < 0)
                    return;

                if (! stopping)
                    readerCame = true;

                ::close (fd);
            }
        });
    }

    ~FifoWriter()
    {
        // Set before the reader opens, so the open it unblocks is not counted as the plug-in's.
        stopping = true;

        // A reader of our own lets the writer's waiting open return.
        const auto reader = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        thread.join();

        // Closed only after the join, so the thread's open has a reader to meet.
        if (reader >= 0)
            ::close (reader);

        ::unlink (path.c_str());
    }

    bool anyReaderCame() const   { return readerCame; }

private:
    std::string path;
    // Atomic because both the destructor's thread and the writer thread touch these flags.
    std::atomic<bool> stopping { false }, readerCame { false };
    std::thread thread;
};

// What lstat says of a path, compared whole to show the path stayed exactly as it was.
struct PathStatus
{
    bool exists = false;
    mode_t type = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::string linkTarget;

    bool operator== (const PathStatus& o) const
    {
        // Every field counts, so a replaced file (new inode), a changed type, size or link target
        // all make two statuses differ.
        return exists == o.exists && type == o.type && inode == o.inode && size == o.size && linkTarget == o.linkTarget;
    }
};

void PrintTo (const PathStatus& s, std::ostream* out)
{
    if (! s.exists)
        *out << "nothing";
    else
        *out << "type " << std::oct << s.type << std::dec << ", inode " << s.inode << ", size " << s.size
             << (s.linkTarget.empty() ? "" : ", link to ") << s.linkTarget;
}

/** The path itself, links not followed. */
PathStatus statusOf (const juce::File& file)
{
    PathStatus result;
    struct stat info {};
    const auto path = file.getFullPathName().toStdString();

    if (::lstat (path.c_str(), &info) != 0)
        return result;

    result.exists = true;
    // Only the file-type bits, so a change of permission bits alone is not compared.
    result.type = info.st_mode & S_IFMT;
    result.inode = info.st_ino;
    result.size = info.st_size;

    if (S_ISLNK (info.st_mode))
    {
        char target[4096] {};
        // One byte short of the buffer keeps it zero-terminated; a failed read (-1) or an empty
        // result leaves the target empty.
        const auto length = ::readlink (path.c_str(), target, sizeof (target) - 1);
        result.linkTarget.assign (target, length > 0 ? (size_t) length : 0);
    }

    return result;
}

TEST_P (PresetsPathTest, IsNeverReadWrittenThroughReplacedOrMovedAside)
{
    const auto& c = GetParam();
    // The occupant is made first and its status recorded, so any later change to it shows.
    home.presetsFolder().createDirectory();
    c.make (presetsFile());
    const auto before = statusOf (presetsFile());
    ASSERT_TRUE (before.exists);

    std::optional<FifoWriter> writer;

    if (before.type == S_IFIFO)
        writer.emplace (presetsFile(), home.folder().getChildFile ("fifo"));

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;
    // Reported unreadable except where, per the case's flag, the path holds no file as far as the
    // stamp can see.
    EXPECT_EQ (manager.fileUnreadable, c.unreadable);
    EXPECT_TRUE (manager.getUserPresets().empty());

    manager.loadMenuEntry (factoryRow ("Rock Rhythm"));
    EXPECT_FALSE (manager.savePreset ("New"));
    EXPECT_EQ (manager.currentName, "Rock Rhythm");
    EXPECT_TRUE (manager.getUserPresets().empty());
    // Nothing named "New" exists, so the delete succeeds without writing through the occupant.
    EXPECT_TRUE (manager.deletePreset ("New")); // nothing to delete, nothing written

    if (writer)
    {
        EXPECT_FALSE (writer->anyReaderCame());
        // Stops the writer thread before the path is checked, so the thread's opens are finished.
        writer.reset();
    }

    // The object is untouched in type, inode, size and link target, and nothing was left beside
    // it.
    EXPECT_EQ (statusOf (presetsFile()), before);
    EXPECT_TRUE (backups().isEmpty());
    EXPECT_EQ (strayFiles(), 0);
}

// The name generator uses each case's name, so the test names read e.g.
// Cases/PresetsPathTest.IsNeverReadWrittenThroughReplacedOrMovedAside/Fifo.
INSTANTIATE_TEST_SUITE_P (Cases, PresetsPathTest, ::testing::Values (
    OccupantCase { "LinkToDevZero",
                   [] (const juce::File& f) { ASSERT_EQ (::symlink ("/dev/zero", f.getFullPathName().toRawUTF8()), 0); }, true },
    OccupantCase { "Fifo",
                   [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0); }, true },
    OccupantCase { "FileAboveTheSizeLimit", [] (const juce::File& f)
                   {
                       // A presets document followed by zeros up to one byte over the limit (a
                       // sparse file: the zeros take no room on disk).
                       ASSERT_TRUE (f.replaceWithText ("<Presets><Preset name=\"Big\"/></Presets>", false, false, nullptr));
                       // Extends the file to one byte over kMaxFileSize; the added bytes read as
                       // zeros.
                       ASSERT_EQ (::truncate (f.getFullPathName().toRawUTF8(), KorvaneOD::presetsFile::kMaxFileSize + 1), 0);
                   }, true },
    OccupantCase { "LinkThatLeadsNowhere",
                   [] (const juce::File& f) { ASSERT_EQ (::symlink ("missing.xml", f.getFullPathName().toRawUTF8()), 0); }, false }),
    [] (const ::testing::TestParamInfo<OccupantCase>& c) { return std::string (c.param.name); });

//==============================================================================
TEST_F (PresetsTest, SyncRereadsOnlyWhenAnotherWriterChangedTheFile)
{
    KorvaneODProcessor processor;
    KorvaneODProcessor other;
    auto& manager = processor.presetManager;

    ASSERT_TRUE (manager.savePreset ("Mine"));

    // Our own write is not read back: a mark on the copy in memory survives the sync.
    manager.presets.back().name = "marked";
    // The stamp still matches the store's own write, so nothing is read.
    manager.syncFromDisk();
    EXPECT_EQ (manager.presets.back().name, "marked");

    ASSERT_TRUE (other.presetManager.savePreset ("Theirs"));
    // The other instance's save changed the stamp, so this sync rereads and sees both presets.
    manager.syncFromDisk();
    EXPECT_EQ (names ({ manager.presets.begin() + manager.factoryCount, manager.presets.end() }),
               (std::vector<std::string> { "Mine", "Theirs" }));

    // A file that vanishes is noticed too.
    ASSERT_TRUE (presetsFile().deleteFile());
    // getUserPresets notices the missing file and leaves the stamp's exists flag false.
    EXPECT_TRUE (manager.getUserPresets().empty());
    EXPECT_FALSE (manager.stamp.exists);
}

TEST_F (PresetsTest, AFileReplacedByOneOfTheSameSizeAndTimeIsReread)
{
    // Names of equal length, so the replacement file has the same size as the first.
    writePresetsFile ("<Presets><Preset name=\"Aaaa\"/></Presets>");

    KorvaneODProcessor processor;
    auto& manager = processor.presetManager;
    ASSERT_EQ (names (manager.getUserPresets()), std::vector<std::string> { "Aaaa" });

    struct stat original {};
    ASSERT_EQ (::stat (presetsFile().getFullPathName().toRawUTF8(), &original), 0);

    const auto replacement = home.presetsFolder().getChildFile ("replacement.xml");
    ASSERT_TRUE (replacement.replaceWithText ("<Presets><Preset name=\"Bbbb\"/></Presets>", false, false, nullptr));

    // Copies the original access and modification times onto the replacement, so size and time
    // alone cannot tell the files apart.
    const timespec times[2] = { original.st_atim, original.st_mtim };
    ASSERT_EQ (::utimensat (AT_FDCWD, replacement.getFullPathName().toRawUTF8(), times, 0), 0);
    // The move brings a new inode to the path, which is the one field of the stamp that changes.
    ASSERT_TRUE (replacement.moveFileTo (presetsFile()));

    const auto now = stampOnDisk (presetsFile());
    ASSERT_EQ (now.size, manager.stamp.size);
    ASSERT_EQ (now.modifiedMs, manager.stamp.modifiedMs);
    ASSERT_NE (now.inode, manager.stamp.inode);

    // The reread follows from the inode change alone.
    EXPECT_EQ (names (manager.getUserPresets()), std::vector<std::string> { "Bbbb" });
}

TEST_F (PresetsTest, TwoInstancesShareTheFile)
{
    KorvaneODProcessor first;
    KorvaneODProcessor second;

    // Each instance writes to the shared file; the second save keeps the first instance's preset.
    ASSERT_TRUE (first.presetManager.savePreset ("One"));
    ASSERT_TRUE (second.presetManager.savePreset ("Two"));

    EXPECT_EQ (names (first.presetManager.getUserPresets()), (std::vector<std::string> { "One", "Two" }));

    setPlain (first, "gain", 0.05f);
    // First's save replaces "Two" with gain 0.05; second reads the new value when it loads "Two".
    ASSERT_TRUE (first.presetManager.savePreset ("Two"));
    second.presetManager.loadMenuEntry (userRow ("Two"));
    EXPECT_FLOAT_EQ (plain (second, "gain"), 0.05f);

    ASSERT_TRUE (second.presetManager.deletePreset ("One"));
    // Only "Two" is left after second's delete, as the eighth row after the seven factory ones.
    const auto rows = first.presetManager.menuEntries();
    ASSERT_EQ (rows.size(), 8u);
    EXPECT_EQ (rows[7].name, "Two");
    EXPECT_TRUE (rows[7].isCurrent); // first saved "Two" last
}

} // namespace
