/*
 * Gives tests a way into a PelimorEditor: they read its controls and state, run its frames by hand
 * and call the handlers behind its menus and file choices. Nothing is cached, so each call reaches
 * the live editor and shows the result of the last step. A typical test changes a parameter, calls
 * update() or tick(), then reads a control. The members are named directly, so the editor must
 * grant this struct access to those that are not public.
 */
#pragma once

#include "editor/PelimorEditor.h"
#include "plugin/PelimorProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace pelimor
{
// Reaches the editor's frame state for the tests.
struct PelimorEditorProbe
{
    // Keeps a reference and owns nothing, so the probe must be dropped before its editor is
    // destroyed.
    explicit PelimorEditorProbe (PelimorEditor& e) : editor (e) {}

    juce::Component& content() { return editor.content; }
    ui::Scene& scene() { return editor.scene; }
    ui::Chip& soundChip() { return editor.soundChip; }
    ui::Chip& presetChip() { return editor.presetChip; }
    ui::IconButton& undoButton() { return editor.undoButton; }
    ui::IconButton& redoButton() { return editor.redoButton; }
    ui::IconButton& diceButton() { return editor.diceButton; }
    ui::IconButton& shuffleButton() { return editor.shuffleButton; }
    ui::Pill& viewPill() { return editor.viewPill; }
    ui::Pill& loadPill() { return editor.loadPill; }
    ui::GalaxyView& galaxy() { return editor.galaxy; }

    // Controls.
    ui::Strip& strip() { return editor.strip; }
    ui::Segments& modeSegments() { return editor.modeSegments; }
    ui::Segments& slicesSegments() { return editor.slicesSegments; }
    ui::Segments& slicingSegments() { return editor.slicingSegments; }
    ui::Segments& windShapeSegments() { return editor.windShapeSegments; }
    ui::Selector& stepsSelector() { return editor.stepsSelector; }
    ui::Selector& stepLengthSelector() { return editor.stepLengthSelector; }
    ui::Selector& chordSelector() { return editor.chordSelector; }
    ui::Selector& echoTimeSelector() { return editor.echoTimeSelector; }
    ui::Switch& syncSwitch() { return editor.syncSwitch; }
    ui::ShapePicker& shapePicker() { return editor.shapePicker; }
    ui::WindPad& windPad() { return editor.windPad; }
    ui::LevelSlider& outputSlider() { return editor.outputSlider; }
    ui::Knob& grainsKnob() { return editor.grainsKnob; }
    ui::Knob& windKnob() { return editor.windKnob; }
    // The list is read-only but the knobs are not. The pointers belong to the editor and go stale
    // when it closes.
    const std::vector<ui::Knob*>& allKnobs() const { return editor.allKnobs; }
    const std::vector<ui::Knob*>& simpleKnobs() const { return editor.simpleKnobs; }

    // Refers to the editor's own string, so copy it to compare the text before and after a frame.
    const juce::String& statusText() const { return editor.statusText; }
    int messageLife() const { return editor.messageLife; }
    bool messageIsError() const { return editor.messageIsError; }
    bool simpleView() const { return editor.simpleView; }
    int timerHz() const { return editor.timerHz; }
    int shownMode() const { return editor.shownMode; }
    int shownGrainCount() const { return editor.shownGrainCount; }
    double lastTickMs() const { return editor.lastTickMs; }
    bool keyboardEnabled() const { return editor.keyboardEnabled; }
    // Returned by value: the test's pointer stays on the same sample even if the editor moves to
    // another.
    SampleData::Ptr lastSound() const { return editor.lastSound; }
    // Writable, so a test can change the held keys without any key event.
    std::map<int, int>& heldKeys() { return editor.heldKeys; }

    // The clock is moved into the editor, so anything it captures by reference must stay alive as
    // long as the editor may call it.
    void setClock (PelimorEditor::FrameClock clock) { editor.frameClock = std::move (clock); }
    // Runs the timer callback at once on the calling thread, with no need to wait for the message
    // loop.
    void tick() { editor.timerCallback(); }
    // Skips the timer callback and takes the time step from the test; zero refreshes the controls
    // without letting time pass.
    void update (float dt) { editor.update (dt); }
    void showMessage (const juce::String& text, bool isError) { editor.showMessage (text, isError); }
    // Sets the flag alone; no loading starts.
    void setSoundPending (bool pending) { editor.soundPending = pending; }
    void setSimpleView (bool simple) { editor.setSimpleView (simple); }

    // Commands, menus, files and the tour.
    ui::Guide& guide() { return editor.guide; }
    ui::IconButton& prevSoundButton() { return editor.prevSoundButton; }
    ui::IconButton& nextSoundButton() { return editor.nextSoundButton; }
    ui::IconButton& prevPresetButton() { return editor.prevPresetButton; }
    ui::IconButton& nextPresetButton() { return editor.nextPresetButton; }
    ui::IconButton& saveButton() { return editor.saveButton; }
    ui::IconButton& guideButton() { return editor.guideButton; }
    int octave() const { return editor.octave; }
    const juce::String& message() const { return editor.message; }
    bool soundPending() const { return editor.soundPending; }
    float guidePlayTime() const { return editor.guidePlayTime; }
    // The editor keeps ownership; null while it holds no chooser.
    juce::FileChooser* fileChooser() const { return editor.fileChooser.get(); }
    // Null when there is no such window, including after it has been deleted.
    juce::AlertWindow* replaceQuestion() const { return editor.replaceQuestion.getComponent(); }
    void setKeyQuery (KeyQuery query) { editor.keyQuery = std::move (query); }
    // Takes the chosen id directly, so no menu has to open.
    void soundMenuChosen (int id) { editor.soundMenuChosen (id); }
    // The list of files is passed along with the id, so the test decides what the menu would have
    // offered.
    void presetMenuChosen (int id, const juce::Array<juce::File>& files) { editor.presetMenuChosen (id, files); }
    void stepSound (int delta) { editor.stepSound (delta); }
    void stepPreset (int delta) { editor.stepPreset (delta); }
    void showSounds() { editor.showSounds(); }
    void showPresets() { editor.showPresets(); }
    // Takes the file as if it had been picked, without a dialog.
    void openChosen (const juce::File& file) { editor.openChosen (file); }
    void saveChosen (const juce::File& file) { editor.saveChosen (file); }
    void loadFileOrPreset (const juce::File& file) { editor.loadFileOrPreset (file); }
    // Builds a new list on each call, which the caller owns.
    std::vector<ui::GuideStep> makeGuideSteps() const { return editor.makeGuideSteps(); }
    void guideTick (float dt) { editor.guideTick (dt); }

    PelimorEditor& editor;
};
} // namespace pelimor
