#include "FuzzSupport.h"

#include "MessagePump.h"
#include "TemporaryHome.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace KorvaneOD::fuzz
{

namespace
{
    /** Where the temporary home goes: $KORVANE_FUZZ_TMP when set (scripts/fuzz.sh points it at a
        folder it empties, since a fuzzing process that a finding ends leaves its home behind),
        else the system's temporary folder. */
    juce::File temporaryParent()
    {
        if (const auto* folder = std::getenv ("KORVANE_FUZZ_TMP"); folder != nullptr && *folder != 0)
        {
            const juce::File parent (juce::File::getCurrentWorkingDirectory().getChildFile (folder));
            parent.createDirectory();
            return parent;
        }

        return juce::File::getSpecialLocation (juce::File::tempDirectory);
    }

    struct Process
    {
        // The home first: the framework must never see the real one.
        test::TemporaryHome temporaryHome { temporaryParent() };
        juce::ScopedJuceInitialiser_GUI juce;
    };

    Process& process()
    {
        // Never destroyed: the framework's shutdown at exit would run after the destructors of
        // function-local statics the inputs created (libFuzzer offers no point before exit to
        // shut it down). Only the temporary home is removed when the process exits normally.
        static Process* const instance = []
        {
            auto* p = new Process();
            std::atexit ([] { process().temporaryHome.folder().deleteRecursively(); });
            return p;
        }();

        return *instance;
    }
}

void prepareProcess()
{
    process();
}

juce::File home()
{
    return process().temporaryHome.folder();
}

juce::File inputAsFile (const char* folderName, const char* fileName, const std::uint8_t* data, std::size_t size)
{
    const auto folder = home().getChildFile (folderName);
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile (fileName);

    if (! file.replaceWithData (data, size))
        fail ("cannot write the input to a file");

    return file;
}

void dispatchPendingMessages()
{
    test::dispatchPendingMessages();
}

void fail (const char* what)
{
    std::fprintf (stderr, "korvane fuzz: %s\n", what);
    std::fflush (stderr);
    home().deleteRecursively();
    std::abort();
}

} // namespace KorvaneOD::fuzz
