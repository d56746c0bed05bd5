// The window's preset bar and preset dialogs driven through its top bar and dialogs, on a real
// processor with its presets file in a temporary home: stepping, the changed mark, DELETE's
// state, every save, replace and delete flow with its texts, and a presets file that cannot be
// written.

#include "CaseNames.h"
#include "FileSizeLimit.h"
#include "PresetWindow.h"
#include "TemporaryHome.h"

#include "plugin/ParameterIds.h"

#include <gtest/gtest.h>

namespace
{
using namespace KorvaneOD;
using KorvaneOD::test::PresetWindow;
using Choice = ui::PanelDialog::Choice;

// Reads the bytes as UTF-8, so the expected dialog bodies compare as the characters the dialogs
// build.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// The home is made before the instance, which reads the presets file as it is built.
struct HomeFirst
{
    // Base classes are constructed in the order listed, so making this the first base builds the
    // home before PresetWindow's processor.
    test::TemporaryHome home;
};

class PresetWindowTest : public ::testing::Test, private HomeFirst, protected PresetWindow
{
protected:
    /** Saves the current parameters as a user preset, outside the window. */
    void makeUserPreset (const juce::String& name, float gain)
    {
        // Saves through the preset manager, not the window's dialogs. The ASSERT here returns only
        // from this helper, so the calling test keeps running.
        setNormalised (ids::kGain, gain);
        ASSERT_TRUE (presets().savePreset (name));
    }

    const PresetManager::Preset* userPreset (const juce::String& name)
    {
        // Rereads the presets file first, so the lookup sees what was written, including changes
        // made by another instance.
        presets().syncFromDisk();

        // User presets follow the factory ones, and the first one with exactly this name is
        // returned.
        for (auto i = (size_t) presets().factoryCount; i < presets().presets.size(); ++i)
            if (presets().presets[i].name == name)
                return &presets().presets[i];

        return nullptr;
    }

    // Counts only user presets, so it shows whether a flow added or removed one.
    int userPresetCount() { return (int) presets().getUserPresets().size(); }

    /** Clicks SAVE and types the name into the dialog's field. */
    ui::PanelDialog& saveAs (const juce::String& name)
    {
        // Calls the handler directly rather than clicking, so no window events are needed; the
        // save dialog should then be open.
        bar().saveButton.onClick();
        auto* d = dialog();
        EXPECT_NE (d, nullptr);
        d->getTextField().setText (name);
        return *d;
    }

    // Both act on whichever dialog is open at the time, so successive calls can move from one
    // dialog to the next.
    void confirm() { dialog()->getConfirmButton().onClick(); }
    void cancel() { dialog()->getCancelButton().onClick(); }
};

//==============================================================================
struct StepCase
{
    // users are made first; start is loaded before the step, with startIsUser choosing the user
    // preset over a factory one of that name; delta picks next or previous; shown is the expected
    // name.
    const char* what;
    std::vector<const char*> users;
    const char* start; // loaded first; null for none
    bool startIsUser;
    int delta;
    const char* shown;
};

class PresetStepping : public PresetWindowTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P (PresetStepping, WrapsThroughDefault)
{
    const auto& c = GetParam();

    for (auto* name : c.users)
        makeUserPreset (name, 0.2f);

    // savePreset leaves the saved preset current, so defaults are loaded to start from Default
    // unless start names a preset.
    presets().loadDefaults();

    if (c.start != nullptr)
        load (c.start, c.startIsUser);

    (c.delta > 0 ? bar().nextButton : bar().previousButton).onClick();

