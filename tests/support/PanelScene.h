#pragma once

// The whole static pedal panel painted through the skin the way the window's components paint
// it (background, captions, pedal, knobs, footswitch, trims, value boxes, selector, top bar, the
// floating readout, and optionally the art-problem box or a dialog). Shared by the skin sheet
// test and the painting benchmark.

#include "ui/skin/NavySkin.h"
#include "ui/skin/SkinLayout.h"

#include <cmath>

namespace KorvaneOD::test
{

struct PanelScene
{
    bool on = true;
    bool footswitchDown = false;
    std::array<int, ui::kKnobCount> frames { 60, 84, 36, 30, 45 };
    float input = 0.5f, output = 0.62f;
    juce::String inputText = "0.0 dB", outputText = "+2.9 dB";
    bool inputHighlighted = false;
    int oversampling = 1, oversamplingHover = 2;
    juce::String presetName = "*Edge of Breakup";
    bool presetHover = false;
    bool deleteEnabled = true;
    int readoutKnob = -1; // KnobId shown in the floating readout, or -1
    juce::String artMessage;
    bool dialog = false;
};

/** The brand form the top bar picks for a device scale (28 units of brand box in device pixels). */
inline ui::BrandForm brandFormFor (float physicalScale)
{
    const float p = physicalScale * 28.0f;
    return p >= 24.0f ? ui::BrandForm::lockup : p >= 16.0f ? ui::BrandForm::wordmark : ui::BrandForm::text;
}

/** Paints a child the way a component does: clipped to its bounds. */
template <typename Paint>
void paintChild (juce::Graphics& g, juce::Rectangle<int> bounds, Paint&& paint)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (bounds);
    paint();
}

inline void paintPanelScene (ui::NavySkin& skin, juce::Graphics& g, const PanelScene& scene)
{
    using namespace ui;
    const auto physical = g.getInternalContext().getPhysicalPixelScaleFactor();

    skin.paintPanel (g);
    for (auto caption : { Part::inputCaption, Part::outputCaption, Part::oversamplingCaption })
        skin.paintCaption (g, caption);
    skin.paintPedal (g, { scene.on, scene.footswitchDown });
    skin.paintArtProblem (g, scene.artMessage);

    // Trims and their value boxes.
    struct Trim
    {
        Part knob, value;
        float position;
        const juce::String& text;
        bool highlighted;
    };
    const Trim trims[] = {
        { Part::inputKnob, Part::inputValue, scene.input, scene.inputText, scene.inputHighlighted },
        { Part::outputKnob, Part::outputValue, scene.output, scene.outputText, false },
    };
    for (const auto& trim : trims)
    {
        const auto box = skin.place (trim.knob);
        paintChild (g, skin.trimKnobInkBounds (box).getSmallestIntegerContainer(),
                    [&] { skin.paintTrimKnob (g, box, trim.position, trim.highlighted); });
        paintChild (g, skin.place (trim.value).getSmallestIntegerContainer(),
                    [&] { skin.paintReadout (g, skin.place (trim.value), trim.text, trim.highlighted); });
    }

    paintChild (g, skin.place (Part::oversampling).getSmallestIntegerContainer(), [&] {
        skin.paintSegments (g, skin.place (Part::oversampling), { "2x", "4x", "8x" }, scene.oversampling,
                            scene.oversamplingHover);
    });

    paintChild (g, skin.footswitchBounds(), [&] { skin.paintFootswitch (g, scene.footswitchDown); });

    for (int k = 0; k < kKnobCount; ++k)
        paintChild (g, skin.knobBounds ((KnobId) k),
                    [&] { skin.paintKnob (g, (KnobId) k, scene.frames[(size_t) k], scene.on); });

    // The top bar.
    skin.paintBrand (g, brandFormFor (physical));
    skin.paintPresetBox (g, scene.presetName, scene.presetHover);
    skin.paintBarButton (g, skin.place (Part::previous), BarButtonKind::previous, {}, false, false, true);
    skin.paintBarButton (g, skin.place (Part::next), BarButtonKind::next, {}, true, false, true);
    skin.paintBarButton (g, skin.place (Part::save), BarButtonKind::text, "SAVE", true, false, true);
    skin.paintBarButton (g, skin.place (Part::remove), BarButtonKind::text, "DELETE", false, false, scene.deleteEnabled);
    skin.paintBarButton (g, skin.place (Part::settings), BarButtonKind::gear, {}, false, false, true);

    if (scene.readoutKnob >= 0)
    {
        const auto area = skin.knobHitArea ((KnobId) scene.readoutKnob).getBounds();
        const auto frames = skin.knobFrames ((KnobId) scene.readoutKnob);
        const auto value = (float) scene.frames[(size_t) scene.readoutKnob] / (float) (frames - 1);
        skin.paintValueReadout (g, area, juce::String (value * 10.0f, 1));
    }

    if (scene.dialog)
    {
        // A save dialog with its text field, centred on the panel.
        const auto size = layout::designSize (skin.getLayout());
        skin.paintDialogWash (g, { 0, 0, (int) size.x, (int) size.y });

        juce::Graphics::ScopedSaveState state (g);
        g.addTransform (juce::AffineTransform::translation (std::round (size.x / 2 - 160), std::round (size.y / 2 - 84)));
        skin.paintDialog (g, { 0, 0, 320, 168 }, "Save preset", "A factory preset has that name.", 98.0f);
        skin.paintBodyText (g, { 20, 40, 280, 26 }, "Name the preset:", false);

        juce::TextEditor field;
        skin.styleTextField (field);
        field.setBounds (20, 70, 280, 28);
        field.setText ("Edge of Breakup", false);
        {
            juce::Graphics::ScopedSaveState fieldState (g);
            // As its parent would: the field fills its whole clip with its background.
            g.addTransform (juce::AffineTransform::translation (20, 70));
            g.reduceClipRegion (field.getLocalBounds());
            field.paintEntireComponent (g, false);
        }

        skin.paintBarButton (g, { 122, 122, 84, 26 }, BarButtonKind::text, "CANCEL", false, false, true);
        skin.paintBarButton (g, { 216, 122, 84, 26 }, BarButtonKind::text, "SAVE", true, false, true);
    }
}

} // namespace KorvaneOD::test
