/*
 * Drives the galaxy view one frame at a time and checks what each tick does to its particles,
 * voice markers, arm envelopes, palette and cached layers. Most tests push grains into a fake
 * queue or set processor state directly, tick the view, then read the result through its getters
 * or a probe into its internals. Because changes are taken up by ticks, the number of ticks
 * between a change and its check is part of each test. The last test replaces the fake queue with
 * the real engine.
 */
#include "GalaxyTestSupport.h"
#include "UiTestSupport.h"
#include "support/AllocationProbe.h"
#include "support/ProcessorHarness.h"
#include "ui/GalaxyGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace pelimor;

namespace
{
constexpr float frame = 1.0f / 30.0f;

int particleCount (test::GalaxyRig& rig)
{
    return (int) rig.view->getParticles().size();
}
} // namespace

TEST (GalaxyAnimation, ConstructionEmptiesTheGrainQueue)
{
    PelimorProcessor processor;
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    test::FakeGrainQueue queue;
    // 700 is more than the 256 events one tick takes, so an empty queue right after construction
    // means the constructor cleared all of it. The tick that follows then finds no old grains to
    // turn into particles.
    for (int i = 0; i < 700; ++i)
        queue.push (test::grainAt (0.3f));

    ui::GalaxyView view (scene, queue.source());
    EXPECT_EQ (queue.waiting(), 0);
    view.setBounds (0, 0, 1180, 440);
    view.tick (frame);
    EXPECT_TRUE (view.getParticles().empty());
}

TEST (GalaxyAnimation, DrainsAtMost256EventsATickAndKeeps400Particles)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    // The first 768 grains, three full batches, sit at 0.3 and the last 232 at 0.9, so the place
    // of a particle tells which batch it came from.
    for (int i = 0; i < 1000; ++i)
        rig.queue.push (test::grainAt (i < 768 ? 0.3f : 0.9f, 0.5f, 0.0f, false, 0.0f, 1.0f));

    // The queue shrinks by 256 a tick: 1000, 744, 488, 232, 0. The second batch finds room for
    // only 144 more particles, yet all its events are still consumed. Five ticks last a sixth of a
    // second, too short for any particle to die and free a place.
    const struct { int waiting, particles; } after[] = { { 744, 256 }, { 488, 400 }, { 232, 400 }, { 0, 400 }, { 0, 400 } };
    for (const auto& a : after)
    {
        rig.view->tick (frame);
        EXPECT_EQ (rig.queue.waiting(), a.waiting);
        EXPECT_EQ (particleCount (rig), a.particles);
    }

    // The last batch made no particle, yet it lit the arm columns around its place.
    auto probe = rig.probe();
    // 0.9 * 320 is column 288. The light reaches five columns further, so 293 is lit and 294 is
    // untouched.
    const int column = (int) (0.9f * 320.0f);
    EXPECT_GT (probe.flash()[column], 0.3f);
    EXPECT_GT (probe.flash()[column + 5], 0.0f);
    EXPECT_FLOAT_EQ (probe.flash()[column + 6], 0.0f);
    for (const auto& p : rig.view->getParticles())
        EXPECT_LT (std::abs (p.x - rig.view->armPoint (0.3f).x), 60.0f) << "all particles come from the first batches";
}

TEST (GalaxyAnimation, GrainCountFollowsTheEngine)
{
    test::GalaxyRig rig;
    rig.processor.engine.activeGrainCount = 123;
    rig.ticks (1);
    EXPECT_EQ (rig.view->getGrainCount(), 123);
    rig.processor.engine.activeGrainCount = 0;
    rig.ticks (1);
    EXPECT_EQ (rig.view->getGrainCount(), 0);
}

