// The plug-in's readers of outside input (the presets file, a host's saved state, the window's
// settings file, the Standalone's settings file), each handed the costliest documents its own size limit lets through, read on a
// thread with as small a stack as some hosts give. A reader that recurses once per level or per
// entity overflows that stack and takes the test program down; one whose cost grows with the
// square of the size stalls its test until ctest's timeout. Every document must be read or
// refused, as the row says. The time each takes is measured by bench/bench_input_limits.cpp.

#include "PluginProcessor.h"
#include "PresetsFile.h"
#include "SmallStack.h"
#include "TemporaryHome.h"
#include "WorstCases.h"
#include "editor/WindowSettings.h"
#include "plugin/XmlInput.h"
#include "standalone/StandaloneSettings.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace
{

namespace worst = KorvaneOD::test::worst;
using worst::Kind;
using KorvaneOD::test::runOnSmallStack;
using KorvaneOD::test::TemporaryHome;

using worst::Outcome;
using worst::Row;

std::string rowName (const ::testing::TestParamInfo<Row>& info)   { return worst::nameOf (info.param.kind); }

void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size())) << file.getFullPathName();
}

/** A document's result as the reader gives it: nothing when refused. */
template <typename Result>
void expectOutcome (const Row& row, const std::optional<Result>& result)
{
    if (row.outcome == Outcome::refused)
    {
        EXPECT_FALSE (result.has_value()) << "read a document that is not ours";
    }
    else if (row.outcome == Outcome::read)
    {
        EXPECT_TRUE (result.has_value()) << "refused a document that is ours";
    }
}

//==============================================================================
/*  The presets file at its limit (presetsFile::kMaxFileSize), read from disk as every new
    instance reads it. */
class PresetsFileAtLimit : public ::testing::TestWithParam<Row>
{
protected:
    TemporaryHome home;
};

TEST_P (PresetsFileAtLimit, IsReadOrRefusedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const worst::Frame frame { "<Presets>", "</Presets>" };
    const auto maxBytes = (std::size_t) KorvaneOD::presetsFile::kMaxFileSize;

    const auto file = home.folder().getChildFile ("presets.xml");
    const auto doc = worst::document (row.kind, frame, maxBytes, { "Preset", "name", "", 'x' });
    ASSERT_LE (doc.size(), maxBytes);
    writeBytes (file, doc);

    std::optional<std::vector<PresetManager::Preset>> presets;
    runOnSmallStack ([&] { presets = KorvaneOD::presetsFile::read (file); });
    expectOutcome (row, presets);

    if (! presets)
        return;

    if (row.kind == Kind::manyPresets)
    {
        ASSERT_EQ (presets->size(), worst::presetsIn (frame, maxBytes));
        EXPECT_EQ (presets->back().name, "x");
    }
    else if (row.kind == Kind::longAttribute)
    {
        ASSERT_EQ (presets->size(), 1u);
        EXPECT_GT (presets->front().name.length(), (int) (maxBytes - 100));
    }
    else if (row.kind == Kind::manyNamedPresets || row.kind == Kind::presetsWithParams)
    {
        ASSERT_GT (presets->size(), row.kind == Kind::manyNamedPresets ? 700000u : 50000u);
        EXPECT_EQ (presets->back().name.toStdString(), worst::distinctName (presets->size() - 1));
        EXPECT_EQ (presets->back().values.size(), row.kind == Kind::manyNamedPresets ? 0u : 9u);
    }
    else if (row.kind == Kind::onePresetOfManyValues)
    {
        // Every identifier kept, so that a preset written again loses none.
        ASSERT_EQ (presets->size(), 1u);
        EXPECT_GT (presets->front().values.size(), 500000u);
        EXPECT_EQ (presets->front().values.count (juce::String (worst::distinctName (0))), 1u);
    }
    else
    {
        EXPECT_TRUE (presets->empty());
    }
}

/** Every kind, and those only a presets file's reader meets: its list of presets and each preset's
    values. Elements of four bytes: their tree would cost far more than the file. */
std::vector<Row> presetsFileRows()
{
    auto rows = worst::rowsOf (Outcome::refused, Outcome::read);

    for (const auto kind : worst::kPresetsFileKinds)
        rows.push_back ({ kind, Outcome::read });

    return rows;
}

INSTANTIATE_TEST_SUITE_P (Rows, PresetsFileAtLimit, ::testing::ValuesIn (presetsFileRows()), rowName);

