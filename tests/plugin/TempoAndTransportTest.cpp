#include "GrainProbe.h"

#include <gtest/gtest.h>

using namespace pelimor;
using namespace pelimor::test;

namespace
{
// What the fake host reports, with the position it gives at the note-on.
struct Host
{
    const char* what;
    bool hasPosition;
    bool hasTempo;
    double bpm;
    bool playing;
    double ppqAtNote;
};

void tell (ProbeRig& rig, const Host& host)
{
    auto& head = rig.harness.playHead;
    head.hasPosition = host.hasPosition;
    head.hasTempo = host.hasTempo;
    head.bpm = host.bpm;
    head.playing = host.playing;
    head.ppq = host.ppqAtNote - probeLeadIn * host.bpm / (60.0 * probeRate);
}

double samplesPerBeat (double bpm) { return 60.0 / bpm * probeRate; }

const Settings sequence { { "mode", 1.0f } }; // step i plays slice i of 8, a step an eighth long

double sliceRead (int slice) { return (slice + 0.5 * 0.999) / 8.0; }
} // namespace

TEST (TempoAndTransport, SyncedGrainsFollowTheHostsTempoAndPosition)
{
    const struct
    {
        Host host;
        double tempo;     // beats a minute the grains follow
        double firstTick; // beats from the note to the first synced grain
    } cases[] = {
        { { "no position", false, true, 90.0, false, 0.0 }, 120.0, 0.0 },
        { { "no tempo", true, false, 90.0, false, 0.0 }, 120.0, 0.0 },
        { { "tempo 0", true, true, 0.0, false, 0.0 }, 120.0, 0.0 },
        { { "stopped at 90", true, true, 90.0, false, 7.3 }, 90.0, 0.0 },
        { { "playing at 150", true, true, 150.0, true, 10.1 }, 150.0, 0.15 }, // on the host's sixteenths
        { { "playing at 75 in pre-roll", true, true, 75.0, true, -1.05 }, 75.0, 0.05 },
    };

    for (const auto& c : cases)
        for (const int blockSize : { 128, 500 }) // one chunk a block, or four moving on through the block
        {
            SCOPED_TRACE (juce::String (c.host.what) + ", blocks of " + juce::String (blockSize));
            ProbeRig rig ({ { "sync", 1.0f } }, rulerSound(), blockSize); // a sixteenth apart
            tell (rig, c.host);
            const auto grains = rulerGrains (rig.play (60, 0.8));
            ASSERT_GE (grains.size(), 3u);
            const double sixteenth = 0.25 * samplesPerBeat (c.tempo);
            EXPECT_NEAR (grains[0].start, c.firstTick * samplesPerBeat (c.tempo), 1.0);
            EXPECT_NEAR (grains[1].start - grains[0].start, sixteenth, 1.0);
            EXPECT_NEAR (grains[2].start - grains[1].start, sixteenth, 1.0);
        }

    // The host's tempo is not kept: once it gives none, 120 again.
    ProbeRig rig ({ { "sync", 1.0f } });
    rig.play (60, 0.2);
    rig.harness.playHead.hasTempo = false;
    const auto grains = rulerGrains (rig.render (0.5));
    ASSERT_GE (grains.size(), 3u);
    EXPECT_NEAR (grains[2].start - grains[1].start, 0.25 * samplesPerBeat (120.0), 1.0);
}

TEST (TempoAndTransport, EchoRepeatsAtTheNoteValueOfTheHostsTempo)
{
    const Host hosts[] = {
        { "no tempo", true, false, 90.0, false, 0.0 },
        { "stopped at 100", true, true, 100.0, false, 0.0 },
        { "playing at 160", true, true, 160.0, true, 3.0 },
    };
    for (const auto& host : hosts)
    {
        SCOPED_TRACE (host.what);
        ProbeRig rig ({ { "echo", 50.0f }, { "echotime", 4.0f }, { "grains", 0.5f } }, levelSound()); // a quarter
        tell (rig, host);
        const auto out = rig.play (60, 1.3);
        const double quarter = samplesPerBeat (host.hasTempo ? host.bpm : 120.0);
        EXPECT_NEAR (firstAbove (out, 0, 0.02f * (float) hardGrainLevel(), 300), quarter, 100.0);
        EXPECT_NEAR (firstAbove (out, 1, 0.02f * (float) hardGrainLevel(), 300), 2.0 * quarter, 100.0);
    }
}

TEST (TempoAndTransport, SequenceStepsCountOnTheHostsPositionWhileItPlays)
{
    const struct
    {
        Host host;
        int firstSlice;
        double nextStep; // beats from the note to the next step
    } cases[] = {
        { { "playing at step 2.5", true, true, 90.0, true, 1.25 }, 2, 0.25 },
        { { "playing at step 13.2", true, true, 120.0, true, 6.6 }, 5, 0.4 }, // step 13 of 8 is step 5
        { { "stopped: from step 0 at the note", true, true, 90.0, false, 1.25 }, 0, 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.host.what);
        ProbeRig rig (sequence);
        tell (rig, c.host);
        const auto grains = rulerGrains (rig.play (60, 0.6));
        ASSERT_FALSE (grains.empty());
        EXPECT_NEAR (grains[0].position, sliceRead (c.firstSlice), 5.0e-5);
        const int next = (int) std::lround (c.nextStep * samplesPerBeat (c.host.bpm));
        const auto* onStep = grainAt (grains, next);
        ASSERT_NE (onStep, nullptr);
        EXPECT_NEAR (onStep->position, sliceRead ((c.firstSlice + 1) % 8), 5.0e-5);
    }
}

// With the host stopped, a note restarts the free beat clock when no note is held, also while a
// released note still rings; a note that joins a held one keeps the clock running.
TEST (TempoAndTransport, FreeClockRestartsAtANoteWhenNoNoteIsHeld)
{
    for (const bool firstStillHeld : { false, true })
    {
        SCOPED_TRACE (firstStillHeld ? "first note held" : "first note released and ringing");
        ProbeRig rig (around ({ { "release", 3000.0f } }, sequence));
        rig.processor().setSequence ("0:0:100:100 -1:0:100:100 -1:0:100:100 -1:0:100:100 -1:0:100:100 -1:0:100:100 "
                                     "-1:0:100:100 -1:0:100:100"); // only step 0 sounds
        rig.play (60, 0.4, firstStillHeld ? -1.0 : 0.1);
        ASSERT_EQ (rig.processor().engine.activeVoiceCount.load(), 1);

        // 2.7 steps after the first note: a rest on the first note's clock.
        const int second = (int) (2.7 * samplesOfBeats (0.5)) - (int) (0.4 * probeRate);
        const auto out = rig.render (0.1 + second / probeRate, { noteOn (second, 64, 1.0f) });
        ASSERT_EQ (rig.processor().engine.activeVoiceCount.load(), 2);
        const auto grains = rulerGrains (out);
        const auto* atNote = grainAt (grains, second);
        if (firstStillHeld)
        {
            EXPECT_EQ (atNote, nullptr);
            EXPECT_TRUE (grains.empty());
        }
        else
        {
            ASSERT_NE (atNote, nullptr);
            EXPECT_NEAR (atNote->position, sliceRead (0), 5.0e-5);
        }
    }
}