TEST (GalaxyAnimation, ParticleKinds)
{
    // Holding C3 with tune 0: a harmony grain is kind 1 in play mode only; reversed is kind 2.
    const struct { int mode; float pitch; bool reversed; bool voice; float tune; int kind; } cases[] = {
        { 0, 7.0f, false, true, 0.0f, 1 },  { 0, 0.0f, false, true, 0.0f, 0 },  { 1, 7.0f, false, true, 0.0f, 0 },
        { 2, 7.0f, false, true, 0.0f, 0 },  { 0, 7.0f, true, true, 0.0f, 2 },   { 0, 7.0f, false, false, 0.0f, 0 },
        { 0, 7.4f, false, true, 7.0f, 0 },  { 0, 0.6f, false, true, 0.0f, 1 },  { 2, 0.0f, true, false, 0.0f, 2 },
    };
    // The grain's pitch is judged against the tune: 7.4 with tune 7 is only 0.4 away and stays
    // kind 0, while 0.6 with tune 0 becomes kind 1. Reversal wins over harmony, and without a held
    // voice a forward grain is kind 0 whatever its pitch.
    for (const auto& c : cases)
    {
        test::GalaxyRig rig;
        rig.setParameter ("mode", (float) c.mode);
        rig.setParameter ("tune", c.tune);
        if (c.voice)
            rig.setVoice (0, 60, 0.4f, 0.8f, 1);
        rig.ticks (1);
        rig.queue.push (test::grainAt (0.4f, 0.5f, c.pitch, c.reversed));
        rig.ticks (1);
        ASSERT_EQ (particleCount (rig), 1);
        EXPECT_EQ (rig.view->getParticles()[0].kind, c.kind) << c.mode << " " << c.pitch << " " << c.reversed;
    }
}

TEST (GalaxyAnimation, ParticleBirth)
{
    // The brightness values fit 0.45 + 0.75 * sqrt(amplitude), so 0.25 gives 0.825, and amplitude
    // 2 gives no more than amplitude 1. Life stays between 0.5 and 2.4 seconds: a length of 3
    // meets the upper bound, and a negative length counts like 0.
    const struct { float amplitude, length; float life, brightness; } cases[] = {
        { 0.0f, 0.0f, 0.5f, 0.45f },   { 1.0f, 0.5f, 1.2f, 1.2f },   { 0.25f, 3.0f, 2.4f, 0.825f },
        { 2.0f, -1.0f, 0.5f, 1.2f },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig;
        rig.ticks (1);
        rig.queue.push (test::grainAt (0.8f, c.amplitude, 0.0f, false, 0.0f, c.length));
        rig.ticks (1);
        ASSERT_EQ (particleCount (rig), 1);
        const auto& p = rig.view->getParticles()[0];
        EXPECT_NEAR (p.life, c.life, 1.0e-5f);
        EXPECT_NEAR (p.brightness, c.brightness, 1.0e-5f);
        // Age is a fraction of life, not seconds. The tick that creates a particle also advances
        // it, so a life of 0.5 s already shows 1/15 here.
        EXPECT_NEAR (p.age, frame / c.life, 1.0e-5f);
        // Born within the scatter box around its arm point and flying outward.
        const auto at = rig.view->armPoint (0.8f);
        // 13 and 7.8 bound the scatter; the extra 4 leaves room for the frame already flown.
        EXPECT_LT (std::abs (p.x - at.x), 13.0f + 4.0f);
        EXPECT_LT (std::abs (p.y - at.y), 7.8f + 4.0f);
    }
}

TEST (GalaxyAnimation, ReversedGrainsFlyInTowardTheirPlace)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    rig.queue.push (test::grainAt (1.0f, 0.8f, 0.0f, true, 0.0f, 0.5f));
    rig.ticks (1);
    const auto tip = rig.view->armPoint (1.0f);
    const auto& p = rig.view->getParticles()[0];
    // Taken as a number before the next ticks move the particle. More than 40 units is well
    // outside the box in which forward grains are born.
    const float startDistance = std::hypot (p.x - tip.x, p.y - tip.y);
    EXPECT_GT (startDistance, 40.0f);
    // A length of 0.5 gives a life of 1.2 seconds, so after 21 frames, or 0.7 seconds, the
    // particle still exists to be measured.
    rig.ticks (20);
    const auto& later = rig.view->getParticles()[0];
    EXPECT_LT (std::hypot (later.x - tip.x, later.y - tip.y), startDistance * 0.7f);
}

TEST (GalaxyAnimation, ParticlesDieWhenTheirLifeEnds)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    rig.queue.push (test::grainAt (0.2f, 0.5f, 0.0f, false, 0.0f, 0.0f)); // life 0.5 s
    // A life of 0.5 s is 15 frames. The checks stand at 14 and 16 ticks, one on each side, because
    // rounding in the summed age could tip the fifteenth either way.
    rig.ticks (14);
    EXPECT_EQ (particleCount (rig), 1);
    rig.ticks (2);
    EXPECT_EQ (particleCount (rig), 0);
}

