/*
 * The editor's preset dialogs are save, replace, delete and the problem notice. Each is a
 * PanelDialog built from a presetflow spec and handed to dialogLayer, and its onFinish callback
 * decides what happens. Save asks presetflow which step the typed name calls for, and a name held
 * by another user preset hands over to the replace dialog. Every path that writes the presets file
 * calls refreshPresetBar afterwards, whatever the outcome. A failed write either shows its message
 * in the open dialog or opens showPresetProblem.
 */
#include "editor/KorvaneODEditor.h"

#include "editor/PresetFlowText.h"
#include "plugin/PluginProcessor.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"
#include "ui/skin/NavySkin.h"

namespace flow = KorvaneOD::presetflow;
using KorvaneOD::ui::PanelDialog;

void KorvaneODEditor::openSaveDialog()
{
    auto& presets = processorRef.presetManager;
    const auto startingText = flow::saveStartingText (flow::loadedUserName (presets),
                                                      flow::factoryNames (presets),
                                                      flow::userNames (presets));

    auto dialog = std::make_unique<PanelDialog> (*skin, flow::saveSpec (startingText));
    // Kept so the callback can write an error into this dialog and repaint it after dialogLayer
    // owns it; a refused or failed save leaves the dialog open.
    auto* shown = dialog.get();

    dialog->onFinish = [this, shown] (PanelDialog::Choice choice, const juce::String& typed)
    {
        if (choice == PanelDialog::Choice::cancel)
        {
            dialogLayer->close();
            return;
        }

        // Decided on, shown and stored as the presets file will read it back.
        const auto name = PresetManager::storableName (typed).trim();

        auto& store = processorRef.presetManager;
        // The lists are read again here rather than reused from when the dialog opened, so a
        // preset added or removed meanwhile is taken into account.
        const auto step = flow::saveStepFor (name,
                                             flow::factoryNames (store),
                                             flow::userNames (store),
                                             flow::loadedUserName (store));

        switch (step)
        {
            case flow::SaveStep::typeANameFirst:
                shown->error = flow::text::kTypeANameFirst;
                shown->repaint();
                return;

            case flow::SaveStep::factoryName:
                shown->error = flow::text::kFactoryName;
                shown->repaint();
                return;

            case flow::SaveStep::save:
            {
                const auto ok = store.savePreset (name);
                // Runs before the outcome is checked, so the bar matches the file after a failed
                // save too.
                refreshPresetBar();

                if (ok)
                {
                    dialogLayer->close();
                }
                else
                {
                    // The dialog keeps the typed name, so the save can be retried or cancelled.
                    shown->error = flow::text::kNotWritten;
                    shown->repaint();
                }
                return;
            }

            case flow::SaveStep::askToReplace:
                // Saving waits for that dialog's confirm.
                openReplaceDialog (name);
                return;
        }
    };

    dialogLayer->show (std::move (dialog), scale);
}

void KorvaneODEditor::openReplaceDialog (juce::String name)
{
    auto dialog = std::make_unique<PanelDialog> (*skin, flow::replaceSpec (name));

    dialog->onFinish = [this, name] (PanelDialog::Choice choice, const juce::String&)
    {
        // The dialog closes on every choice; only confirm goes on to overwrite the preset with
        // this name.
        dialogLayer->close();

        if (choice != PanelDialog::Choice::confirm)
            return;

        const auto ok = processorRef.presetManager.savePreset (name);
        refreshPresetBar();

        if (! ok)
            showPresetProblem (flow::text::kPresetNotSaved);
    };

    dialogLayer->show (std::move (dialog), scale);
}

void KorvaneODEditor::openDeleteDialog()
{
    auto& presets = processorRef.presetManager;
    presets.syncFromDisk();

    // With a factory preset current after re-reading the file, no dialog opens at all.
    if (presets.currentIndex() < presets.factoryCount)
        return;

    auto dialog = std::make_unique<PanelDialog> (*skin, flow::deleteSpec (presets.getCurrentPresetName()));

    dialog->onFinish = [this] (PanelDialog::Choice choice, const juce::String&)
    {
        dialogLayer->close();

        if (choice == PanelDialog::Choice::cancel)
            return;

        auto& store = processorRef.presetManager;
        // The file is read again when the answer comes, since it may have changed while the dialog
        // was open. A current preset that is now a factory one, or an index past the list's end,
        // deletes nothing and only refreshes the bar.
        store.syncFromDisk();
        const auto index = store.currentIndex();

        if (index < store.factoryCount)
        {
            refreshPresetBar();
            return;
        }

        store.syncFromDisk();

        if (index >= (int) store.presets.size())
        {
            refreshPresetBar();
            return;
        }

        // A copy: deleting re-reads the file, which replaces the list the name lives in.
        const auto name = store.presets[(size_t) index].name;
        const auto ok = store.deletePreset (name);
        refreshPresetBar();

        if (! ok)
            showPresetProblem (flow::text::kPresetNotDeleted);
    };

    dialogLayer->show (std::move (dialog), scale);
}

void KorvaneODEditor::showPresetProblem (juce::String title)
{
    auto dialog = std::make_unique<PanelDialog> (*skin, flow::problemSpec (title));
    // The notice has one button, and whatever ends it just closes it.
    dialog->onFinish = [this] (PanelDialog::Choice, const juce::String&) { dialogLayer->close(); };
    dialogLayer->show (std::move (dialog), scale);
}
