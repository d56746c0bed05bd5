#pragma once

#include "editor/PresetBarLookAndFeel.h"
#include "editor/WindowSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class KorvaneODProcessor;

namespace KorvaneOD::ui
{
class NavySkin;
class PanelView;
class DialogLayer;
} // namespace KorvaneOD::ui

/** The plug-in window: the pedal panel with its top bar, scaled into whatever size the window has,
    the surround around it, the dialog layer above it, and the window's two popup menus (the gear
    menu and the preset menu).

    The window's size comes from two stored choices, layout (tall or wide) and size (Small, Medium,
    Large), kept in the settings file shared by every window of every instance; they change only
    through the gear menu. Whether the panel is laid out tall or wide follows the window's shape.
    A 250 ms timer keeps the preset bar up to date. Everything runs on the message thread. */
class KorvaneODEditor : public juce::AudioProcessorEditor,
                        private juce::Timer
{
public:
    explicit KorvaneODEditor (KorvaneODProcessor& processorToEdit);
    ~KorvaneODEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    friend struct KorvaneODEditorProbe; // tests

    void timerCallback() override;

    //==============================================================================
    // The window (KorvaneODEditor.cpp)

    /** Stores one setting, rereading the file first so a key another window wrote survives, and
        writes the file at once when the value changed. Failures are ignored. */
    void writeSetting (const char* key, int value);

    /** The width and height of the screen area the window may use; both 0 with no display. */
    juce::Point<int> usableArea() const;

    /** Sizes the window from layout and sizeIndex, fitted to the usable area; keeps its position. */
    void applyWindowSize();

    /** Closes the window's own open popup menus, whose results then do nothing. */
    void dismissOwnMenus();

    //==============================================================================
    // The gear menu (GearMenu.cpp)

    void showGearMenu();
    void openAbout();

    /** The gear menu's items and ticks, from the stored choices; and what choosing an id does. */
    juce::PopupMenu buildGearMenu() const;
    void gearMenuChosen (int id);

    //==============================================================================
    // The preset bar and the preset menu (PresetBar.cpp)

    void refreshPresetBar();
    bool isPresetDirty() const;
    void stepPreset (int delta);
    void showPresetMenu();

    //==============================================================================
    // The preset dialogs (PresetDialogs.cpp)

    void openSaveDialog();
    void openReplaceDialog (juce::String name);
    void openDeleteDialog();
    void showPresetProblem (juce::String title);

    //==============================================================================
    KorvaneODProcessor& processorRef;
    PresetBarLookAndFeel menuLookAndFeel;
    std::unique_ptr<KorvaneOD::WindowSettings> settings;
    std::unique_ptr<KorvaneOD::ui::NavySkin> skin;        // declared before the panel and the layer, which refer to it
    std::unique_ptr<KorvaneOD::ui::PanelView> panel;
    std::unique_ptr<KorvaneOD::ui::DialogLayer> dialogLayer;
    int sizeIndex = 1;                                     // 0 Small, 1 Medium, 2 Large
    int layout = 0;                                        // the stored layout: 0 tall, 1 wide
    float scale = 1.0f;                                    // the panel's scale, set by resized
    juce::Rectangle<float> panelBounds;                    // where the panel lies, set by resized

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaneODEditor)
};
