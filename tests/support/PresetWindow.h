#pragma once

// A plug-in instance with its window, for the tests of the preset bar, the preset menu and the
// preset dialogs: reaches the window's top bar and dialog layer from outside, as a user sees them.

#include "MessagePump.h"

#include "editor/KorvaneODEditor.h"
#include "plugin/PluginProcessor.h"
#include "ui/dialogs/DialogLayer.h"
#include "ui/dialogs/PanelDialog.h"
#include "ui/panel/PanelView.h"

#include <functional>
#include <memory>

namespace KorvaneOD::test
{

struct PresetWindow
{
    PresetWindow() : editor (std::make_unique<KorvaneODEditor> (processor)) {}

    template <typename Child>
    Child& child() const
    {
        for (auto* c : editor->getChildren())
            if (auto* found = dynamic_cast<Child*> (c))
                return *found;

        throw std::logic_error ("the window lacks a part");
    }

    ui::TopBar& bar() const { return child<ui::PanelView>().topBar; }
    ui::DialogLayer& layer() const { return child<ui::DialogLayer>(); }

    /** The dialog on screen, or null. */
    ui::PanelDialog* dialog() const
    {
        auto& l = layer();
        return l.isVisible() ? dynamic_cast<ui::PanelDialog*> (l.currentPanel()) : nullptr;
    }

    PresetManager& presets() { return processor.presetManager; }

    /** Loads the preset of this name (a user preset when user is set) as the menu would. */
    void load (const juce::String& name, bool user)
    {
        presets().loadMenuEntry ({ name, ! user, false });
    }

    /** Sets a parameter's normalised value as the host would. */
    void setNormalised (const char* id, float value)
    {
        processor.valueTreeState.getParameter (id)->setValueNotifyingHost (value);
    }

    float normalised (const char* id) { return processor.valueTreeState.getParameter (id)->getValue(); }

    /** Runs the message loop until the condition holds, which the window's refresh timer brings
        about; false when it never does. */
    static bool waitFor (const std::function<bool()>& condition)
    {
        return dispatchMessagesUntil (condition);
    }

    KorvaneODProcessor processor;
    std::unique_ptr<KorvaneODEditor> editor;
};

} // namespace KorvaneOD::test
