/*
 * Shows one of three things depending on the mode: a piano, a step sequencer with four editable
 * lanes, or one key per slice. A refresh copies the processor's state into members and repaints if
 * something differs; painting and hit testing work mostly from those copies, though step values
 * and the current sample are read live. Presses on keys go through playNote to the processor's
 * keyboard state, while presses on the sequencer go through applyAt straight into the processor's
 * atomic steps. Refresh has to be called repeatedly for playback and held notes to show.
 */
#include "ui/Strip.h"

#include "plugin/PelimorProcessor.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"
#include "ui/ParameterHelpers.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
constexpr int midiChannel = 1;
constexpr float noteVelocity = 0.8f;
constexpr int whiteKeyCount = 36;
constexpr int sliceBaseNote = 60;

// Reads the plain, not normalised, value and cuts off any fraction. The id must name an existing
// parameter, since the pointer is used unchecked.
int rawInt (PelimorProcessor& processor, const char* id)
{
    return (int) processor.apvts.getRawParameterValue (id)->load();
}

juce::String noteLabel (int note)
{
    // The last argument makes note 60 read as C3, the name the help texts use.
    return juce::MidiMessage::getMidiNoteName (note, true, true, 3);
}

// Square top corners, rounded bottom ones.
juce::Path keyShape (juce::Rectangle<float> r)
{
    juce::Path p;
    p.addRoundedRectangle (r.getX(), r.getY(), r.getWidth(), r.getHeight(), juce::jmin (r.getWidth() * 0.5f, 5.0f),
                           juce::jmin (r.getHeight() * 0.5f, 5.0f), false, false, true, true);
    return p;
}
} // namespace

// The order is the lane number: applyAt, paintSequence and mouseDoubleClick rely on 0 slice, 1
// pitch, 2 level, 3 chance, and laneHelp follows the same order.
const juce::StringArray Strip::laneNames { "slice", "pitch", "level", "chance" };
const juce::StringArray Strip::laneHelp {
    "slice: which part of the galaxy each step plays. Drag to choose, right-click for a rest.",
    "pitch: semitones up or down, step by step. Double-click for zero.",
    "level: how loud each step is.",
    "chance: how often each step plays at all.",
};

Strip::Strip (Scene& s) : scene (s)
{
    setTitle ("Strip");
    refresh();
}

Strip::~Strip()
{
    // Releases a key still held by the mouse, which would otherwise sound on with nobody left to
    // end it. The processor must therefore outlive the strip.
    playNote (-1);
}

void Strip::refresh()
{
    auto& processor = scene.processor;
    const int newMode = rawInt (processor, "mode");
    // The choice index 0, 1 or 2 becomes 4, 8 or 16 slices.
    const int newSliceCount = 4 << juce::jlimit (0, 2, rawInt (processor, "slices"));
    const int newStepCount = rawInt (processor, "steps");
    const bool newHits = processor.apvts.getRawParameterValue ("slicing")->load() > 0.0f;
    const int newStep = processor.engine.currentStep.load (std::memory_order_relaxed);
    const auto newSequence = newMode == 1 ? processor.getSequence() : juce::String();

    // One bit per sounding note, counted from lowestNote, so the whole keyboard compares as a
    // single number. Notes outside the 64 bits are left out, because shifting by a negative amount
    // or by 64 and more is undefined.
    std::uint64_t mask = 0;
    for (const auto& voice : processor.engine.voiceDisplay)
    {
        const int n = voice.note.load (std::memory_order_relaxed);
        if (n >= lowestNote && n <= lowestNote + 63)
            mask |= std::uint64_t (1) << (n - lowestNote);
    }
    // Kept as an identity to compare with, not to read through; sliceKeyBounds fetches the sample
    // afresh when it needs its contents.
    const SampleData* sound = processor.getCurrentSample().get();

    // A held key belongs to the layout that is about to disappear, so it is let go before the new
    // mode takes over.
    if (newMode != mode)
        playNote (-1);

    if (newMode != mode || newSliceCount != sliceCount || newStepCount != stepCount || newStep != currentStep
        || newHits != hits || newSequence != sequenceText || mask != heldMask || sound != soundSeen)
    {
        mode = newMode;
        sliceCount = newSliceCount;
        stepCount = newStepCount;
        currentStep = newStep;
        hits = newHits;
        sequenceText = newSequence;
        heldMask = mask;
        soundSeen = sound;
        repaint();
    }

    if (mode == 0)
        setHelpText ("keys: click to play, or use your MIDI keyboard. C3 is home.");
    else if (mode == 1)
        setHelpText (laneHelp[lane]);
    else
        setHelpText ("slices: one key each, from C3 up. Click to hear them.");
}

