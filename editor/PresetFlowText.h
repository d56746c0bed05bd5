#pragma once

#include "plugin/PresetManager.h"
#include "ui/dialogs/PanelDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

/** The pure decisions behind the window's preset bar, preset menu and preset dialogs: their texts,
    the save dialog's starting name, what a save does with a name, stepping positions, the changed
    mark and the menu's items. The editor feeds them from its PresetManager and acts on the answer;
    keeping them apart lets them be tested without a window. */
namespace KorvaneOD::presetflow
{

/** The name between a left and a right double quotation mark. */
juce::String quoted (const juce::String& name);

namespace text
{
    extern const char* const kTypeANameFirst;
    extern const char* const kFactoryName;
    extern const char* const kNotWritten;
    extern const char* const kPresetNotSaved;
    extern const char* const kPresetNotDeleted;
    extern const char* const kDefault;
} // namespace text

ui::PanelDialog::Spec saveSpec (const juce::String& startingText);
ui::PanelDialog::Spec replaceSpec (const juce::String& name);
ui::PanelDialog::Spec deleteSpec (const juce::String& name);
ui::PanelDialog::Spec problemSpec (const juce::String& title);

/** The names of the factory presets (the first factoryCount presets). */
juce::StringArray factoryNames (const PresetManager& presets);

/** The names of the user presets as the file holds them now (syncFromDisk), in file order. */
juce::StringArray userNames (const PresetManager& presets);

/** Whether the name equals a factory preset's ignoring letter case (the caller trims it). */
bool isFactoryName (const juce::String& name, const juce::StringArray& factory);

/** The save dialog's starting text: the loaded user preset's name (empty when no user preset is
    loaded). A name that, trimmed, is a factory preset's in any letter case is replaced by a free
    one: the name followed by " (mine)", or by " (mine 2)", " (mine 3)" … when that is taken by a
    factory preset or, in any letter case, by a user preset. */
juce::String saveStartingText (const juce::String& loadedUserName,
                               const juce::StringArray& factory,
                               const juce::StringArray& users);

enum class SaveStep
{
    typeANameFirst, // refused: empty
    factoryName,    // refused: a factory preset's name
    save,           // new name, or the loaded user preset itself
    askToReplace    // another user preset has exactly this name
};

/** What the save dialog does with its (trimmed) text. loadedUserName is the name of the loaded
    user preset, empty when none is loaded or the file no longer holds it, so that no placeholder
    name ever counts as the loaded preset. */
SaveStep saveStepFor (const juce::String& name,
                      const juce::StringArray& factory,
                      const juce::StringArray& users,
                      const juce::String& loadedUserName);

/** The loaded user preset's name, or empty when no user preset is loaded (or it is gone). */
juce::String loadedUserName (const PresetManager& presets);

/** Stepping positions: 0 is "Default", 1 … n the menu's rows. The current position is 1 + the
    last current row, or 0. */
int currentPosition (const std::vector<PresetManager::MenuEntry>& rows);

/** The position delta steps from current to among rowCount rows, wrapping through 0 both ways. */
int steppedPosition (int current, int delta, int rowCount);

/** The tolerance of the changed mark, in each parameter's normalised range. */
constexpr float kDirtyTolerance = 0.0001f;

/** Whether any ranged parameter but "bypass" is further than the tolerance from the reference:
    the stored value when the map holds its identifier, else its default. */
bool differsFrom (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                  const std::map<juce::String, float>& reference);

/** The preset menu's item ids: "Default", then one per row from the first; the line that counts
    the user presets beyond the menu's bound cannot be chosen, and its id would choose nothing. */
constexpr int kDefaultItemId = 1000;
constexpr int kFirstRowItemId = 1001;
constexpr int kMoreItemId = kDefaultItemId - 1;

/** The most user presets the preset menu lists, the first in file order. The framework builds a
    component for every item of a menu it shows, which for the million presets a presets file can
    hold would take minutes; the presets past these are reached by stepping. */
constexpr std::size_t kMenuUserRows = 500;

/** The number of rows the preset menu lists: every factory row and at most kMenuUserRows user
    rows, from the first. */
std::size_t menuRowCount (const std::vector<PresetManager::MenuEntry>& rows);

/** The menu's last line when count user presets are not listed. */
juce::String moreUserPresets (std::size_t count);

/** "Default", then the rows the menu lists (menuRowCount), with one separator between the factory
    and the user presets; then, when there are more rows, a line that cannot be chosen telling how
    many user presets are not listed (moreUserPresets). */
juce::PopupMenu buildPresetMenu (const std::vector<PresetManager::MenuEntry>& rows);

/** What choosing an id from the menu does: nothing (dismissed), load a row, or load the defaults. */
struct MenuChoice
{
    enum class Kind { nothing, row, defaults } kind = Kind::nothing;
    int row = -1;
};

MenuChoice menuChoiceFor (int id, std::size_t rowCount);

} // namespace KorvaneOD::presetflow
