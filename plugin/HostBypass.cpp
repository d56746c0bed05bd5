#include "HostBypass.h"

#include <memory>
#include <utility>

namespace KorvaneOD
{

HostBypass::HostBypass (juce::RangedAudioParameter* bypassParameter) : parameter (bypassParameter)
{
    if (parameter != nullptr)
    {
        const bool bypassed = parameterBypassed();
        changes.store (bypassed ? 1u : 0u);
        announcedBypassed.store (bypassed);
        parameter->addListener (this);
    }
}

HostBypass::~HostBypass()
{
    stop();

    // The parameter calls its listeners under its own lock, so a change being reported to this
    // object is waited for here.
    if (parameter != nullptr)
        parameter->removeListener (this);
}

void HostBypass::start()
{
    if (poller == nullptr)
        poller = new Poller (*this);

    poller->startTimer (kPollMilliseconds);
}

void HostBypass::stop()
{
    if (poller == nullptr)
        return;

    {
        // Waits for a hand-over in progress; none starts afterwards.
        const std::lock_guard<std::mutex> guard (poller->lock);
        poller->owner = nullptr;
    }

    poller->stopTimer();

    // Freed when the last owner lets go: here, when no callback can be on its way (this is the
    // message thread, or there is none), else the message queue. A callback already on its way
    // runs on the message thread, before the queue's message, which deletes the timer once it has
    // run. The framework's LV2 wrapper stops its message thread right after it has destroyed the
    // last processor; the message is then never run, and the timer goes when the queue is
    // deleted with the message manager, with the thread stopped. A message that cannot be posted
    // is dropped at once, the timer with it.
    const std::shared_ptr<Poller> detached (std::exchange (poller, nullptr));

    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr
        && ! juce::MessageManager::existsAndIsCurrentThread())
        juce::MessageManager::callAsync ([detached] {});
}

void HostBypass::Poller::timerCallback()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (owner != nullptr)
        owner->deliver();
}

void HostBypass::parameterValueChanged (int, float newValue)
{
    announcedBypassed.store (meansBypassed (newValue), std::memory_order_release);

    if (handingOver.load (std::memory_order_acquire) == juce::Thread::getCurrentThreadId())
        return;

    count (meansBypassed (newValue));
}

void HostBypass::count (bool bypassed) noexcept
{
    const std::uint64_t bit = bypassed ? 1u : 0u;
    auto previous = changes.load (std::memory_order_relaxed);

    while (! changes.compare_exchange_weak (previous, (countOf (previous) + 1) << 1 | bit,
                                            std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
}

bool HostBypass::bypassed (bool portOn) noexcept
{
    const auto now = changes.load (std::memory_order_acquire);

    if (portAsGiven.load (std::memory_order_relaxed) && portAsGiven.exchange (false, std::memory_order_acquire))
    {
        lastPortOn = portOn;

        if (leadingWord != 0)
        {
            leadingWord = 0;
            leading.store (0, std::memory_order_release);
        }
    }
    else if (portOn != lastPortOn)
    {
        lastPortOn = portOn;
        ++switches;
        leadingWord = switchWord (switches, countOf (now), ! portOn);
        leading.store (leadingWord, std::memory_order_release);
        toParameter.store (leadingWord, std::memory_order_release);

        // The parameter reads the switch from this block on (see the class's comment); its
        // listeners hear of it from the message thread.
        if (parameter != nullptr)
            parameter->setValue (portOn ? 0.0f : 1.0f);
    }

    return decide (now);
}

bool HostBypass::current() noexcept
{
    return decide (changes.load (std::memory_order_acquire));
}

bool HostBypass::decide (std::uint64_t now) noexcept
{
    // The parameter leads again once it has changed since the port's switch.
    if (leadingWord != 0 && countAt (leadingWord) != (countOf (now) & kCountMask))
    {
        leadingWord = 0;
        leading.store (0, std::memory_order_release);
    }

    return leadingWord != 0 ? bypassOf (leadingWord) : valueOf (now);
}

bool HostBypass::heardAs (std::uint64_t now, std::uint64_t word) noexcept
{
    if (word != 0 && countAt (word) == (countOf (now) & kCountMask))
        return bypassOf (word);

    return valueOf (now);
}

bool HostBypass::bypassedAsHeard() const noexcept
{
    const auto now = changes.load (std::memory_order_acquire);
    return heardAs (now, leading.load (std::memory_order_acquire));
}

void HostBypass::restoredAsHeard (bool restoredBypassed) noexcept
{
    // Counted even when the restore left the value as it was: the value may have come from a
    // hand-over, which is not counted, and must lead now.
    count (restoredBypassed);

    // The restore sets the parameter only where its listeners hold another value, so it may have
    // left there a switch that the render thread wrote and nobody was told of yet.
    if (parameter != nullptr && parameterBypassed() != restoredBypassed)
        parameter->setValue (restoredBypassed ? 1.0f : 0.0f);

    portAsGiven.store (true, std::memory_order_release);
}

bool HostBypass::parameterBypassed() const
{
    return meansBypassed (parameter->getValue());
}

void HostBypass::handOver (bool bypass)
{
    // The render thread may have written the value already: then only the listeners are told.
    if (parameterBypassed() == bypass && announcedBypassed.load (std::memory_order_acquire) == bypass)
        return;

    parameter->beginChangeGesture();
    handingOver.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    parameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
    handingOver.store (nullptr, std::memory_order_release);
    parameter->endChangeGesture();
}

void HostBypass::deliver()
{
    if (parameter == nullptr)
        return;

    if (const auto request = toParameter.exchange (0, std::memory_order_acquire); request != 0)
    {
        // A later switch of the port, not yet handed over, came later and wins.
        if (toParameter.load (std::memory_order_acquire) != 0)
            return;

        // So does a change of the parameter after this switch; else the switch is handed over.
        const auto seen = changes.load (std::memory_order_acquire);

        if ((countOf (seen) & kCountMask) == countAt (request))
        {
            disagreement.reset();
            handOver (bypassOf (request));
            settleAfterChanges (seen);
            return;
        }
    }

    mendDisagreement();
}

void HostBypass::settleAfterChanges (std::uint64_t seen)
{
    // A change of the parameter made while the hand-over was being made came later than the
    // switch and leads; the hand-over may have overwritten it, so the parameter is set back to
    // it. A few rounds settle anything but a flood of changes, whose last one sets the value
    // itself anyway.
    for (int round = 0; round < 4; ++round)
    {
        const auto now = changes.load (std::memory_order_acquire);

        if (countOf (now) == countOf (seen))
            break;

        seen = now;
        handOver (valueOf (now));
    }
}

void HostBypass::mendDisagreement()
{
    const auto now = changes.load (std::memory_order_acquire);
    const auto word = leading.load (std::memory_order_acquire);
    const bool heard = heardAs (now, word);

    if (parameterBypassed() == heard && announcedBypassed.load (std::memory_order_acquire) == heard)
    {
        disagreement.reset();
        return;
    }

    // Seen for the first time, or something moved since: a change may still be on its way from
    // its value to its listeners. Looked at again at the next poll.
    if (! disagreement.has_value() || disagreement->changes != now || disagreement->leading != word)
    {
        disagreement = Disagreement { now, word };
        return;
    }

    disagreement.reset();
    handOver (heard);
    settleAfterChanges (now);
}

} // namespace KorvaneOD
