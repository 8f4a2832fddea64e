#include "editor/PelimorEditor.h"

#include "editor/FrameUpdate.h"
#include "editor/Layout.h"
#include "editor/Settings.h"
#include "plugin/PelimorProcessor.h"

#include <cmath>

namespace pelimor
{
PelimorEditor::Content::Content (PelimorEditor& owner) : editor (owner) {}
PelimorEditor::Content::~Content() = default;

void PelimorEditor::Content::paint (juce::Graphics& g) { editor.paintContent (g); }
void PelimorEditor::Content::paintOverChildren (juce::Graphics& g) { editor.paintOverContent (g); }

PelimorEditor::PelimorEditor (PelimorProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      scene { p, ui::paletteForTone (0.0f) },
      content (*this),
      galaxy (scene),
      soundChip (scene, "Sound", "sound: what the galaxy is made of. Click for the list: the built-in ones, or your own file.", {}),
      presetChip (scene, "Presets", "preset: a way to play the sound. Click for the whole list, yours included.", {}),
      prevSoundButton (scene, 4, "previous sound: with your own file, the one before it in the same folder.", true, {}),
      nextSoundButton (scene, 5, "next sound: with your own file, the one after it in the same folder.", true, {}),
      prevPresetButton (scene, 4, "previous preset", true, {}),
      nextPresetButton (scene, 5, "next preset", true, {}),
      diceButton (scene, 0, "dice: a new setting for the same sound. Undo brings the old one back.", true,
                  [this] { processor.pushUndo(); processor.randomisePatch(); }),
      undoButton (scene, 1, "undo", true, [this] { processor.stepHistory (processor.undoStack, processor.redoStack); }),
      redoButton (scene, 2, "redo", true, [this] { processor.stepHistory (processor.redoStack, processor.undoStack); }),
      saveButton (scene, 3, "save a preset: your sound is stored inside it.", true, {}),
      guideButton (scene, 7, "show me around, in three steps.", true, {}),
      shuffleButton (scene, 6, "shuffle: a new sequence.", false,
                     [this] { processor.pushUndo(); processor.randomiseSequence(); }),
      loadPill (scene, "load a sound", "load any audio file from your computer, or drop it anywhere on this window.", 0,
                ui::gold, {}),
      viewPill (scene, "more controls", "every control there is, or just the seven that matter most.", 1, ui::softWhite,
                [this] { setSimpleView (! simpleView); }),
      logo (ui::makeLogo()),
      frameClock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    // The sound and preset menus, their steppers, saving, opening a file and the tour attach
    // their click actions to the chips, the arrows, the save and guide buttons and the load pill.

    setLookAndFeel (&look);
    keyboardEnabled = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    addAndMakeVisible (content);
    // Children in their order of stacking: the galaxy view and the strip come before the chips;
    // the choice controls, the slider and the knobs after the view pill, and the hidden guide last.
    content.addAndMakeVisible (galaxy);
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &soundChip, &presetChip, &prevSoundButton, &nextSoundButton, &prevPresetButton, &nextPresetButton,
             &diceButton, &undoButton, &redoButton, &saveButton, &guideButton, &shuffleButton, &loadPill, &viewPill })
        content.addAndMakeVisible (child);

    content.setSize (layout::designWidth, layout::designHeight);
    simpleView = getSetting ("view") != "full";
    lastSound = processor.getCurrentSample();
    layoutChildren();

    setWantsKeyboardFocus (keyboardEnabled);
    setResizable (true, true);
    setResizeLimits (layout::minWidth, layout::minHeight, layout::maxWidth, layout::maxHeight);
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio ((double) layout::designWidth / (double) layout::designHeight);
    setSize (layout::designWidth, layout::designHeight);

    update (1.0f / 30.0f);
    startTimer (timerIntervalFor (timerHz));

    // The tour starts here unless the setting "guide" reads "seen".
}

PelimorEditor::~PelimorEditor()
{
    stopTimer();
    for (const auto& [key, note] : heldKeys)
        processor.keyboardState.noteOff (1, note, 0.0f);
    setLookAndFeel (nullptr);
}

void PelimorEditor::resized()
{
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) layout::designWidth));
}

void PelimorEditor::paint (juce::Graphics& g)
{
    // Content's panel covers everything below the galaxy with its own opaque picture.
    const float scale = (float) getWidth() / (float) layout::designWidth;
    g.excludeClipRegion (getLocalBounds().withTop ((int) std::ceil ((float) galaxyHeight() * scale)));
    g.fillAll (scene.palette[9]);
}
} // namespace pelimor
