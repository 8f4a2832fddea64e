/*
 * Builds the editor window, keeps its controls in step with the processor and scales it. The
 * constructor creates the controls around one shared scene, stacks them inside Content, restores
 * the stored view, sizes the window and runs a first frame before the timer takes over. From then
 * on refreshControls brings the controls up to date, while resized maps the fixed design space to
 * the window's width. Painting is split: the editor fills the part behind the galaxy, and Content
 * passes its own paint calls back to the editor for the panel, the status line and the logo.
 */
#include "editor/PelimorEditor.h"

#include "editor/FrameUpdate.h"
#include "editor/Layout.h"
#include "editor/Settings.h"
#include "plugin/PelimorProcessor.h"

#include <cmath>

namespace pelimor
{
// Content stores just the reference, which matters because it is built while the editor's later
// members do not exist yet.
PelimorEditor::Content::Content (PelimorEditor& owner) : editor (owner) {}
PelimorEditor::Content::~Content() = default;

void PelimorEditor::Content::paint (juce::Graphics& g) { editor.paintContent (g); }
// Runs after the children have drawn, so what it paints covers them; paint above runs before them.
void PelimorEditor::Content::paintOverChildren (juce::Graphics& g) { editor.paintOverContent (g); }

// Members are built in the order the class declares them, not in the order of this list. The scene
// is declared before the controls that receive it, and the knobs before the two vectors that hold
// their addresses; keep that when moving a declaration. Dice and shuffle call pushUndo before they
// change anything, so the state stored is the one to return to. Undo and redo are the same
// stepHistory call with the two stacks swapped. The grains knob starts on the "grains" parameter
// and is bound to "division" further down if sync is already on.
PelimorEditor::PelimorEditor (PelimorProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      scene { p, ui::paletteForTone (0.0f) },
      content (*this),
      galaxy (scene),
      strip (scene),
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
      // Controls.
      modeSegments (scene, "mode", juce::StringArray (modeChoices), ui::softWhite),
      slicesSegments (scene, "slices", sliceChoices, ui::cyan),
      slicingSegments (scene, "slicing", slicingChoices, ui::cyan),
      windShapeSegments (scene, "windshape", windShapeChoices, ui::mint),
      stepsSelector (scene, "steps", "steps", ui::gold),
      stepLengthSelector (scene, "steplength", "each", ui::gold),
      chordSelector (scene, "chord", {}, ui::cyan),
      echoTimeSelector (scene, "echotime", {}, ui::lavender),
      syncSwitch (scene, "sync", ui::gold),
      shapePicker (scene),
      windPad (scene),
      outputSlider (scene, "output"),
      grainsKnob (scene, "grains", "grains", ui::gold,
                  "grains: how many sparks every second. With sync on, one on every note value of the host's tempo."),
      lengthKnob (scene, "length", "length", ui::gold, "length: how long each grain lasts. Short is dust, long is a cloud."),
      sprayKnob (scene, "spray", "spray", ui::pink,
                 "spray: how far from the ring grains may start. It loosens their timing too."),
      blurKnob (scene, "blur", "blur", ui::pink, "blur: small random detuning, up to a semitone."),
      reverseKnob (scene, "reverse", "reverse", ui::pink,
                   "reverse: how many grains play backwards. You will see them fall in."),
      widthKnob (scene, "width", "width", ui::pink, "width: how far apart grains land between left and right."),
      positionKnob (scene, "position", "position", ui::cyan,
                    "position: where notes start reading. The same as dragging the ring on the galaxy."),
      scanKnob (scene, "scan", "scan", ui::cyan,
                "scan: how fast a held note travels along the arms. 100 % is the sample's own speed, still freezes it."),
      tuneKnob (scene, "tune", "tune", ui::cyan, "tune: transposes everything, in semitones."),
      harmonyKnob (scene, "harmony", "harmony", ui::cyan,
                   "harmony: how many grains leave the played note for another one of the chord beside it."),
      toneKnob (scene, "tone", "tone", ui::lavender,
                "tone: the filter. Left shifts to red and darkens the sound, right shifts to blue and thins it."),
      warmthKnob (scene, "warmth", "warmth", ui::lavender, "warmth: gentle saturation, from a glow to a burn."),
      hazeKnob (scene, "air", "haze", ui::lavender,
                "haze: reverb. The glow between the stars: more of it lasts longer."),
      echoKnob (scene, "echo", "echo", ui::lavender, "echo: repeats in time with the host, left and right in turn."),
      attackKnob (scene, "attack", "attack", ui::softWhite, "attack: how slowly a note comes in."),
      releaseKnob (scene, "release", "release", ui::softWhite, "release: how long it takes to leave."),
      windKnob (scene, "wind", "movement", ui::mint,
                "movement: how much the solar wind moves the other knobs by itself."),
      allKnobs { &grainsKnob, &lengthKnob, &sprayKnob,  &blurKnob,   &reverseKnob, &widthKnob,
                 &positionKnob, &scanKnob, &tuneKnob, &harmonyKnob, &toneKnob,   &warmthKnob,
                 &hazeKnob,   &echoKnob,   &attackKnob, &releaseKnob, &windKnob },
      simpleKnobs { &grainsKnob, &lengthKnob, &sprayKnob, &harmonyKnob, &toneKnob, &hazeKnob, &windKnob },
      guide (scene, [this] { guideClosed(); }),
      logo (ui::makeLogo()),
      frameClock ([] { return juce::Time::getMillisecondCounterHiRes(); }),
      keyQuery (systemKeyQuery())
{
    attachCommands();

    setLookAndFeel (&look);
    // True only in the standalone program. In a plug-in the editor does not ask for keyboard
    // focus.
    keyboardEnabled = processor.wrapperType == juce::AudioProcessor::wrapperType_Standalone;

    // Content is the one child added to the editor itself. All the controls go inside it, so a
    // single transform scales them together.
    addAndMakeVisible (content);
    // Children in their order of stacking: the galaxy view and the strip come before the chips;
    // the choice controls, the slider and the knobs after the view pill, and the hidden guide last.
    content.addAndMakeVisible (galaxy);
    content.addAndMakeVisible (strip);
    // Each added child lies above those added before it, so the order of these lists is also the
    // order of painting and of receiving clicks where children overlap.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &soundChip, &presetChip, &prevSoundButton, &nextSoundButton, &prevPresetButton, &nextPresetButton,
             &diceButton, &undoButton, &redoButton, &saveButton, &guideButton, &shuffleButton, &loadPill, &viewPill })
        content.addAndMakeVisible (child);

