// Cost of a full repaint of the pedal panel through the skin in the software renderer: the
// background, captions, pedal artwork, five knobs, footswitch, trims, value boxes, selector,
// top bar and a knob readout, at the Large window size (1.2 x the layout) on a screen of density
// 1 and 2, in both layouts. The images and knob frames are cached after the first repaint, as
// they are while a window is open, so this is the painting alone.
//
// BM_KnobRepaint is what a knob drag costs per step: the same painting clipped to the Gain knob's
// bounds and its readout, as the window repaints only what changed.
//
// Counter: repaints_per_frame, how many such repaints fit in one 60 Hz frame (16.7 ms).

#include "tests/support/PanelScene.h"

#include <benchmark/benchmark.h>

using namespace KorvaneOD;

namespace
{
constexpr float kLargeSize = 1.2f;
constexpr double kFrameSeconds = 1.0 / 60.0;

void runRepaint (benchmark::State& state, bool knobOnly)
{
    const auto kind = (ui::layout::Kind) state.range (0);
    const auto density = (float) state.range (1);
    const float scale = kLargeSize * density;

    ui::NavySkin skin;
    skin.setLayout (kind);
    const auto size = ui::layout::designSize (kind);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (size.x * scale), juce::roundToInt (size.y * scale), false,
                       juce::SoftwareImageType());

    test::PanelScene scene;
    scene.readoutKnob = (int) ui::KnobId::gain;

    const auto gain = ui::KnobId::gain;
    const auto dirty = skin.knobBounds (gain).getUnion (
        skin.valueReadoutBounds (skin.knobHitArea (gain).getBounds(), "3.0"));

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        if (knobOnly)
            g.reduceClipRegion (dirty);
        test::paintPanelScene (skin, g, scene);
        benchmark::ClobberMemory();
    }

    state.counters["repaints_per_frame"] = benchmark::Counter (kFrameSeconds * (double) state.iterations(),
                                                               benchmark::Counter::kIsRate);
    state.SetLabel (std::to_string (image.getWidth()) + "x" + std::to_string (image.getHeight()) + " px, image set "
                    + std::to_string (skin.currentImageSet()));
}

void BM_PanelRepaint (benchmark::State& state)
{
    runRepaint (state, false);
}

void BM_KnobRepaint (benchmark::State& state)
{
    runRepaint (state, true);
}
} // namespace

BENCHMARK (BM_PanelRepaint)
    ->ArgNames ({ "wide", "density" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK (BM_KnobRepaint)
    ->ArgNames ({ "wide", "density" })
    ->ArgsProduct ({ { 0, 1 }, { 1, 2 } })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
