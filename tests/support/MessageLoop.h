#pragma once

#include <juce_events/juce_events.h>

namespace pelimor::test
{
// Runs the message loop on the calling (message) thread for `milliseconds`, so timers,
// async updates and posted callbacks are delivered.
inline void runMessageLoop (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until `done()` holds or `timeoutMs` passes; returns done().
template <typename Predicate>
bool runMessageLoopUntil (Predicate&& done, int timeoutMs = 5000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done() && juce::Time::getMillisecondCounter() < deadline)
        runMessageLoop (20);
    return done();
}
} // namespace pelimor::test