bool Strip::isBlackKey (int note) noexcept
{
    // The double remainder keeps the pitch class within 0 to 11 for negative notes as well.
    switch (((note % 12) + 12) % 12)
    {
        case 1: case 3: case 6: case 8: case 10: return true;
        default: return false;
    }
}

// The note itself is not counted. For a white key the result is its slot number; for a black key
// it is the slot to its right, so its left edge is the border the black key sits on.
int Strip::whiteKeysBelow (int note) noexcept
{
    int count = 0;
    for (int n = lowestNote; n < note; ++n)
        count += isBlackKey (n) ? 0 : 1;
    return count;
}

juce::Rectangle<float> Strip::keyBounds (int note) const noexcept
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float kw = w / (float) whiteKeyCount;
    const float slot = (float) whiteKeysBelow (note) * kw;
    if (isBlackKey (note))
        return { slot - 0.29f * kw, 0.0f, 0.58f * kw, 0.6f * h };
    return { slot + 1.2f, 0.0f, juce::jmax (0.0f, kw - 2.4f), h };
}

juce::Rectangle<float> Strip::columnBounds (int column) const noexcept
{
    // With 640 units to the right of the lane names and 16 steps, e is 40 and the margin 2,
    // leaving a column 36 wide. The margin stops growing at 3.
    const float e = ((float) getWidth() - laneColumnWidth) / (float) juce::jmax (1, stepCount);
    const float m = juce::jmin (0.05f * e, 3.0f);
    return { laneColumnWidth + (float) column * e + m, 0.0f, juce::jmax (0.0f, e - 2.0f * m), (float) getHeight() };
}

juce::Rectangle<float> Strip::sliceKeyBounds (int slice) const
{
    // Equal shares stand in while no sample is loaded: slice 1 of 4 covers 0.25 to 0.5 of the
    // width. With a sample, its own slice ranges set the widths.
    float start = (float) slice / (float) sliceCount;
    float end = (float) (slice + 1) / (float) sliceCount;
    if (auto sound = scene.processor.getCurrentSample())
    {
        const auto range = sound->sliceRange (slice, sliceCount, hits);
        start = range.start;
        end = range.end;
    }
    const float w = (float) getWidth();
    // Each key loses 1.5 on both sides as a gap; the minimum of 3 before the subtraction keeps a
    // very short slice from getting a negative width.
    return { w * start + 1.5f, 0.0f, juce::jmax (w * (end - start), 3.0f) - 3.0f, (float) getHeight() };
}

int Strip::noteAt (juce::Point<float> point) const
{
    if (mode != 0 && mode != 1)
    {
        for (int i = 0; i < sliceCount; ++i)
        {
            const auto key = sliceKeyBounds (i);
            // Gives back the gap that sliceKeyBounds took off, so there is no dead space between
            // neighbouring keys.
            if (key.withX (key.getX() - 1.5f).withWidth (key.getWidth() + 3.0f).contains (point))
                return sliceBaseNote + i;
        }
        return -1;
    }

    // Black keys are tried first because they lie over the white slots; a point on one would
    // otherwise be taken for the white key beneath.
    for (int n = lowestNote; n <= highestNote; ++n)
        if (isBlackKey (n) && keyBounds (n).contains (point))
            return n;

    const float kw = (float) getWidth() / (float) whiteKeyCount;
    for (int n = lowestNote; n <= highestNote; ++n)
    {
        if (isBlackKey (n))
            continue;
        // Tests the full slot and not the narrower drawn key, so the gaps between white keys
        // respond too.
        const juce::Rectangle<float> slot ((float) whiteKeysBelow (n) * kw, 0.0f, kw, (float) getHeight());
        if (slot.contains (point))
            return n;
    }
    return -1;
}

// Keeps at most one mouse note sounding: the old one is switched off before the new one starts,
// and -1 just releases. Asking for the note already held does nothing, so moving within a key does
// not strike it again.
void Strip::playNote (int note)
{
    if (note == heldNote)
        return;
    auto& keyboard = scene.processor.keyboardState;
    if (heldNote >= 0)
        keyboard.noteOff (midiChannel, heldNote, 0.0f);
    heldNote = note;
    if (note >= 0)
        keyboard.noteOn (midiChannel, note, noteVelocity);
}