//==============================================================================
/*  Saving, replacing and deleting in a presets file that holds the most presets it can, as a user
    does in the window. Each write puts every preset in the file again: a writer whose cost grows
    with the square of the presets stalls here until ctest's timeout. */
class PresetsFileFull : public ::testing::Test
{
protected:
    juce::File file() const   { return home.presetsFolder().getChildFile ("presets.xml"); }

    /** The presets the file holds now; none when it cannot be read. */
    std::vector<PresetManager::Preset> presetsInFile() const
    {
        return KorvaneOD::presetsFile::read (file()).value_or (std::vector<PresetManager::Preset> {});
    }

    /** Whether the presets are named as Kind::manyNamedPresets names them, from the first-th name on. */
    static ::testing::AssertionResult namedInOrder (const std::vector<PresetManager::Preset>& presets,
                                                    std::size_t count, std::uint64_t first = 0)
    {
        if (presets.size() < count)
            return ::testing::AssertionFailure() << "only " << presets.size() << " presets";

        for (std::size_t i = 0; i < count; ++i)
            if (presets[i].name.toStdString() != worst::distinctName (first + i))
                return ::testing::AssertionFailure() << "preset " << i << " is " << presets[i].name;

        return ::testing::AssertionSuccess();
    }

    TemporaryHome home;
    const worst::Frame frame { "<Presets>", "</Presets>" };
    const std::size_t maxBytes = (std::size_t) KorvaneOD::presetsFile::kMaxFileSize;
};

TEST_F (PresetsFileFull, SaveReplaceAndDeleteKeepEveryPresetInOrder)
{
    // Presets of distinct names (22 bytes each), as many as leave room for the white space our
    // writer puts around each (4 bytes: the indent and the line end) and for one more preset.
    writeBytes (file(), worst::document (Kind::manyNamedPresets, frame, maxBytes * 22 / 26 - 4096));

    runOnSmallStack ([&]
    {
        KorvaneODProcessor processor;
        auto& store = processor.presetManager;
        auto* gain = processor.valueTreeState.getParameter ("gain");
        const auto count = store.presets.size() - (std::size_t) store.factoryCount;
        ASSERT_GT (count, 500000u);

        gain->setValueNotifyingHost (0.25f);
        ASSERT_TRUE (store.savePreset ("A new one"));
        auto stored = presetsInFile();
        ASSERT_EQ (stored.size(), count + 1);
        EXPECT_TRUE (namedInOrder (stored, count));
        EXPECT_EQ (stored.back().name, "A new one");
        EXPECT_FLOAT_EQ (stored.back().values["gain"], gain->convertFrom0to1 (0.25f));

        // Saved over the preset in the middle: in its place, with the new value.
        const juce::String middle (worst::distinctName (count / 2));
        gain->setValueNotifyingHost (0.75f);
        ASSERT_TRUE (store.savePreset (middle));
        stored = presetsInFile();
        ASSERT_EQ (stored.size(), count + 1);
        EXPECT_TRUE (namedInOrder (stored, count));
        EXPECT_FLOAT_EQ (stored[count / 2].values["gain"], gain->convertFrom0to1 (0.75f));
        EXPECT_EQ (stored.back().name, "A new one");

        ASSERT_TRUE (store.deletePreset (juce::String (worst::distinctName (0))));
        stored = presetsInFile();
        ASSERT_EQ (stored.size(), count);
        EXPECT_TRUE (namedInOrder (stored, count - 1, 1));
        EXPECT_EQ (stored.back().name, "A new one");
        EXPECT_EQ (store.getUserPresets().size(), count);
    });
}

TEST_F (PresetsFileFull, AFileTooLargeToReadIsNeverWrittenAndNothingIsLost)
{
    // The most presets of 18 bytes: written again with our writer's white space they would make
    // a file beyond the limit, which would read as holding no presets at all.
    const auto doc = worst::document (Kind::manyPresets, frame, maxBytes);
    writeBytes (file(), doc);
    const auto count = worst::presetsIn (frame, maxBytes);

    runOnSmallStack ([&]
    {
        KorvaneODProcessor processor;
        auto& store = processor.presetManager;

        EXPECT_FALSE (store.savePreset ("A new one"));
        EXPECT_FALSE (store.savePreset ("x")) << "replacing";
        EXPECT_FALSE (store.deletePreset ("x"));
        EXPECT_EQ (store.getUserPresets().size(), count);
    });

    juce::MemoryBlock kept;
    ASSERT_TRUE (file().loadFileAsData (kept));
    EXPECT_TRUE (kept.matches (doc.data(), doc.size())) << "the file changed";
}

