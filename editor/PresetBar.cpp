#include "editor/KorvaneODEditor.h"

#include "editor/PresetFlowText.h"
#include "plugin/PluginProcessor.h"
#include "ui/panel/PanelView.h"

namespace flow = KorvaneOD::presetflow;

void KorvaneODEditor::refreshPresetBar()
{
    auto& presets = processorRef.presetManager;
    presets.syncFromDisk();

    const auto index = presets.currentIndex();
    const auto name = index != -1 ? presets.getCurrentPresetName() : juce::String (flow::text::kDefault);

    auto& bar = panel->topBar;
    bar.showPreset (name, isPresetDirty());
    bar.deleteButton.setEnabled (index >= presets.factoryCount);
}

bool KorvaneODEditor::isPresetDirty() const
{
    const auto& presets = processorRef.presetManager;
    presets.syncFromDisk();

    const auto index = presets.currentIndex();
    const auto reference = index != -1 ? presets.presets[(size_t) index].values : std::map<juce::String, float> {};

    return flow::differsFrom (processorRef.getParameters(), reference);
}

void KorvaneODEditor::stepPreset (int delta)
{
    auto& presets = processorRef.presetManager;
    const auto rows = presets.menuEntries();
    const auto position = flow::steppedPosition (flow::currentPosition (rows), delta, (int) rows.size());

    if (position == 0)
        presets.loadDefaults();
    else
        presets.loadMenuEntry (rows[(size_t) position - 1]);

    refreshPresetBar();
}

void KorvaneODEditor::showPresetMenu()
{
    const auto rows = processorRef.presetManager.menuEntries();

    auto menu = flow::buildPresetMenu (rows);
    menu.setLookAndFeel (&menuLookAndFeel);

    const auto& bar = panel->topBar;
    const auto area = bar.localAreaToGlobal (bar.presetBoxArea());
    const auto options = juce::PopupMenu::Options().withParentComponent (this).withTargetScreenArea (area);

    menu.showMenuAsync (options,
                        [editor = juce::Component::SafePointer<KorvaneODEditor> (this), rows] (int id)
                        {
                            if (editor == nullptr)
                                return;

                            const auto choice = flow::menuChoiceFor (id, rows.size());

                            if (choice.kind == flow::MenuChoice::Kind::nothing)
                                return;

                            auto& presets = editor->processorRef.presetManager;

                            if (choice.kind == flow::MenuChoice::Kind::row)
                                presets.loadMenuEntry (rows[(size_t) choice.row]);
                            else
                                presets.loadDefaults();

                            editor->refreshPresetBar();
                        });
}