// Points outside the columns go to the nearest end, and a strip too narrow for columns yields 0.
// The inner clamp keeps the result a valid index into the steps whatever stepCount holds.
int Strip::columnAt (float x) const noexcept
{
    const float e = ((float) getWidth() - laneColumnWidth) / (float) juce::jmax (1, stepCount);
    const int c = e > 0.0f ? (int) ((x - laneColumnWidth) / e) : 0;
    return juce::jlimit (0, juce::jlimit (1, numSteps, stepCount) - 1, c);
}

bool Strip::applyAt (juce::Point<float> point)
{
    const float h = (float) getHeight();
    // Maps height to 0 at the bottom and 1 at the top with a margin of 4: in a strip 88 high, y =
    // 4 gives 1, y = 44 gives 0.5 and y = 84 gives 0. The bars in paintSequence use the same
    // margin, so they follow the pointer.
    const float v = juce::jlimit (0.0f, 1.0f, 1.0f - (point.y - 4.0f) / juce::jmax (1.0f, h - 8.0f));
    auto& step = scene.processor.steps[columnAt (point.x)];

    bool changed = false;
    const auto write = [&changed] (std::atomic<int32_t>& field, int value) {
        // The exchange has to stand left of the ||; the other way round, a change already noted
        // would skip later writes.
        changed = field.exchange (value) != value || changed;
    };

    // A right drag paints the slice or rest chosen by mouseDown, whichever lane is selected.
    if (rightDrag)
    {
        write (step.slice, paintSlice);
        return changed;
    }

    // A rest shows no value in any lane, so editing pitch, level or chance on one first turns it
    // into slice 0.
    if (lane != 0 && step.slice.load() < 0)
        write (step.slice, 0);

    // Rounds to steps of 5: v = 0.52 gives 20 * 0.52 = 10.4, then 10, then 50 percent.
    const auto percent = [v] { return 5 * (int) std::nearbyint (20.0f * v); };
    switch (lane)
    {
        // At the very top v is 1 and the product equals sliceCount, one too many, hence the clamp.
        // For pitch, v = 0.75 gives 0.25 * 24 = 6 semitones, within a range of -12 to 12.
        case 0: write (step.slice, juce::jlimit (0, sliceCount - 1, (int) ((float) sliceCount * v))); break;
        case 1: write (step.pitch, (int) std::nearbyint ((v - 0.5f) * 24.0f)); break;
        case 2: write (step.level, percent()); break;
        default: write (step.chance, percent()); break;
    }
    return changed;
}

void Strip::patternEdited()
{
    // The pattern is part of the plug-in's state but no parameter: tell the host it changed.
    scene.processor.updateHostDisplay (juce::AudioProcessor::ChangeDetails().withNonParameterStateChanged (true));
}

void Strip::mouseDown (const juce::MouseEvent& e)
{
    if (mode != 1)
    {
        playNote (noteAt (e.position));
        return;
    }

    if (e.position.x < laneColumnWidth)
    {
        // Four equal rows: at a height of 80, y = 50 gives 2.5 and so lane 2. Picking a lane edits
        // nothing, so it takes no checkpoint.
        lane = juce::jlimit (0, 3, (int) (e.position.y / (float) juce::jmax (1, getHeight()) * 4.0f));
        setHelpText (laneHelp[lane]);
        repaint();
        return;
    }

    // Taken once per press and before the first write, so a whole drag shares one checkpoint.
    pushCheckpoint (scene);
    dragging = true;
    rightDrag = e.mods.isRightButtonDown();
    if (rightDrag)
    {
        const int c = columnAt (e.position.x);
        // The first step decides for the whole drag: starting on a rest fills steps, starting on a
        // sounding step paints rests (-1). With 8 slices, a drag begun on the rest at column 9
        // paints slice 1.
        paintSlice = scene.processor.steps[c].slice.load() < 0 ? c % sliceCount : -1;
    }
    if (applyAt (e.position))
        patternEdited();
    refresh();
}