TEST (GalaxyAnimation, VoiceMarkersFollowVoicesAndRestartBySerial)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    auto probe = rig.probe();
    // Markers are indexed by voice number. The reference stays bound to voice 3's slot, so the
    // checks below see each tick's changes without fetching it again.
    auto& marker = probe.markers()[3];

    rig.setVoice (3, 72, 0.8f, 0.6f, 41);
    rig.ticks (1);
    EXPECT_EQ (rig.view->getActiveVoices(), 1);
    ASSERT_TRUE (marker.live);
    EXPECT_EQ (marker.serial, 41);
    // Flies in from the side, 120 units off its target, and 46 above.
    const float targetX = rig.view->armPoint (0.8f).x + 15.0f * (float) (((5 * 3) % 7) - 3);
    EXPECT_GT (std::abs (marker.x - targetX), 100.0f);

    rig.ticks (60);
    // The marker keeps wavering around its target after it arrives, so its position gets a wide
    // tolerance while its brightness gets a narrow one.
    EXPECT_NEAR (marker.x, targetX, 10.0f);
    EXPECT_NEAR (marker.brightness, 0.95f, 0.01f);
    const float settledX = marker.x;

    // The same serial keeps the marker; a new note-on serial restarts it from the side.
    rig.ticks (1);
    EXPECT_NEAR (marker.x, settledX, 5.0f);
    rig.setVoice (3, 72, 0.8f, 0.6f, 42);
    rig.ticks (1);
    EXPECT_EQ (marker.serial, 42);
    EXPECT_GT (std::abs (marker.x - settledX), 100.0f);

    // Released: flies outward, dims by 1.1 a second and disappears.
    rig.ticks (60);
    // Note -1 ends the voice while the serial stays at 42, so the marker is released rather than
    // restarted.
    rig.setVoice (3, -1, 0.8f, 0.0f, 42);
    const float releasedY = marker.y;
    // Half a second takes 0.55 off a brightness of 0.95, so the marker is still live although the
    // voice no longer counts as active. After 35 ticks the loss would be 1.28, more than it had,
    // so it is gone.
    rig.ticks (15);
    EXPECT_EQ (rig.view->getActiveVoices(), 0);
    EXPECT_TRUE (marker.live);
    EXPECT_TRUE (marker.released);
    EXPECT_LT (marker.y, releasedY);
    rig.ticks (20);
    EXPECT_FALSE (marker.live);

    // High notes float higher above the arm, never above the top rows.
    const struct { int voice, note; float minY, maxY; } heights[] = { { 0, 30, 140.0f, 300.0f }, { 1, 90, 70.0f, 200.0f }, { 2, 127, 70.0f, 200.0f } };
    for (const auto& h : heights)
        rig.setVoice (h.voice, h.note, 0.5f, 0.5f, 100 + h.voice);
    rig.ticks (90);
    EXPECT_EQ (rig.view->getActiveVoices(), 3);
    for (const auto& h : heights)
    {
        // y grows downward, so the minimum is the highest place allowed. The 6 units below it
        // leave room for the wavering.
        EXPECT_GE (probe.markers()[h.voice].y, h.minY - 6.0f) << h.note;
        EXPECT_LE (probe.markers()[h.voice].y, h.maxY) << h.note;
    }
    EXPECT_GT (probe.markers()[0].y, probe.markers()[1].y + 40.0f);
}

TEST (GalaxyAnimation, RevealLightsTheArmsFromTheCoreOutward)
{
    test::GalaxyRig rig;
    rig.ticks (1);
    // The reveal grows by 1.7 a second, which is about 0.057 a frame.
    EXPECT_NEAR (rig.view->getReveal(), 1.7f * frame, 1.0e-5f);

    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.ticks (1);
    auto probe = rig.probe();
    // Without a restart the second tick would have brought it to twice this value.
    EXPECT_NEAR (rig.view->getReveal(), 1.7f * frame, 1.0e-5f) << "a new sound restarts the reveal";
    EXPECT_GT (probe.envelopeTarget()[0], 0.0f);
    // Column 160 is the middle of the 320 and lies at the core, while column 0 is a tip. The
    // target is known for both at once, but only the core may show it yet.
    EXPECT_GT (probe.envelopeShown()[160], 0.0f);
    EXPECT_FLOAT_EQ (probe.envelopeShown()[0], 0.0f);

    // The tips wait until the reveal passes 1.1 (about 0.65 s).
    rig.ticks (18);
    EXPECT_LT (rig.view->getReveal(), 1.1f);
    EXPECT_FLOAT_EQ (probe.envelopeShown()[0], 0.0f);
    rig.ticks (3);
    EXPECT_GT (rig.view->getReveal(), 1.1f);
    EXPECT_GT (probe.envelopeShown()[0], 0.0f);

    // The reveal stops at 3.0, reached after about 1.8 seconds; the rest of the four seconds lets
    // the shown envelope settle on its target.
    rig.ticks (120);
    EXPECT_FLOAT_EQ (rig.view->getReveal(), 3.0f);
    for (int i = 0; i < 320; i += 16)
        EXPECT_NEAR (probe.envelopeShown()[i], probe.envelopeTarget()[i], 1.0e-3f) << i;

    // Without a sound the arms fade out.
    rig.processor.setCurrentSample (nullptr);
    rig.ticks (60);
    for (int i = 0; i < 320; i += 16)
        EXPECT_LT (probe.envelopeShown()[i], 1.0e-3f) << i;
}

