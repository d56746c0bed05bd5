#include "PresetManager.h"
#include "ParameterIds.h"
#include "PresetsFile.h"
#include "XmlInput.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <utility>

namespace
{

namespace ids = KorvaneOD::ids;

/** A value as a parameter may take it: NaN would survive every range limit, so it counts as 0.
    (Values read from the presets file are never NaN; this guards presets made in code.) */
float usableValue (float value) noexcept
{
    return std::isnan (value) ? 0.0f : value;
}

/** Calls fn for every ranged parameter of the tree's processor except "bypass", in the
    processor's parameter order. */
template <typename Fn>
void forEachPresetParameter (juce::AudioProcessorValueTreeState& tree, Fn&& fn)
{
    for (auto* parameter : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID != ids::kBypass)
                fn (*ranged);
}

} // namespace

//==============================================================================
PresetManager::PresetManager (juce::AudioProcessorValueTreeState& parameterTree)
    : state (parameterTree)
{
    addFactoryPresets();
    reloadUserPresets();
}

void PresetManager::addFactoryPresets()
{
    struct Row
    {
        const char* name;
        float gain, tone, fat, hot, volume;
    };

    static const Row rows[] = {
        { "Clean Boost",     0.1f,  0.55f, 0.4f, 0.0f, 1.0f   },
        { "Edge of Breakup", 0.3f,  0.5f,  0.5f, 0.0f, 0.361f },
        { "Blues Crunch",    0.6f,  0.45f, 0.6f, 0.3f, 0.141f },
        { "Rock Rhythm",     0.75f, 0.55f, 0.6f, 0.6f, 0.104f },
        { "Singing Lead",    0.9f,  0.6f,  0.7f, 1.0f, 0.129f },
        { "Dark & Thick",    0.6f,  0.25f, 0.9f, 0.5f, 0.136f },
        { "Bright Cut",      0.5f,  0.8f,  0.3f, 0.3f, 0.152f },
    };

    for (const auto& row : rows)
    {
        Preset preset;
        preset.name = row.name;
        preset.isFactory = true;
        preset.values = { { ids::kGain, row.gain }, { ids::kTone, row.tone }, { ids::kFat, row.fat },
                          { ids::kHot, row.hot }, { ids::kVolume, row.volume },
                          { ids::kInput, 0.0f }, { ids::kOutput, 0.0f }, { ids::kOversampling, 1.0f } };
        presets.push_back (std::move (preset));
    }

    factoryCount = (int) presets.size();
}

void PresetManager::applyPreset (const Preset& preset)
{
    // Plain parameter changes, no gestures: the host sees them like automation, and the engine
    // picks them up from the parameter atomics at its next block.
    forEachPresetParameter (state, [&preset] (juce::RangedAudioParameter& parameter)
    {
        const auto found = preset.values.find (parameter.paramID);

        parameter.setValueNotifyingHost (found != preset.values.end()
                                             ? parameter.convertTo0to1 (usableValue (found->second))
                                             : parameter.getDefaultValue());
    });
}

void PresetManager::loadDefaults()
{
    currentName.clear();
    currentIsFactory = false;
    applyPreset (Preset {});
}

void PresetManager::loadMenuEntry (const MenuEntry& entry)
{
    syncFromDisk();

    const auto first = entry.isFactory ? 0 : factoryCount;
    const auto last = entry.isFactory ? factoryCount : (int) presets.size();

    for (int i = first; i < last; ++i)
    {
        if (presets[(size_t) i].name == entry.name)
        {
            const auto preset = presets[(size_t) i];
            currentName = preset.name;
            currentIsFactory = preset.isFactory;
            applyPreset (preset);
            return;
        }
    }
}

juce::String PresetManager::storableName (const juce::String& name)
{
    juce::String kept;
    kept.preallocateBytes (name.getNumBytesAsUTF8());

    for (auto p = name.getCharPointer(); ! p.isEmpty();)
        if (const auto c = p.getAndAdvance(); KorvaneOD::isXmlCharacter ((std::uint32_t) c))
            kept += c;

    return kept;
}