//==============================================================================
/*  A host's saved state at its limit (KorvaneODProcessor::kMaxStateBytes of text, framed), less
    room for what a restore adds (a child for each parameter the state lacks), so that a state
    that is read is still within the limit when it is saved again. The document names the tone,
    so that a state that is read shows. */
constexpr std::size_t kStateBytes = (std::size_t) KorvaneODProcessor::kMaxStateBytes + 8 - 4096;
constexpr float kToneBefore = 0.9f, kToneInState = 0.25f;

float plainValue (KorvaneODProcessor& processor, const char* id)
{
    return processor.valueTreeState.getRawParameterValue (id)->load();
}

/** The processor's gain after restoring a state whose gain is this text. */
float gainRestoredFrom (const std::string& text)
{
    KorvaneODProcessor processor;
    const auto blob = worst::stateBlob ("<Parameters><PARAM id=\"gain\" value=\"" + text + "\"/></Parameters>");
    processor.setStateInformation (blob.data(), (int) blob.size());
    return plainValue (processor, "gain");
}

class PluginStateAtLimit : public ::testing::TestWithParam<Row>
{
protected:
    TemporaryHome home;
};

TEST_P (PluginStateAtLimit, IsRestoredOrRefusedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const worst::Frame frame { "<Parameters><PARAM id=\"tone\" value=\"0.25\"/>", "</Parameters>" };
    const auto doc = worst::document (row.kind, frame, kStateBytes - worst::kStateBlobFraming,
                                      { "PARAM id=\"gain\"", "value", "0.5", '0' });
    const auto blob = worst::stateBlob (doc);
    ASSERT_LE (blob.size(), kStateBytes);

    KorvaneODProcessor processor;
    auto* tone = processor.valueTreeState.getParameter ("tone");
    tone->setValueNotifyingHost (tone->convertTo0to1 (kToneBefore));

    runOnSmallStack ([&] { processor.setStateInformation (blob.data(), (int) blob.size()); });

    const auto restored = plainValue (processor, "tone") == kToneInState;

    if (row.outcome == Outcome::refused)
    {
        EXPECT_FALSE (restored) << "restored a state that is not ours";
    }
    else if (row.outcome == Outcome::read)
    {
        EXPECT_TRUE (restored) << "refused a state that is ours";
    }

    if (! restored)
    {
        EXPECT_EQ (plainValue (processor, "tone"), kToneBefore) << "a refused state changed a parameter";
        return;
    }

    if (row.kind == Kind::longAttribute)
    {
        EXPECT_EQ (plainValue (processor, "gain"), gainRestoredFrom ("0.5"));
    }

    // What was restored is given back whole, and restores again.
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    KorvaneODProcessor again;
    again.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (plainValue (again, "tone"), kToneInState);
}

