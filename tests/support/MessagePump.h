#pragma once

#include <juce_events/juce_events.h>

namespace KorvaneOD::test
{

/** Delivers the messages waiting on this thread's message queue (asynchronous updates,
    callAsync), as the host's message loop would. Returns how many were dispatched. */
int dispatchPendingMessages (int maxMessages = 1000);

} // namespace KorvaneOD::test
