// Opening the plug-in window: building the editor on an existing processor (skin, panel, controls,
// dialog layer, settings file) and its first full paint in the software renderer, at the default
// tall Medium size on a density-1 and a density-2 screen, then closing it. The process-wide caches
// (fonts, knob frames) are warm after the first iteration, as they are for every window but the
// first a host opens.
//
// Counter: window_heap_kb, the heap one open, painted window holds (in use after the paint minus
// in use before construction, from one window opened before timing starts).

#include "editor/KorvaneODEditor.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

namespace
{
long heapInUseBytes()
{
    const auto info = mallinfo2();
    return (long) (info.uordblks + info.hblkhd);
}

void BM_OpenWindow (benchmark::State& state)
{
    const auto density = (float) state.range (0);
    KorvaneODProcessor processor;

    const auto openAndPaint = [&]
    {
        auto editor = std::make_unique<KorvaneODEditor> (processor);
        auto image = editor->createComponentSnapshot (editor->getLocalBounds(), true, density);
        benchmark::DoNotOptimize (image);
        return editor;
    };

    const auto before = heapInUseBytes();
    auto first = openAndPaint();
    const auto held = heapInUseBytes() - before;
    first.reset();

    for (auto _ : state)
        openAndPaint();

    state.counters["window_heap_kb"] = (double) held / 1024.0;
}
} // namespace

BENCHMARK (BM_OpenWindow)->ArgNames ({ "density" })->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond)->UseRealTime();
