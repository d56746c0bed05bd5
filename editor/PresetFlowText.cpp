/*
 * Pure helpers serve the preset dialogs and the preset menu: fixed texts and dialog specs, name
 * lists read from a PresetManager, the save dialog's starting name and save step, position
 * stepping, the changed mark, and building the menu and decoding its ids. factoryNames reads the
 * in-memory list as it is, while userNames and loadedUserName call syncFromDisk first. Menu ids
 * and stepping positions follow the same row order, so row i is id kFirstRowItemId + i and
 * position i + 1.
 */
#include "editor/PresetFlowText.h"

#include "plugin/ParameterIds.h"

#include <cmath>
#include <unordered_set>

namespace KorvaneOD::presetflow
{

namespace text
{
    const char* const kTypeANameFirst = "Type a name first.";
    const char* const kFactoryName = "That name belongs to a factory preset.";
    const char* const kNotWritten = "Not saved: the presets file can't be written.";
    const char* const kPresetNotSaved = "Preset not saved";
    const char* const kPresetNotDeleted = "Preset not deleted";
    const char* const kDefault = "Default";
} // namespace text

juce::String quoted (const juce::String& name)
{
    return juce::String::charToString ((juce::juce_wchar) 0x201C) + name
         + juce::String::charToString ((juce::juce_wchar) 0x201D);
}

ui::PanelDialog::Spec saveSpec (const juce::String& startingText)
{
    return { "Save preset", "Name this preset. Return saves, Esc cancels.", "SAVE", "CANCEL", true, startingText };
}

ui::PanelDialog::Spec replaceSpec (const juce::String& name)
{
    return { "Replace preset", "A preset named " + quoted (name) + " exists. Replace it?", "REPLACE", "CANCEL",
             false, {} };
}

ui::PanelDialog::Spec deleteSpec (const juce::String& name)
{
    return { "Delete preset", "Delete " + quoted (name) + "? This cannot be undone.", "DELETE", "CANCEL", false, {} };
}

ui::PanelDialog::Spec problemSpec (const juce::String& title)
{
    return { title,
             "Nothing changed: the presets file couldn't be written. The disk may be full or read-only.",
             "OK", {}, false, {} };
}

juce::StringArray factoryNames (const PresetManager& presets)
{
    juce::StringArray names;

    // Also bounded by the list's size, so a list shorter than factoryCount gives only the names it
    // holds.
    for (int i = 0; i < presets.factoryCount && i < (int) presets.presets.size(); ++i)
        names.add (presets.presets[(size_t) i].name);

    return names;
}

juce::StringArray userNames (const PresetManager& presets)
{
    presets.syncFromDisk();

    juce::StringArray names;
    names.ensureStorageAllocated ((int) presets.presets.size());

    for (auto i = (std::size_t) presets.factoryCount; i < presets.presets.size(); ++i)
        names.add (presets.presets[i].name);

    return names;
}

bool isFactoryName (const juce::String& name, const juce::StringArray& factory)
{
    for (const auto& factoryName : factory)
        if (name.equalsIgnoreCase (factoryName))
            return true;

    return false;
}

juce::String saveStartingText (const juce::String& loadedUserName,
                               const juce::StringArray& factory,
                               const juce::StringArray& users)
{
    // An empty name, or one that no factory preset holds, is offered unchanged.
    if (loadedUserName.isEmpty() || ! isFactoryName (loadedUserName.trim(), factory))
        return loadedUserName;

    // Each candidate is looked up in a set of the user names in one letter case (as
    // equalsIgnoreCase compares them), not against the whole list: a file can hold the names
    // " (mine 2)" to " (mine 700000)".
    std::unordered_set<juce::String> userNamesInCapitals;
    userNamesInCapitals.reserve ((std::size_t) users.size());

    for (const auto& user : users)
        userNamesInCapitals.insert (user.toUpperCase());

    const auto taken = [&] (const juce::String& candidate)
    {
        return isFactoryName (candidate.trim(), factory) || userNamesInCapitals.count (candidate.toUpperCase()) != 0;
    };

    // Example: with "Crunch" loaded and a factory "CRUNCH", the first try is "Crunch (mine)". If a
    // user preset "crunch (mine)" exists, the loop moves on to "Crunch (mine 2)", then 3, until a
    // name is free.
    auto candidate = loadedUserName + " (mine)";

    for (int n = 2; taken (candidate); ++n)
        candidate = loadedUserName + " (mine " + juce::String (n) + ")";

    return candidate;
}

SaveStep saveStepFor (const juce::String& name,
                      const juce::StringArray& factory,
                      const juce::StringArray& users,
                      const juce::String& loadedUserName)
{
    if (name.isEmpty())
        return SaveStep::typeANameFirst;

    if (isFactoryName (name, factory))
        return SaveStep::factoryName;

    // This comparison and users.contains are both case-sensitive. So "Crunch" typed over a user
    // preset "crunch" saves a new preset, and resaving the loaded preset under its own name never
    // asks.
    const auto isLoaded = loadedUserName.isNotEmpty() && name == loadedUserName;

    if (! users.contains (name, false) || isLoaded)
        return SaveStep::save;

    return SaveStep::askToReplace;
}

juce::String loadedUserName (const PresetManager& presets)
{
    presets.syncFromDisk();
    const auto index = presets.currentIndex();

    // A factory preset or an index past the list counts as no user preset loaded.
    if (index < presets.factoryCount || index >= (int) presets.presets.size())
        return {};

    return presets.presets[(size_t) index].name;
}

int currentPosition (const std::vector<PresetManager::MenuEntry>& rows)
{
    // Searched from the end, so when several rows are marked current the last one wins.
    for (auto i = (int) rows.size(); --i >= 0;)
        if (rows[(size_t) i].isCurrent)
            return i + 1;

    return 0;
}

int steppedPosition (int current, int delta, int rowCount)
{
    const auto positions = rowCount + 1;
    // Adding positions and taking the modulo again keeps negative deltas in 0 … rowCount. With 3
    // rows (4 positions), stepping -1 from 0 gives ((-1 % 4) + 4) % 4 = 3, the last row.
    return ((current + delta) % positions + positions) % positions;
}

bool differsFrom (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                  const std::map<juce::String, float>& reference)
{
    for (auto* parameter : parameters)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ranged->getParameterID() == ids::kBypass)
            continue;

        const auto stored = reference.find (ranged->getParameterID());
        // The stored value is in the parameter's own range, so it is normalised before being
        // compared with getValue, which is 0 to 1.
        const auto target = stored != reference.end() ? ranged->convertTo0to1 (stored->second)
                                                      : ranged->getDefaultValue();

        if (std::abs (ranged->getValue() - target) > kDirtyTolerance)
            return true;
    }

    return false;
}

std::size_t menuRowCount (const std::vector<PresetManager::MenuEntry>& rows)
{
    std::size_t userRows = 0;

    for (std::size_t i = 0; i < rows.size(); ++i)
        if (! rows[i].isFactory && ++userRows > kMenuUserRows)
            return i;

    return rows.size();
}

juce::String moreUserPresets (std::size_t count)
{
    // The count with its thousands grouped, as "931,989".
    auto digits = juce::String ((juce::uint64) count);

    // Commas go in from the right every three digits: for "931989", at starts at 3. Fewer than
    // four digits get no comma.
    for (auto at = digits.length() - 3; at > 0; at -= 3)
        digits = digits.substring (0, at) + "," + digits.substring (at);

    return digits + " more: use the arrows";
}

juce::PopupMenu buildPresetMenu (const std::vector<PresetManager::MenuEntry>& rows)
{
    juce::PopupMenu menu;
    menu.addItem (kDefaultItemId, text::kDefault, true, currentPosition (rows) == 0);

    const auto listed = menuRowCount (rows);

    for (size_t i = 0; i < listed; ++i)
    {
        // A separator goes only where a factory row is directly followed by a user row.
        if (i >= 1 && rows[i - 1].isFactory && ! rows[i].isFactory)
            menu.addSeparator();

        menu.addItem (kFirstRowItemId + (int) i, rows[i].name, true, rows[i].isCurrent);
    }

    if (listed < rows.size())
        menu.addItem (kMoreItemId, moreUserPresets (rows.size() - listed), false, false);

    return menu;
}

MenuChoice menuChoiceFor (int id, std::size_t rowCount)
{
    // Ids below kDefaultItemId, such as 0 for a dismissed menu or kMoreItemId, choose nothing. Any
    // other id that is not a listed row, kDefaultItemId included, loads the defaults.
    if (id < kDefaultItemId)
        return {};

    if (id >= kFirstRowItemId && (std::size_t) (id - kFirstRowItemId) < rowCount)
        return { MenuChoice::Kind::row, id - kFirstRowItemId };

    return { MenuChoice::Kind::defaults, -1 };
}

} // namespace KorvaneOD::presetflow
