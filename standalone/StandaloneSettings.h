#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>

/*  The Standalone app's settings file (audio device, window place, the plug-in's state), which
    JUCE's app reads and writes as a properties file with the framework's own XML parser. That
    parser loops for ever on some documents and recurses once per level of nesting, and JUCE
    parses more than the file with it: every value when the file is saved, and the "audioSetup"
    value (a <DEVICESETUP> document held as text) when the audio device is set up. So before the
    app starts, the file is read with our own reader (parseXmlDocument) and written again from
    what it read, and the app reads only such a file:

    - a value that holds a document (a child element, or text that the framework's parser takes
      for one: its first character that is not white space is '<') is read with our reader too,
      bounded in depth, and stored as the framework stores it, as a child element written from
      our tree (which its parser reads safely: no processing instructions, comments or entities,
      names it knows, a few levels);
    - any other value is text, kept as it is: the framework's parser gives up on it at once (a
      path chosen in "Save current state..." may hold a '<' in a folder's name);
    - a value our reader refuses is dropped, and so are values beyond the first thousand (JUCE's
      app stores about six; reading many costs the framework time quadratic in their number);
    - a file that is too large, not a regular file (a FIFO, a folder, a device), not readable, not
      a properties document, or that held a dropped value, is kept beside it under a name of its
      own ("Korvane OD.settings.unreadable", "-2", ...: files::UnreadableName::appended), and the
      app starts with the values that could be read (or the defaults).

    Where the file cannot be written from what was read (a folder that may not be written, a full
    disk), the app starts with the values that were read all the same, as JUCE would have read
    them from that file. Where what is there can then be neither replaced nor kept aside, JUCE must
    not read it at all: the app runs with those values in memory only, and the file stays as it
    was. */
namespace KorvaneOD::standalone
{

/** The largest settings file read: far above a file of some settings, a device's state and the
    plug-in's state. */
inline constexpr std::size_t kMaxStandaloneSettingsBytes = 1024 * 1024;

/** The options JUCE's Standalone app gives its properties file. */
juce::PropertiesFile::Options settingsOptions();

/** What the app may do with its settings file once makeSettingsSafeToRead has run. */
enum class SettingsFile
{
    safeToRead,   // absent, or a file written from the values read: hand it to JUCE
    notWritten,   // what was there is kept aside and nothing is in its place, as the values read
                  // could not be written there: hand the file to JUCE and give it those values,
                  // which it writes when it saves
    notToBeRead   // something is there that JUCE must not read: use the values read, in memory only
};

/** What makeSettingsSafeToRead did, and the values it read. */
struct CleanedSettings
{
    SettingsFile file = SettingsFile::safeToRead;

    /** Every value that was kept, as JUCE's properties file reads it from the file written from
        them (the same whether or not that file could be written). */
    juce::StringPairArray values { false };
};

/** Reads the settings file at this path and leaves there only a file JUCE may read (or none),
    as described above. Never blocks: nothing but a regular file is opened. */
CleanedSettings makeSettingsSafeToRead (const juce::File& file);

} // namespace KorvaneOD::standalone
