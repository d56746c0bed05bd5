// The Standalone app's settings file, made safe to read (standalone::makeSettingsSafeToRead) from
// any bytes, then read as JUCE's app reads it, on a thread with as small a stack as some hosts
// give: JUCE's properties file on what is left, every value parsed by JUCE's XML parser as its
// save does, and the audio device's state as the device manager gets it. JUCE's parser loops for
// ever or recurses once per level on some documents: a hang or a crash here is such a document
// that the clean-up let through. What is left must also stay as it is at the next start, and the
// values the clean-up reports must be those JUCE reads from what it left.

#include "FuzzSupport.h"
#include "SmallStack.h"
#include "plugin/SafeFile.h"
#include "standalone/StandaloneSettings.h"

namespace
{
    namespace fuzz = KorvaneOD::fuzz;
    namespace standalone = KorvaneOD::standalone;

    juce::StringPairArray readAsJuceDoes (const juce::File& file)
    {
        auto options = standalone::settingsOptions();
        options.doNotSave = true;
        juce::PropertiesFile properties (file, options);

        for (const auto& value : properties.getAllProperties().getAllValues())
            juce::parseXML (value);

        if (auto device = properties.getXmlValue ("audioSetup"))
            device->getChildWithTagNameIterator ("MIDIINPUT");

        return properties.getAllProperties();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    fuzz::prepareProcess();

    const auto file = fuzz::inputAsFile ("standalone-settings", "Korvane OD.settings", data, size);
    const auto folder = file.getParentDirectory();

    const auto clean = standalone::makeSettingsSafeToRead (file);

    if (clean.file != standalone::SettingsFile::safeToRead)
        fuzz::fail ("a file in a folder that may be written was not made safe to read");

    juce::StringPairArray read;
    KorvaneOD::test::runOnSmallStack ([&] { read = readAsJuceDoes (file); });

    // The values the app is given where the file cannot be written are those JUCE reads here.
    if (clean.values != read)
        fuzz::fail ("the values read are not those JUCE reads from the file written from them");

    // The next start finds nothing to change.
    const auto left = file.existsAsFile() ? file.loadFileAsString() : juce::String();
    folder.getChildFile ("Korvane OD.settings.unreadable").deleteFile();

    if (standalone::makeSettingsSafeToRead (file).file != standalone::SettingsFile::safeToRead
        || (file.existsAsFile() ? file.loadFileAsString() : juce::String()) != left
        || folder.getChildFile ("Korvane OD.settings.unreadable").exists())
        fuzz::fail ("what the clean-up left is changed again at the next start");

    folder.deleteRecursively();
    return 0;
}