    // A step loads the preset it lands on, so nothing is marked changed right after it.
    EXPECT_EQ (bar().getShownName(), juce::String (c.shown));
    EXPECT_FALSE (bar().isShownDirty());
}

// Bright Cut, the last factory row, goes to Default when there are no user presets and to the
// first user preset when there are. Previous from Default goes to the last row of either kind.
INSTANTIATE_TEST_SUITE_P (
    Presets, PresetStepping,
    ::testing::Values (
        StepCase { "next from nothing loads Clean Boost", {}, nullptr, false, +1, "Clean Boost" },
        StepCase { "previous from nothing loads Bright Cut", {}, nullptr, false, -1, "Bright Cut" },
        StepCase { "next from Bright Cut goes to Default", {}, "Bright Cut", false, +1, "Default" },
        StepCase { "next from Bright Cut goes to the first user preset", { "Warm", "Cold" }, "Bright Cut", false, +1,
                   "Warm" },
        StepCase { "next from the last user preset goes to Default", { "Warm", "Cold" }, "Cold", true, +1, "Default" },
        StepCase { "previous from the first factory preset goes to Default", { "Warm", "Cold" }, "Clean Boost", false,
                   -1, "Default" },
        StepCase { "previous from Default goes to the last user preset", { "Warm", "Cold" }, nullptr, false, -1,
                   "Cold" }),
    test::NamedByWhat {});

// Stepping next from Bright Cut lands on Default. Every parameter returns to its default except
// bypass, which keeps the 1.0 set before the step.
TEST_F (PresetWindowTest, StepToDefaultResetsAllButBypass)
{
    load ("Bright Cut", false);
    auto* bypass = processor.valueTreeState.getParameter (ids::kBypass);
    bypass->setValueNotifyingHost (1.0f);

    bar().nextButton.onClick();

    EXPECT_EQ (bar().getShownName(), "Default");
    EXPECT_EQ (bypass->getValue(), 1.0f);

    for (auto* parameter : processor.getParameters())
    {
        // Every ranged parameter other than bypass is compared with its own default.
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter); ranged != bypass)
        {
            EXPECT_EQ (ranged->getValue(), ranged->getDefaultValue()) << ranged->getParameterID();
        }
    }
}

// Pushing a copy of the last preset and saving writes Warm twice. Both rows count as current, so
// stepping starts from the second one and next reaches Cold instead of the other Warm.
TEST_F (PresetWindowTest, TwoUserPresetsOfOneNameStepFromTheSecond)
{
    makeUserPreset ("Warm", 0.2f);
    presets().presets.push_back (presets().presets.back()); // a hand-made file may repeat a name
    ASSERT_TRUE (presets().saveToDisk());
    makeUserPreset ("Cold", 0.4f);
    load ("Warm", true);

    bar().nextButton.onClick();
    EXPECT_EQ (bar().getShownName(), "Cold");
}

//==============================================================================
TEST_F (PresetWindowTest, ChangedMarkFollowsTheLoadedPresetWithinTheTolerance)
{
    // Gain is saved at 0.3, the reference for the changed mark once Warm is loaded.
    makeUserPreset ("Warm", 0.3f);
    load ("Warm", true);
    // The bar follows changes later rather than at once, so waitFor polls until the condition
    // holds.
    ASSERT_TRUE (waitFor ([this] { return bar().getShownName() == "Warm" && ! bar().isShownDirty(); }));

    // 0.0003 away from the saved 0.3, three times the tolerance.
    setNormalised (ids::kGain, 0.3003f);
    EXPECT_TRUE (waitFor ([this] { return bar().isShownDirty(); })) << "turned away by more than 0.0001";

    // Back within 0.0001, with bypass switched: the mark clears, as bypass never counts.
    processor.valueTreeState.getParameter (ids::kBypass)->setValueNotifyingHost (1.0f);
    setNormalised (ids::kGain, 0.30005f);
    EXPECT_TRUE (waitFor ([this] { return ! bar().isShownDirty(); }));
}

// With nothing loaded, the reference is the parameter defaults.
TEST_F (PresetWindowTest, WithNothingLoadedAnyMoveOffTheDefaultsMarks)
{
    EXPECT_EQ (bar().getShownName(), "Default");
    EXPECT_FALSE (bar().isShownDirty());

    // A normalised move of 0.0002, twice the tolerance.
    auto* output = processor.valueTreeState.getParameter (ids::kOutput);
    output->setValueNotifyingHost (output->getDefaultValue() + 0.0002f);
    EXPECT_TRUE (waitFor ([this] { return bar().isShownDirty(); }));
}

