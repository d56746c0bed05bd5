#include "MessagePump.h"

namespace juce
{
    // The framework's own step of its dispatch loop; it is not in a public header because
    // plug-ins never run the loop themselves.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace KorvaneOD::test
{

int dispatchPendingMessages (int maxMessages)
{
    int dispatched = 0;

    while (dispatched < maxMessages && juce::dispatchNextMessageOnSystemQueue (true))
        ++dispatched;

    return dispatched;
}

bool dispatchMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        dispatchPendingMessages();
        if (done())
            return true;
        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (5);
    }
}

} // namespace KorvaneOD::test