TEST (GalaxyAnimation, EnvelopeTargetFromTheOverview)
{
    test::GalaxyRig rig;
    auto sound = test::makeGalaxySound();
    // The first half is silent and the second alternates between 1 and 0.5, so a column's value
    // depends on exactly which entries it covers. The overview is filled before the view sees the
    // sound.
    for (int i = 0; i < SampleData::overviewSize; ++i)
        sound->overview[i] = i < 1024 ? 0.0f : (i % 2 == 0 ? 1.0f : 0.5f);
    rig.processor.setCurrentSample (sound);
    rig.ticks (1);
    auto probe = rig.probe();
    // Column 0 covers overview 0..5 (silent); column 162 covers 1036..1042, four at 1 and three
    // at 0.5; column 200 covers 1280..1285, three of each.
    EXPECT_FLOAT_EQ (probe.envelopeTarget()[0], 0.0f);
    // The sum is divided by the average width, 2048 / 320 = 6.4 entries, not by the seven entries
    // covered: 5.5 / 6.4 is 0.859, and 0.859 * 0.4 + 0.6 is 0.944 before the power is taken.
    EXPECT_NEAR (probe.envelopeTarget()[162], std::pow (5.5f * 320.0f / 2048.0f * 0.4f + 0.6f, 0.65f), 1.0e-5f);
    EXPECT_NEAR (probe.envelopeTarget()[200], std::pow (4.5f * 320.0f / 2048.0f * 0.4f + 0.6f, 0.65f), 1.0e-5f);
}

TEST (GalaxyAnimation, HintTexts)
{
    // The rows fix the priority: a drop in progress hides the loading text, and loading hides the
    // invitation to drop a sound. With a sound and neither of these, the hint is empty.
    const struct { bool sound, loading, drop; const char* hint; } cases[] = {
        { false, false, false, "drop a sound here to light it up" },
        { true, false, false, "" },
        { true, true, false, "gathering dust" },
        { false, true, false, "gathering dust" },
        { true, true, true, "let go" },
        { false, false, true, "let go" },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig;
        if (c.sound)
            rig.processor.setCurrentSample (test::makeGalaxySound());
        rig.processor.loading = c.loading;
        rig.ticks (1);
        // Set after the tick, so the hint has to follow the highlight without waiting for another
        // frame.
        rig.view->setDropHighlight (c.drop);
        EXPECT_EQ (rig.probe().hintText(), juce::String (c.hint));
        rig.processor.loading = false;
    }
}

TEST (GalaxyAnimation, SliceFollowsGrainsAndTheSoundingSliceLights)
{
    test::GalaxyRig rig;
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.setParameter ("mode", 2);
    rig.ticks (1);
    auto probe = rig.probe();

    // With eight slices, 0.66 * 8 is 5.28, which falls in slice 5. Each slice spans 40 of the 320
    // columns, so slice 5 owns columns 200 to 239.
    rig.queue.push (test::grainAt (0.66f));
    rig.ticks (1);
    EXPECT_EQ (probe.currentSlice(), 5);

    // With a voice sounding, the current slice's columns hold at least 0.4.
    rig.setVoice (0, 65, 0.66f, 0.8f, 1);
    // A second of ticks lets the flash of the grain itself fade, so what remains at 0.4 comes from
    // the sounding slice. Columns 199 and 240 show that the light stops at its edges.
    rig.ticks (30);
    for (int j = 200; j < 240; ++j)
        EXPECT_GE (probe.flash()[j], 0.4f) << j;
    EXPECT_LT (probe.flash()[199], 0.4f);
    EXPECT_LT (probe.flash()[240], 0.4f);

    // In play mode grains leave the slice alone.
    rig.setParameter ("mode", 0);
    // In slice mode 0.1 would select slice 0, so a slice still at 5 shows that the grain was
    // ignored.
    rig.queue.push (test::grainAt (0.1f));
    rig.ticks (1);
    EXPECT_EQ (probe.currentSlice(), 5);

    // Fewer slices lower it.
    rig.setParameter ("mode", 2);
    // The lowest setting leaves four slices, so the current slice 5 no longer exists and is
    // brought down to the last one, 3.
    rig.setParameter ("slices", 0.0f);
    rig.ticks (1);
    EXPECT_EQ (probe.currentSlice(), 3);
}