    // Controls, above the view pill.
    for (juce::Component* child : std::initializer_list<juce::Component*> {
             &modeSegments, &slicesSegments, &slicingSegments, &windShapeSegments, &stepsSelector,
             &stepLengthSelector, &chordSelector, &echoTimeSelector, &syncSwitch, &shapePicker, &windPad,
             &outputSlider })
        content.addAndMakeVisible (child);
    // Every knob is added here, whichever view is active, so allKnobs must list each one: a knob
    // left out would be neither shown nor refreshed.
    for (auto* knob : allKnobs)
        content.addAndMakeVisible (knob);

    // The words at the two ends of a knob's range. These are the same seven knobs as in
    // simpleKnobs; the others keep the captions they were built with.
    const std::pair<ui::Knob*, std::pair<const char*, const char*>> captions[] = {
        { &grainsKnob, { "few", "many" } },      { &lengthKnob, { "short", "long" } },
        { &sprayKnob, { "tight", "scattered" } }, { &harmonyKnob, { "unison", "chord" } },
        { &toneKnob, { "dark", "thin" } },       { &hazeKnob, { "close", "far away" } },
        { &windKnob, { "still", "alive" } },
    };
    for (const auto& [knob, words] : captions)
    {
        knob->captionLeft = words.first;
        knob->captionRight = words.second;
    }

    modeSegments.setHelpText ("play: the keyboard plays the sample. sequence: a pattern plays while you hold a note. "
                              "slice: every key plays a different part.");
    slicesSegments.setHelpText ("slices: how many parts the galaxy is divided into.");
    slicingSegments.setHelpText ("even: slices of the same size. hits: they follow the attacks in the sample.");
    windShapeSegments.setHelpText ("drift wanders, tide comes and goes in waves, flares jump.");
    stepsSelector.setHelpText ("steps: the length of the pattern.");
    stepLengthSelector.setHelpText ("each: how long one step lasts, in time with the host.");
    chordSelector.setHelpText ("the notes harmony may jump to.");
    echoTimeSelector.setHelpText ("time between one echo and the next.");
    syncSwitch.setHelpText ("sync: grains leave in time with the host.");
    outputSlider.setHelpText ("output: the final level. Double-click for zero.");

