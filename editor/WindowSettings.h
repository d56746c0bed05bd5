#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <map>

/*  The window's settings file (its layout and size), shared by every window of every instance: a
    <PROPERTIES> document of <VALUE name val/> elements, the framework's properties-file format.
    The file is outside input (any program or hand may have written it), so it is read the way
    every outside document is (parseXmlDocument), never by the framework's own XML parser, and
    written in one step so that a failed write keeps the old file. A file that cannot be read is
    kept beside it (files::keepAsideAsUnreadable) before the first value is written, so that the
    write does not lose what it held. */
namespace KorvaneOD
{

/** The largest window settings file read: far above a file of a few values. */
inline constexpr std::size_t kMaxWindowSettingsBytes = 64 * 1024;

class WindowSettings
{
public:
    explicit WindowSettings (juce::File settingsFile);

    /** The stored value's leading integer (0 for a text that is not a number), or the fallback
        when nothing is stored under the key or the file cannot be read. */
    int getInt (const char* key, int fallback) const;

    /** Reads the file again, and writes it with this value when the value differs from what it
        holds (a value that is already there writes nothing). A file that cannot be read is kept
        aside first; something other than a file at the path (a folder, a FIFO) is left alone and
        nothing is written. False when a needed write failed or was not made. */
    bool setInt (const char* key, int value);

private:
    void reload();

    juce::File file;
    std::map<juce::String, juce::String> values;
    bool unreadable = false;  // something is at the path that reload() could not read
};

} // namespace KorvaneOD