void Strip::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
    {
        if (applyAt (e.position))
            patternEdited();
        refresh();
        return;
    }

    if (heldNote >= 0)
    {
        // Sliding along the keys plays on even when the pointer leaves the strip above or below.
        const auto p = e.position.withY (juce::jlimit (1.0f, (float) getHeight() - 1.0f, e.position.y));
        const int n = noteAt (p);
        // Off the keys the last note keeps sounding until the button is released.
        if (n >= 0)
            playNote (n);
    }
}

void Strip::mouseUp (const juce::MouseEvent&)
{
    dragging = false;
    playNote (-1);
}

// Puts the step's value in the current lane back to 0 semitones or 100 percent; the slice lane has
// no such default. JUCE sends the presses through mouseDown first, so checkpoints have been taken
// and the value under the pointer written by the time this overwrites it.
void Strip::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (mode != 1 || e.position.x <= laneColumnWidth || lane == 0 || e.mods.isRightButtonDown())
        return;

    auto& step = scene.processor.steps[columnAt (e.position.x)];
    auto& field = lane == 1 ? step.pitch : (lane == 2 ? step.level : step.chance);
    const int value = lane == 1 ? 0 : 100;
    if (field.exchange (value) != value)
        patternEdited();
    refresh();
}

void Strip::paint (juce::Graphics& g)
{
    if (mode == 0)
        paintKeys (g);
    else if (mode == 1)
        paintSequence (g);
    else
        paintSliceKeys (g);
}

void Strip::paintKeys (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    // Two passes, white then black, because the black keys overlap their neighbours.
    for (const bool black : { false, true })
    {
        for (int n = lowestNote; n <= highestNote; ++n)
        {
            if (isBlackKey (n) != black)
                continue;
            const auto r = keyBounds (n);
            const auto shape = keyShape (r);
            if (black)
            {
                g.setColour (palette[9]);
                g.strokePath (shape, juce::PathStrokeType (3.0f));
            }

            // Bit positions match those set in refresh, so highestNote may lie at most 63 above
            // lowestNote.
            const bool held = (heldMask >> (n - lowestNote)) & 1u;
            // Held keys turn gold whatever their kind. Among the others, note 60 takes less of
            // palette[9] than the remaining white keys, which marks it as home.
            if (held)
                g.setColour (gold);
            else if (black)
                g.setColour (juce::Colour::fromFloatRGBA (palette[9].getFloatRed() * 0.7407407f,
                                                          palette[9].getFloatGreen() * 0.7407407f,
                                                          palette[9].getFloatBlue() * 0.7407407f,
                                                          palette[9].getFloatAlpha()));
            else
                g.setColour (palette[13].interpolatedWith (palette[9], n == 60 ? 0.12f : 0.3f));
            g.fillPath (shape);

            if (n % 12 == 0)
            {
                g.setColour (palette[9]);
                g.setFont (uiFont (12.0f, n == 60));
                g.drawText (noteLabel (n), r.withTop (r.getBottom() - 17.0f), juce::Justification::centred, false);
            }
        }
    }
}