//==============================================================================
TEST_F (PresetWindowTest, DeleteIsEnabledForALoadedUserPresetUntilAnotherInstanceDeletesIt)
{
    // DELETE is enabled only while a user preset is loaded.
    EXPECT_FALSE (bar().deleteButton.isEnabled()) << "nothing loaded";

    makeUserPreset ("Warm", 0.3f);
    presets().loadDefaults();
    bar().previousButton.onClick(); // from Default to the last user preset
    EXPECT_EQ (bar().getShownName(), "Warm");
    EXPECT_TRUE (bar().deleteButton.isEnabled());

    // Two steps from Warm: first Default, then Clean Boost.
    bar().nextButton.onClick();
    bar().nextButton.onClick();
    EXPECT_EQ (bar().getShownName(), "Clean Boost");
    EXPECT_FALSE (bar().deleteButton.isEnabled()) << "a factory preset";

    // Back through Default to Warm, which enables DELETE again.
    bar().previousButton.onClick();
    bar().previousButton.onClick();
    ASSERT_TRUE (bar().deleteButton.isEnabled());

    {
        // A second processor sharing the temporary home removes Warm from the file, and this
        // window then falls back to Default.
        KorvaneODProcessor another;
        ASSERT_TRUE (another.presetManager.deletePreset ("Warm"));
    }

    EXPECT_TRUE (waitFor ([this] { return bar().getShownName() == "Default"; }));
    EXPECT_FALSE (bar().deleteButton.isEnabled());

    // Calling onClick directly bypasses the disabled state, so the handler itself must refuse to
    // open a dialog.
    bar().deleteButton.onClick();
    EXPECT_EQ (dialog(), nullptr) << "nothing to delete";

    // Once the loaded preset is gone, no row stays current.
    for (const auto& row : presets().menuEntries())
        EXPECT_FALSE (row.isCurrent) << "the menu ticks Default";
}

//==============================================================================
TEST_F (PresetWindowTest, SaveRefusesEmptyAndFactoryNamesAndStaysOpen)
{
    // Rock Rhythm is a factory preset, so the save field starts empty.
    load ("Rock Rhythm", false);
    bar().saveButton.onClick();

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getSpec().title, "Save preset");
    EXPECT_EQ (d->getSpec().body, "Name this preset. Return saves, Esc cancels.");
    EXPECT_EQ (d->getTextField().getText(), "") << "a factory preset is never offered as the name";

    // A name of only spaces counts as empty; the dialog stays open and shows the error line.
    d->getTextField().setText ("   ");
    confirm();
    ASSERT_EQ (dialog(), d);
    EXPECT_EQ (d->error, "Type a name first.");

    // Factory names are refused in any letter case, and nothing is written.
    d->getTextField().setText ("clean boost");
    confirm();
    ASSERT_EQ (dialog(), d);
    EXPECT_EQ (d->error, "That name belongs to a factory preset.");
    EXPECT_EQ (userPresetCount(), 0);

    cancel();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (userPresetCount(), 0);
}

TEST_F (PresetWindowTest, SaveNewNameStoresLoadsAndCloses)
{
    // The gain in effect at save time is stored. The name is saved trimmed, and the new preset
    // becomes the loaded one with DELETE enabled.
    setNormalised (ids::kGain, 0.7f);
    saveAs ("  Warm  ");
    confirm();

    EXPECT_EQ (dialog(), nullptr);
    ASSERT_NE (userPreset ("Warm"), nullptr) << "saved trimmed";
    EXPECT_NEAR (userPreset ("Warm")->values.at (ids::kGain), 0.7f, 1e-6f);
    EXPECT_EQ (bar().getShownName(), "Warm");
    EXPECT_FALSE (bar().isShownDirty());
    EXPECT_TRUE (bar().deleteButton.isEnabled());
}

// The loaded user preset's name is offered as the starting text. Saving under it overwrites that
// preset in place without a replace dialog.
TEST_F (PresetWindowTest, SaveOverTheLoadedUserPresetDoesNotAsk)
{
    makeUserPreset ("Warm", 0.3f);
    load ("Warm", true);
    setNormalised (ids::kGain, 0.6f);

    bar().saveButton.onClick();
    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getTextField().getText(), "Warm");
    confirm();

    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (userPresetCount(), 1);
    EXPECT_NEAR (userPreset ("Warm")->values.at (ids::kGain), 0.6f, 1e-6f);
    EXPECT_FALSE (bar().isShownDirty());
}

