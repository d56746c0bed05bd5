#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace KorvaneOD::test
{

/** Bounds every wait of a test for a window, a plug-in or an app to react, in milliseconds:
    generous, since a suite may run beside others on a busy machine; what reacts passes as soon as
    it has. */
inline constexpr int kReactMs = 20000;

/** Delivers the messages waiting on this thread's message queue (asynchronous updates,
    callAsync), as the host's message loop would. Returns how many were dispatched. */
int dispatchPendingMessages (int maxMessages = 1000);

/** Delivers the messages as they come, the window's X events among them, until `done` holds or
    timeoutMs has passed; returns `done()`. */
bool dispatchMessagesUntil (const std::function<bool()>& done, int timeoutMs = kReactMs);

} // namespace KorvaneOD::test
