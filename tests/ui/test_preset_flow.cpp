// The decisions behind the preset bar, the preset menu and the preset dialogs, without a window:
// the dialogs' texts, the save dialog's starting name, what a save does with a name, stepping
// positions, the changed mark and the menu's items.

#include "CaseNames.h"
#include "TemporaryHome.h"

#include "editor/PresetFlowText.h"
#include "plugin/ParameterIds.h"
#include "plugin/PluginProcessor.h"
#include "plugin/PresetsFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace
{
using namespace KorvaneOD::presetflow;
using KorvaneOD::test::NamedByWhat;

// Factory names in menu order. The flow functions take this list as the factory presets, and the
// menu tests expect these names at ids 1001 to 1007.
const juce::StringArray kFactory { "Clean Boost", "Edge of Breakup", "Blues Crunch", "Rock Rhythm",
                                   "Singing Lead", "Dark & Thick", "Bright Cut" };

// Reads the bytes as UTF-8, so multi-byte sequences in the expected texts become single
// characters.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// These tests pin every dialog's title, body and button labels. quoted() wraps a name in the same
// bytes the replace and delete bodies put around it. Only the save dialog has a text field,
// starting with the name it was given. The problem dialog has no cancel label.
TEST (PresetFlowTexts, DialogsSayExactlyTheirWords)
{
    EXPECT_EQ (quoted ("Warm"), utf8 ("\xe2\x80\x9cWarm\xe2\x80\x9d"));

    const auto save = saveSpec ("Warm");
    EXPECT_EQ (save.title, "Save preset");
    EXPECT_EQ (save.body, "Name this preset. Return saves, Esc cancels.");
    EXPECT_EQ (save.confirmLabel, "SAVE");
    EXPECT_EQ (save.cancelLabel, "CANCEL");
    EXPECT_TRUE (save.withTextField);
    EXPECT_EQ (save.initialText, "Warm");

    const auto replace = replaceSpec ("Warm");
    EXPECT_EQ (replace.title, "Replace preset");
    EXPECT_EQ (replace.body, utf8 ("A preset named \xe2\x80\x9cWarm\xe2\x80\x9d exists. Replace it?"));
    EXPECT_EQ (replace.confirmLabel, "REPLACE");
    EXPECT_EQ (replace.cancelLabel, "CANCEL");
    EXPECT_FALSE (replace.withTextField);

    const auto remove = deleteSpec ("Warm");
    EXPECT_EQ (remove.title, "Delete preset");
    EXPECT_EQ (remove.body, utf8 ("Delete \xe2\x80\x9cWarm\xe2\x80\x9d? This cannot be undone."));
    EXPECT_EQ (remove.confirmLabel, "DELETE");
    EXPECT_EQ (remove.cancelLabel, "CANCEL");
    EXPECT_FALSE (remove.withTextField);

    const auto problem = problemSpec (text::kPresetNotDeleted);
    EXPECT_EQ (problem.title, "Preset not deleted");
    EXPECT_EQ (problem.body,
               "Nothing changed: the presets file couldn't be written. The disk may be full or read-only.");
    EXPECT_EQ (problem.confirmLabel, "OK");
    EXPECT_TRUE (problem.cancelLabel.isEmpty());
    EXPECT_FALSE (problem.withTextField);

    EXPECT_STREQ (text::kTypeANameFirst, "Type a name first.");
    EXPECT_STREQ (text::kFactoryName, "That name belongs to a factory preset.");
    EXPECT_STREQ (text::kNotWritten, "Not saved: the presets file can't be written.");
    EXPECT_STREQ (text::kPresetNotSaved, "Preset not saved");
}

//==============================================================================
struct StartingCase
{
    // what names the generated test; loaded is the loaded preset's name, users the user preset
    // names, and expected the text the save field starts with.
    const char* what;
    const char* loaded;
    std::vector<const char*> users;
    const char* expected;
};

class SaveStartingText : public ::testing::TestWithParam<StartingCase> {};

TEST_P (SaveStartingText, OffersTheLoadedUserPresetOrAFreeName)
{
    const auto& c = GetParam();
    // Turns the vector of C strings into a StringArray; an empty vector gives an empty array.
    const juce::StringArray users (c.users.data(), (int) c.users.size());

    EXPECT_EQ (saveStartingText (c.loaded, kFactory, users), juce::String (c.expected));
}

// A loaded user name is offered unchanged unless it matches a factory name, compared ignoring case
// and outer spaces. In that case " (mine)" is appended to the name as loaded. If that suggestion
// is taken in any letter case, " (mine 2)", " (mine 3)" and so on are tried until one is free.
INSTANTIATE_TEST_SUITE_P (
    PresetFlow, SaveStartingText,
    ::testing::Values (
        StartingCase { "nothing or a factory preset loaded opens empty", "", { "Warm" }, "" },
        StartingCase { "a user preset loaded opens with its name", "Warm", { "Warm" }, "Warm" },
        StartingCase { "a user preset named like a factory one gets mine", "Clean Boost", { "Clean Boost" },
                       "Clean Boost (mine)" },
        StartingCase { "the factory comparison ignores case and outer spaces", " bright cut", { " bright cut" },
                       " bright cut (mine)" },
        StartingCase { "a taken suggestion in any case moves on to 2", "Clean Boost",
                       { "Clean Boost", "clean boost (MINE)" }, "Clean Boost (mine 2)" },
        StartingCase { "taken suggestions count on", "Clean Boost",
                       { "Clean Boost", "Clean Boost (mine)", "Clean Boost (mine 2)" }, "Clean Boost (mine 3)" }),
    NamedByWhat {});

// count is how many preset elements of the longest suffix shown fit in kMaxFileSize, used as the
// most names a file at its limit can hold.
TEST (PresetFlowStartingText, FindsAFreeNameAmongAsManyTakenAsAPresetsFileHolds)
{
    // Every " (mine n)" that a presets file at its limit can hold is taken: each candidate must
    // be looked up, not searched for among all the names.
    const auto count = (int) (KorvaneOD::presetsFile::kMaxFileSize / (int) std::strlen ("<Preset name=\"Clean Boost (mine 100000)\"/>"));
    // The plain suggestion is taken in another letter case, so the search moves on to 2.
    juce::StringArray users { "Clean Boost", "CLEAN BOOST (mine)" };

    // Every number from 2 up to count is taken too, which leaves count + 1 as the only free
    // suggestion.
    for (int n = 2; n <= count; ++n)
        users.add ("Clean Boost (mine " + juce::String (n) + ")");

    EXPECT_EQ (saveStartingText ("Clean Boost", kFactory, users), "Clean Boost (mine " + juce::String (count + 1) + ")");
}

//==============================================================================
struct SaveCase
{
    // name is the typed name, users the existing user presets, and loadedUser the loaded user
    // preset's name, empty for none.
    const char* what;
    const char* name;
    std::vector<const char*> users;
    const char* loadedUser;
    SaveStep expected;
};

class SaveStepForName : public ::testing::TestWithParam<SaveCase> {};

// saveStepFor only decides the outcome; writing and dialogs are left to the window.
TEST_P (SaveStepForName, DecidesWhatASaveDoes)
{
    const auto& c = GetParam();
    const juce::StringArray users (c.users.data(), (int) c.users.size());

    EXPECT_EQ (saveStepFor (c.name, kFactory, users, c.loadedUser), c.expected);
}

// An empty name gives typeANameFirst, and a factory name in any letter case gives factoryName. A
// name matching a user preset exactly asks to replace, unless that preset is the loaded one. A
// match that differs only in case saves as a new preset. A user preset named "--" still asks when
// loadedUser is empty.
INSTANTIATE_TEST_SUITE_P (
    PresetFlow, SaveStepForName,
    ::testing::Values (
        SaveCase { "an empty name is refused", "", {}, "", SaveStep::typeANameFirst },
        SaveCase { "a factory name in other case is refused", "clean boost", {}, "", SaveStep::factoryName },
        SaveCase { "a new name saves", "Warm", { "Cold" }, "Cold", SaveStep::save },
        SaveCase { "the loaded user preset saves over itself", "Warm", { "Warm" }, "Warm", SaveStep::save },
        SaveCase { "another user preset of this name asks", "Warm", { "Warm", "Cold" }, "Cold",
                   SaveStep::askToReplace },
        SaveCase { "names differing in case do not ask", "warm", { "Warm" }, "", SaveStep::save },
        SaveCase { "a preset named like the no-preset placeholder asks", "--", { "--" }, "",
                   SaveStep::askToReplace }),
    NamedByWhat {});

//==============================================================================
struct StepCase
{
    // current and expected are positions where 0 is Default and 1..rows are the menu rows; delta
    // is +1 or -1.
    const char* what;
    int current, delta, rows, expected;
};

class SteppedPosition : public ::testing::TestWithParam<StepCase> {};

TEST_P (SteppedPosition, WrapsThroughDefault)
{
    const auto& c = GetParam();
    EXPECT_EQ (steppedPosition (c.current, c.delta, c.rows), c.expected);
}

// Positions form a ring of rows + 1 places. With 7 rows, 0+1 gives 1, 0-1 gives 7, and 7+1 wraps
// to 0, so Default sits between the last row and the first.
INSTANTIATE_TEST_SUITE_P (
    PresetFlow, SteppedPosition,
    ::testing::Values (StepCase { "next from default is the first row", 0, 1, 7, 1 },
                       StepCase { "previous from default is the last row", 0, -1, 7, 7 },
                       StepCase { "next from the last row is default", 7, 1, 7, 0 },
                       StepCase { "previous from the first row is default", 1, -1, 9, 0 },
                       StepCase { "previous from default reaches the last user row", 0, -1, 9, 9 },
                       StepCase { "next moves one row on", 3, 1, 9, 4 }),
    NamedByWhat {});

// currentPosition gives 1 plus the index of the last row whose third field (isCurrent) is set:
// index 2 here, so 3. With no current row it gives 0, which is Default.
TEST (PresetFlowStepping, StartsFromTheLastCurrentRow)
{
    std::vector<PresetManager::MenuEntry> rows { { "A", true, false }, { "Warm", false, true }, { "Warm", false, true } };
    EXPECT_EQ (currentPosition (rows), 3);

    rows[1].isCurrent = rows[2].isCurrent = false;
    EXPECT_EQ (currentPosition (rows), 0);
}

//==============================================================================
class PresetFlowDirty : public ::testing::Test
{
protected:
    // Dereferences the lookup directly, so the id must name an existing parameter.
    juce::RangedAudioParameter& param (const char* id) { return *processor.valueTreeState.getParameter (id); }

    // Sets a normalised 0..1 value the way a host would.
    void setNormalised (const char* id, float value) { param (id).setValueNotifyingHost (value); }

    // Compares the processor's parameters with a map of ids to plain values. Ids missing from the
    // map compare against their defaults.
    bool dirty (const std::map<juce::String, float>& reference)
    {
        return differsFrom (processor.getParameters(), reference);
    }

    // home is declared before processor, so the temporary home exists when the processor is built.
    KorvaneOD::test::TemporaryHome home;
    KorvaneODProcessor processor;
};

// The tolerance is 0.0001 in the normalised range. 0.30008 is 0.00008 away and stays unmarked,
// while 0.30015 is 0.00015 away and marks. Bypass is left out of the comparison.
TEST_F (PresetFlowDirty, MarksMovesBeyondTheToleranceInTheNormalisedRange)
{
    const std::map<juce::String, float> reference { { KorvaneOD::ids::kGain, 0.3f } };
    EXPECT_TRUE (dirty (reference)) << "gain's default is not 0.3";

    setNormalised (KorvaneOD::ids::kGain, 0.3f);
    EXPECT_FALSE (dirty (reference));

    setNormalised (KorvaneOD::ids::kGain, 0.30008f);
    EXPECT_FALSE (dirty (reference)) << "within 0.0001";

    setNormalised (KorvaneOD::ids::kGain, 0.30015f);
    EXPECT_TRUE (dirty (reference)) << "beyond 0.0001";

    setNormalised (KorvaneOD::ids::kGain, 0.3f);
    auto& bypass = param (KorvaneOD::ids::kBypass);
    bypass.setValueNotifyingHost (1.0f - bypass.getDefaultValue());
    EXPECT_FALSE (dirty (reference)) << "bypass never marks";
}

TEST_F (PresetFlowDirty, ComparesTheTrimsInTheirNormalisedRangeAndMissingValuesWithDefaults)
{
    EXPECT_FALSE (dirty ({})) << "a new instance is at its defaults";

    auto& input = param (KorvaneOD::ids::kInput);
    // stored is the plain value for normalised 0.25, which is what a reference map holds.
    const auto stored = input.convertFrom0to1 (0.25f);
    setNormalised (KorvaneOD::ids::kInput, 0.25f);
    EXPECT_TRUE (dirty ({}));

    const std::map<juce::String, float> reference { { KorvaneOD::ids::kInput, stored } };
    EXPECT_FALSE (dirty (reference));

    // 0.0002 away in the normalised range, twice the tolerance.
    setNormalised (KorvaneOD::ids::kInput, 0.2502f);
    EXPECT_TRUE (dirty (reference));
}

//==============================================================================
struct MenuItemSeen
{
    // A flattened view of one popup item: separators show as id 0 and text "---", so tests can
    // check positions by index.
    int id;
    juce::String text;
    bool ticked;
    bool enabled;
};

// Walks the menu's items in order, separators included. Along the way it checks that the only
// disabled non-separator item is the one with kMoreItemId.
std::vector<MenuItemSeen> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuItemSeen> items;

    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.push_back ({ item.isSeparator ? 0 : item.itemID, item.isSeparator ? "---" : item.text, item.isTicked,
                           item.isEnabled });
        EXPECT_TRUE (item.isSeparator || item.isEnabled || item.itemID == kMoreItemId) << "only the count of the rest is disabled";
    }

    return items;
}

