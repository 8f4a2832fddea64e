/*
 * Drives the editor's frames from one timer. A tick measures the time since the last one, hands it
 * to update, then picks the tick rate from what is still moving. update polls the processor
 * instead of being called by it: it compares mode, status text and grain count with the values
 * last shown and repaints the area concerned when they differ. Messages from several sources share
 * message, messageIsError and messageLife, so the latest one set before the status text is chosen
 * is the one that shows.
 */
#include "editor/FrameUpdate.h"

#include "editor/Layout.h"
#include "editor/PelimorEditor.h"
#include "editor/StatusTexts.h"
#include "plugin/PelimorProcessor.h"

#include <algorithm>

namespace pelimor
{
bool isBusy (const Activity& activity)
{
    return activity.activeVoices > 0 || activity.particlesLive || activity.reveal < 2.5f || activity.ringDragging
           || activity.mouseInside;
}

int frameRateFor (bool busy)
{
    return busy ? busyFrameRate : idleFrameRate;
}

int timerIntervalFor (int frameRate)
{
    return 1000 / frameRate;
}

float frameTime (double lastTickMs, double nowMs)
{
    // A normal 33 ms tick gives 0.033. A 500 ms stall gives 0.1, so the animation does not jump,
    // and two ticks at the same time give 0.005 rather than 0.
    return std::clamp ((float) ((nowMs - lastTickMs) * 0.001), 0.005f, 0.1f);
}

void PelimorEditor::timerCallback()
{
    const double now = frameClock();
    const float dt = frameTime (lastTickMs, now);
    lastTickMs = now;
    update (dt);
    releaseKeysWhileBlocked();
    claimKeyboardFocus();

    const int rate = frameRateFor (isBusy());
    // startTimer begins the interval anew, so it is called just on a change of rate.
    if (rate != timerHz)
    {
        timerHz = rate;
        startTimer (timerIntervalFor (rate));
    }
}

bool PelimorEditor::isBusy()
{
    Activity activity;
    activity.activeVoices = galaxy.getActiveVoices();
    activity.particlesLive = ! galaxy.getParticles().empty();
    activity.reveal = galaxy.getReveal();
    activity.ringDragging = galaxy.isDragging();
    activity.mouseInside = isMouseOverOrDragging (true);
    return pelimor::isBusy (activity);
}

void PelimorEditor::update (float dt)
{
    // Mode: the steps selectors and the shuffle button show in sequence mode, the slice segments
    // outside play mode.
    const int mode = (int) processor.apvts.getRawParameterValue ("mode")->load();
    if (mode != shownMode)
    {
        shownMode = mode;
        showModeControls (mode);
        content.repaint (0, controlRowY(), layout::designWidth, 28);
    }

    galaxy.tick (dt);
    refreshControls (dt);

    undoButton.setActive (! processor.undoStack.empty());
    redoButton.setActive (! processor.redoStack.empty());

    presetChip.setText ("preset", processor.getPresetName());

    const auto sound = processor.getCurrentSample();
    const bool user = processor.isUserSound();
    const float offset = processor.getTuneOffset();
    soundChip.setText (soundCaption (user, offset, sound != nullptr ? sound->rootNote : -1.0f),
                       soundValue (processor.loading.load(), sound != nullptr,
                                   sound != nullptr ? sound->name : juce::String()));

    // Two missing sounds are no change of sound.
    if (sound != lastSound)
    {
        // lastSound is stored before announceSound, which reads it. Whatever change of sound comes
        // first clears soundPending, so one request is announced at most once.
        lastSound = sound;
        guide.stepDone (0);
        const bool pending = soundPending;
        soundPending = false;
        if (pending && user && lastSound != nullptr)
            announceSound();
    }

    // Comes after the announcement, so a status message from the processor replaces it within the
    // same frame.
    const auto taken = processor.takeStatusMessage();
    if (taken.isNotEmpty())
    {
        messageIsError = true;
        message = taken;
        messageLife = messageFrames;
    }

    guideTick (dt);

    // Life is counted in frames, not seconds: the same message stays about twice as long at 15
    // frames a second as at 30.
    if (messageLife > 0)
        --messageLife;

    auto text = messageLife >= 1 ? message : helpTextUnderMouse();
    if (text.isEmpty())
        text = defaultHint (simpleView);
    if (text != statusText)
    {
        statusText = text;
        content.repaint (0, 728, layout::designWidth, 32);
    }

    const int grains = galaxy.getGrainCount();
    if (grains != shownGrainCount)
    {
        shownGrainCount = grains;
        content.repaint (1020, 728, 160, 32);
    }
}

juce::String PelimorEditor::helpTextUnderMouse()
{
    // The mouse first: asking whether the window is showing asks the window system.
    if (! isMouseOverOrDragging (true) || ! isShowing())
        return {};
    return helpTextAt (content, content.getMouseXYRelative());
}

void PelimorEditor::showMessage (const juce::String& text, bool isError)
{
    messageIsError = isError;
    message = text;
    messageLife = messageFrames;
}

void PelimorEditor::announceSound()
{
    if (lastSound == nullptr)
        return;

    // Parameter values here are normalised to 0..1. In play mode a position before the sound's
    // start is raised to it, so 0.02 becomes 0.1 for a start of 0.1; a later position stays.
    auto& position = *processor.apvts.getParameter ("position");
    if (position.getValue() < lastSound->start && shownMode == 0)
        position.setValueNotifyingHost (lastSound->start);

    message = announcementText (lastSound->name, lastSound->rootNote, processor.getTuneOffset(),
                                processor.keepSound.load());
    messageIsError = false;
    messageLife = messageFrames;
}
} // namespace pelimor
