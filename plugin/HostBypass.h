#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

namespace KorvaneOD
{

/** The pedal's bypass where the host has a bypass switch of its own beside the "bypass"
    parameter: the LV2's lv2:enabled port.

    JUCE's LV2 wrapper, when handed the bypass parameter, writes the port's value into it at every
    run, so the footswitch and a host's patch:Set were undone within a block and the unchanged
    value went back to the host every block. The LV2 processor therefore keeps the parameter to
    itself; the wrapper calls processBlockBypassed while the port is off, and this object decides
    which of the two switches the pedal follows: the one that changed last. A change of the port
    wins at once and is then handed to the parameter, so that the window's lamp and the host's
    view of the parameter show what is heard; a later change of the parameter (the footswitch, a
    patch:Set) wins again.

    Render thread: bypassed() once per chunk, no lock and no allocation. Message thread: a timer
    polls one atomic and moves the parameter as a gesture of its own, which the wrapper reports
    to the host once. Nothing is sent while nothing changes. */
class HostBypass : private juce::Timer
{
public:
    /** How often the message thread looks for a switch of the port to hand to the parameter. */
    static constexpr int kPollMilliseconds = 20;

    explicit HostBypass (juce::RangedAudioParameter* bypassParameter) noexcept : parameter (bypassParameter) {}
    ~HostBypass() override { stopTimer(); }

    /** Starts handing switches of the port to the parameter; until then they only reach the
        sound. */
    void start() { startTimer (kPollMilliseconds); }

    /** Render thread: whether the pedal is bypassed, given the host's switch (`portOn`: the port
        says the plug-in is enabled) and the parameter (`parameterBypassed`). */
    bool bypassed (bool portOn, bool parameterBypassed) noexcept
    {
        if (portOn != lastPortOn)
        {
            lastPortOn = portOn;
            ++switches;
            awaited = portOn ? kOn : kBypassed;
            parameterAtSwitch = parameterBypassed;
            toParameter.store (switches << 2 | (parameterAtSwitch ? 2u : 0u) | (awaited == kBypassed ? 1u : 0u),
                               std::memory_order_release);
        }

        return current (parameterBypassed);
    }

    /** Render thread or preparing thread: the same decision without looking at the port. */
    bool current (bool parameterBypassed) noexcept
    {
        // The parameter leads again once it has changed since the port's switch (the footswitch,
        // a patch:Set, or the switch handed to it), or once the message thread has dealt with the
        // switch.
        if (awaited != kNone
            && (parameterBypassed != parameterAtSwitch || delivered.load (std::memory_order_acquire) == switches))
            awaited = kNone;

        return awaited != kNone ? awaited == kBypassed : parameterBypassed;
    }

    /** Message thread: hands a pending switch of the port to the parameter now (the timer's
        work), unless the parameter has changed since the switch: that change came later and
        wins. */
    void deliver();

private:
    void timerCallback() override { deliver(); }

    static constexpr int kNone = -1, kOn = 0, kBypassed = 1;

    juce::RangedAudioParameter* const parameter;

    // Render thread only.
    bool lastPortOn = true;          // a host that starts the plug-in disabled switches it at the first block
    int awaited = kNone;             // the port's last switch, while the parameter does not lead
    bool parameterAtSwitch = false;  // the parameter when the port switched
    std::uint64_t switches = 0;      // the port's switches so far

    // From the render thread to the message thread: the latest switch (its number, the parameter
    // then and the port's value), 0 for none; back: the number of the last switch dealt with.
    std::atomic<std::uint64_t> toParameter { 0 };
    std::atomic<std::uint64_t> delivered { 0 };
    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    JUCE_DECLARE_NON_COPYABLE (HostBypass)
};

} // namespace KorvaneOD
