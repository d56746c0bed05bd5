// Writes the seed inputs that come from the plug-in's own writers into the corpus folders:
//
//   korvane-fuzz-seeds <corpus folder> [<resources bundle>]
//   (from the source tree: build/fuzz/korvane-fuzz-seeds fuzz/corpus build/KorvaneODResources.bundle)
//
// presets_file/   presets documents of presetsFile::document (none, and two user presets)
// plugin_state/   getStateInformation of a fresh processor and of one with parameters moved
// window_settings/      the window's settings file as WindowSettings writes it
// standalone_settings/  the Standalone's settings file as JUCE's app writes it (a device's state,
//                       the plug-in's state, the window's place), and with those values as text
// brand_mark/     the bundle's brand SVGs          } copied from the resources bundle the build
// art_check/      the bundle's Info.plist          } draws, when one is given
// manifest/       the bundle's image manifest      }

#include "FuzzSupport.h"
#include "ParameterIds.h"
#include "PluginProcessor.h"
#include "PresetsFile.h"
#include "StandaloneSettingsFiles.h"
#include "XmlInput.h"
#include "editor/WindowSettings.h"
#include "ui/resources/BrandMark.h"
#include "ui/resources/UiResources.h"

#include <cstdio>

namespace
{
    namespace ids = KorvaneOD::ids;
    namespace ui = KorvaneOD::ui;

    void write (const juce::File& file, const juce::MemoryBlock& content)
    {
        file.getParentDirectory().createDirectory();

        if (! file.replaceWithData (content.getData(), content.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", file.getFullPathName().toRawUTF8());
            std::exit (1);
        }

        std::printf ("%s (%zu bytes)\n", file.getFullPathName().toRawUTF8(), content.getSize());
    }

    void copy (const juce::File& from, const juce::File& to)
    {
        juce::MemoryBlock content;

        if (! from.loadFileAsData (content))
        {
            std::fprintf (stderr, "cannot read %s\n", from.getFullPathName().toRawUTF8());
            std::exit (1);
        }

        write (to, content);
    }

    void writePresets (const juce::File& folder)
    {
        PresetManager::Preset crunch;
        crunch.name = juce::CharPointer_UTF8 ("Gr\xc3\xbcner Crunch \xe2\x80\x93 \xc3\xa9t\xc3\xa9");
        crunch.values = { { ids::kGain, 0.72f }, { ids::kFat, 0.4f }, { ids::kHot, 1.0f }, { ids::kTone, 0.61f },
                          { ids::kVolume, 0.3f }, { ids::kOversampling, 2.0f }, { ids::kInput, -6.5f },
                          { ids::kOutput, 3.25f }, { ids::kBypass, 0.0f } };

        PresetManager::Preset lead;
        lead.name = juce::CharPointer_UTF8 ("\xe5\xa4\x9c\xe3\x81\xae Lead <&> \"quoted\"");
        lead.values = { { ids::kGain, 1.0f }, { ids::kTone, 0.125f }, { "unknown", 7.0f } };

        write (folder.getChildFile ("none.xml"), KorvaneOD::presetsFile::document ({}));
        write (folder.getChildFile ("two-presets.xml"), KorvaneOD::presetsFile::document ({ crunch, lead }));
    }

    void writeStates (const juce::File& folder)
    {
        juce::MemoryBlock state;

        {
            KorvaneODProcessor processor;
            processor.getStateInformation (state);
            write (folder.getChildFile ("default.bin"), state);
        }

        {
            KorvaneODProcessor processor;
            const auto set = [&] (const char* id, float normalised)
            {
                processor.valueTreeState.getParameter (id)->setValueNotifyingHost (normalised);
            };

            set (ids::kGain, 0.8f);
            set (ids::kHot, 1.0f);
            set (ids::kTone, 0.3f);
            set (ids::kOversampling, 1.0f);
            set (ids::kInput, 0.25f);
            set (ids::kBypass, 1.0f);
            processor.getStateInformation (state);
            write (folder.getChildFile ("moved.bin"), state);
        }
    }

    void writeWindowSettings (const juce::File& folder)
    {
        const auto scratch = KorvaneOD::fuzz::home().getChildFile ("seed-window-settings/KorvaneOD.settings");
        scratch.getParentDirectory().createDirectory();
        KorvaneOD::WindowSettings settings (scratch);
        settings.setInt ("layout", 1);
        settings.setInt ("sizeIndex", -2);

        copy (scratch, folder.getChildFile ("layout-and-size.settings"));
    }

    void writeStandaloneSettings (const juce::File& folder)
    {
        const auto scratch = KorvaneOD::fuzz::home().getChildFile ("seed-standalone-settings/Korvane OD.settings");
        scratch.getParentDirectory().createDirectory();
        const auto written = KorvaneOD::test::standaloneSettings::asJuceWritesIt();
        scratch.replaceWithText (written);
        const auto root = KorvaneOD::parseXmlDocument (written.data(), written.size());
        copy (scratch, folder.getChildFile ("as-juce-writes-it.settings"));

        // The same values held as text, as another writer may store them (the clean-up writes them
        // back as the file above).
        juce::XmlElement asText ("PROPERTIES");
        for (auto* value : root->getChildIterator())
        {
            auto* copied = asText.createNewChildElement ("VALUE");
            copied->setAttribute ("name", value->getStringAttribute ("name"));
            copied->setAttribute ("val", value->getFirstChildElement() != nullptr
                                             ? value->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                                             : value->getStringAttribute ("val"));
        }
        asText.writeTo (scratch);
        copy (scratch, folder.getChildFile ("values-as-text.settings"));

        // The path that "Save current state..." stores, through a folder whose name holds a '<':
        // text, written by JUCE's own properties file.
        juce::StringPairArray values (false);
        values.set ("filterState", "1174.VMjLg...");
        values.set ("lastStateFile", "/home/ana/<takes>/pedal.xml");
        KorvaneOD::test::standaloneSettings::writeAsJuceDoes (scratch, values);
        copy (scratch, folder.getChildFile ("state-path-with-less-than.settings"));
    }
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s <corpus folder> [<resources bundle>]\n", argv[0]);
        return 2;
    }

    KorvaneOD::fuzz::prepareProcess();

    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    writePresets (corpus.getChildFile ("presets_file"));
    writeStates (corpus.getChildFile ("plugin_state"));
    writeWindowSettings (corpus.getChildFile ("window_settings"));
    writeStandaloneSettings (corpus.getChildFile ("standalone_settings"));

    if (argc == 3)
    {
        const juce::File bundle (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
        const auto brand = bundle.getChildFile (ui::kBundleResources).getChildFile (ui::kBrandFolder);

        for (const auto* name : { ui::BrandMark::kLockupFile, ui::BrandMark::kWordmarkFile })
            copy (brand.getChildFile (name), corpus.getChildFile ("brand_mark").getChildFile (name));

        copy (bundle.getChildFile (ui::kBundleInfo), corpus.getChildFile ("art_check").getChildFile ("Info.plist"));
        copy (bundle.getChildFile (ui::kBundleResources).getChildFile (ui::kManifestFile),
              corpus.getChildFile ("manifest").getChildFile ("MANIFEST.txt"));
    }

    KorvaneOD::fuzz::dispatchPendingMessages();
    return 0;
}