// The seven factory rows, none of them current.
std::vector<PresetManager::MenuEntry> factoryRows()
{
    std::vector<PresetManager::MenuEntry> rows;

    for (const auto& name : kFactory)
        rows.push_back ({ name, true, false });

    return rows;
}

// With no current row, Default (id 1000) is ticked. The factory rows follow from 1001, and no
// separator is added when there are no user rows.
TEST (PresetFlowMenu, ListsDefaultThenTheFactoryRowsWithoutSeparatorWhenNoUserPresets)
{
    const auto items = itemsOf (buildPresetMenu (factoryRows()));
    ASSERT_EQ (items.size(), 8u);
    EXPECT_EQ (items[0].id, 1000);
    EXPECT_EQ (items[0].text, "Default");
    EXPECT_TRUE (items[0].ticked);

    for (int i = 0; i < 7; ++i)
    {
        EXPECT_EQ (items[(size_t) i + 1].id, 1001 + i);
        EXPECT_EQ (items[(size_t) i + 1].text, kFactory[i]);
        EXPECT_FALSE (items[(size_t) i + 1].ticked);
    }
}

// Ids run on past the separator: the three user rows after seven factory rows get 1008, 1009 and
// 1010. Both rows flagged current are ticked, and Default is not.
TEST (PresetFlowMenu, SeparatesTheUserPresetsAndTicksTheCurrentRows)
{
    auto rows = factoryRows();
    rows.push_back ({ "Warm", false, true });
    rows.push_back ({ "Warm", false, true });
    rows.push_back ({ "Cold", false, false });

    const auto items = itemsOf (buildPresetMenu (rows));
    ASSERT_EQ (items.size(), 12u);
    EXPECT_FALSE (items[0].ticked);
    EXPECT_EQ (items[7].text, "Bright Cut");
    EXPECT_EQ (items[8].text, "---");

    const std::vector<std::pair<int, bool>> users { { 1008, true }, { 1009, true }, { 1010, false } };

    for (size_t i = 0; i < users.size(); ++i)
    {
        EXPECT_EQ (items[9 + i].id, users[i].first);
        EXPECT_EQ (items[9 + i].ticked, users[i].second);
    }
}