// Both take the name by value: a caller may pass the name of a row of the list, which the reread
// of the file replaces before the name is used.
bool PresetManager::savePreset (juce::String name)
{
    name = storableName (name);

    Preset captured;
    captured.name = name;
    captured.isFactory = false;

    forEachPresetParameter (state, [&captured] (juce::RangedAudioParameter& parameter)
    {
        captured.values[parameter.paramID] = parameter.convertFrom0to1 (parameter.getValue());
    });

    // Work on what is on disk now: another instance may have written since we last looked. The
    // file's stamp tells (every write puts a new file in place); reading it again regardless would
    // add the whole read of a file at its limit to the save.
    syncFromDisk();
    const auto read = stamp;

    const auto userBegin = presets.begin() + factoryCount;
    const auto index = (std::size_t) (std::find_if (userBegin, presets.end(),
                                                    [&name] (const Preset& p) { return p.name == name; })
                                      - presets.begin());
    const auto replacing = index < presets.size();
    Preset replaced;

    if (replacing)
        replaced = std::exchange (presets[index], std::move (captured));
    else
        presets.push_back (std::move (captured));

    const auto written = saveToDisk();

    if (written)
    {
        currentName = name;
        currentIsFactory = false;
    }
    else
    {
        // The list shows what the file still holds.
        if (replacing)
            presets[index] = std::move (replaced);
        else
            presets.pop_back();

        keepUnlessChangedSince (read);
    }

    return written;
}

std::vector<PresetManager::MenuEntry> PresetManager::menuEntries() const
{
    syncFromDisk();

    std::vector<MenuEntry> entries;
    entries.reserve (presets.size());

    for (const auto& preset : presets)
        entries.push_back ({ preset.name,
                             preset.isFactory,
                             currentName.isNotEmpty() && preset.name == currentName
                                 && preset.isFactory == currentIsFactory });

    return entries;
}

std::vector<PresetManager::Preset> PresetManager::getUserPresets() const
{
    syncFromDisk();
    return { presets.begin() + factoryCount, presets.end() };
}

juce::String PresetManager::getCurrentPresetName() const
{
    syncFromDisk();

    const auto index = currentIndex();
    return index != -1 ? presets[(size_t) index].name : juce::String ("--");
}

int PresetManager::currentIndex() const
{
    if (currentName.isEmpty())
        return -1;

    const auto first = currentIsFactory ? 0 : factoryCount;
    const auto last = currentIsFactory ? factoryCount : (int) presets.size();

    for (int i = first; i < last; ++i)
        if (presets[(size_t) i].name == currentName)
            return i;

    return -1;
}

bool PresetManager::deletePreset (juce::String name)
{
    syncFromDisk(); // as savePreset
    const auto read = stamp;

    const auto userBegin = presets.begin() + factoryCount;
    const auto found = std::find_if (userBegin, presets.end(),
                                     [&name] (const Preset& p) { return p.name == name; });

    if (found == presets.end())
        return true; // already gone; the file stays untouched

    const auto index = found - presets.begin();
    auto deleted = std::move (*found);
    presets.erase (found);

    if (! saveToDisk())
    {
        // The preset is still in the file, so it is back in the list.
        presets.insert (presets.begin() + index, std::move (deleted));
        keepUnlessChangedSince (read);
        return false;
    }

    if (! currentIsFactory && currentName == name)
        currentName.clear();

    return true;
}

//==============================================================================
juce::File PresetManager::getPresetsFile() const
{
    return KorvaneOD::presetsFile::location();
}

void PresetManager::reloadUserPresets() const
{
    presets.erase (presets.begin() + factoryCount, presets.end());

    const auto file = getPresetsFile();
    stamp = KorvaneOD::presetsFile::stampOf (file);
    fileUnreadable = false;

    if (! stamp.exists)
        return;

    auto userPresets = KorvaneOD::presetsFile::read (file);

    if (! userPresets)
    {
        // Not ours, damaged, or not a file at all: show no user presets. A regular file is
        // moved aside before the next write; anything else stays and makes writing fail.
        fileUnreadable = true;
        return;
    }

    presets.insert (presets.end(), std::make_move_iterator (userPresets->begin()),
                    std::make_move_iterator (userPresets->end()));
}

void PresetManager::keepUnlessChangedSince (const FileStamp& read) const
{
    // A failed write leaves the file as it was, unless it was moved aside first or another
    // instance wrote in between: then the file is read again.
    stamp = read;
    syncFromDisk();
}

void PresetManager::syncFromDisk() const
{
    // Cheap enough for the window's timer: one stat, and a parse only when something changed.
    if (KorvaneOD::presetsFile::stampOf (getPresetsFile()) != stamp)
        reloadUserPresets();
}

bool PresetManager::saveToDisk() const
{
    namespace presetsFile = KorvaneOD::presetsFile;

    const auto file = getPresetsFile();

    if (fileUnreadable && presetsFile::occupantOf (file) == presetsFile::Occupant::regularFile)
    {
        if (! presetsFile::moveAside (file))
            return false;

        fileUnreadable = false;
    }

    // A FIFO, a device or the like at the path is never written through or replaced.
    const auto written = presetsFile::write (file, presets);

    // Our own write must not look like someone else's change at the next sync.
    stamp = presetsFile::stampOf (file);
    return written;
}
