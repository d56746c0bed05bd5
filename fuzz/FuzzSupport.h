#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

/*  What every fuzz harness shares. A harness defines LLVMFuzzerTestOneInput, which runs either
    under libFuzzer (the fuzz_<name> programs, built with KORVANE_BUILD_FUZZERS=ON and run by
    scripts/fuzz.sh) or under ReplayMain.cpp (the replay_<name> programs, which ctest and the
    sanitizer pass run over the committed corpus in fuzz/corpus/<name>/). */

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace KorvaneOD::fuzz
{

/** Sets up, on the first call in the process, what the readers need: HOME, XDG_CONFIG_HOME and
    XDG_DATA_HOME point at a temporary folder (so that no processor ever reads or writes the
    user's presets file and no installed resources bundle is found), and the framework's message
    manager runs on this thread. Kept until the process ends; later calls do nothing. */
void prepareProcess();

/** The temporary home folder prepareProcess() set up. */
juce::File home();

/** The input written as `fileName` in a folder of that name below home(), emptied first, so that
    nothing of an earlier input is left beside it. */
juce::File inputAsFile (const char* folderName, const char* fileName, const std::uint8_t* data, std::size_t size);

/** Delivers the messages the input left on the message queue (asynchronous updates, timers'
    posts), as a host's message loop would between two calls, so nothing piles up across inputs. */
void dispatchPendingMessages();

/** Stops the process with a message on stderr: a fault in the code under test. libFuzzer keeps
    the input that got here. */
[[noreturn]] void fail (const char* what);

} // namespace KorvaneOD::fuzz
