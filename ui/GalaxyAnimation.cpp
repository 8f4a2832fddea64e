/*
 * Advances the galaxy view by one frame. It reads the parameters and the engine's atomics, eases
 * the shown values toward them, turns grain events into flashes and particles, moves the voice
 * markers, and redraws the layers that went stale before composing the picture. The order inside
 * tick matters: mode, slices and wind are read before the grain and particle steps that use them,
 * and drawing needs render buffers. Without buffers tick stops halfway, so grains, voices and
 * particles stand still.
 */
#include "ui/GalaxyView.h"

#include "plugin/PelimorProcessor.h"
#include "ui/GalaxyGeometry.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>

namespace pelimor::ui
{
namespace
{
// A fraction of 0 keeps the value and 1 lands on the target. Callers pass 1 - exp (-rate * dt), or
// rate * dt capped at 1, so a long frame cannot overshoot.
float approach (float value, float target, float fraction)
{
    return value + (target - value) * fraction;
}
} // namespace

void GalaxyView::tick (float dt)
{
    auto& processor = scene.processor;
    clock.advance ((double) dt);

    mode = (int) raw (rawParameters.mode);
    // Parameter values 0, 1 and 2 give 4, 8 and 16 slices.
    sliceCount = 4 << juce::jlimit (0, 2, (int) raw (rawParameters.slices));
    slicingHits = raw (rawParameters.slicing) > 0.5f;
    // When the count shrinks, the remembered slice must shrink with it: slice 12 becomes 7 once
    // there are only 8.
    currentSlice = juce::jmin (currentSlice, sliceCount - 1);
    spray = raw (rawParameters.spray) * 0.01f;

    followSound();

    const float revealBefore = reveal;
    // The reveal spreads outward from the middle column. It stops at 3, well past the 1.1 needed
    // for the outermost column, and counts as running up to 2.9 so that the arms keep being
    // redrawn while the last columns ease in.
    reveal = juce::jmin (reveal + 1.7f * dt, 3.0f);
    const bool revealRunning = revealBefore < 2.9f;

    const float easeIn = 1.0f - std::exp (-5.0f * dt);
    const float easeOut = 1.0f - std::exp (-9.0f * dt);
    const float flashDecay = std::exp (-4.5f * dt);
    maxFlash = 0.0f;
    for (int i = 0; i < numColumns; ++i)
    {
        const float d = std::abs ((float) i / (float) numColumns - 0.5f) * 2.2f;
        // Columns not reached yet sink at the faster rate, so the shape of the previous sound
        // collapses before the new one grows in its place.
        envelopeShown[i] = reveal > d ? approach (envelopeShown[i], envelopeTarget[i], easeIn)
                                      : approach (envelopeShown[i], 0.0f, easeOut);
        flash[i] *= flashDecay;
        maxFlash = juce::jmax (maxFlash, flash[i]);
    }

    const float windAmount = processor.windAmountDisplay.load (std::memory_order_relaxed);
    // The engine's live amount wins while it is above zero; otherwise the knob's own setting is
    // shown.
    const float w = windAmount > 0.0f ? windAmount : raw (rawParameters.wind) * 0.01f;
    windSmoothed = approach (windSmoothed, w, juce::jmin (5.0f * dt, 1.0f));
    windSignalSmoothed = approach (windSignalSmoothed, processor.windSignalDisplay.load (std::memory_order_relaxed),
                                   juce::jmin (8.0f * dt, 1.0f));

    const float tone = raw (rawParameters.tone) * 0.01f;
    const float air = raw (rawParameters.air) * 0.01f;
    const float k = 1.0f - std::exp (-7.0f * dt);
    toneSmoothed = approach (toneSmoothed, tone, k);
    // Easing alone only creeps toward its target. The snap makes the two exactly equal, which the
    // palette test further down relies on.
    if (std::abs (toneSmoothed - tone) <= 0.003f)
        toneSmoothed = tone;
    airSmoothed = approach (airSmoothed, air, k);
    if (std::abs (airSmoothed - air) <= 0.003f)
        airSmoothed = air;

    // Render scale: the transforms down to the view (the editor's design-space scale among them)
    // times the display's own scale, in quarter steps.
    float factor = juce::Component::getApproximateScaleFactorForComponent (this);
    if (auto* peer = getPeer())
        factor *= (float) peer->getPlatformScaleFactor();
    const float s = renderScaleFor (factor);
    if (getWidth() <= 0 || getHeight() <= 0)
    {
        // Nothing to draw into; the buffers come back when the view has an area again.
        if (renderWidth > 0)
            releaseBuffers();
    }
    else if (std::abs (s - renderScale) > 0.01f)
    {
        renderScale = s;
        rebuildField();
    }

    // Everything below draws or feeds the drawing, so it waits until there is a buffer.
    if (renderWidth == 0)
        return;

    // Redrawing the background on every small step would be wasteful, so the palette follows in
    // jumps, and the two equality tests catch the last one. If the palette stands at 0.495 and the
    // tone arrives at 0.5, the gap of 0.005 is under the limit, yet the final tone is still drawn.
    if (std::abs (toneSmoothed - paletteTone) > 0.012f || std::abs (airSmoothed - paletteAir) > 0.02f
        || (toneSmoothed != paletteTone && toneSmoothed == tone) || (airSmoothed != paletteAir && airSmoothed == air))
    {
        paletteAir = airSmoothed;
        paletteTone = toneSmoothed;
        scene.palette = paletteForTone (toneSmoothed);
        renderBackground();
        armsDirty = true;
        // The palette lives in the scene, so siblings that paint with it need a repaint too.
        if (auto* parent = getParentComponent())
            parent->repaint();
    }

    takeGrains();
    updateVoices (dt);

    const float activityBefore = activity;
    const int v = activeVoices;
    // One voice asks for 0.55 and six or more for 1. Activity rises quickly and falls slowly, so
    // the galaxy calms down gradually after the last note.
    const float target = v > 0 ? juce::jmin (0.45f + 0.1f * (float) v, 1.0f) : 0.0f;
    activity = approach (activity, target, 1.0f - std::exp (-(v > 0 ? 6.0f : 1.6f) * dt));

    if (mode != 0 && v > 0 && sound != nullptr)
    {
        const auto range = sliceBounds (juce::jlimit (0, sliceCount - 1, currentSlice));
        const int first = juce::jmax (0, (int) std::floor (range.start * galaxy::columns));
        const int last = juce::jmin ((int) std::floor (range.end * galaxy::columns), numColumns);
        // The decay has already run in this frame, so the sounding slice holds at least 0.4 for as
        // long as voices are active.
        for (int j = first; j < last; ++j)
            flash[j] = juce::jmax (flash[j], 0.4f);
    }

    moveParticles (dt);
    // Ages advance in moveParticles, so the expired particles are removed right after it and
    // compose does not see them.
    particles.erase (std::remove_if (particles.begin(), particles.end(), [] (const Particle& p) { return p.age >= 1.0f; }),
                     particles.end());

    sinceArms += dt;
    // Routine changes redraw the arms about ten times a second at most; armsDirty skips that wait
    // after a palette change.
    if (armsDirty
        || (sinceArms > 0.095f && (revealRunning || maxFlash > 0.02f || std::abs (activity - activityBefore) > 0.0005f)))
    {
        sinceArms = 0.0f;
        armsDirty = false;
        renderArms();
    }

    compose (dt);
    repaint();
}

void GalaxyView::followSound()
{
    auto current = scene.processor.getCurrentSample();
    if (current == sound)
        return;

    sound = std::move (current);
    // The shown envelope is left alone and only its target changes; restarting the reveal makes
    // the old shape sink and the new one grow.
    reveal = 0.0f;
    constexpr int overviewSize = SampleData::overviewSize;
    for (int i = 0; i < numColumns; ++i)
    {
        if (sound == nullptr)
        {
            envelopeTarget[i] = 0.0f;
            continue;
        }
        // Neighbouring columns share a boundary, so no overview value is skipped or used twice.
        const int from = i * overviewSize / numColumns;
        const int to = (i + 1) * overviewSize / numColumns;
        float sum = 0.0f, peak = 0.0f;
        for (int j = from; j < to; ++j)
        {
            sum += sound->overview[j];
            peak = juce::jmax (peak, sound->overview[j]);
        }
        // A blend of 40 percent average and 60 percent peak, then lifted so quiet parts stay
        // visible: average 0.2 and peak 0.5 give 0.38, which becomes about 0.53.
        const float shape = sum * (float) numColumns / (float) overviewSize * 0.4f + peak * 0.6f;
        envelopeTarget[i] = std::pow (juce::jmax (shape, 0.0f), 0.65f);
    }
}

void GalaxyView::takeGrains()
{
    auto& processor = scene.processor;
    // The returned count is held to the buffer's size before it is used as a loop bound.
    const int n = juce::jlimit (0, eventsPerTick, grainSource (grainBuffer.data(), eventsPerTick));
    grainCount = processor.engine.activeGrainCount.load (std::memory_order_relaxed);
    const float pitchOffset = raw (rawParameters.tune) + processor.getTuneOffset();

    for (int e = 0; e < n; ++e)
    {
        const auto& event = grainBuffer[(size_t) e];
        // A position that is not finite goes to the middle, since turning NaN into an int is
        // undefined.
        const float position = std::isfinite (event.position) ? event.position : 0.5f;
        const int col = juce::jlimit (0, numColumns - 1, (int) std::floor (position * galaxy::columns));

        if (mode != 0)
            currentSlice = sliceAt (position);

        const float strength = event.amplitude * 0.4f + 0.12f;
        // The flash falls off from full strength at the grain's column to a sixth of it five
        // columns away, and adds up to at most 1.
        for (int d = -5; d <= 5; ++d)
        {
            const int j = col + d;
            if (j >= 0 && j < numColumns)
                flash[j] = juce::jmin (flash[j] + (1.0f - (float) std::abs (d) / 6.0f) * strength, 1.0f);
        }

        // Skips only the particle: later grains must still flash their columns and move the
        // current slice.
        if ((int) particles.size() >= maxParticles)
            continue;

        Particle p;
        const auto at = armPoint (position);
        const float ox = at.x - galaxy::centreX, oy = at.y - (centreY + 40.0f);
        // Directions are measured from a point below the centre. The minimum of 30 prevents a
        // division by zero and weakens the push for grains close to that point.
        const float length = juce::jmax (std::sqrt (ox * ox + oy * oy), 30.0f);
        const float ux = ox / length, uy = oy / length;

        // Never below 0.5, which lets moveParticles divide by it.
        p.life = juce::jlimit (0.5f, 2.4f, event.length * 1.4f + 0.5f);
        p.brightness = std::sqrt (juce::jlimit (0.0f, 1.0f, event.amplitude)) * 0.75f + 0.45f;
        p.age = 0.0f;
        p.flash = 1.0f;

        const float u1 = random.nextFloat(), u2 = random.nextFloat(), u3 = random.nextFloat();
        const float u4 = random.nextFloat(), u5 = random.nextFloat();
        p.x = at.x + (u1 - 0.5f) * 26.0f;
        p.y = at.y + (u2 - 0.5f) * 0.6f * 26.0f;
        const float speed = 34.0f + 46.0f * u3;
        p.vx = (u4 - 0.5f) * 30.0f + event.pan * 52.0f + speed * ux;
        p.vy = (u5 - 0.5f) * 40.0f + speed * uy - 22.0f;

        // 99 means that no note was compared. Otherwise this is the distance in semitones to the
        // nearest held note, with note 60 as zero: an untuned pitch of 7 is 0 away from note 67
        // and 7 away from note 60.
        int dist = 99;
        if (mode != 2)
            for (const auto& voice : processor.engine.voiceDisplay)
            {
                const int note = voice.note.load (std::memory_order_relaxed);
                if (note >= 0)
                    dist = juce::jmin (dist, std::abs ((int) std::round (event.pitch - pitchOffset) - (note - 60)));
            }

        if (event.reversed)
        {
            // A reversed grain starts further along its path and flies back: with vx 40 and life 1
            // it begins 30 units ahead and moves at -54.
            p.kind = 2;
            p.x += p.vx * 0.75f * p.life;
            p.y += p.vy * 0.75f * p.life;
            p.vx *= -1.35f;
            p.vy *= -1.35f;
        }
        else
        {
            p.kind = dist != 99 && dist != 0 && mode == 0 ? 1 : 0;
        }
        particles.push_back (p);
    }
}

void GalaxyView::moveParticles (float dt)
{
    const float flashDecay = std::exp (-13.0f * dt);
    const float windPush = 70.0f * windSignalSmoothed * windSmoothed;
    const float lift = 10.0f * windSmoothed;
    for (auto& p : particles)
    {
        const float dx = p.x - galaxy::centreX, dy = p.y - centreY;
        const float dist = juce::jmax (std::sqrt (dx * dx + dy * dy), 20.0f);
        // Age is the used share of the life, so a particle with a life of 2 seconds gains 0.5 per
        // second.
        p.age += dt / p.life;
        p.flash *= flashDecay;
        const float swirl = p.kind == 2 ? -14.0f : 20.0f;
        // The swirl acts at right angles to the line from the centre, the opposite way for
        // reversed grains, and the last term is drag. Velocity is updated before position, so the
        // new speed already counts in this frame.
        p.vx += dt * (windPush - swirl * dy / dist - 0.7f * p.vx);
        p.vy += dt * (swirl * dx / dist - lift - 0.7f * p.vy);
        p.x += p.vx * dt;
        p.y += p.vy * dt;
    }
}

void GalaxyView::updateVoices (float dt)
{
    auto& displays = scene.processor.engine.voiceDisplay;
    const float width = (float) getWidth();
    // Never below the left limit, because jlimit needs ordered bounds even in a very narrow view.
    const float rightEdge = juce::jmax (24.0f, width - 24.0f);
    activeVoices = 0;

    for (int i = 0; i < GrainEngine::numVoices; ++i)
    {
        const auto& v = displays[i];
        auto& m = voiceMarkers[i];
        const int note = v.note.load (std::memory_order_relaxed);

        if (note >= 0)
        {
            ++activeVoices;
            const float position = v.position.load (std::memory_order_relaxed);
            const int serial = v.serial.load (std::memory_order_relaxed);
            const int n = juce::jlimit (30, 90, note);
            const auto p = armPoint (position);
            // Higher notes float higher, from 34 units above the arm at note 30 to 128 at note 90.
            // The terms with the voice index spread out markers that share a position.
            const float ty = juce::jmax (p.y - ((float) (n - 30) * 94.0f / 60.0f + 34.0f)
                                             + 5.0f * clock.wave (1.1, 2.3 * i),
                                         70.0f + 5.0f * (float) ((3 * i) % 5));
            const float tx = juce::jlimit (24.0f, rightEdge,
                                           p.x + 15.0f * (float) (((5 * i) % 7) - 3) + 7.0f * clock.wave (0.8, 1.7 * i));

            // A changed serial means a new note on this voice, so the marker starts afresh, 120
            // units to the outer side of its target, and flies in.
            if (! m.live || m.serial != serial)
            {
                m = VoiceMarker();
                m.live = true;
                m.serial = serial;
                m.x = tx < galaxy::centreX ? tx - 120.0f : tx + 120.0f;
                m.y = ty - 46.0f;
            }
            m.position = position;
            m.released = false;
            m.brightness = approach (m.brightness, juce::jlimit (0.0f, 1.0f, v.level.load (std::memory_order_relaxed) + 0.35f),
                                     juce::jmin (9.0f * dt, 1.0f));
            // A damped spring. The damping of 10 is a little under the critical 12.3 for a
            // stiffness of 38, so the marker overshoots slightly before it settles.
            m.vx += dt * (38.0f * (tx - m.x) - 10.0f * m.vx);
            m.vy += dt * (38.0f * (ty - m.y) - 10.0f * m.vy);
        }
        else if (m.live)
        {
            // A released marker has no target any more: it drifts outward and loses 1.1 of
            // brightness per second, so a full one is gone in about 0.9 seconds.
            m.released = true;
            const float dx = m.x - galaxy::centreX, dy = m.y - (centreY + 40.0f);
            const float length = juce::jmax (std::sqrt (dx * dx + dy * dy), 1.0f);
            m.vx += 190.0f * dt * dx / length;
            m.vy += 190.0f * dt * dy / length;
            m.brightness -= 1.1f * dt;
            m.live = m.brightness > 0.0f;
        }
    }

    // Dead markers move too, which does no harm, as a new note resets the whole marker.
    for (auto& m : voiceMarkers)
    {
        m.x += m.vx * dt;
        m.y += m.vy * dt;
    }
}
} // namespace pelimor::ui
