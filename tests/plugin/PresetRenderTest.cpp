#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

using namespace pelimor;
using test::ProcessorHarness;

// Every factory preset plays a few seconds of notes with no allocation or free on the audio
// thread, stays finite and below full scale, and makes sound.
TEST (PresetRender, EveryFactoryPresetRendersCleanly)
{
    const auto keepSounds = FactorySounds::shared();
    const auto& presets = factoryPresets();
    ASSERT_FALSE (presets.empty());

    for (int index = 0; index < (int) presets.size(); ++index)
    {
        ProcessorHarness harness;
        harness.prepare (48000.0, 512);
        harness.processor().loadFactoryPreset (index);
        harness.settle();

        const std::vector<test::TimedMidi> notes { test::noteOn (0, 60, 0.9f), test::noteOn (2400, 64, 0.7f),
                                                   test::noteOn (4800, 67, 0.8f), test::noteOff (96000, 64),
                                                   test::noteOff (100000, 60), test::noteOff (110000, 67) };
        int64_t allocations = 0, frees = 0;
        const auto out = harness.render (48000 * 3, notes, 512, &allocations, &frees);

        EXPECT_EQ (allocations, 0) << presets[(size_t) index].name;
        EXPECT_EQ (frees, 0) << presets[(size_t) index].name;
        EXPECT_TRUE (test::allFinite (out)) << presets[(size_t) index].name;
        EXPECT_LT (test::peakOf (out), 1.0f) << presets[(size_t) index].name;
        EXPECT_GT (test::peakOf (out), 0.001f) << presets[(size_t) index].name;
    }
}