void Strip::paintSequence (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    const float h = (float) getHeight();
    const float rowHeight = h / 4.0f;

    for (int i = 0; i < 4; ++i)
    {
        const bool current = i == lane;
        g.setFont (uiFont (14.0f, current));
        g.setColour (current ? gold : palette[14]);
        g.drawText (laneNames[i], juce::Rectangle<float> (14.0f, (float) i * rowHeight, 70.0f, rowHeight),
                    juce::Justification::centredLeft, false);
        if (current)
        {
            g.setColour (gold);
            g.fillEllipse (2.5f, (float) i * rowHeight + rowHeight * 0.5f - 2.5f, 5.0f, 5.0f);
        }
    }

    // Bars live between y = 4 and y = b + 4, the same span applyAt measures the pointer against.
    const float b = juce::jmax (0.0f, h - 8.0f);
    const int columns = juce::jlimit (0, numSteps, stepCount);
    for (int i = 0; i < columns; ++i)
    {
        const auto r = columnBounds (i);
        const bool current = i == currentStep;
        // Columns 0, 4, 8 and so on are drawn stronger to make groups of four visible.
        g.setColour (current ? palette[11] : palette[10].withMultipliedAlpha (i % 4 == 0 ? 1.0f : 0.75f));
        g.fillRoundedRectangle (r, 5.0f);

        const auto& step = scene.processor.steps[i];
        const int slice = step.slice.load();
        if (slice < 0)
        {
            g.setColour (palette[11]);
            g.fillEllipse (r.getCentreX() - 2.5f, r.getCentreY() - 2.5f, 5.0f, 5.0f);
            continue;
        }

        const int chance = step.chance.load();
        const float ix = r.getX() + 4.0f;
        const float iw = juce::jmax (0.0f, r.getWidth() - 8.0f);
        // Chance shows in every lane as the strength of the bar: 0 percent gives 0.4, 50 gives 0.7
        // and 100 gives 1.
        const auto barColour = (current ? palette[8] : gold).withMultipliedAlpha (0.4f + 0.6f * (float) chance / 100.0f);
        g.setFont (uiFont (13.5f, true));

        if (lane == 1)
        {
            const int pitch = step.pitch.load();
            const float y0 = b * 0.5f + 4.0f;
            const float y1 = y0 - (float) pitch / 12.0f * b * 0.5f;
            const float top = juce::jmin (y0, y1) - 1.5f;
            g.setColour (barColour);
            g.fillRoundedRectangle (ix, top, iw, juce::jmax (y0, y1) + 1.5f - top, 3.0f);

            g.setColour (palette[13]);
            const auto text = pitch >= 1 ? "+" + juce::String (pitch) : juce::String (pitch);
            // The number goes to the end the bar does not grow towards: the bottom for raised
            // steps, the top for the rest.
            g.drawText (text, juce::Rectangle<float> (ix, pitch < 1 ? 4.0f : b + 4.0f - 17.0f, iw, 17.0f),
                        juce::Justification::centred, false);
            continue;
        }

        int value = 0;
        float fraction = 0.0f;
        if (lane == 0)
        {
            // A step can hold a slice from a larger slice count, so it is folded into the current
            // one: slice 11 of 8 becomes 3 and is shown as 4, counting from 1.
            value = slice % sliceCount + 1;
            fraction = (float) value / (float) sliceCount;
        }
        else
        {
            value = lane == 2 ? step.level.load() : chance;
            fraction = (float) value / 100.0f;
        }

        // At least 3 high, so a value of 0 still leaves something to see.
        const float barHeight = juce::jmax (b * fraction, 3.0f);
        const float barTop = b + 4.0f - barHeight;
        g.setColour (barColour);
        g.fillRoundedRectangle (ix, barTop, iw, barHeight, 3.0f);

        // The number sits inside the bar when its 18 units fit, otherwise just above it in a
        // colour meant for the column's background.
        if (barHeight > 19.0f)
        {
            g.setColour (palette[9]);
            g.drawText (juce::String (value), juce::Rectangle<float> (ix, barTop, iw, 18.0f),
                        juce::Justification::centred, false);
        }
        else
        {
            g.setColour (palette[13]);
            g.drawText (juce::String (value), juce::Rectangle<float> (ix, barTop - 17.0f, iw, 16.0f),
                        juce::Justification::centred, false);
        }
    }
}

void Strip::paintSliceKeys (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    for (int i = 0; i < sliceCount; ++i)
    {
        bool lit = false;
        // Notes beyond the slice keys light the slice they fold onto, counted from note 60. With 8
        // slices, note 69 lights index 9 % 8 = 1 and note 59 lights (-1 + 8) % 8 = 7.
        for (int n = lowestNote; n <= highestNote && ! lit; ++n)
            lit = ((heldMask >> (n - lowestNote)) & 1u) && (((n - sliceBaseNote) % sliceCount) + sliceCount) % sliceCount == i;

        const auto key = sliceKeyBounds (i);
        g.setColour (lit ? gold : palette[10]);
        g.fillRoundedRectangle (key, 6.0f);

        // Narrow keys drop their text in stages: the note name goes first, at 25 or less, then the
        // slice number at 15 or less.
        if (key.getWidth() > 15.0f)
        {
            g.setFont (uiFont (15.0f, true));
            g.setColour (palette[lit ? 9 : 13]);
            g.drawText (juce::String (i + 1), key.withHeight (key.getHeight() * 0.62f), juce::Justification::centred,
                        false);
        }
        if (key.getWidth() > 25.0f)
        {
            g.setFont (uiFont (12.5f, false));
            g.setColour (palette[lit ? 9 : 14]);
            g.drawText (noteLabel (sliceBaseNote + i), key.withTrimmedTop (key.getHeight() * 0.5f),
                        juce::Justification::centred, false);
        }
    }
}
} // namespace pelimor::ui
