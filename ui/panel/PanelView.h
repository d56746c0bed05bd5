#pragma once

#include "ui/PanelParams.h"
#include "ui/controls/Footswitch.h"
#include "ui/controls/OversamplingSelector.h"
#include "ui/controls/PedalKnob.h"
#include "ui/controls/TopBar.h"
#include "ui/controls/TrimKnob.h"
#include "ui/controls/ValueBox.h"
#include "ui/resources/UiResources.h"
#include "ui/skin/Skin.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace KorvaneOD::ui
{

/** The pedal panel: owns, lays out and binds every control of the window except the dialogs (the
    top bar, the trims with their value boxes, the five pedal knobs, the oversampling selector, the
    footswitch and the floating value readout), keeps the lamp following "bypass", and paints the
    panel's background, captions, pedal artwork and artwork message through the skin. It always
    works in the layout's grid (540 x 760 tall, 900 x 560 wide); the editor scales it. Message
    thread only. */
class PanelView : public juce::Component
{
public:
    /** The value of the knob under the pointer (or being dragged), floating over the panel. It
        never takes pointer input, so clicks reach the knobs beneath it. */
    class Readout : public juce::Component
    {
    public:
        explicit Readout (Skin& skin);
        ~Readout() override;

        void paint (juce::Graphics& g) override;

        Skin& skin;
        juce::Rectangle<float> area; // the shown knob's hit outline bounds, in panel coordinates
        juce::String text;
    };

    /** Builds and binds everything. The skin and the value tree state must outlive the panel; a
        parameter identifier the state does not have leaves its control unbound. */
    PanelView (Skin& skin, juce::AudioProcessorValueTreeState& state, const PanelParams& params);
    ~PanelView() override;

    /** Switches the skin and the panel to a layout: sizes, bounds of every child, readout. */
    void setLayout (layout::Kind kind);

    /** Shows the readout on the first hovered or dragged pedal knob (in KnobId order), or hides it. */
    void updateReadout();

    void paint (juce::Graphics& g) override;

    /** The message painted for an artwork status; empty when the artwork is usable. */
    static juce::String artMessageFor (const ArtStatus& status);

private:
    friend struct PanelViewProbe; // tests

    void lampChanged (float plainBypass);

    juce::String artMessage;
    Skin& skin;

public:
    PedalState pedalState;

private:
    std::unique_ptr<juce::ParameterAttachment> bypassAttachment;

public:
    TopBar topBar;

private:
    TrimKnob inputKnob, outputKnob;
    ValueBox inputBox, outputBox;
    OversamplingSelector selector;
    Footswitch footswitch;
    std::array<std::unique_ptr<PedalKnob>, kKnobCount> knobs;
    std::unique_ptr<Readout> readout;

    JUCE_DECLARE_NON_COPYABLE (PanelView)
};

} // namespace KorvaneOD::ui
