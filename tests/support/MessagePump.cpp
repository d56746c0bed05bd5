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

} // namespace KorvaneOD::test