TEST (GalaxyAnimation, PaletteFollowsTheSmoothedTone)
{
    test::GalaxyRig rig;
    juce::Component parent;
    parent.setBounds (0, 0, 1180, 760);
    parent.setVisible (true);
    parent.addAndMakeVisible (*rig.view);
    auto& parentRepaints = test::RepaintCounter::installOn (parent);
    rig.ticks (5);
    auto probe = rig.probe();
    // Baselines are taken after a few ticks, so the first render and its repaints don't count as
    // palette refreshes.
    const int backgroundsBefore = probe.backgroundRenders();
    parentRepaints.reset();

    rig.setParameter ("tone", 50.0f);
    int refreshes = 0;
    for (int i = 0; i < 120; ++i)
    {
        const int before = probe.backgroundRenders();
        rig.ticks (1);
        refreshes += probe.backgroundRenders() - before;
    }
    // The tone glides, so the palette is refreshed several times on the way, but far less often
    // than once for each of the 120 ticks.
    EXPECT_GE (refreshes, 5);
    EXPECT_LE (refreshes, 40);
    EXPECT_EQ (probe.backgroundRenders() - backgroundsBefore, refreshes);
    // Every refresh repaints the whole content, since every widget paints with the palette.
    const auto whole = [&parent] (juce::Rectangle<int> area) { return area == parent.getLocalBounds(); };
    EXPECT_EQ ((int) std::count_if (parentRepaints.areas.begin(), parentRepaints.areas.end(), whole), refreshes);
    EXPECT_FLOAT_EQ (probe.toneSmoothed(), 0.5f);
    EXPECT_TRUE (rig.scene.palette == ui::paletteForTone (0.5f)) << "the resting value is applied exactly";
    // The rig owns the view, and the parent only shows it, so it is detached while both still
    // exist.
    parent.removeChildComponent (rig.view.get());
}

