#pragma once

#include "ui/controls/HeldGesture.h"
#include "ui/skin/Skin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace KorvaneOD::ui
{

/** The pedal's footswitch, bound to "bypass": a press inside its outline toggles the pedal at once
    and holds one host gesture until the release; the artwork stays down meanwhile. It never
    follows the parameter itself: the panel's own binding lights the lamp. Message thread only. */
class Footswitch : public juce::Component
{
public:
    /** state: the panel's pedal state, whose footswitchDown the switch keeps; must outlive it. */
    Footswitch (Skin& skin, PedalState* state);
    ~Footswitch() override;

    void attach (juce::RangedAudioParameter& p);

    /** Takes the bounds from the skin's current layout. */
    void relayout();

    bool isPressed() const noexcept { return pressed; }

    /** The gesture record of accessible presses (for tests). */
    const HeldGesture& getGesture() const noexcept { return gesture; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    /** The plain value that flips the pedal: 0 when bypass is on, else 1. */
    float flipped() const;

    /** An accessible press or toggle: one flip as a held gesture. */
    void flipByAccessibility();

    void setDown (bool down);

    Skin& skin;
    PedalState* state;
    juce::RangedAudioParameter* parameter = nullptr;
    std::unique_ptr<juce::ParameterAttachment> attachment;
    HeldGesture gesture;
    bool pressed = false;
    int pressSource = -1;

    JUCE_DECLARE_NON_COPYABLE (Footswitch)
};

} // namespace KorvaneOD::ui
