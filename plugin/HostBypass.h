#pragma once

#include "ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>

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
    patch:Set, automation, a restored state) wins again.

    The hand-over comes in two steps. In the block in which the port's switch is heard, the render
    thread writes it into the parameter's value, quietly: the wrapper drops a patch:Set equal to
    the parameter's value, so a host that engages the pedal through the parameter right after its
    own switch went off must find the parameter bypassed already, or its word is lost. The value
    alone is written (the parameter's setValue: an atomic store, no listener, no lock, no
    allocation); the message thread then tells the parameter's listeners, and with them the host.

    "Later" is decided by counting, not by comparing values: every change of the parameter other
    than a hand-over is counted, with its value, as it is made (on whatever thread makes it), and
    a switch of the port remembers the count it saw. The parameter leads as soon as the count has
    moved since the port's last switch, and then with the value of its last counted change, so a
    quick 1 and 0 of the footswitch within one poll is its last word, and a hand-over, which is
    not counted, never takes the lead from anything. A hand-over is made only while its switch is
    the port's latest one and nothing has been counted since; should a change of the parameter
    slip in while it is being made, the parameter is set back to that change's value.

    Should the parameter's value and what its listeners were last told ever disagree with what is
    heard while nothing is on its way (a change of the parameter from another thread crossing the
    render thread's write, a hand-over crossing a restore), the message thread sets the parameter
    to what is heard once it has seen the same disagreement at two polls in a row: a change of the
    parameter takes microseconds from its value to its listeners, so one that is still on its way
    is not taken for a disagreement (should its thread stall between the two for a whole poll,
    the poll after its arrival sets the parameter right again).

    Render thread: bypassed() once per chunk: atomic loads and stores, no lock, no allocation; at
    a switch of the port, the parameter's setValue too, which for juce::AudioParameterBool (the
    processor's Bypass) is an atomic store and an empty virtual call.
    Message thread: a timer polls for a switch and moves the parameter as a gesture of its own,
    which the wrapper reports to the host once. Nothing is sent while nothing changes. */
class HostBypass : private juce::AudioProcessorParameter::Listener
{
public:
    /** How often the message thread looks for a switch of the port to hand to the parameter. */
    static constexpr int kPollMilliseconds = 20;

    /** With a null parameter the object does nothing but follow the port. */
    explicit HostBypass (juce::RangedAudioParameter* bypassParameter);
    ~HostBypass() override;

    /** Starts handing switches of the port to the parameter; until then they only reach the
        sound. */
    void start();

    /** Stops the hand-overs for good: no hand-over starts after this returns, and one that is
        being made on the message thread is waited for. The destructor calls it too; the owner
        calls it first thing in its own destructor, so that nothing reaches a half-destroyed
        owner. Any thread. */
    void stop();

    /** Render thread: whether the pedal is bypassed, given the host's switch (`portOn`: the port
        says the plug-in is enabled). */
    bool bypassed (bool portOn) noexcept;

    /** Render thread or preparing thread: the same decision without looking at the port. */
    bool current() noexcept;

    /** Message thread: hands the port's latest switch to the parameter now (the timer's work),
        unless anything happened after that switch: a later switch of the port, or a change of the
        parameter, which came later and wins. With no switch to hand over, mends a disagreement
        between the parameter and what is heard that has lasted since the last call. */
    void deliver();

    /** Host's thread, after a state saved with what was heard has been restored: the restored
        parameter (`restoredBypassed`, as the restored state holds it) counts as its latest change
        and leads, and the port's value at the next block is the one the session was saved with,
        not a switch. */
    void restoredAsHeard (bool restoredBypassed) noexcept;

    /** Any thread: whether the pedal is bypassed as things stand, the way a saved state must
        record it: the port's switch while it leads (also before it has been handed to the
        parameter), else the parameter. */
    bool bypassedAsHeard() const noexcept;

private:
    void parameterValueChanged (int, float newValue) override;
    void count (bool bypassed) noexcept;
    void parameterGestureChanged (int, bool) override {}

    bool decide (std::uint64_t changes) noexcept;
    void handOver (bool bypass);
    void settleAfterChanges (std::uint64_t seen);
    void mendDisagreement();
    bool parameterBypassed() const;
    static bool heardAs (std::uint64_t changes, std::uint64_t leadingSwitch) noexcept;

    // The parameter's counted changes: (count << 1) | value of the last one.
    static constexpr std::uint64_t countOf (std::uint64_t changes) noexcept { return changes >> 1; }
    static constexpr bool valueOf (std::uint64_t changes) noexcept { return (changes & 1u) != 0; }

    // A switch of the port, as one word: bit 0 set, bit 1 the port's bypass, bits 2 to 31 the
    // count of parameter changes when it switched, bits 32 to 63 the switch's number. Counts and
    // numbers are only ever compared for equality, in these widths.
    static constexpr std::uint64_t kCountMask = (std::uint64_t { 1 } << 30) - 1;
    static std::uint64_t switchWord (std::uint64_t number, std::uint64_t count, bool bypass) noexcept
    {
        return (number & 0xffffffffu) << 32 | (count & kCountMask) << 2 | (bypass ? 2u : 0u) | 1u;
    }
    static constexpr std::uint64_t countAt (std::uint64_t word) noexcept { return (word >> 2) & kCountMask; }
    static constexpr bool bypassOf (std::uint64_t word) noexcept { return (word & 2u) != 0; }

    juce::RangedAudioParameter* const parameter;

    // Render thread only.
    bool lastPortOn = true;          // a host that starts the plug-in disabled switches it at the first block
    std::uint64_t switches = 0;      // the port's switches so far
    std::uint64_t leadingWord = 0;   // the port's last switch while it leads, else 0

    // Written by whoever changes the parameter (any thread).
    std::atomic<std::uint64_t> changes { 0 };

    // From the render thread: the port's switch while it leads (0 once the parameter leads), and
    // the latest switch for the message thread to hand over (0 once taken).
    std::atomic<std::uint64_t> leading { 0 };
    std::atomic<std::uint64_t> toParameter { 0 };

    // From a restore to the render thread.
    std::atomic<bool> portAsGiven { false };

    // The thread making a hand-over while it sets the parameter: that change is not counted.
    std::atomic<juce::Thread::ThreadID> handingOver { nullptr };

    // What the parameter's listeners (the host among them) were last told, counted or not.
    std::atomic<bool> announcedBypassed { false };

    // Message thread only: the counted changes and the leading switch when the parameter was last
    // seen disagreeing with what is heard, while no switch waited to be handed over.
    struct Disagreement { std::uint64_t changes, leading; };
    std::optional<Disagreement> disagreement;

    static_assert (std::atomic<std::uint64_t>::is_always_lock_free);

    /** The timer lives apart from this object: JUCE's timer thread may have picked it for a
        callback on the message thread while the host's thread destroys the processor, and
        stopTimer() does not wait for that callback. The callback holds `lock` while it hands
        over; stop() takes it to detach the owner. The timer itself goes to the message queue,
        which deletes it after any callback that was already on its way, or, where the queue is
        discarded unrun, with the queue (see stop()). */
    struct Poller : juce::Timer
    {
        explicit Poller (HostBypass& o) : owner (&o) {}
        void timerCallback() override;

        std::mutex lock;
        HostBypass* owner;
    };

    Poller* poller = nullptr;

    JUCE_DECLARE_NON_COPYABLE (HostBypass)
};

} // namespace KorvaneOD
