// Reading a brand mark and drawing it as the top bar does, for the costliest files the SVG guard
// lets through at its own limits (tests/support/BrandMarkCases.h): the longest path data, the
// longest text, the most elements and the deepest nesting. Each is one read of the file's content
// into a drawable (tree, guard, the framework's SVG code, outline check) and one paint of it fitted
// into the top bar's box on a density-2 screen. A mark a host's window waits for at every opening
// stays well under a second in the worst case; the real marks take well under a millisecond.

#include "BrandMarkCases.h"

#include "ui/resources/BrandMark.h"
#include "ui/resources/SvgGuard.h"

#include <benchmark/benchmark.h>

#include <functional>

using namespace KorvaneOD;

namespace
{
/** The top bar's box for the lockup at density 2. */
const juce::Rectangle<float> kBox { 0.0f, 0.0f, 2.0f * 163.77374f, 2.0f * 28.0f };

void readAndDraw (benchmark::State& state, const std::string& svg)
{
    const juce::MemoryBlock content (svg.data(), svg.size());
    juce::Image image (juce::Image::ARGB, (int) kBox.getWidth(), (int) kBox.getHeight(), true, juce::SoftwareImageType());
    bool shown = false;

    for (auto _ : state)
    {
        auto drawable = ui::BrandMark::drawingOf (content);
        shown = drawable != nullptr;

        if (shown)
        {
            juce::Graphics g (image);
            drawable->drawWithin (g, kBox, juce::RectanglePlacement::centred, 1.0f);
        }

        benchmark::DoNotOptimize (drawable);
    }

    state.SetLabel (std::to_string (svg.size() / 1024) + " KiB" + (shown ? "" : ", refused"));
}

void BM_LongestPath (benchmark::State& state)     { readAndDraw (state, test::brand::longestPath ((int) state.range (0))); }
void BM_LongestText (benchmark::State& state)     { readAndDraw (state, test::brand::longestText ((int) state.range (0))); }
void BM_MostElements (benchmark::State& state)    { readAndDraw (state, test::brand::mostElements ((int) state.range (0))); }
void BM_DeepestNesting (benchmark::State& state)  { readAndDraw (state, test::brand::deepestNesting ((int) state.range (0))); }
} // namespace

BENCHMARK (BM_LongestPath)->Arg (1000)->Arg (10000)->Arg (40000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LongestText)->Arg (100)->Arg (1000)->Arg (10000)->Arg (50000)->Arg (200000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_MostElements)->Arg (500)->Arg (2000)->Arg (8000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_DeepestNesting)->Arg (31)->Unit (benchmark::kMillisecond)->UseRealTime();