    // The grains knob follows the switch from the start.
    if (syncSwitch.isOn())
        grainsKnob.bind ("division");

    // The guide comes last, so it lies over every control; hidden until a tour starts.
    content.addChildComponent (guide);

    // Content keeps this size for good. A resized window changes its transform and not its bounds,
    // so positions inside it can be given in design units.
    content.setSize (layout::designWidth, layout::designHeight);
    // Anything but "full" gives the simple view, and so does a missing setting. This has to be
    // known before layoutChildren and the first frame.
    simpleView = getSetting ("view") != "full";
    // Takes note of the sound the processor already holds when the window opens, before the first
    // update runs.
    lastSound = processor.getCurrentSample();
    layoutChildren();

    setWantsKeyboardFocus (keyboardEnabled);
    setResizable (true, true);
    // The limits come before the aspect ratio because setting them installs the editor's default
    // constrainer, which getConstrainer then returns.
    setResizeLimits (layout::minWidth, layout::minHeight, layout::maxWidth, layout::maxHeight);
    // resized takes the scale from the width alone, so the height has to follow it. At 1180 x 760
    // design units, a window 1770 wide has scale 1.5 and needs a height of 1140; another height
    // would cut off the bottom or leave a gap there.
    if (auto* bounds = getConstrainer())
        bounds->setFixedAspectRatio ((double) layout::designWidth / (double) layout::designHeight);
    // Changing the size calls resized, which gives content its first transform, so content must
    // have its own size by now.
    setSize (layout::designWidth, layout::designHeight);

    // One frame is run by hand, because the first timer callback comes a whole interval later. The
    // step matches the 30 Hz that timerHz starts with.
    update (1.0f / 30.0f);
    startTimer (timerIntervalFor (timerHz));

    // Until "seen" is stored, every newly opened editor starts the tour. It comes last, when the
    // guide has been added and the controls have been laid out.
    if (getSetting ("guide") != "seen")
        startGuide();
}

// The timer stops first, so no frame can run during the teardown. The question window is not owned
// by the editor's members; the safe pointer is null if it has already gone, and deleting null does
// nothing. Held notes are ended here because the processor can outlive its window and would keep
// them sounding. The look is a member and dies before the component base class, so the editor has
// to let go of it first.
PelimorEditor::~PelimorEditor()
{
    stopTimer();
    delete replaceQuestion.getComponent();
    releaseHeldKeys();
    setLookAndFeel (nullptr);
}

// Controls.
void PelimorEditor::refreshControls (float dt)
{
    // Polls the controls in turn, so changes that did not come from the mouse show up too. A new
    // control of one of these kinds needs a place in its list here.
    strip.refresh();
    for (auto* knob : allKnobs)
        knob->refresh();
    for (auto* segments : { &modeSegments, &slicesSegments, &slicingSegments, &windShapeSegments })
        segments->refresh();
    for (auto* selector : { &stepsSelector, &stepLengthSelector, &chordSelector, &echoTimeSelector })
        selector->refresh();
    // With sync on, the grains knob edits "division" instead of "grains". It is bound again only
    // when refresh returns true, which is why the constructor handles the starting state itself.
    if (syncSwitch.refresh())
        grainsKnob.bind (syncSwitch.isOn() ? "division" : "grains");
    shapePicker.refresh();
    // The wind pad is the one control here that is given the frame time.
    windPad.tick (dt);
    outputSlider.refresh();
}

void PelimorEditor::resized()
{
    // A window 590 wide gives scale 0.5, so a control at design x 400 appears at 200.
    content.setTransform (juce::AffineTransform::scale ((float) getWidth() / (float) layout::designWidth));
}

void PelimorEditor::paint (juce::Graphics& g)
{
    // Content's panel covers everything below the galaxy with its own opaque picture.
    const float scale = (float) getWidth() / (float) layout::designWidth;
    // Rounded up so that a pixel row shared by the galaxy and the panel is still filled: an edge
    // at 300.4 excludes rows from 301 on and leaves row 300 to the fill.
    g.excludeClipRegion (getLocalBounds().withTop ((int) std::ceil ((float) galaxyHeight() * scale)));
    g.fillAll (scene.palette[9]);
}
} // namespace pelimor