struct BoundCase
{
    // users is the number of user rows to add; lastLine is the expected text of the trailing
    // disabled count item.
    const char* what;
    std::size_t users;
    const char* lastLine; // null for none
};

class PresetMenuBound : public ::testing::TestWithParam<BoundCase> {};

TEST_P (PresetMenuBound, ListsTheFirstUserPresetsThenCountsTheRest)
{
    const auto& c = GetParam();
    auto rows = factoryRows();

    // The last user preset is loaded: past the bound, when there is one.
    for (std::size_t i = 0; i < c.users; ++i)
        rows.push_back ({ "User " + juce::String ((int) i), false, i + 1 == c.users });

    // At most kMenuUserRows user rows are listed; menuRowCount counts the seven factory rows plus
    // those listed.
    const auto listed = std::min (c.users, kMenuUserRows);
    EXPECT_EQ (menuRowCount (rows), 7 + listed);

    const auto items = itemsOf (buildPresetMenu (rows));
    // Default, seven factory rows and the separator make 9, plus the listed user rows, plus one
    // count line when some rows are left out.
    ASSERT_EQ (items.size(), 9 + listed + (c.lastLine != nullptr ? 1 : 0));
    // Default stays unticked even when the loaded preset lies past the bound and so has no listed
    // row.
    EXPECT_FALSE (items[0].ticked) << "a preset is loaded";
    EXPECT_EQ (items[8].text, "---");

    for (std::size_t i = 0; i < listed; ++i)
    {
        EXPECT_EQ (items[9 + i].id, 1008 + (int) i);
        EXPECT_EQ (items[9 + i].text, "User " + juce::String ((int) i));
        EXPECT_EQ (items[9 + i].ticked, i + 1 == c.users);
    }

    if (c.lastLine != nullptr)
    {
        EXPECT_EQ (items.back().text, c.lastLine);
        EXPECT_FALSE (items.back().enabled);
        // The count line's id chooses nothing, so picking it cannot load a row.
        EXPECT_EQ (menuChoiceFor (items.back().id, rows.size()).kind, MenuChoice::Kind::nothing);
    }
}