TEST (GalaxyAnimation, LayersRebuildOnlyWhenTheirInputsChange)
{
    test::GalaxyRig rig (1180, 372);
    auto probe = rig.probe();
    rig.ticks (1);
    EXPECT_EQ (probe.fieldBuilds(), 1);
    EXPECT_EQ (probe.backgroundRenders(), 1);
    EXPECT_EQ (probe.armRenders(), 1);
    EXPECT_EQ (probe.renderWidth(), 1180);
    EXPECT_EQ (probe.renderHeight(), 372);
    rig.ticks (150); // the haze glides in from 0 and the first reveal runs out

    // The reveal of a new sound re-renders the arms at most about ten times a second, for as
    // long as it runs (about 1.7 s).
    const int armsBefore = probe.armRenders();
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.ticks (120);
    // The reveal takes 3.0 / 1.7, or 1.76 seconds, which at ten renders a second makes about 18.
    // The four seconds ticked here would allow some 40, so the upper bound also shows that
    // rendering stops with the reveal.
    const int revealArms = probe.armRenders() - armsBefore;
    EXPECT_GE (revealArms, 12);
    EXPECT_LE (revealArms, 19);

    const struct
    {
        const char* change;
        std::function<void (test::GalaxyRig&)> apply;
        int fields, backgrounds;
        bool arms;
    } cases[] = {
        { "nothing", [] (test::GalaxyRig&) {}, 0, 0, false },
        { "position", [] (test::GalaxyRig& r) { r.setParameter ("position", 70.0f); }, 0, 0, false },
        { "tone", [] (test::GalaxyRig& r) { r.setParameter ("tone", -40.0f); }, 0, 1, true },
        { "haze", [] (test::GalaxyRig& r) { r.setParameter ("air", 90.0f); }, 0, 1, true },
        { "sound", [] (test::GalaxyRig& r) { r.processor.setCurrentSample (test::makeGalaxySound (1.0)); }, 0, 0, true },
        { "no sound", [] (test::GalaxyRig& r) { r.processor.setCurrentSample (nullptr); }, 0, 0, true },
        { "size", [] (test::GalaxyRig& r) { r.view->setSize (1180, 440); }, 1, 1, true },
        { "grains", [] (test::GalaxyRig& r) { r.queue.push (test::grainAt (0.5f)); }, 0, 0, true },
    };
    // The cases share one rig and build on each other, so their order matters: "no sound" has a
    // sound to remove only because the case before it set one. The 150 ticks let each change
    // settle before the next baseline is read.
    for (const auto& c : cases)
    {
        const int fields = probe.fieldBuilds(), backgrounds = probe.backgroundRenders(), arms = probe.armRenders();
        c.apply (rig);
        rig.ticks (150);
        EXPECT_EQ (probe.fieldBuilds() - fields, c.fields) << c.change;
        // Zero is checked exactly, since an unrelated change must not touch the background.
        // Otherwise the count is only a minimum, because a gliding tone or haze renders it several
        // times.
        if (c.backgrounds == 0)
            EXPECT_EQ (probe.backgroundRenders() - backgrounds, 0) << c.change;
        else
            EXPECT_GE (probe.backgroundRenders() - backgrounds, c.backgrounds) << c.change;
        EXPECT_EQ (probe.armRenders() > arms, c.arms) << c.change;
        EXPECT_LE (probe.armRenders() - arms, 5 * 11 + 2) << c.change << ": at most about ten a second";
        EXPECT_EQ (probe.frames() > 0, true);
    }
}

TEST (GalaxyAnimation, RenderScaleFollowsTheTransformsAbove)
{
    // The scale is kept between 1 and 1.5, and 1.2 is rounded to 1.25: 1180 * 1.25 is 1475 and 372
    // * 1.25 is 465. The cell grid has half as many columns and rows as the render has pixels,
    // rounded down, plus two: 1475 gives 737 + 2 = 739.
    const struct { float transform; int height; float scale; int width, renderHeight, cellColumns, cellRows; } cases[] = {
        { 1.0f, 372, 1.0f, 1180, 372, 592, 188 },   { 1.2f, 372, 1.25f, 1475, 465, 739, 234 },
        { 1.5f, 440, 1.5f, 1770, 660, 887, 332 },   { 0.6f, 440, 1.0f, 1180, 440, 592, 222 },
        { 2.0f, 440, 1.5f, 1770, 660, 887, 332 },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig (1180, c.height);
        juce::Component content;
        content.setBounds (0, 0, 1180, 760);
        content.addAndMakeVisible (*rig.view);
        content.setTransform (juce::AffineTransform::scale (c.transform));
        rig.ticks (1);
        auto probe = rig.probe();
        EXPECT_EQ (probe.renderScale(), c.scale) << c.transform;
        EXPECT_EQ (probe.renderWidth(), c.width) << c.transform;
        EXPECT_EQ (probe.renderHeight(), c.renderHeight) << c.transform;
        EXPECT_EQ (probe.cellColumns(), c.cellColumns) << c.transform;
        EXPECT_EQ (probe.cellRows(), c.cellRows) << c.transform;
        EXPECT_EQ (probe.image().getWidth(), c.width);
        EXPECT_EQ (probe.image().getHeight(), c.renderHeight);

        // The same step again rebuilds nothing; another step rebuilds once.
        rig.ticks (3);
        EXPECT_EQ (probe.fieldBuilds(), 1);
        // Picks a scale that differs from the current one in each case: 1.0 and 1.25 go to 1.5,
        // and 1.5 goes to 1.0.
        content.setTransform (juce::AffineTransform::scale (c.scale < 1.5f ? 1.5f : 1.0f));
        rig.ticks (3);
        EXPECT_EQ (probe.fieldBuilds(), 2);
        content.removeChildComponent (rig.view.get());
    }
}

