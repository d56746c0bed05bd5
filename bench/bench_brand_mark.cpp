// Reading a brand mark and drawing it as the top bar does, for the costliest files the SVG guard
// lets through at its own limits (tests/support/BrandMarkCases.h): the longest path data, the
// longest text, the most elements, the longest style text, the longest transforms, clip paths
// fanning out, the deepest nesting and the gradient of the most stops. Each is one read of the
// file's content into a drawable (tree, guard, the framework's SVG code, outline and paint
// checks) and one paint of it fitted into the top bar's box on a density-2 screen. A mark a host's window waits for at every opening
// stays well under a second in the worst case.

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

using test::brand::longestPath;
using test::brand::longestText;
using test::brand::mostElements;
using test::brand::deepestNesting;
namespace guard = ui::svg;

void BM_LongestPath (benchmark::State& state)     { readAndDraw (state, longestPath ((int) state.range (0))); }
void BM_LongestText (benchmark::State& state)     { readAndDraw (state, longestText ((int) state.range (0))); }
void BM_MostElements (benchmark::State& state)    { readAndDraw (state, mostElements ((int) state.range (0))); }
void BM_LongestStyleSheet (benchmark::State& state)
{
    readAndDraw (state, test::brand::longestStyleSheet ((int) state.range (0), (int) state.range (1)));
}

void BM_LongestTransforms (benchmark::State& state)
{
    readAndDraw (state, test::brand::longestTransforms ((int) state.range (0), (int) state.range (1)));
}
void BM_ClipPathsFanningOut (benchmark::State& state) { readAndDraw (state, test::brand::clipPathsFanningOut ((int) state.range (0))); }
void BM_DeepestNesting (benchmark::State& state)  { readAndDraw (state, deepestNesting ((int) state.range (0))); }
void BM_GradientOfManyStops (benchmark::State& state)
{
    readAndDraw (state, test::brand::gradientOfManyStops ((int) state.range (0), (int) state.range (1)));
}

const auto kMostStops = test::brand::mostStopsWithin (guard::kMaxElements, guard::kMaxVisits);

/** A brand file the artwork tool makes. */
void readRealMark (benchmark::State& state, const char* name)
{
    const auto file = juce::File (KORVANE_SOURCE_DIR).getChildFile ("fuzz/corpus/brand_mark").getChildFile (name);
    readAndDraw (state, file.loadFileAsString().toStdString());
}

void BM_RealLockup (benchmark::State& state)      { readRealMark (state, ui::BrandMark::kLockupFile); }
void BM_RealWordmark (benchmark::State& state)    { readRealMark (state, ui::BrandMark::kWordmarkFile); }
} // namespace

// At each limit of the guard (shown), and well past it (refused: what refusing costs).
BENCHMARK (BM_LongestPath)->Arg ((int) (guard::kMaxPathNumbers - 2) / 6)->Arg (200000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LongestText)->Arg ((int) guard::kMaxTextCharacters)->Arg (200000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_MostElements)->Arg (guard::kMaxElements)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_LongestStyleSheet)->Args ({ test::brand::styleSheetWithin (guard::kMaxStyleSearch, 100), 100 })
                                 ->Args ({ test::brand::styleSheetWithin (guard::kMaxStyleSearch, 900), 900 })
                                 ->Args ({ 32000, 500 })->Unit (benchmark::kMillisecond)->UseRealTime();
// As long as the guard allows, in every square of a file as large as the reader reads (shown),
// and as long as such a file can hold (refused).
BENCHMARK (BM_LongestTransforms)->Args ({ guard::kMaxTransformCharacters / test::brand::kFunctionCharacters, 200 })->Args ({ 7000, 1 })->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_ClipPathsFanningOut)->Arg (9)->Arg (10)->Arg (11)->Unit (benchmark::kMillisecond)->UseRealTime();
// As many stops and shapes filled with them as the guard allows (shown), and one shape more (refused).
BENCHMARK (BM_GradientOfManyStops)->Args ({ kMostStops.stops, kMostStops.shapes })->Args ({ kMostStops.stops - 1, kMostStops.shapes + 1 })
                                   ->Unit (benchmark::kMillisecond)->UseRealTime();
// As deep as the reader reads a brand file.
BENCHMARK (BM_DeepestNesting)->Arg (31)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RealLockup)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_RealWordmark)->Unit (benchmark::kMillisecond)->UseRealTime();