// The count is formatted with thousands separators: 931989 shows as "931,989".
INSTANTIATE_TEST_SUITE_P (
    PresetFlow, PresetMenuBound,
    ::testing::Values (BoundCase { "up to the bound every user preset is listed", kMenuUserRows, nullptr },
                       BoundCase { "one past the bound", kMenuUserRows + 1, "1 more: use the arrows" },
                       BoundCase { "a presets file at its limit", kMenuUserRows + 931989,
                                   "931,989 more: use the arrows" }),
    NamedByWhat {});

// Id 1000 maps to defaults and 1001 + r to row r within the row count given. 0 (a dismissed menu)
// and ids below 1000 choose nothing. Ids past the last row, such as 1010 with 9 rows, give
// defaults.
TEST (PresetFlowMenu, ResultIdsLoadARowTheDefaultsOrNothing)
{
    EXPECT_EQ (menuChoiceFor (0, 9).kind, MenuChoice::Kind::nothing) << "dismissed";
    EXPECT_EQ (menuChoiceFor (999, 9).kind, MenuChoice::Kind::nothing);
    EXPECT_EQ (menuChoiceFor (1000, 9).kind, MenuChoice::Kind::defaults);

    const auto first = menuChoiceFor (1001, 9);
    EXPECT_EQ (first.kind, MenuChoice::Kind::row);
    EXPECT_EQ (first.row, 0);

    const auto last = menuChoiceFor (1009, 9);
    EXPECT_EQ (last.kind, MenuChoice::Kind::row);
    EXPECT_EQ (last.row, 8);

    EXPECT_EQ (menuChoiceFor (1010, 9).kind, MenuChoice::Kind::defaults) << "beyond the rows it was built from";
}

} // namespace