// Confirming the save with another user preset's name opens the replace dialog in place of the
// save dialog.
TEST_F (PresetWindowTest, SaveAsAnotherUserPresetAsksAndReplacesOnlyOnReplace)
{
    makeUserPreset ("Warm", 0.3f);
    makeUserPreset ("Cold", 0.4f);
    setNormalised (ids::kGain, 0.8f);

    saveAs ("Warm");
    confirm();
    auto* replace = dialog();
    ASSERT_NE (replace, nullptr);
    EXPECT_EQ (replace->getSpec().title, "Replace preset");
    EXPECT_EQ (replace->getSpec().body, utf8 ("A preset named \xe2\x80\x9cWarm\xe2\x80\x9d exists. Replace it?"));
    EXPECT_EQ (replace->getSpec().confirmLabel, "REPLACE");
    EXPECT_EQ (replace->getSpec().cancelLabel, "CANCEL");
    EXPECT_FALSE (replace->hasTextField());

    // Cancelling the replace leaves Warm at 0.3, and Cold stays current.
    cancel();
    EXPECT_EQ (dialog(), nullptr) << "the save dialog is not shown again";
    EXPECT_NEAR (userPreset ("Warm")->values.at (ids::kGain), 0.3f, 1e-6f);
    EXPECT_EQ (presets().getCurrentPresetName(), "Cold");

    // First confirm saves, second confirm replaces. This keeps two user presets and loads Warm.
    saveAs ("Warm");
    confirm();
    confirm();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_NEAR (userPreset ("Warm")->values.at (ids::kGain), 0.8f, 1e-6f);
    EXPECT_EQ (userPresetCount(), 2);
    EXPECT_EQ (bar().getShownName(), "Warm");
}

// Names match exactly, so warm and Warm are kept as separate presets.
TEST_F (PresetWindowTest, SaveInOtherLetterCaseMakesASecondPreset)
{
    makeUserPreset ("Warm", 0.3f);
    saveAs ("warm");
    confirm();

    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (userPresetCount(), 2);
    EXPECT_EQ (bar().getShownName(), "warm");
}

TEST_F (PresetWindowTest, AUserPresetNamedLikeTheNoPresetPlaceholderIsNotOverwrittenWithoutAsking)
{
    // With nothing loaded, the current name equals this preset's name, yet the save still asks
    // before overwriting.
    makeUserPreset ("--", 0.3f);
    presets().loadDefaults(); // nothing loaded: the store's name for that is also "--"
    setNormalised (ids::kGain, 0.9f);

    saveAs ("--");
    confirm();

    ASSERT_NE (dialog(), nullptr);
    EXPECT_EQ (dialog()->getSpec().title, "Replace preset");
    EXPECT_NEAR (userPreset ("--")->values.at (ids::kGain), 0.3f, 1e-6f);
}

// A loaded user preset with a factory name is offered as "Clean Boost (mine)". Once that name
// exists in any letter case, it becomes "(mine 2)".
TEST_F (PresetWindowTest, SaveSuggestsAFreeNameForAUserPresetNamedLikeAFactoryOne)
{
    makeUserPreset ("Clean Boost", 0.3f); // as a hand-made file may hold
    load ("Clean Boost", true);

    bar().saveButton.onClick();
    EXPECT_EQ (dialog()->getTextField().getText(), "Clean Boost (mine)");
    cancel();

    makeUserPreset ("clean boost (MINE)", 0.3f);
    load ("Clean Boost", true);
    bar().saveButton.onClick();
    EXPECT_EQ (dialog()->getTextField().getText(), "Clean Boost (mine 2)");
}

// The save field holds at most 40 characters, so a longer loaded name starts cut to its first 40.
TEST_F (PresetWindowTest, SaveDialogStartsWithAtMostFortyCharacters)
{
    const juce::String longName ("A long name that goes on well past the field's limit");
    makeUserPreset (longName, 0.3f); // as a hand-made file may hold
    load (longName, true);

    bar().saveButton.onClick();
    EXPECT_EQ (dialog()->getTextField().getText(), longName.substring (0, 40));
    confirm();

    // The saved name is the 40-character start with trailing spaces trimmed, as every save trims.
    EXPECT_NE (userPreset (longName.substring (0, 40).trimEnd()), nullptr);
}

//==============================================================================
TEST_F (PresetWindowTest, DeleteAsksThenDeletesTheLoadedUserPreset)
{
    // With a factory preset loaded, DELETE opens no dialog.
    load ("Clean Boost", false);
    bar().deleteButton.onClick();
    EXPECT_EQ (dialog(), nullptr) << "a factory preset is never deleted";

    makeUserPreset ("Warm", 0.3f);
    load ("Warm", true);
    bar().deleteButton.onClick();

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getSpec().title, "Delete preset");
    EXPECT_EQ (d->getSpec().body, utf8 ("Delete \xe2\x80\x9cWarm\xe2\x80\x9d? This cannot be undone."));
    EXPECT_EQ (d->getSpec().confirmLabel, "DELETE");
    EXPECT_EQ (d->getSpec().cancelLabel, "CANCEL");

    // Cancel keeps the preset. Confirming later deletes it, falls back to Default and disables
    // DELETE.
    cancel();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_NE (userPreset ("Warm"), nullptr);

    bar().deleteButton.onClick();
    confirm();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (userPreset ("Warm"), nullptr);
    EXPECT_EQ (bar().getShownName(), "Default");
    EXPECT_FALSE (bar().deleteButton.isEnabled());
}

