/*
 * Supplies the tour's three steps and decides when the last two are done. startGuide clears the
 * progress kept in guidePlayTime and knobTouched and hands over steps built from the current
 * bounds, so the children must be laid out before it. While the guide is visible, guideTick runs
 * once per update and feeds those two fields through playStepDone and knobLetGo. The numbers
 * passed to stepDone follow the order of guideSteps; step 0 is reported from update on a change of
 * sound.
 */
#include "editor/GuideTexts.h"

#include "editor/Layout.h"
#include "editor/PelimorEditor.h"
#include "editor/Settings.h"
#include "plugin/PelimorProcessor.h"

#include <algorithm>

namespace pelimor
{
juce::Rectangle<int> grownBy (juce::Rectangle<int> r, int dx, int dy)
{
    // The edge moves out by dx and the width grows by twice that: 272, 8, 352, 46 grown by 6 and 5
    // becomes 266, 3, 364, 56.
    return { r.getX() - dx, r.getY() - dy, juce::jmax (0, r.getWidth() + 2 * dx), juce::jmax (0, r.getHeight() + 2 * dy) };
}

std::vector<ui::GuideStep> guideSteps (juce::Rectangle<int> soundChip, juce::Rectangle<int> strip, bool simpleView,
                                       bool keyboardEnabled)
{
    std::vector<ui::GuideStep> steps;
    steps.push_back ({ "Choose a sound",
                       "Drop any audio file on this window, or press load a sound. Or stay with the one that is "
                       "already here.",
                       grownBy (soundChip, 6, 5), 0.5f });
    steps.push_back ({ "Play it",
                       keyboardEnabled ? "Press a key here, on your MIDI keyboard, or A S D F on the computer's. "
                                         "Higher keys, higher notes."
                                       : "Press a key here or on your MIDI keyboard. Drag the ring on the galaxy to "
                                         "start from another place.",
                       grownBy (strip, 8, 6), 0.78f });
    steps.push_back ({ "Make it yours",
                       simpleView ? "Turn any of these and listen. The dice up there turns them all, and undo brings "
                                    "them back."
                                  : "Turn any of these and listen. Too many? Press fewer controls.",
                       simpleView ? juce::Rectangle<int> (16, 552, 1148, 174) : juce::Rectangle<int> (16, 486, 1148, 240),
                       0.5f });
    return steps;
}

bool playStepDone (float& playTime, int activeVoices, float dt)
{
    // Time adds up over separate notes: 1.0 s and then 0.7 s pass the limit of 1.6, and the result
    // turns true at the first frame with no voice.
    if (activeVoices > 0)
        playTime += dt;
    return playTime > guidePlaySeconds && activeVoices <= 0;
}

bool knobLetGo (bool& touched, bool touching)
{
    // Worked out before touched is overwritten, since a release shows only as held at the last
    // frame and free at this one.
    const bool letGo = touched && ! touching;
    touched = touching;
    return letGo;
}

std::vector<ui::GuideStep> PelimorEditor::makeGuideSteps() const
{
    return guideSteps (soundChip.getBounds(), strip.getBounds(), simpleView, keyboardEnabled);
}

void PelimorEditor::startGuide()
{
    guidePlayTime = 0.0f;
    knobTouched = false;
    guide.start (makeGuideSteps());
    content.repaint();
}

void PelimorEditor::guideTick (float dt)
{
    if (! guide.isVisible())
        return;

    if (playStepDone (guidePlayTime, processor.engine.activeVoiceCount.load (std::memory_order_relaxed), dt))
        guide.stepDone (1);

    // Only the end of the last step closes the tour with its message.
    if (knobLetGo (knobTouched, knobBeingPressed()) && guide.stepDone (2) && ! guide.isVisible())
        showMessage (guideClosingMessage, false);
}

// A press on a knob's value or wind depth is in progress; the wheel and typed values are no press.
bool PelimorEditor::knobBeingPressed() const
{
    return std::any_of (allKnobs.begin(), allKnobs.end(), [] (const ui::Knob* knob) { return knob->isDragging(); });
}

void PelimorEditor::guideClosed()
{
    setSetting ("guide", "seen");
}
} // namespace pelimor
