/*
 * Tests how the audio processor saves and restores its parameter state as a framed binary blob.
 * Small helpers read and set plain parameter values, write and read the 8-byte header (a 32-bit
 * magic, then a 32-bit little-endian text length), and build blobs around hand-written XML so
 * framing and text can be damaged on purpose. Most tests first move all parameters off their
 * defaults with kMoved, restore a blob, and then compare every value. This separates a blob that
 * was rejected from one that silently fell back to defaults. Saved states are then fed to fresh
 * instances to check that each save restores again.
 */
#include "PluginProcessor.h"
#include "SmallStack.h"
#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace
{

using KorvaneOD::test::TemporaryHome;
using KorvaneOD::test::runOnSmallStack;

// The nine parameter identifiers that allValues snapshots. Any test comparing whole snapshots
// covers exactly these.
const char* const kIds[] = { "gain", "fat", "hot", "tone", "volume", "oversampling", "input", "output", "bypass" };

// Reads the plain (denormalised) value from the tree state's atomic, i.e. the value after any
// snapping or clamping by the parameter's range.
float plain (KorvaneODProcessor& p, const char* id)
{
    return p.valueTreeState.getRawParameterValue (id)->load();
}

// Sets a plain value by converting it to the 0..1 form with the parameter's own range, so the
// stored value is snapped to that range. For example, a value of 2.0 for the stepped oversampling
// parameter stays 2.0.
void setPlain (KorvaneODProcessor& p, const char* id, float value)
{
    auto* parameter = p.valueTreeState.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

// Builds a map from identifier to plain value so that two instances, or one instance before and
// after a restore, compare with a single equality.
std::map<std::string, float> allValues (KorvaneODProcessor& p)
{
    std::map<std::string, float> values;

    for (const auto* id : kIds)
        values[id] = plain (p, id);

    return values;
}

/** A set of values away from every default, so that a restore that falls back to defaults
    shows. */
const std::map<std::string, float> kMoved { { "gain", 0.8f }, { "fat", 0.1f }, { "hot", 0.3f },
                                            { "tone", 0.9f }, { "volume", 0.7f }, { "oversampling", 2.0f },
                                            { "input", -6.0f }, { "output", 12.5f }, { "bypass", 1.0f } };

// Applies each entry through setPlain, so the host is notified per parameter, as it would be for
// edits by a user.
void setAll (KorvaneODProcessor& p, const std::map<std::string, float>& values)
{
    for (const auto& [id, value] : values)
        setPlain (p, id.c_str(), value);
}

// Returns exactly what the processor hands a host to store, header and terminator included.
juce::MemoryBlock stateOf (KorvaneODProcessor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

// Assembles the byte at offset as the lowest and the one at offset + 3 as the highest; the caller
// must make sure four bytes exist there.
std::uint32_t readLittleEndian32 (const juce::MemoryBlock& block, size_t offset)
{
    const auto* bytes = static_cast<const std::uint8_t*> (block.getData()) + offset;
    return (std::uint32_t) bytes[0] | ((std::uint32_t) bytes[1] << 8)
         | ((std::uint32_t) bytes[2] << 16) | ((std::uint32_t) bytes[3] << 24);
}

// Writes the lowest byte first, so readLittleEndian32 at the same offset returns value unchanged.
void writeLittleEndian32 (juce::MemoryBlock& block, size_t offset, std::uint32_t value)
{
    auto* bytes = static_cast<std::uint8_t*> (block.getData()) + offset;

    for (int i = 0; i < 4; ++i)
        bytes[i] = (std::uint8_t) (value >> (8 * i));
}

// Expected in the first four bytes of every blob; the first test checks it against the same bytes
// read as text.
constexpr std::uint32_t kMagic = 0x21324356;

/** A blob around the given text: magic, length field (the text's size unless given), the
    text and, unless left out, the zero byte. */
juce::MemoryBlock makeBlob (const std::string& text,
                            std::optional<std::int64_t> lengthField = std::nullopt,
                            std::uint32_t magic = kMagic,
                            bool terminate = true)
{
    // The block is zero-filled, so when terminate is true the last byte is already the zero byte.
    // For a 10-byte text that gives 19 bytes, with the zero at index 18.
    juce::MemoryBlock block (8 + text.size() + (terminate ? 1 : 0), true);
    writeLittleEndian32 (block, 0, magic);
    // A negative lengthField wraps under the unsigned conversion, so -5 is written as 4294967291.
    writeLittleEndian32 (block, 4, (std::uint32_t) lengthField.value_or ((std::int64_t) text.size()));
    // Copies only the text; the zero byte, if any, was left by the zero fill.
    block.copyFrom (text.data(), 8, text.size());
    return block;
}

// Strips the 8-byte header and the one trailing zero byte, so the blob must hold at least 9 bytes
// and end with that terminator.
std::string xmlText (const juce::MemoryBlock& blob)
{
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

// Each test owns a TemporaryHome for its whole run; NumberTextTest uses the same kind of member to
// place its presets file.
class PluginStateTest : public ::testing::Test
{
protected:
    TemporaryHome home;
};

//==============================================================================
TEST_F (PluginStateTest, NewInstanceWritesTheParameterTreeInItsFramedSingleLineForm)
{
    KorvaneODProcessor processor;
    const auto blob = stateOf (processor);

    // At least one text byte beyond the header and terminator, so the reads below stay in bounds.
    ASSERT_GT (blob.getSize(), 9u);
    EXPECT_EQ (std::string (static_cast<const char*> (blob.getData()), 4), "VC2!");
    EXPECT_EQ (readLittleEndian32 (blob, 0), kMagic);
    // The length field counts only the text: the blob size less the 8-byte header and the 1-byte
    // terminator.
    EXPECT_EQ (readLittleEndian32 (blob, 4), blob.getSize() - 9);
    EXPECT_EQ (static_cast<const char*> (blob.getData())[blob.getSize() - 1], 0);

    const auto text = xmlText (blob);
    // The text may not contain any zero byte of its own, and no CR or LF, which makes it a single
    // line.
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find_first_of ("\r\n"), std::string::npos);

    // The writer follows the declaration with one space before the root; paramsXml copies that
    // form.
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> ";
    ASSERT_EQ (text.substr (0, declaration.size()), declaration);

    // Identifier order, plain values; the volume default is the float nearest 0.298 written
    // as the double it widens to, not as the short decimal.
    EXPECT_EQ (text.substr (declaration.size()),
               "<Parameters>"
               "<PARAM id=\"bypass\" value=\"0.0\"/>"
               "<PARAM id=\"fat\" value=\"0.5\"/>"
               "<PARAM id=\"gain\" value=\"0.5\"/>"
               "<PARAM id=\"hot\" value=\"0.0\"/>"
               "<PARAM id=\"input\" value=\"0.0\"/>"
               "<PARAM id=\"output\" value=\"0.0\"/>"
               "<PARAM id=\"oversampling\" value=\"1.0\"/>"
               "<PARAM id=\"tone\" value=\"0.5\"/>"
               "<PARAM id=\"volume\" value=\"0.2980000078678131\"/>"
               "</Parameters>");
}

TEST_F (PluginStateTest, SaveRestoreSaveReproducesValuesAndBytes)
{
    KorvaneODProcessor source;
    // kMoved changes every parameter, so a field that failed to restore would show as a default
    // rather than pass by chance.
    setAll (source, kMoved);
    const auto saved = stateOf (source);

    KorvaneODProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    for (const auto& [id, value] : kMoved)
        EXPECT_FLOAT_EQ (plain (restored, id.c_str()), value) << id;

    // The host-facing bypass parameter must follow the restored "bypass" value of 1.0, read here
    // in its normalised form.
    EXPECT_TRUE (restored.getBypassParameter()->getValue() > 0.5f);
    // Byte equality means the writer is deterministic: the same values always give the same blob.
    EXPECT_EQ (stateOf (restored), saved);
}

//==============================================================================
struct BlobCase
{
    const char* name;
    // Built lazily so each case makes its own fresh block.
    std::function<juce::MemoryBlock()> blob;
    // Empty means the blob must change nothing; every parameter then keeps its kMoved value.
    std::map<std::string, float> changed; // the parameters the restore must change, to these values
};

// Wraps children in the writer's own declaration-and-space form, with a root tag name a case can
// change.
std::string paramsXml (const std::string& children, const std::string& root = "Parameters")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">" + children + "</" + root + ">";
}

// 0.9 differs from both the gain default of 0.5 and kMoved's 0.8, so an applied restore is always
// visible.
const std::string kGainTo09 = "<PARAM id=\"gain\" value=\"0.9\"/>";

// Concatenates s times copies; times of zero or less yields an empty string.
std::string repeatText (const std::string& s, int times)
{
    std::string result;

    for (int i = 0; i < times; ++i)
        result += s;

    return result;
}

TEST_F (PluginStateTest, RestoreAppliesOrRejectsEachKindOfBlob)
{
    // Rejected blobs have an empty change map. Accepted ones list only what they change, and
    // clamping is shown by numbers: output -inf becomes the range start -24, input 30 becomes 24,
    // oversampling 1.6 and 7 become 2 and 0.4 becomes 0. Text that is not a number or is nan
    // becomes 0, and a PARAM with no value sets gain to its default of 0.5.
    const std::vector<BlobCase> cases {
        { "eight bytes", [] { auto b = makeBlob (paramsXml (kGainTo09)); b.setSize (8); return b; }, {} },
        { "length field 0", [] { return makeBlob (paramsXml (kGainTo09), 0); }, {} },
        { "negative length field", [] { return makeBlob (paramsXml (kGainTo09), -5); }, {} },
        { "wrong magic", [] { return makeBlob (paramsXml (kGainTo09), std::nullopt, 0x21334356); }, {} },
        { "text that does not parse", [] { return makeBlob ("<Parameters><PARAM id=\"gain\" value="); }, {} },
        { "first text byte zero", [] { auto b = makeBlob (paramsXml (kGainTo09)); static_cast<char*> (b.getData())[8] = 0; return b; }, {} },
        { "root of another kind", [] { return makeBlob (paramsXml (kGainTo09, "Presets")); }, {} },
        { "length beyond the data", [] { return makeBlob (paramsXml (kGainTo09), 100000); }, { { "gain", 0.9f } } },
        { "length beyond the data, no zero byte",
          [] { return makeBlob (paramsXml (kGainTo09), 100000, kMagic, false); }, { { "gain", 0.9f } } },
        { "root in lower case", [] { return makeBlob (paramsXml (kGainTo09, "parameters")); }, { { "gain", 0.9f } } },
        { "value that is not a number",
          [] { return makeBlob (paramsXml ("<PARAM id=\"gain\" value=\"loud\"/><PARAM id=\"input\" value=\"abc\"/>")); },
          { { "gain", 0.0f }, { "input", 0.0f } } },
        { "value nan", [] { return makeBlob (paramsXml ("<PARAM id=\"tone\" value=\"nan\"/>")); }, { { "tone", 0.0f } } },
        { "value inf", [] { return makeBlob (paramsXml ("<PARAM id=\"output\" value=\"-inf\"/>")); }, { { "output", -24.0f } } },
        { "text cut off inside a character", [] { return makeBlob (paramsXml (kGainTo09).substr (0, 70) + "\xf0"); }, {} },
        { "character reference cut off at the end", [] { return makeBlob ("<Parameters>" + kGainTo09 + "&#x"); }, {} },
        { "malformed character in an attribute",
          [] { return makeBlob (paramsXml ("<PARAM id=\"gain\" note=\"\xc3(\xff\" value=\"0.9\"/>")); }, { { "gain", 0.9f } } },
        { "exponents of many digits",
          [] { return makeBlob (paramsXml ("<PARAM id=\"input\" value=\"-2.5e+0000012345678901\"/>"
                                           "<PARAM id=\"fat\" value=\" 7e-99999999999x\"/>")); },
          { { "input", -24.0f }, { "fat", 0.0f } } },
        { "oversampling 1.6", [] { return makeBlob (paramsXml ("<PARAM id=\"oversampling\" value=\"1.6\"/>")); },
          { { "oversampling", 2.0f } } },
        { "oversampling 0.4", [] { return makeBlob (paramsXml ("<PARAM id=\"oversampling\" value=\"0.4\"/>")); },
          { { "oversampling", 0.0f } } },
        { "oversampling 7", [] { return makeBlob (paramsXml ("<PARAM id=\"oversampling\" value=\"7\"/>")); },
          { { "oversampling", 2.0f } } },
        { "input 30", [] { return makeBlob (paramsXml ("<PARAM id=\"input\" value=\"30\"/>")); }, { { "input", 24.0f } } },
        { "bypass 0.3", [] { return makeBlob (paramsXml ("<PARAM id=\"bypass\" value=\"0.3\"/>")); }, { { "bypass", 0.0f } } },
        { "gain without value", [] { return makeBlob (paramsXml ("<PARAM id=\"gain\"/>")); }, { { "gain", 0.5f } } },
        { "identifier in another letter case", [] { return makeBlob (paramsXml ("<PARAM id=\"Gain\" value=\"0.9\"/>")); }, {} },
        { "child of another type naming a parameter",
          [] { return makeBlob (paramsXml ("<KNOB id=\"fat\" value=\"0.25\"/>")); }, { { "fat", 0.25f } } },
        { "children and attributes naming nothing",
          [] { return makeBlob (paramsXml ("<PARAM id=\"drive\" value=\"0.3\"/><Extra/>"
                                           "<PARAM id=\"hot\" value=\"0.75\" colour=\"red\"/>")); },
          { { "hot", 0.75f } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // A fresh instance for each case, so no case can inherit state from an earlier one.
        KorvaneODProcessor processor;
        setAll (processor, kMoved);
        const auto before = allValues (processor);

        const auto blob = c.blob();
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // Starts from the snapshot and overrides only the parameters the case names, so an
        // unexpected change to any other parameter fails.
        auto expected = before;

        for (const auto& [id, value] : c.changed)
            expected[id] = value;

        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (plain (processor, id.c_str()), value) << id;
    }
}

TEST_F (PluginStateTest, PartialStateSetsOnlyWhatItNamesAndIsWrittenBackInRestoredOrder)
{
    KorvaneODProcessor processor;
    setAll (processor, kMoved);

    // "0.250" is not how the tree would write 0.25: an untouched restored value keeps its text.
    const auto blob = makeBlob (paramsXml ("<PARAM id=\"gain\" value=\"0.250\" note=\"kept\"/>"
                                           "<PARAM id=\"mystery\" value=\"3\"/>"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    // Only gain moves; every other parameter must keep its kMoved value because the state does not
    // name it.
    auto expected = kMoved;
    expected["gain"] = 0.25f;

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (plain (processor, id.c_str()), value) << id;

    const auto text = xmlText (stateOf (processor));
    const auto rootStart = text.find ("<Parameters>");
    ASSERT_NE (rootStart, std::string::npos);
    const auto body = text.substr (rootStart);

    // rfind with position 0 succeeds only at index 0, so this is a prefix test: the restored
    // children come first, with their original text and extra attribute.
    EXPECT_EQ (body.rfind ("<Parameters><PARAM id=\"gain\" value=\"0.250\" note=\"kept\"/>"
                           "<PARAM id=\"mystery\" value=\"3\"/>", 0), 0u) << body;

    // The parameters the state lacked follow in identifier order.
    size_t position = 0;

    // Each search starts at the previous match, so the identifiers must appear in this order after
    // the restored children.
    for (const auto* id : { "bypass", "fat", "hot", "input", "output", "oversampling", "tone", "volume" })
    {
        const auto next = body.find ("<PARAM id=\"" + std::string (id) + "\"", position);
        ASSERT_NE (next, std::string::npos) << id;
        position = next;
    }

    // The appended children carry the values their parameters kept, so the whole state
    // restores into a fresh instance to the same values.
    KorvaneODProcessor other;
    // Saves the merged tree (restored children plus appended ones) and restores it elsewhere; the
    // values match only if the appended children carry the current values.
    const auto again = stateOf (processor);
    other.setStateInformation (again.getData(), (int) again.getSize());

    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (plain (other, id.c_str()), value) << id;
}

TEST_F (PluginStateTest, LowerCaseRootIsKeptInLaterStates)
{
    KorvaneODProcessor processor;
    const auto blob = makeBlob (paramsXml (kGainTo09, "parameters"));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    const auto text = xmlText (stateOf (processor));
    // The root name from the restored state, lower case included, is written back rather than
    // replaced with the usual capitalised one.
    EXPECT_NE (text.find ("> <parameters><PARAM id=\"gain\" value=\"0.9\"/>"), std::string::npos) << text;
    EXPECT_EQ (text.find ("<Parameters>"), std::string::npos);
}

TEST_F (PluginStateTest, RestoreLeavesTheLoadedPresetAlone)
{
    KorvaneODProcessor processor;
    // Loads a factory preset first, so the restore below can be checked against the preset
    // manager's current name and factory flag.
    processor.presetManager.loadMenuEntry ({ "Blues Crunch", true, false });

    const auto blob = makeBlob (paramsXml (kGainTo09));
    processor.setStateInformation (blob.getData(), (int) blob.getSize());

    EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.9f);
    // Restoring sets parameters but does not touch the preset manager's record of what was loaded.
    EXPECT_EQ (processor.presetManager.currentName, "Blues Crunch");
    EXPECT_TRUE (processor.presetManager.currentIsFactory);
}

TEST_F (PluginStateTest, DeeplyNestedStateIsRefusedWithoutRunningOutOfStack)
{
    std::string deep;

    // 30000 open tags that are never closed, each one level deeper than the last.
    for (int i = 0; i < 30000; ++i)
        deep += "<PARAM id=\"gain\" value=\"0.1\">";

    const auto deepBlob = makeBlob (paramsXml (kGainTo09 + deep));
    const auto plainBlob = makeBlob (paramsXml (kGainTo09));

    KorvaneODProcessor processor;
    setAll (processor, kMoved);
    // Snapshot after kMoved, so a partial apply of the deep blob would show.
    const auto before = allValues (processor);

    // The framework's parser recurses once per level; a host may restore on a thread with
    // little stack.
    runOnSmallStack ([&]
    {
        processor.setStateInformation (deepBlob.getData(), (int) deepBlob.getSize());
        // The deep blob is refused as a whole: not even the gain child before the nesting applies.
        EXPECT_EQ (allValues (processor), before);

        // The same instance must still accept a normal state after refusing the deep one.
        processor.setStateInformation (plainBlob.getData(), (int) plainBlob.getSize());
        EXPECT_FLOAT_EQ (plain (processor, "gain"), 0.9f);
    });
}

/** Blobs found by fuzzing: each hung or crashed the host, or restored in one instance but not in
    the next. The plain values in them still restore, and what the instance saves then restores
    the same in a new one. */
TEST_F (PluginStateTest, FuzzedBlobsRestoreOnceAndTheSavedStateRestoresAgain)
{
    const struct
    {
        const char* name;
        std::string text;
        // Whether gain should end at the blob's 0.9, or stay at the 0.5 set below.
        bool restores;
    } cases[] = {
        { "processing instruction then text", paramsXml (kGainTo09 + "<?x?>t"), true },
        { "overlong less-than signs", paramsXml (kGainTo09 + repeatText ("\xe0\x80\xbc" "PARAM", 30000)), true },
        { "character beyond Unicode", paramsXml ("<PARAM id=\"gain\" value=\"0.9\" note=\"\xf4\x90\x80\x80\"/>"), true },
        { "reference beyond Unicode", paramsXml ("<PARAM id=\"gain\" value=\"0.9\" note=\"&#1114112;\"/>"), true },
        { "doctype inside the root", paramsXml (kGainTo09 + "<!DOCTYPE a [" + repeatText ("<a>", 30000) + "]>"), false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        KorvaneODProcessor first;
        // 0.5 is the expected gain when a case does not restore, so it is set explicitly.
        setPlain (first, "gain", 0.5f);
        const auto blob = makeBlob (c.text);

        runOnSmallStack ([&] { first.setStateInformation (blob.getData(), (int) blob.getSize()); });
        EXPECT_FLOAT_EQ (plain (first, "gain"), c.restores ? 0.9f : 0.5f);

        const auto saved = stateOf (first);
        KorvaneODProcessor second;
        second.setStateInformation (saved.getData(), (int) saved.getSize());
        // The state first saved after a damaged restore must rebuild the same nine values in a new
        // instance.
        EXPECT_EQ (allValues (second), allValues (first));
    }
}

/** A restored state keeps what it holds beside the parameters, and the writer escapes that again
    ('>' as "&gt;", every character beyond ASCII as "&#20013;"), so a state read within the bound
    can grow beyond it when it is saved. What is saved must restore: beside the parameters it
    keeps only what still fits, and the parameters always. */
TEST_F (PluginStateTest, AStateThatRestoredIsSavedWithinTheBound)
{
    // Wraps repeatText so the case table below reads compactly.
    const auto repeated = [] (const std::string& piece, int times) { return repeatText (piece, times); };
    const std::string cjk = "\xe4\xb8\xad"; // U+4E2D, written back as "&#20013;"

    const struct
    {
        const char* name;
        // Inserted straight after the root tag name, so it must start with a space.
        std::string root;       // the root's attributes beside the parameters'
        std::string children;   // children beside the parameters'
        bool kept;              // whether what they hold is saved again
        // When true, the instances are built as LV2 plugins and the blob adds a bypass child set
        // to 1.0.
        bool lv2;
    } cases[] = {
        { "a root attribute of 330,000 CJK characters (990 KB, 2.64 MB escaped)",
          " note=\"" + repeated (cjk, 330000) + "\"", "", false, false },
        { "a foreign child's attribute of 300,000 '>' (300 KB, 1.2 MB escaped)",
          "", "<Extra text=\"" + repeated (">", 300000) + "\"/>", false, false },
        { "the same in the LV2, bypassed", " note=\"" + repeated (cjk, 330000) + "\"", "", false, true },
        { "a root attribute of 100,000 CJK characters (300 KB, 800 KB escaped)",
          " note=\"" + repeated (cjk, 100000) + "\"", "", true, false },
    };

    const auto makeProcessor = [] (bool lv2)
    {
        if (lv2)
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);

        auto processor = std::make_unique<KorvaneODProcessor>();
        // Reset immediately so later instances, in this test or others, are built with the
        // undefined wrapper type.
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        return processor;
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bypassChild = std::string (c.lv2 ? "<PARAM id=\"bypass\" value=\"1.0\"/>" : "");
        const auto blob = makeBlob ("<Parameters" + c.root + ">" + bypassChild + kGainTo09
                                    + "<PARAM id=\"volume\" value=\"0.2\"/>" + c.children + "</Parameters>");
        // The input text itself is within kMaxStateBytes; only its escaped re-save could exceed
        // it.
        ASSERT_LE (blob.getSize() - 9, (size_t) KorvaneODProcessor::kMaxStateBytes);

        auto first = makeProcessor (c.lv2);
        first->setStateInformation (blob.getData(), (int) blob.getSize());
        ASSERT_FLOAT_EQ (plain (*first, "gain"), 0.9f);
        ASSERT_FLOAT_EQ (plain (*first, "volume"), 0.2f);

        const auto saved = stateOf (*first);
        EXPECT_LE (saved.getSize() - 9, (size_t) KorvaneODProcessor::kMaxStateBytes) << "saved beyond the bound";

        const auto text = xmlText (saved);
        // Kept is true when the root note attribute or the Extra child survives the save. The 990
        // KB and 1.2 MB cases must drop them, while the 300 KB case, at 800 KB escaped, must keep
        // them.
        EXPECT_EQ (text.find ("note=") != std::string::npos || text.find ("<Extra") != std::string::npos, c.kept);

        auto second = makeProcessor (c.lv2);
        second->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_FLOAT_EQ (plain (*second, "gain"), 0.9f) << "the saved state did not restore";
        EXPECT_FLOAT_EQ (plain (*second, "volume"), 0.2f);
        EXPECT_EQ (allValues (*second), allValues (*first));
        // A second save gives the same bytes, so trimming to the bound gives a stable result
        // rather than changing on each round.
        EXPECT_EQ (stateOf (*second), saved) << "saved again, the state changed";
    }
}

/** Both readers of number texts from outside, the state and the presets file, read every text
    the same way. */
struct NumberTextCase
{
    const char* name;
    std::string text;
    float input;   // the input trim (-24..24 dB) after the text is restored or loaded
    // Exact text value as parsed; infinities are stored as they are, while the live parameter
    // clamps them.
    float stored;  // the value the preset keeps
};

// Lets gtest print a case by its name instead of its raw bytes.
void PrintTo (const NumberTextCase& c, std::ostream* out)   { *out << c.name; }

class NumberTextTest : public ::testing::TestWithParam<NumberTextCase>
{
protected:
    TemporaryHome home;
};

TEST_P (NumberTextTest, ReadsTheSameFromAStateAndFromThePresetsFile)
{
    const auto& c = GetParam();

    KorvaneODProcessor restored;
    // 7.0 is never an expected result, so a reader that ignored the text would fail.
    setPlain (restored, "input", 7.0f);
    const auto blob = makeBlob (paramsXml ("<PARAM id=\"input\" value=\"" + c.text + "\"/>"));
    restored.setStateInformation (blob.getData(), (int) blob.getSize());
    EXPECT_FLOAT_EQ (plain (restored, "input"), c.input);

    const auto presetsFolder = home.presetsFolder();
    ASSERT_TRUE (presetsFolder.createDirectory().wasOk());
    // The same number text placed in a one-preset presets file, under an input Param named N.
    const auto document = "<Presets><Preset name=\"N\"><Param id=\"input\" value=\"" + c.text + "\"/></Preset></Presets>";
    ASSERT_TRUE (presetsFolder.getChildFile ("presets.xml").replaceWithData (document.data(), document.size()));

    KorvaneODProcessor loaded;
    setPlain (loaded, "input", 7.0f);
    const auto users = loaded.presetManager.getUserPresets();
    ASSERT_EQ (users.size(), 1u);
    // Exact equality, since stored values include infinities: "-inf" is stored as minus infinity
    // and loads into input as -24.
    EXPECT_EQ (users[0].values.at ("input"), c.stored);

    // Loading through the menu entry must clamp the stored value exactly as the state restore did.
    loaded.presetManager.loadMenuEntry ({ "N", false, false });
    EXPECT_FLOAT_EQ (plain (loaded, "input"), c.input);
}

const float kInf = std::numeric_limits<float>::infinity();

// Worked cases: "0.5e+" with 19 zeros and a 1 means 5. An exponent of 3000000000 is beyond a
// 32-bit int yet still gives infinity, stored as such and loaded as 24. A fraction of 5000 zeros
// then 7 rounds to 12 in float. A zero significand with any exponent stays 0, and hexadecimal text
// reads as not a number, i.e. 0.
INSTANTIATE_TEST_SUITE_P (Cases, NumberTextTest, ::testing::Values (
    NumberTextCase { "Plain", "-3.5", -3.5f, -3.5f },
    NumberTextCase { "WhiteSpaceAround", "  0.5  ", 0.5f, 0.5f },
    NumberTextCase { "NotANumber", "loud", 0.0f, 0.0f },
    NumberTextCase { "Nan", "nan", 0.0f, 0.0f },
    NumberTextCase { "NegativeNanInCapitals", "-NaN", 0.0f, 0.0f },
    NumberTextCase { "MinusInfinity", "-inf", -24.0f, -kInf },
    NumberTextCase { "HexadecimalIsNotRead", "0x10", 0.0f, 0.0f },
    NumberTextCase { "ExponentOfNineDigits", "1e999999999", 24.0f, kInf },
    NumberTextCase { "ExponentOfTenDigits", "1e3000000000", 24.0f, kInf },
    NumberTextCase { "NegativeExponentOfManyDigits", "-7e-000099999999999", 0.0f, 0.0f },
    NumberTextCase { "ExponentWithLeadingZeros", "0.5e+0000000000000000001", 5.0f, 5.0f },
    NumberTextCase { "IntegerPartOfFiveThousandDigits", "1" + std::string (5000, '0'), 24.0f, kInf },
    NumberTextCase { "NegativeIntegerPartOfFiveThousandDigits", "-" + std::string (5000, '9') + ".5", -24.0f, -kInf },
    NumberTextCase { "FractionOfFiveThousandDigits", "12." + std::string (5000, '0') + "7", 12.0f, 12.0f },
    NumberTextCase { "ZeroWithAnExponentOfFourDigits", "0e1234", 0.0f, 0.0f },
    NumberTextCase { "ZeroWithTheLargestExponent", "0.0e999", 0.0f, 0.0f },
    NumberTextCase { "NegativeZerosWithAnExponentOfManyDigits", "-00.000E+99999999999", 0.0f, 0.0f }),
    [] (const ::testing::TestParamInfo<NumberTextCase>& c) { return std::string (c.param.name); });

//==============================================================================
/** Whatever bytes a host hands back, every parameter ends inside its range (the render thread
    reads these values unchecked), and what the processor saves afterwards is a state it accepts. */
TEST_F (PluginStateTest, MutatedBlobsNeverLeaveAParameterOutOfRange)
{
    KorvaneODProcessor source;
    setAll (source, kMoved);
    // Each mutation starts from this valid saved state of the kMoved values.
    const auto base = stateOf (source);

    // Pieces that reach the number parser and the XML reader: special values, overflowing
    // exponents, bare markup, character references and partial PARAM elements.
    const std::vector<std::string> tokens { "nan", "inf", "-", "1e39", "\"", "<", ">", "/>", "&#0;", "&amp;",
                                            "<PARAM id=\"gain\" value=\"nan\"/>", "<PARAM id=\"input\"/>",
                                            "<PARAM/>", "value=\"-1e300\"", "id=\"oversampling\"", "\xff\xfe", "\xc3",
                                            "e12345678901", "E-00000000000099999999999", "&#99999999999;" };

    // One target for all iterations, so each restore starts from whatever the previous blobs left
    // behind.
    KorvaneODProcessor target;
    // Fixed seed, so a failing iteration number reproduces the same blob.
    std::mt19937 random (20240611u);

    // Uniform over 0..size-1; size must be non-zero.
    const auto randomIndex = [&random] (size_t size) { return std::uniform_int_distribution<size_t> (0, size - 1) (random); };

    // Most mutations work inside the text, so that most blobs still parse and reach the
    // parameters; a few break the framing.
    std::discrete_distribution<int> kind ({ 3.0, 4.0, 2.0, 2.0, 1.0, 1.0 });

    for (int iteration = 0; iteration < 10000; ++iteration)
    {
        std::string bytes (static_cast<const char*> (base.getData()), base.getSize());
        // One to four mutations per blob.
        const auto mutations = 1 + (int) randomIndex (4);

        // Stops once the blob is 8 bytes or fewer, which keeps inText past the header and the
        // length writes of the last kind inside the data.
        for (int m = 0; m < mutations && bytes.size() > 8; ++m)
        {
            // A position after the header: text or terminator, never the magic or length.
            const auto inText = 8 + randomIndex (bytes.size() - 8);

            switch (kind (random))
            {
                case 0: bytes[inText] ^= (char) (1 << randomIndex (8)); break;
                case 1: bytes.insert (inText, tokens[randomIndex (tokens.size())]); break;
                // std::string::erase clamps the count, so erasing near the end removes only what
                // remains.
                case 2: bytes.erase (inText, 1 + randomIndex (8)); break;
                case 3: bytes[inText] = (char) random(); break;
                // The new size may be anywhere from 0 to the current size, which can cut into the
                // header.
                case 4: bytes.resize (randomIndex (bytes.size() + 1)); break;
                default:
                {
                    // Zero, one, the largest signed value, values with the top bit set, the size
                    // less the header (one more than the text, since it counts the terminator) and
                    // a random value.
                    const std::uint32_t lengths[] = { 0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu,
                                                      (std::uint32_t) bytes.size() - 8u,
                                                      (std::uint32_t) random() };
                    const auto length = lengths[randomIndex (std::size (lengths))];

                    for (int i = 0; i < 4; ++i)
                        bytes[4 + (size_t) i] = (char) (length >> (8 * i));

                    break;
                }
            }
        }

        target.setStateInformation (bytes.data(), (int) bytes.size());

        for (auto* parameter : target.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);

            const auto& range = ranged->getNormalisableRange();
            // Reads the raw atomic, the same value the processing code reads.
            const auto value = target.valueTreeState.getRawParameterValue (ranged->paramID)->load();

            ASSERT_TRUE (std::isfinite (value)) << ranged->paramID << " iteration " << iteration;
            ASSERT_GE (value, range.start) << ranged->paramID << " iteration " << iteration;
            ASSERT_LE (value, range.end) << ranged->paramID << " iteration " << iteration;

            // Stepped parameters must hold whole numbers; 1.6 restored into oversampling has to
            // become 2, not stay fractional.
            if (range.interval > 0.0f)
            {
                ASSERT_EQ (value, std::round (value)) << ranged->paramID << " iteration " << iteration;
            }
        }

        // Every 16th iteration, 625 times in all, the saved state is parsed with the framework
        // reader, and its root must be Parameters in any letter case.
        if (iteration % 16 == 0)
        {
            const auto saved = stateOf (target);
            const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
            ASSERT_NE (xml, nullptr) << "iteration " << iteration;
            ASSERT_TRUE (xml->getTagName().equalsIgnoreCase ("Parameters")) << "iteration " << iteration;
        }
    }
}

} // namespace
