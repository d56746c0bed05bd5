// What the readers of outside input take for the costliest documents their size limits let
// through (tests/support/WorstCases.h, one kind for each cost of tests/support/input-costs.md;
// tests/plugin/test_input_limits.cpp and tests/ui/test_resource_limits.cpp read the same
// documents on a small stack):
//   - the presets file: 600,000 presets of 18 bytes (10.8 MB), what every new instance reads;
//     and each worst case at the file's limit, 16 MiB;
//   - a host's saved state at its limit, 1 MiB;
//   - the window's settings file at its 64 KiB;
//   - the growth with size of the costs that grow with the number of distinct names (the
//     framework's string pool), in the order that costs the pool the most, from 1 to 8 MiB: with
//     the names bounded the reader stops early, so these stay flat.
// Each read is one iteration, in milliseconds.

#include "PluginProcessor.h"
#include "PresetsFile.h"
#include "WorstCases.h"
#include "editor/WindowSettings.h"

#include <benchmark/benchmark.h>

#include <string>

namespace
{

namespace worst = KorvaneOD::test::worst;
using worst::Kind;

constexpr std::size_t kMiB = 1024 * 1024;

const worst::Frame kPresetsFrame { "<Presets>", "</Presets>" };
const worst::Frame kStateFrame { "<Parameters><PARAM id=\"tone\" value=\"0.25\"/>", "</Parameters>" };

/** The presets document of this many presets of 18 bytes. */
std::string presetsDocument (std::size_t presets)
{
    return worst::document (Kind::manyPresets, kPresetsFrame, kPresetsFrame.open.size() + kPresetsFrame.close.size() + 18 * presets);
}

/** Drops the names that earlier benchmarks left in the framework's pool of identifiers (every
    document of distinct names uses the same ones), so each benchmark pools its names anew, as a
    host's first restore does. */
void emptyTheNamePool()
{
    juce::StringPool::getGlobalPool().garbageCollect();
}

void reportBytes (benchmark::State& state, std::size_t bytes)
{
    state.counters["MB"] = (double) bytes / 1.0e6;
    state.SetBytesProcessed ((int64_t) bytes * state.iterations());
}

//==============================================================================
void BM_Presets600k (benchmark::State& state)
{
    const auto doc = presetsDocument (600000);

    for (auto _ : state)
    {
        auto presets = KorvaneOD::presetsFile::parse (doc.data(), doc.size());
        benchmark::DoNotOptimize (presets);

        if (! presets || presets->size() != 600000)
            state.SkipWithError ("the presets were not read");
    }

    reportBytes (state, doc.size());
}
BENCHMARK (BM_Presets600k)->Unit (benchmark::kMillisecond)->Iterations (3);

/** One worst case (range 0: a Kind) in the presets file at size range(1) MiB. */
void BM_PresetsFile (benchmark::State& state)
{
    const auto kind = (Kind) state.range (0);
    const auto doc = worst::document (kind, kPresetsFrame, (std::size_t) state.range (1) * kMiB, { "Preset", "name", "", 'x' });
    state.SetLabel (worst::nameOf (kind));

    for (auto _ : state)
    {
        state.PauseTiming();
        emptyTheNamePool();
        state.ResumeTiming();

        auto presets = KorvaneOD::presetsFile::parse (doc.data(), doc.size());
        benchmark::DoNotOptimize (presets);
    }

    reportBytes (state, doc.size());
}

void BM_PluginState (benchmark::State& state)
{
    const auto kind = (Kind) state.range (0);
    const auto blob = worst::stateBlob (worst::document (kind, kStateFrame, (std::size_t) state.range (1) * kMiB - worst::kStateBlobFraming,
                                                         { "PARAM id=\"gain\"", "value", "0.5", '0' }));
    state.SetLabel (worst::nameOf (kind));
    KorvaneODProcessor processor;

    for (auto _ : state)
    {
        state.PauseTiming();
        emptyTheNamePool();
        state.ResumeTiming();

        processor.setStateInformation (blob.data(), (int) blob.size());
    }

    reportBytes (state, blob.size());
}

void BM_WindowSettings (benchmark::State& state)
{
    const auto kind = (Kind) state.range (0);
    const worst::Frame frame { "<PROPERTIES><VALUE name=\"size\" val=\"5\"/>", "</PROPERTIES>" };
    const auto doc = worst::document (kind, frame, KorvaneOD::kMaxWindowSettingsBytes, { "VALUE name=\"long\"", "val", "7", 'x' });
    state.SetLabel (worst::nameOf (kind));

    const auto file = juce::File::createTempFile (".settings");
    file.replaceWithData (doc.data(), doc.size());

    for (auto _ : state)
    {
        const KorvaneOD::WindowSettings settings (file);
        benchmark::DoNotOptimize (settings.getInt ("size", -1));
    }

    file.deleteFile();
    reportBytes (state, doc.size());
}

void atTheLimit (benchmark::internal::Benchmark* b, int mebibytes)
{
    for (const auto kind : worst::kAllKinds)
        b->Args ({ (int64_t) kind, mebibytes });
}

BENCHMARK (BM_PresetsFile)->Apply ([] (auto* b) { atTheLimit (b, 16); })->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_PluginState)->Apply ([] (auto* b) { atTheLimit (b, 1); })->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK (BM_WindowSettings)->Apply ([] (auto* b) { atTheLimit (b, 0); })->Unit (benchmark::kMillisecond);

/** The growth of the distinct names' cost with size, 1 to 8 MiB of a presets file. */
BENCHMARK (BM_PresetsFile)->Name ("BM_DistinctNamesGrowth")
    ->ArgsProduct ({ { (int64_t) Kind::distinctAttributeNamesDescending, (int64_t) Kind::distinctElementNamesDescending },
                     { 1, 2, 4, 8 } })
    ->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace
