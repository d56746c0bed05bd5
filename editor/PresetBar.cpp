#include "editor/KorvaneODEditor.h"

#include "editor/PresetFlowText.h"
#include "plugin/PluginProcessor.h"
#include "ui/panel/PanelView.h"

namespace flow = KorvaneOD::presetflow;

namespace
{

/** Whether the parameters differ from the preset at this index of the synced list (or, at -1,
    from their defaults). The stored values are compared where they are: a preset may hold a
    great many, and this runs four times a second. */
bool differsFromPresetAt (const KorvaneODProcessor& processor, int index)
{
    static const std::map<juce::String, float> none;
    const auto& presets = processor.presetManager.presets;

    return flow::differsFrom (processor.getParameters(), index != -1 ? presets[(size_t) index].values : none);
}

} // namespace

void KorvaneODEditor::refreshPresetBar()
{
    auto& presets = processorRef.presetManager;
    presets.syncFromDisk();

    // The loaded preset is looked up once for the name and the mark: each look-up walks the list,
    // which a presets file at its limit makes a million presets long.
    const auto index = presets.currentIndex();
    const auto name = index != -1 ? presets.presets[(size_t) index].name : juce::String (flow::text::kDefault);

    auto& bar = panel->topBar;
    bar.showPreset (name, differsFromPresetAt (processorRef, index));
    bar.deleteButton.setEnabled (index >= presets.factoryCount);
}

bool KorvaneODEditor::isPresetDirty() const
{
    const auto& presets = processorRef.presetManager;
    presets.syncFromDisk();

    return differsFromPresetAt (processorRef, presets.currentIndex());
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
    auto rows = processorRef.presetManager.menuEntries();
    auto menu = flow::buildPresetMenu (rows);

    // The result can only name a row the menu lists; the callback keeps those alone.
    rows.resize (flow::menuRowCount (rows));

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
