#include "HostBypass.h"

#include <utility>

namespace KorvaneOD
{

namespace
{
    // As the render thread reads the parameter's raw value: anything but a value below one half
    // (a value that is not a number too) bypasses.
    bool meansBypassed (float normalised) noexcept { return ! (normalised < 0.5f); }
}

HostBypass::HostBypass (juce::RangedAudioParameter* bypassParameter) : parameter (bypassParameter)
{
    if (parameter != nullptr)
    {
        changes.store (meansBypassed (parameter->getValue()) ? 1u : 0u);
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

    auto* const detached = std::exchange (poller, nullptr);

    // On any other thread a callback may already be on its way to the timer: it is deleted on
    // the message thread, after that callback. Without a message manager no callback can come.
    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::existsAndIsCurrentThread()
        || ! juce::MessageManager::callAsync ([detached] { delete detached; }))
        delete detached;
}

void HostBypass::Poller::timerCallback()
{
    const std::lock_guard<std::mutex> guard (lock);

    if (owner != nullptr)
        owner->deliver();
}

void HostBypass::parameterValueChanged (int, float newValue)
{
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

bool HostBypass::bypassedAsHeard() const noexcept
{
    const auto now = changes.load (std::memory_order_acquire);
    const auto word = leading.load (std::memory_order_acquire);

    if (word != 0 && countAt (word) == (countOf (now) & kCountMask))
        return bypassOf (word);

    return valueOf (now);
}

void HostBypass::restoredAsHeard (bool parameterBypassed) noexcept
{
    // Counted even when the restore left the value as it was: the value may have come from a
    // hand-over, which is not counted, and must lead now.
    count (parameterBypassed);
    portAsGiven.store (true, std::memory_order_release);
}

bool HostBypass::parameterBypassed() const
{
    return meansBypassed (parameter->getValue());
}

void HostBypass::handOver (bool bypass)
{
    if (parameterBypassed() == bypass)
        return;

    parameter->beginChangeGesture();
    handingOver.store (juce::Thread::getCurrentThreadId(), std::memory_order_release);
    parameter->setValueNotifyingHost (bypass ? 1.0f : 0.0f);
    handingOver.store (nullptr, std::memory_order_release);
    parameter->endChangeGesture();
}

void HostBypass::deliver()
{
    const auto request = toParameter.exchange (0, std::memory_order_acquire);

    if (request == 0 || parameter == nullptr)
        return;

    // A later switch of the port, not yet handed over, or a change of the parameter after this
    // switch: either came later and wins.
    if (toParameter.load (std::memory_order_acquire) != 0)
        return;

    auto seen = changes.load (std::memory_order_acquire);

    if ((countOf (seen) & kCountMask) != countAt (request))
        return;

    handOver (bypassOf (request));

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

} // namespace KorvaneOD
