#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstdint>
#include <map>
#include <vector>

/** The preset store of one plug-in instance: the seven factory presets, the user presets kept in
    a presets file shared by every instance, and the name of the preset this instance loaded.

    A preset only sets parameter values (never "bypass") through the parameter tree; the engine
    picks them up like any other parameter change. Names are the identity of presets: every
    lookup is by exact, case-sensitive name within either the factory or the user range.

    The user presets, the file stamp and the unreadable flag are a cache of the presets file that
    the const queries refresh, hence mutable. Everything here runs on the message thread (the
    first read also on the thread that constructs the processor); there is no lock.
*/
class PresetManager
{
public:
    struct Preset
    {
        juce::String name;
        /** Parameter identifier -> plain value in the parameter's own units (0..1 for the knobs,
            dB for the trims, the choice index for "oversampling"). May lack identifiers and may
            hold identifiers no parameter has. */
        std::map<juce::String, float> values;
        bool isFactory = false;
    };

    /** One row of the preset menu. */
    struct MenuEntry
    {
        juce::String name;
        bool isFactory = false;
        bool isCurrent = false;
    };

    /** What the presets file looked like when it was last read or written. All zero when the
        file does not exist (or its path is a folder). */
    struct FileStamp
    {
        bool exists = false;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modifiedMs = 0;

        bool operator== (const FileStamp& other) const noexcept
        {
            return exists == other.exists && inode == other.inode
                && size == other.size && modifiedMs == other.modifiedMs;
        }
        bool operator!= (const FileStamp& other) const noexcept   { return ! operator== (other); }
    };

    explicit PresetManager (juce::AudioProcessorValueTreeState& parameterTree);

    /** Appends the factory presets and sets factoryCount; called once by the constructor. */
    void addFactoryPresets();

    /** Sets every ranged parameter but "bypass" from the preset, or to its default when the
        preset lacks it. No change gestures. */
    void applyPreset (const Preset& preset);

    /** No preset loaded; every parameter but "bypass" to its default. */
    void loadDefaults();

    /** Loads the first preset of the row's range whose name equals the row's name. */
    void loadMenuEntry (const MenuEntry& entry);

    /** The name as the presets file can hold it, so that it reads back the same: without the
        characters XML cannot hold (control characters but tab, line feed and carriage return,
        U+FFFE, U+FFFF, lone surrogates). Every name a preset is stored under passes through this;
        a caller that shows or compares the name before saving uses it too. */
    static juce::String storableName (const juce::String& name);

    /** Stores the current parameters as the user preset of this name, made storable (replacing
        the first of that name in place, else appending), in the presets as the file holds them
        now (syncFromDisk). True when the presets file was written. */
    bool savePreset (juce::String name);

    std::vector<MenuEntry> menuEntries() const;
    std::vector<Preset> getUserPresets() const;

    /** The loaded preset's name, or "--" when none is loaded or it is no longer there. */
    juce::String getCurrentPresetName() const;

    /** The loaded preset's position in presets, or -1. Does not look at the file. */
    int currentIndex() const;

    /** Deletes the first user preset of this name, from the presets as the file holds them now
        (syncFromDisk). False only when writing the file failed. */
    bool deletePreset (juce::String name);

    /** "Harrowick/KorvaneOD/presets.xml" in the user's application-data folder; creates the
        folder when it is missing. */
    juce::File getPresetsFile() const;

    /** Drops the user presets and reads them from the file again. */
    void reloadUserPresets() const;

    /** Re-reads the file when it appeared, vanished or changed since it was last read or written. */
    void syncFromDisk() const;

    /** Writes all user presets (moving an unreadable presets file aside first). A path that holds
        anything but a regular file of a presets file's size is left as it is, and nothing is
        written. True when written. */
    bool saveToDisk() const;

    juce::AudioProcessorValueTreeState& state;
    mutable std::vector<Preset> presets;
    mutable FileStamp stamp;
    mutable bool fileUnreadable = false;
    juce::String currentName;
    bool currentIsFactory = false;
    int factoryCount = 0;

private:
    /** After a write that failed, with the list put back as it was when the file was read with
        this stamp: keeps the list, unless the file is no longer that one. */
    void keepUnlessChangedSince (const FileStamp& read) const;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
