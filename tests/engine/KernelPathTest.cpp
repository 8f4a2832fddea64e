/*
 * Checks which table of kernels the effects and the engine run through, and that none of the
 * tables allocates. The expected path is derived from the flags in /proc/cpuinfo, so the dispatch
 * code is measured against the kernel's own report. For counting, ScopedKernels swaps in a table
 * whose entries raise a shared tally and forward to the reference kernels. The allocation test
 * swaps in each path this machine can run and drives the engine and the effects together, with a
 * probe opened after all the setup is done.
 */
#include "EffectSignals.h"
#include "EngineRig.h"
#include "ReferenceKernels.h"
#include "engine/Air.h"
#include "engine/Echo.h"
#include "engine/ToneFilter.h"
#include "engine/Warmth.h"
#include "engine/kernels/KernelPath.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// The processor's features as the kernel reports them, from the first "flags" line.
std::set<std::string> processorFlags()
{
    // If the file can't be opened, the first getline fails and the empty set is returned, which
    // the caller's ASSERT_FALSE reports instead of comparing against a wrong expectation.
    std::ifstream cpuinfo ("/proc/cpuinfo");
    std::string line;
    while (std::getline (cpuinfo, line))
    {
        if (line.rfind ("flags", 0) == 0)
        {
            // Reading starts behind the colon, so the label itself doesn't become a flag. Without
            // a colon, npos + 1 wraps to 0 and the whole line is read.
            std::istringstream words (line.substr (line.find (':') + 1));
            std::set<std::string> flags;
            for (std::string word; words >> word;)
                flags.insert (word);
            return flags;
        }
    }
    return {};
}

// Kernels that count their calls and then do what the reference does.
struct Calls
{
    int tone = 0, warmth = 0, echo = 0, air = 0, grain = 0;
};
// The lambdas below capture nothing, so their tallies have to live outside them. They keep their
// values between uses, hence the reset before counting.
Calls calls;

const dsp::Kernels counting { "counting",
                              [] (const dsp::ToneRun& r, float* l, float* rt, int n) {
                                  ++calls.tone;
                                  referenceKernels().tone (r, l, rt, n);
                              },
                              [] (const dsp::WarmthRun& r, float* l, float* rt, int n) {
                                  ++calls.warmth;
                                  referenceKernels().warmth (r, l, rt, n);
                              },
                              [] (const dsp::EchoRun& r, float* l, float* rt, int n) {
                                  ++calls.echo;
                                  referenceKernels().echo (r, l, rt, n);
                              },
                              [] (const dsp::AirRun& r, float* l, float* rt, int n) {
                                  ++calls.air;
                                  referenceKernels().air (r, l, rt, n);
                              },
                              [] (dsp::GrainSpan& g) {
                                  ++calls.grain;
                                  // The result has to be passed on: the reference returns false
                                  // once a grain's fade has run out.
                                  return referenceKernels().grain (g);
                              } };
// The four effects, prepared, run in processing order on a chunk.
struct Effects
{
    ToneFilter tone;
    Warmth warmth;
    Echo echo;
    Air air;

    Effects()
    {
        tone.prepare (48000.0);
        warmth.prepare (48000.0);
        echo.prepare (48000.0);
        air.prepare (48000.0);
    }

    // Every amount is well away from 0, so no effect rests in bypass and each chunk reaches all
    // four kernels.
    void process (float* left, float* right, int n)
    {
        tone.process (left, right, n, -0.5f);
        warmth.process (left, right, n, 0.5f);
        echo.process (left, right, n, 0.5f, 0.3);
        air.process (left, right, n, 0.5f);
    }
};
} // namespace

TEST (KernelPath, TheFastestPathFollowsTheProcessorsFeatures)
{
#if defined(__x86_64__)
    const auto flags = processorFlags();
    ASSERT_FALSE (flags.empty());
    // Both flags are needed: a processor with avx2 but without fma is expected to take the sse2
    // path.
    const bool avx2 = flags.count ("avx2") > 0 && flags.count ("fma") > 0;
    EXPECT_EQ (dsp::fastestPath(), avx2 ? dsp::KernelPath::avx2 : dsp::KernelPath::sse2);
    EXPECT_TRUE (dsp::isAvailable (dsp::KernelPath::sse2));
    EXPECT_EQ (dsp::isAvailable (dsp::KernelPath::avx2), avx2);
#else
    EXPECT_EQ (dsp::fastestPath(), dsp::KernelPath::scalar);
#endif
    EXPECT_TRUE (dsp::isAvailable (dsp::KernelPath::scalar));
    // The addresses are compared, so an equal copy of the table would not pass.
    EXPECT_EQ (&dsp::activeKernels(), &dsp::kernelsFor (dsp::fastestPath())) << "chosen once, at start";

    const std::string names[] = { "scalar", "sse2", "avx2" };
    for (auto path : dsp::kernelPaths)
    {
        if (dsp::isAvailable (path))
        {
            // The path's numeric value picks the name, so the enumerators have to stay in the
            // order scalar, sse2, avx2, starting at 0.
            EXPECT_EQ (dsp::kernelsFor (path).name, names[(int) path]);
        }
    }
}

TEST (KernelPath, EffectsAndEngineRunThroughTheKernelsInUse)
{
    const ScopedKernels use (counting);
    calls = {};

    Effects effects;
    auto left = sine (440.0, 48000.0, 1280, 0.5f), right = left;
    // 1280 samples in chunks of 128 make 10 chunks, hence 10 calls per effect.
    inChunks (1280, 128, [&] (int pos, int n) { effects.process (left.data() + pos, right.data() + pos, n); });
    EXPECT_EQ (calls.tone, 10);
    EXPECT_EQ (calls.warmth, 10);
    EXPECT_EQ (calls.echo, 10);
    EXPECT_EQ (calls.air, 10);

    EngineRig rig;
    rig.params = plainParams();
    rig.engine->setSample (dcSound (0.5f));
    rig.render (1280, { on (0, 60) });
    EXPECT_EQ (calls.grain, 10) << "one grain, every chunk";
}

TEST (KernelPath, NoPathAllocatesWhileProcessing)
{
    for (auto path : dsp::kernelPaths)
    {
        // A path the processor lacks must be skipped, since running its instructions would end the
        // whole test program.
        if (! dsp::isAvailable (path))
            continue;
        SCOPED_TRACE (dsp::kernelsFor (path).name);
        const ScopedKernels use (dsp::kernelsFor (path));

        Effects effects;
        EngineRig rig;
        rig.params = plainParams();
        rig.params.grains = 200.0f;
        rig.params.window = 0;
        rig.engine->setSample (dcSound (0.5f));
        rig.drainEvents = false;
        juce::AudioBuffer<float> chunk (2, 128);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 5);
        rig.processChunk (chunk, midi, 0, true); // the first grains before counting

        // The probe starts after the buffers, the effects, the rig and the first note are set up,
        // so what they allocate isn't counted.
        AllocationProbe probe;
        midi.clear();
        for (int i = 0; i < 100; ++i)
        {
            rig.processChunk (chunk, midi, 0, true);
            effects.process (chunk.getWritePointer (0), chunk.getWritePointer (1), 128);
        }
        EXPECT_EQ (probe.allocations(), 0);
        EXPECT_EQ (probe.frees(), 0);
        // Without a sounding grain the loop would have passed without exercising the grain kernel.
        EXPECT_GT (rig.engine->activeGrainCount.load(), 0);
    }
}
