#pragma once

#include "PresetManager.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/*  The presets file on disk: where it lives, its format (<Presets>, a <Preset name> per user
    preset, a <Param id value/> per stored value), its stamp, and reading, writing and moving it
    aside. The store (PresetManager) decides when each of these happens. */
namespace KorvaneOD::presetsFile
{

/** "Harrowick/KorvaneOD/presets.xml" in the user's application-data folder; creates the folder
    when it is missing. */
juce::File location();

/** The file's identity, size and modification time as the file system reports them for its
    path (links followed); all zero when the path does not exist or is a folder. */
PresetManager::FileStamp stampOf (const juce::File& file);

/** The presets the file holds, or nothing when it cannot be read or is not a presets document. */
std::optional<std::vector<PresetManager::Preset>> read (const juce::File& file);

/** The presets of a presets document in document order (all user presets), or nothing when the
    bytes are not one: no XML element, or a root other than "Presets". */
std::optional<std::vector<PresetManager::Preset>> parse (const void* data, std::size_t size);

/** The presets document of every preset in the list that is not a factory preset, in list
    order, in the framework's default XML text format. */
juce::MemoryBlock document (const std::vector<PresetManager::Preset>& presets);

/** Replaces the file with the document of these presets in one step (a failure leaves the old
    file as it was). */
bool write (const juce::File& file, const std::vector<PresetManager::Preset>& presets);

/** Keeps an unreadable presets file under "presets.unreadable-<local time>.xml" beside it
    ("-2", "-3", ... when that name is taken), without ever replacing another file. False when
    the move failed. */
bool moveAside (const juce::File& file);

} // namespace KorvaneOD::presetsFile