// The delete dialog is still open when another instance removes Warm. Confirming then deletes
// nothing further, leaves Cold in place, and shows Default.
TEST_F (PresetWindowTest, DeleteConfirmedAfterAnotherInstanceDeletedItChangesNothingMore)
{
    makeUserPreset ("Warm", 0.3f);
    makeUserPreset ("Cold", 0.4f);
    load ("Warm", true);
    bar().deleteButton.onClick();

    {
        KorvaneODProcessor another;
        ASSERT_TRUE (another.presetManager.deletePreset ("Warm"));
    }

    // Warm is already gone from the file, so only Cold remains to count.
    confirm();
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (userPresetCount(), 1);
    EXPECT_EQ (bar().getShownName(), "Default");
}

//==============================================================================
// A presets file that cannot be written: the file-size limit makes every write fail.
TEST_F (PresetWindowTest, UnwritableFileKeepsTheSaveDialogOpenWithItsErrorLine)
{
    saveAs ("Warm");
    {
        // The limit holds only inside this block, so later confirms write normally.
        test::FileSizeLimit limit (16);
        confirm();
    }

    auto* d = dialog();
    ASSERT_NE (d, nullptr);
    EXPECT_EQ (d->getSpec().title, "Save preset");
    // A failed save keeps the save dialog open with its error line and changes nothing: no preset
    // is added and Default stays shown.
    EXPECT_EQ (d->error, "Not saved: the presets file can't be written.");
    EXPECT_EQ (userPresetCount(), 0);
    EXPECT_EQ (bar().getShownName(), "Default");

    confirm(); // the limit lifted, another try saves
    EXPECT_EQ (dialog(), nullptr);
    EXPECT_EQ (bar().getShownName(), "Warm");
}

TEST_F (PresetWindowTest, UnwritableFileEndsReplaceAndDeleteInTheProblemDialog)
{
    makeUserPreset ("Warm", 0.3f);
    makeUserPreset ("Cold", 0.4f);
    setNormalised (ids::kGain, 0.8f);

    // Expects a problem dialog with the given title, the shared body and a single OK button.
    // Confirming it leaves no dialog open.
    const auto expectProblem = [this] (const char* title)
    {
        auto* problem = dialog();
        ASSERT_NE (problem, nullptr);
        EXPECT_EQ (problem->getSpec().title, title);
        EXPECT_EQ (problem->getSpec().body,
                   "Nothing changed: the presets file couldn't be written. The disk may be full or read-only.");
        EXPECT_EQ (problem->getSpec().confirmLabel, "OK");
        EXPECT_FALSE (problem->getCancelButton().isVisible()) << "one button";
        confirm();
        EXPECT_EQ (dialog(), nullptr);
    };

    saveAs ("Warm");
    confirm();
    // The replace confirm runs under the limit, so the failure ends in the problem dialog rather
    // than an error line in the save dialog.
    ASSERT_EQ (dialog()->getSpec().title, "Replace preset");
    {
        test::FileSizeLimit limit (16);
        confirm();
    }
    expectProblem ("Preset not saved");
    // Warm keeps its 0.3, and Cold stays loaded.
    EXPECT_NEAR (userPreset ("Warm")->values.at (ids::kGain), 0.3f, 1e-6f);
    EXPECT_EQ (bar().getShownName(), "Cold");

    // Cold is the loaded user preset, so DELETE opens the delete dialog for it.
    bar().deleteButton.onClick();
    ASSERT_EQ (dialog()->getSpec().title, "Delete preset");
    {
        test::FileSizeLimit limit (16);
        confirm();
    }
    expectProblem ("Preset not deleted");
    // Both presets remain, Cold stays loaded, and DELETE stays enabled.
    EXPECT_EQ (userPresetCount(), 2);
    EXPECT_EQ (bar().getShownName(), "Cold");
    EXPECT_TRUE (bar().deleteButton.isEnabled());
}

} // namespace
