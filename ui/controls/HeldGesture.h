#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace KorvaneOD::ui
{

/** A host gesture for a change that has no natural end (a segment click, an accessible toggle,
    the wheel): it stays open for 250 ms after the change and then ends, or ends earlier at the
    next step, at a press, or when its owner goes away. Never leaves a gesture open.

    The owner points attachment and parameter at its binding when it binds; the knobs' wheel opens
    the gesture itself and sets open. Message thread only. */
class HeldGesture : private juce::Timer
{
public:
    /** How long a gesture stays open after its last change. */
    static constexpr int kHoldMilliseconds = 250;

    HeldGesture() = default;
    ~HeldGesture() override;

    /** Sets the parameter to a plain value as a gesture of its own: ends any gesture still open,
        begins a new one, sets the value and holds the new gesture open. Does nothing when unbound
        or when the parameter already has the value. */
    void step (float plain);

    /** (Re)starts the hold: the open gesture ends kHoldMilliseconds from now. */
    void hold();

    /** Stops the hold and ends the open gesture, if there is one. */
    void end();

    /** Whether the hold is running, and for how long it was started (for tests). */
    bool isHolding() const noexcept { return isTimerRunning(); }
    int holdInterval() const noexcept { return getTimerInterval(); }

    juce::ParameterAttachment* attachment = nullptr; // the owner's binding, not owned
    juce::RangedAudioParameter* parameter = nullptr;  // the same parameter, not owned
    bool open = false;                               // a gesture begun here has not ended yet

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (HeldGesture)
};

} // namespace KorvaneOD::ui