TEST (GalaxyAnimation, ClockKeepsItsPrecisionAfterHours)
{
    // Ten hours at 30 frames a second. A float sum of the frame times would be off by seconds.
    ui::GalaxyClock clock;
    const int frames = 10 * 3600 * 30;
    float floatClock = 0.0f;
    for (int i = 0; i < frames; ++i)
    {
        clock.advance ((double) frame);
        floatClock += frame;
    }
    // Multiplies the float frame rather than an exact 1/30, so the rounding of the frame itself
    // doesn't count as drift; only errors from adding it 1,080,000 times do.
    const long double exact = (long double) frames * (long double) frame;
    EXPECT_NEAR ((double) clock.elapsed(), (double) exact, 1.0e-4);
    EXPECT_GT (std::abs ((long double) floatClock - exact), 1.0L) << "the comparison shows what a float clock loses";

    const struct { double rate, offset; } waves[] = { { 2.1 * 1.25, 4.0 }, { 1.1, 2.3 * 15 }, { 2.2, 6.0 - 4.0 }, { 0.8, 0.0 } };
    for (const auto& w : waves)
    {
        // At a rate of 2.625 the phase has grown to about 94,500 radians. Reducing it by whole
        // turns in long double first keeps the reference precise before the sine is taken in
        // double.
        const double expected = std::sin ((double) std::fmod ((long double) w.rate * exact, 2.0L * 3.14159265358979323846264338327950288L) + w.offset);
        EXPECT_NEAR (clock.wave (w.rate, w.offset), expected, 1.0e-3) << w.rate;
    }
}

TEST (GalaxyAnimation, AViewAfterHoursStillMovesSmoothly)
{
    test::GalaxyRig rig;
    rig.setVoice (0, 60, 0.5f, 0.8f, 1);
    auto probe = rig.probe();
    // Twenty hours is 72,000 seconds, where neighbouring floats lie 1/128 s apart, about a quarter
    // of a frame. A float clock would advance unevenly there and the marker would jerk.
    probe.clock().setElapsed (20.0 * 3600.0);
    rig.ticks (60);
    // The marker wavers by its sines: successive frames move it by small, even steps.
    float lastY = probe.markers()[0].y, largestStep = 0.0f;
    for (int i = 0; i < 30; ++i)
    {
        rig.ticks (1);
        largestStep = juce::jmax (largestStep, std::abs (probe.markers()[0].y - lastY));
        lastY = probe.markers()[0].y;
    }
    EXPECT_LT (largestStep, 1.0f);
}

TEST (GalaxyAnimation, ZeroSizedAndTinyViews)
{
    // A view with either side at 0 builds no image and asks for no repaint, while a single pixel
    // is enough to build. The smallest sizes are where a division by an extent would turn up as
    // infinity or NaN in the cells.
    const struct { int width, height; bool builds; } cases[] = {
        { 0, 0, false }, { 1180, 0, false }, { 0, 440, false }, { 1, 1, true }, { 3, 2, true }, { 1180, 3, true }, { 40, 440, true },
    };
    for (const auto& c : cases)
    {
        test::GalaxyRig rig (c.width, c.height);
        rig.processor.setCurrentSample (test::makeGalaxySound());
        rig.setVoice (0, 60, 0.5f, 0.8f, 1);
        auto& repaints = test::RepaintCounter::installOn (*rig.view);
        rig.queue.push (test::grainAt (0.4f));
        rig.ticks (3);
        auto probe = rig.probe();
        EXPECT_EQ (probe.image().isValid(), c.builds) << c.width << "x" << c.height;
        EXPECT_EQ (repaints.count() > 0, c.builds) << c.width << "x" << c.height;
        if (! c.builds)
            continue;
        for (const auto& cell : probe.staticLayer())
            ASSERT_TRUE (std::isfinite (cell.r) && std::isfinite (cell.g) && std::isfinite (cell.b)) << c.width << "x" << c.height;
        for (const auto& cell : probe.armCells())
            ASSERT_TRUE (std::isfinite (cell.core) && std::isfinite (cell.texture) && std::isfinite (cell.dust));

        // Down to nothing releases the buffers; back to a size builds them again.
        rig.view->setSize (c.width, 0);
        // The buffers are checked after a tick, since resizing alone isn't expected to have
        // released or rebuilt them yet.
        rig.ticks (1);
        EXPECT_FALSE (probe.image().isValid());
        EXPECT_EQ (probe.renderWidth(), 0);
        rig.view->setSize (c.width, c.height);
        rig.ticks (1);
        EXPECT_TRUE (probe.image().isValid());
    }

    // Painting before any buffer exists fills the view with the space colour.
    test::GalaxyRig rig (200, 100);
    const auto picture = rig.view->createComponentSnapshot (rig.view->getLocalBounds());
    EXPECT_EQ (picture.getPixelAt (5, 5), rig.scene.palette[0]);
}

