#include "GrainProbe.h"

#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define PELIMOR_SANITIZER_HEAP 1
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define PELIMOR_SANITIZER_HEAP 1
    #endif
#endif

#if PELIMOR_SANITIZER_HEAP
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#else
    #include <malloc.h>
#endif

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// Bytes the process holds on its heap.
size_t heapInUse()
{
#if PELIMOR_SANITIZER_HEAP
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto info = mallinfo2();
    return info.uordblks + info.hblkhd;
#endif
}
} // namespace

namespace
{
SampleData::Ptr rulerWithGain (float gain)
{
    auto sound = rulerSound();
    sound->gain = gain;
    return sound;
}
} // namespace

// A sound set between two blocks is taken at the start of the next one, the latest of several:
// the old sound's grains fall linearly to silence over 8 ms, and the voice's next grain reads the
// newest sound from the voice's start position, scanning on from there.
TEST (SoundHandoff, NextBlockTakesTheLatestSoundAndFadesTheOldGrainsOverEightMilliseconds)
{
    ProbeRig rig ({ { "grains", 2.0f }, { "length", 300.0f }, { "scan", 100.0f } }, rulerWithGain (0.5f));
    const int switchAt = (int) (0.1 * probeRate); // inside the first, long grain
    rig.play (60, switchAt / probeRate);
    rig.processor().setCurrentSample (rulerWithGain (0.4f));
    rig.processor().setCurrentSample (rulerWithGain (0.2f));
    const auto out = rig.render (0.5);

    const double old = hardGrainLevel (0.5);
    const int fade = (int) (0.008 * probeRate);
    for (const int i : { 0, fade / 4, fade / 2, 3 * fade / 4 })
        EXPECT_NEAR (out.getSample (1, i), old * (1.0 - (double) i / fade), 0.002 * old) << i;
    EXPECT_EQ (peakOf (out, fade + 1, 2000), 0.0f);

    // The voice keeps its schedule: the next grain, half a second after the first.
    const auto grains = rulerGrains (out);
    ASSERT_EQ (grains.size(), 2u);
    const int next = (int) (0.5 * probeRate) - switchAt;
    EXPECT_EQ (grains[1].start, next);
    EXPECT_NEAR (out.getSample (1, next + 1000), hardGrainLevel (0.2), 1.0e-4);
    EXPECT_NEAR (grains[1].position, 0.5 + (double) next / probeLength, 5.0e-5);
}

// Every replaced sound stays in the release pool only until the timer finds the pool its last
// holder; then the timer frees it.
TEST (SoundHandoff, TimerFreesAReplacedSoundOnceThePoolAloneHoldsIt)
{
    const int length = (int) (15.0 * probeRate);
    juce::AudioBuffer<float> audio (2, length);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < length; ++i)
            audio.setSample (c, i, (float) ((i * 7 + c) % 101) / 101.0f - 0.5f);
    auto big = SampleData::create (std::move (audio), probeRate, "Big");
    ASSERT_NE (big, nullptr);
    const size_t size = (size_t) length * 2 * sizeof (float) * 3 / 2; // the audio and its half-rate copies

    ProbeRig rig ({}, big);
    rig.play (60, 0.2);
    rig.processor().setCurrentSample (levelSound());
    rig.render (0.1); // the old grains fade out and the engine lets the old sound go

    const size_t held = heapInUse();
    big = nullptr;
    EXPECT_TRUE (test::runMessageLoopUntil ([&] { return heapInUse() + size < held; }, 3000))
        << "in use " << heapInUse() << ", before " << held;
}
