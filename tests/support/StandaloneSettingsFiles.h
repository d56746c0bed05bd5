#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <string>

/*  Settings files of the Standalone app that hung or crashed it at every start, when JUCE's own
    XML parser read them (the file itself, or the audio device's state it holds as text). */
namespace KorvaneOD::test::standaloneSettings
{

/** A file as JUCE's app writes it: the device manager's state as a child element, the plug-in's
    state, the input's mute and the window's place as text. */
inline std::string asJuceWritesIt()
{
    juce::XmlElement root ("PROPERTIES");
    const auto add = [&] (const char* name) {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", name);
        return value;
    };
    auto* device = add ("audioSetup")->createNewChildElement ("DEVICESETUP");
    device->setAttribute ("deviceType", "JACK");
    device->setAttribute ("audioOutputDeviceName", "system");
    device->setAttribute ("audioInputDeviceName", "system");
    device->setAttribute ("audioDeviceRate", 48000.0);
    device->setAttribute ("audioDeviceBufferSize", 256);
    device->createNewChildElement ("MIDIINPUT")->setAttribute ("name", "Midi Through Port-0");
    add ("filterState")->setAttribute ("val", "1174.VMjLg...");
    add ("shouldMuteInput")->setAttribute ("val", "1");
    add ("windowX")->setAttribute ("val", 12);
    add ("windowY")->setAttribute ("val", 120);
    return root.toString().toStdString();
}

/** Writes the file with JUCE's own properties file, as JUCE's app saves its settings: these
    values, each stored as JUCE stores it (a value its parser takes for a document as a child
    element, any other as text), in place of what was there. False when it could not be written. */
inline bool writeAsJuceDoes (const juce::File& file, const juce::StringPairArray& values)
{
    if (file.exists() && ! file.deleteFile())
        return false;

    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties (file, options);

    for (int i = 0; i < values.size(); ++i)
        properties.setValue (values.getAllKeys()[i], values.getAllValues()[i]);

    return properties.save();
}

/** The audio device's state holds a processing instruction followed by text: JUCE's parser
    loops for ever on it once the window is up. */
inline std::string audioSetupThatLoops()
{
    return "<PROPERTIES><VALUE name=\"audioSetup\" val=\"&lt;DEVICESETUP&gt;&lt;?x?&gt;t&lt;/DEVICESETUP&gt;\"/>"
           "<VALUE name=\"windowX\" val=\"12\"/></PROPERTIES>";
}

/** The audio device's state nested 110,000 levels deep (about 1 MB): JUCE's parser, which
    recurses once per level, runs out of stack. */
inline std::string audioSetupNestedTooDeep()
{
    std::string s = "<PROPERTIES><VALUE name=\"windowX\" val=\"12\"/><VALUE name=\"audioSetup\" val=\"";
    for (int i = 0; i < 110000; ++i)
        s += "&lt;a&gt;";
    return s + "\"/></PROPERTIES>";
}

/** A document JUCE's parser loops on, made larger than the settings file may be (1 MiB) by a
    comment: a reader that skips large files leaves it to JUCE. */
inline std::string largerThanTheLimit()
{
    return "<PROPERTIES><?x?>t</PROPERTIES><!--" + std::string (1100 * 1024, 'x') + "-->";
}

} // namespace KorvaneOD::test::standaloneSettings