TEST_F (PluginStateAtLimit, AStateOneByteBeyondTheLimitIsRefused)
{
    // Text padded with a comment to exactly the limit (with its zero byte), then one more.
    const std::string head = "<Parameters><PARAM id=\"tone\" value=\"0.25\"/><!--", tail = "--></Parameters>";

    for (const auto extra : { 0, 1 })
    {
        SCOPED_TRACE (extra);
        const auto padding = (std::size_t) KorvaneODProcessor::kMaxStateBytes - 1 - head.size() - tail.size() + (std::size_t) extra;
        const auto blob = worst::stateBlob (head + std::string (padding, 'x') + tail);

        KorvaneODProcessor processor;
        auto* tone = processor.valueTreeState.getParameter ("tone");
        tone->setValueNotifyingHost (tone->convertTo0to1 (kToneBefore));
        processor.setStateInformation (blob.data(), (int) blob.size());
        EXPECT_EQ (plainValue (processor, "tone"), extra == 0 ? kToneInState : kToneBefore);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, PluginStateAtLimit, ::testing::ValuesIn (worst::rowsOf (Outcome::refused, Outcome::read)), rowName);

//==============================================================================
/*  The window's settings file at its limit (kMaxWindowSettingsBytes). A document that is
    read gives the stored value; one that is refused gives the fallback. */
class WindowSettingsAtLimit : public ::testing::TestWithParam<Row>
{
protected:
    TemporaryHome home;
};

TEST_P (WindowSettingsAtLimit, IsReadOrRefusedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const worst::Frame frame { "<PROPERTIES><VALUE name=\"size\" val=\"5\"/>", "</PROPERTIES>" };
    const auto maxBytes = KorvaneOD::kMaxWindowSettingsBytes;

    const auto file = home.folder().getChildFile ("window.settings");
    const auto doc = worst::document (row.kind, frame, maxBytes, { "VALUE name=\"long\"", "val", "7", 'x' });
    ASSERT_LE (doc.size(), maxBytes);
    writeBytes (file, doc);

    std::optional<int> size, longValue;

    runOnSmallStack ([&]
    {
        const KorvaneOD::WindowSettings settings (file);

        if (const auto value = settings.getInt ("size", -1); value != -1)
            size = value;

        longValue = settings.getInt ("long", -1);
    });

    expectOutcome (row, size);

    if (size)
    {
        EXPECT_EQ (*size, 5);
        EXPECT_EQ (*longValue, row.kind == Kind::longAttribute ? 7 : -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, WindowSettingsAtLimit, ::testing::ValuesIn (worst::rowsOf (Outcome::either, Outcome::either)), rowName);

//==============================================================================
/*  The Standalone's settings file at its limit (kMaxStandaloneSettingsBytes), less room for what
    writing it again adds (the framework's header, line breaks and indentation: a file that grows
    beyond the limit is refused), cleaned as the app cleans it before it starts. A document that
    is read gives the stored value; one that is refused gives none, and is kept aside. */
class StandaloneSettingsAtLimit : public ::testing::TestWithParam<Row>
{
protected:
    /** The values the app starts with after cleaning a file of these bytes. */
    juce::StringPairArray clean (const std::string& doc)
    {
        const auto file = home.folder().getChildFile ("Korvane OD.settings");
        writeBytes (file, doc);

        juce::StringPairArray values;
        runOnSmallStack ([&] { values = KorvaneOD::standalone::makeSettingsSafeToRead (file).values; });
        return values;
    }

    static constexpr auto kMaxBytes = KorvaneOD::standalone::kMaxStandaloneSettingsBytes - 4096;
    const worst::Frame frame { "<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/>", "</PROPERTIES>" };
    TemporaryHome home;
};

TEST_P (StandaloneSettingsAtLimit, IsCleanedWithoutCrashOrStall)
{
    const auto& row = GetParam();
    const auto doc = worst::document (row.kind, frame, kMaxBytes, { "VALUE name=\"long\"", "val", "7", 'x' });
    ASSERT_LE (doc.size(), kMaxBytes);

    const auto values = clean (doc);
    std::optional<juce::String> windowX;

    if (values.containsKey ("windowX"))
        windowX = values["windowX"];

    expectOutcome (row, windowX);

    if (windowX)
    {
        EXPECT_EQ (*windowX, "12");
    }
}

INSTANTIATE_TEST_SUITE_P (Rows, StandaloneSettingsAtLimit, ::testing::ValuesIn (worst::rowsOf (Outcome::either, Outcome::either)), rowName);

TEST_F (StandaloneSettingsAtLimit, NamesSpreadOverTheValuesShareOneAllowance)
{
    // Each value holds a document (as text, which the clean-up reads on its own) of new element
    // names, each below a document's own allowance, in the order that costs the framework's name
    // pool the most; together they hold far more than any one document may.
    for (const bool descending : { true, false })
    {
        SCOPED_TRACE (descending ? "descending" : "ascending");
        std::string doc = frame.open;
        std::uint64_t next = 0;

        for (int value = 0;; ++value)
        {
            std::string text = "&lt;a&gt;";

            for (int i = 0; i < KorvaneOD::kMaxXmlNames / 2; ++i)
                text += "&lt;" + worst::distinctName (next++, descending) + "/&gt;";

            const auto element = "<VALUE name=\"v" + std::to_string (value) + "\" val=\"" + text + "&lt;/a&gt;\"/>";

            if (doc.size() + element.size() + frame.close.size() > kMaxBytes)
                break;

            doc += element;
        }

        doc += frame.close;
        const auto values = clean (doc);

        // The first values fit the file's allowance and are kept; the rest are dropped.
        EXPECT_EQ (values["windowX"], "12");
        EXPECT_TRUE (values.containsKey ("v0"));
        EXPECT_FALSE (values.containsKey ("v3"));
    }
}

} // namespace
