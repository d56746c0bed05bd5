#pragma once

#include "PresetManager.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

/*  The presets file on disk: where it lives, its format (<Presets>, a <Preset name> per user
    preset, a <Param id value/> per stored value), its stamp, and reading, writing and moving it
    aside. The store (PresetManager) decides when each of these happens.

    Only a regular file (links followed) of a size a presets file can have is ever read, replaced
    or moved aside. Anything else at the file's path, a FIFO, a device, a socket, a folder, a link
    that leads nowhere or a file far too large, is left exactly as it is: it is read as holding no
    presets, and writing there fails. */
namespace KorvaneOD::presetsFile
{

/** Far above any presets file (a preset takes some 400 bytes). */
inline constexpr std::int64_t kMaxFileSize = 16 * 1024 * 1024;

/** "Harrowick/KorvaneOD/presets.xml" in the user's application-data folder; creates the folder
    when it is missing. */
juce::File location();

/** The file's identity, size and modification time as the file system reports them for its
    path (links followed); all zero when the path does not exist or is a folder. */
PresetManager::FileStamp stampOf (const juce::File& file);

/** What stands at the file's path. */
enum class Occupant
{
    nothing,      ///< no file: a write creates it
    regularFile,  ///< a regular file of at most kMaxFileSize bytes, links followed
    leftAlone     ///< anything else: never read, replaced or moved aside
};

Occupant occupantOf (const juce::File& file);

/** The presets the file holds, or nothing when it holds no presets document: when it is not a
    regular file of at most kMaxFileSize bytes, cannot be read, or is not a presets document. A
    FIFO or a device is never opened for reading. */
std::optional<std::vector<PresetManager::Preset>> read (const juce::File& file);

/** The presets of a presets document in document order (all user presets), or nothing when the
    bytes are not one: no XML element, or a root other than "Presets". */
std::optional<std::vector<PresetManager::Preset>> parse (const void* data, std::size_t size);

/** The presets document of every preset in the list that is not a factory preset, in list
    order, in the framework's default XML text format. */
juce::MemoryBlock document (const std::vector<PresetManager::Preset>& presets);

/** Replaces the file with the document of these presets in one step (a failure leaves the old
    file as it was). False, and nothing written, when the path holds something left alone or the
    document would be larger than kMaxFileSize (which the reader would refuse). */
bool write (const juce::File& file, const std::vector<PresetManager::Preset>& presets);

/** Keeps an unreadable presets file under "presets.unreadable-<local time>.xml" beside it
    ("-2", "-3", ... when that name is taken), without ever replacing another file. False when
    the path holds no regular file or the move failed. */
bool moveAside (const juce::File& file);

} // namespace KorvaneOD::presetsFile