TEST (GalaxyAnimation, NoAllocationPerFrameOnceRunning)
{
    test::GalaxyRig rig;
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.setParameter ("wind", 100.0f);
    rig.processor.windAmountDisplay = 1.0f;
    for (int v = 0; v < 16; ++v)
        rig.setVoice (v, 48 + 2 * v, (float) v / 16.0f, 0.7f, v + 1);

    const auto feed = [&rig] {
        // 256 grains are exactly what one tick consumes, so the queue doesn't build up. Their
        // places, pitches and directions vary, to send them down different paths.
        for (int i = 0; i < 256; ++i)
            rig.queue.push (test::grainAt ((float) (i % 97) / 97.0f, 0.7f, (float) (i % 5), i % 4 == 0, 0.3f, 0.4f));
    };
    // Three batches offer 768 grains, enough to fill the list to its 400 places. Any growth of
    // buffers happens here, before counting starts.
    for (int i = 0; i < 3; ++i)
    {
        feed();
        rig.ticks (1);
    }
    ASSERT_EQ (particleCount (rig), 400);

    int64_t allocations = 0, frees = 0;
    for (int i = 0; i < 30; ++i)
    {
        feed();
        rig.processor.windSignalDisplay = std::sin ((float) i * 0.3f);
        // Created after the grains are pushed and read straight after the tick, so only the tick's
        // own allocations count. The sums are checked after the loop, which keeps the test's own
        // reporting out of them.
        test::AllocationProbe probe;
        rig.view->tick (frame);
        allocations += probe.allocations();
        frees += probe.frees();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
    EXPECT_LE (particleCount (rig), 400);
    EXPECT_EQ (rig.view->getActiveVoices(), 16);
}

TEST (GalaxyAnimation, APressPlaysThroughTheEngineAndItsGrainsFlyOff)
{
    // The whole road: a press on the galaxy holds the preview note in the keyboard state, the
    // processor plays it, the engine's grain events come back as particles and a marker.
    test::ProcessorHarness harness;
    harness.prepare (48000.0, 512);
    auto& processor = harness.processor();
    processor.setCurrentSample (test::makeGalaxySound());
    // Grains start where the ring is: no scatter, no travel, no wind.
    for (const auto& [id, value] : { std::pair<const char*, float> { "mode", 0.0f }, { "spray", 0.0f }, { "scan", 0.0f }, { "reverse", 0.0f }, { "wind", 0.0f } })
        harness.setParameter (id, value);
    harness.settle();
    processor.engine.setRandomSeed (2024); // the grains' draws repeat from run to run

    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    ui::GalaxyView view (scene);
    // Fixes the view's own random draws as well as the engine's, so the particles' scatter repeats
    // between runs.
    view.setRandomSeed (99);
    view.setBounds (0, 0, 1180, 440);
    view.tick (frame);
    EXPECT_TRUE (view.getParticles().empty());

    view.mouseDown (test::mouseAt (view, view.armPoint (0.6f)));
    ASSERT_TRUE (processor.keyboardState.isNoteOn (1, 60));
    // A fifth of a second of audio, 9600 samples, gives the engine time to start the voice and
    // emit grains; the single tick after it picks up both.
    harness.render (48000 / 5);
    view.tick (frame);
    EXPECT_EQ (view.getActiveVoices(), 1);
    EXPECT_GT (view.getParticles().size(), 0u);
    EXPECT_GT (view.getGrainCount(), 0);
    // The particles must surround the pressed point, which ties the whole chain to the place of
    // the press and not just to a note sounding.
    for (const auto& p : view.getParticles())
        EXPECT_LT (std::hypot (p.x - view.armPoint (0.6f).x, p.y - view.armPoint (0.6f).y), 150.0f);

    view.mouseUp (test::mouseAt (view, view.armPoint (0.6f)));
    EXPECT_FALSE (processor.keyboardState.isNoteOn (1, 60));
    // Three seconds of audio let the voice finish its release. The 90 ticks then add three seconds
    // of animation, longer than the 2.4 seconds a particle can live, so nothing may remain.
    harness.render (48000 * 3);
    for (int i = 0; i < 90; ++i)
        view.tick (frame);
    EXPECT_EQ (view.getActiveVoices(), 0);
    EXPECT_TRUE (view.getParticles().empty());
}
