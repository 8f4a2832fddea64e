/*
 * Checks where the editor's controls sit, when they show, how they stack, what help they carry and
 * how they follow the processor's parameters. Each test starts with a fresh processor and an open
 * editor, and looks controls up by short names, so one table can cover knobs, selectors and
 * buttons alike. Parameter changes go in through the processor and mostly reach the controls when
 * a test runs a frame by hand through the probe. Bounds are literal pixels, so a deliberate layout
 * change means new numbers in the tables.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/StatusTexts.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace pelimor;

namespace
{
// Members are built top to bottom and destroyed bottom to top. The settings are in place before
// the processor and editor exist, the probe goes before the editor it refers to, and the editor
// goes before its processor. Keep that order when adding members.
struct ControlsLayout : ::testing::Test
{
    test::CleanSettings settings;
    PelimorProcessor processor;
    // Held by pointer so that a test can close the editor and open another while the processor
    // keeps its state.
    std::unique_ptr<PelimorEditor> editor;
    std::unique_ptr<PelimorEditorProbe> probe;

    // The editor comes first because the probe keeps a reference to it. To reopen, reset the probe
    // and then the editor before calling this: make_unique builds the new editor before the
    // assignment drops the old one, so two would otherwise share the processor for a moment.
    void open()
    {
        editor = std::make_unique<PelimorEditor> (processor);
        probe = std::make_unique<PelimorEditorProbe> (*editor);
    }

    void SetUp() override { open(); }

    // Takes the value in the parameter's own units, such as 80 for spray or an index for mode, and
    // converts it because setValueNotifyingHost expects 0 to 1. The id must exist, since the
    // pointer is used unchecked.
    void setPlain (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    // Every control by the name the tables use.
    juce::Component& control (const juce::String& name)
    {
        auto& p = *probe;
        if (name == "strip") return p.strip();
        if (name == "mode") return p.modeSegments();
        if (name == "slices") return p.slicesSegments();
        if (name == "slicing") return p.slicingSegments();
        if (name == "windshape") return p.windShapeSegments();
        if (name == "steps") return p.stepsSelector();
        if (name == "each") return p.stepLengthSelector();
        if (name == "chord") return p.chordSelector();
        if (name == "echotime") return p.echoTimeSelector();
        if (name == "sync") return p.syncSwitch();
        if (name == "shape") return p.shapePicker();
        if (name == "pad") return p.windPad();
        if (name == "output") return p.outputSlider();
        if (name == "shuffle") return p.shuffleButton();
        if (name == "view") return p.viewPill();
        // Knobs are matched by their label, which can differ from the parameter id: "haze" edits
        // "air" and "movement" edits "wind". The fixed names above are tried first, so a knob
        // labelled like one of them would not be reached.
        for (auto* knob : p.allKnobs())
            if (knob->getLabel() == name)
                return *knob;
        // ADD_FAILURE records the failure and carries on, and a reference has to be returned, so
        // the content component fills in. A mistyped name then fails the test without ending the
        // run.
        ADD_FAILURE() << "no control " << name;
        return p.content();
    }
};

// The order counts: it is compared with allKnobs and also with the stacking of the child
// components. A new knob needs its place here and a higher count in the visibility test.
const char* const knobLabels[] = { "grains", "length", "spray", "blur", "reverse", "width", "position", "scan", "tune",
                                   "harmony", "tone", "warmth", "haze", "echo", "attack", "release", "movement" };
} // namespace

TEST_F (ControlsLayout, SimpleViewBounds)
{
    // A fresh editor has to start in the simple view. ASSERT stops the test here, as none of the
    // numbers below would mean anything in the full view.
    ASSERT_TRUE (probe->simpleView());
    // The seven knobs share the strip's width: 1124 / 7 is about 160.57, so the left edges 28,
    // 188.57 and 349.14 round to 28, 189 and 349. Each is 161 wide, so neighbours may overlap by a
    // pixel: length ends at 350 while spray starts at 349.
    const struct { const char* name; juce::Rectangle<int> bounds; } cases[] = {
        { "strip", { 28, 444, 1124, 64 } },   { "mode", { 28, 520, 232, 28 } },   { "slices", { 278, 520, 108, 28 } },
        { "slicing", { 396, 520, 108, 28 } }, { "steps", { 522, 520, 130, 28 } }, { "each", { 666, 520, 124, 28 } },
        { "shuffle", { 798, 520, 28, 28 } },  { "output", { 962, 520, 190, 28 } }, { "view", { 826, 520, 118, 28 } },
        { "grains", { 28, 560, 161, 142 } },  { "length", { 189, 560, 161, 142 } }, { "spray", { 349, 560, 161, 142 } },
        { "harmony", { 510, 560, 161, 142 } }, { "tone", { 670, 560, 161, 142 } }, { "haze", { 831, 560, 161, 142 } },
        { "movement", { 991, 560, 161, 142 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (control (c.name).getBounds(), c.bounds) << c.name;
    // Runs over all knobs, so those hidden in the simple view must be big as well.
    for (auto* knob : probe->allKnobs())
        EXPECT_TRUE (knob->isBig()) << knob->getLabel();
}

TEST_F (ControlsLayout, FullViewBounds)
{
    probe->setSimpleView (false);
    // The strip and the row below it sit 68 pixels higher than in the simple view (444 to 376, 520
    // to 452). That makes room for two rows of 80 by 98 knobs, with tops at 516 and 618.
    const struct { const char* name; juce::Rectangle<int> bounds; } cases[] = {
        { "strip", { 28, 376, 1124, 64 } },    { "mode", { 28, 452, 232, 28 } },     { "slices", { 278, 452, 108, 28 } },
        { "slicing", { 396, 452, 108, 28 } },  { "steps", { 522, 452, 130, 28 } },   { "each", { 666, 452, 124, 28 } },
        { "shuffle", { 798, 452, 28, 28 } },   { "output", { 962, 452, 190, 28 } },  { "view", { 826, 452, 118, 28 } },
        { "grains", { 28, 516, 80, 98 } },     { "length", { 108, 516, 80, 98 } },   { "shape", { 34, 622, 148, 88 } },
        { "sync", { 136, 493, 46, 20 } },      { "spray", { 205, 516, 80, 98 } },    { "blur", { 285, 516, 80, 98 } },
        { "reverse", { 205, 618, 80, 98 } },   { "width", { 285, 618, 80, 98 } },    { "position", { 382, 516, 80, 98 } },
        { "scan", { 462, 516, 80, 98 } },      { "tune", { 542, 516, 80, 98 } },     { "harmony", { 382, 618, 80, 98 } },
        { "chord", { 468, 637, 148, 28 } },    { "tone", { 639, 516, 80, 98 } },     { "warmth", { 719, 516, 80, 98 } },
        { "haze", { 799, 516, 80, 98 } },      { "echo", { 639, 618, 80, 98 } },     { "echotime", { 725, 637, 148, 28 } },
        { "attack", { 896, 516, 80, 98 } },    { "release", { 896, 618, 80, 98 } },  { "pad", { 993, 518, 160, 154 } },
        { "windshape", { 993, 682, 160, 28 } },
        // The movement knob keeps its place in the row of the simple view, hidden.
        { "movement", { 991, 560, 161, 142 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (control (c.name).getBounds(), c.bounds) << c.name;
    for (auto* knob : probe->allKnobs())
        EXPECT_FALSE (knob->isBig()) << knob->getLabel();

    // Back in the simple view the full view's own controls keep their bounds.
    probe->setSimpleView (true);
    // Pad and blur are hidden now, so the simple layout must leave them where the full one put
    // them, while grains, which both views show, returns to its large cell.
    EXPECT_EQ (control ("pad").getBounds(), juce::Rectangle<int> (993, 518, 160, 154));
    EXPECT_EQ (control ("blur").getBounds(), juce::Rectangle<int> (285, 516, 80, 98));
    EXPECT_EQ (control ("grains").getBounds(), juce::Rectangle<int> (28, 560, 161, 142));
}

TEST_F (ControlsLayout, VisibilityByViewAndMode)
{
    // s: shown in the simple view, f: shown in the full view; then the modes that show it.
    const struct { const char* name; bool simple, full; bool play, sequence, slice; } rows[] = {
        { "strip", true, true, true, true, true },       { "mode", true, true, true, true, true },
        { "output", true, true, true, true, true },      { "view", true, true, true, true, true },
        { "slices", true, true, false, true, true },     { "slicing", true, true, false, true, true },
        { "steps", true, true, false, true, false },     { "each", true, true, false, true, false },
        { "shuffle", true, true, false, true, false },   { "shape", false, true, true, true, true },
        { "sync", false, true, true, true, true },       { "chord", false, true, true, true, true },
        { "echotime", false, true, true, true, true },   { "pad", false, true, true, true, true },
        { "windshape", false, true, true, true, true },  { "grains", true, true, true, true, true },
        { "length", true, true, true, true, true },      { "spray", true, true, true, true, true },
        { "harmony", true, true, true, true, true },     { "tone", true, true, true, true, true },
        { "haze", true, true, true, true, true },        { "movement", true, false, true, true, true },
        { "blur", false, true, true, true, true },       { "reverse", false, true, true, true, true },
        { "width", false, true, true, true, true },      { "position", false, true, true, true, true },
        { "scan", false, true, true, true, true },       { "tune", false, true, true, true, true },
        { "warmth", false, true, true, true, true },     { "echo", false, true, true, true, true },
        { "attack", false, true, true, true, true },     { "release", false, true, true, true, true },
    };
    for (const bool simple : { true, false })
    {
        // Play comes twice so that going back from slice is checked too, not just the first state.
        for (const int mode : { 0, 1, 2, 0 })
        {
            setPlain ("mode", (float) mode);
            // Lets the editor take in the new mode; zero seconds pass.
            probe->update (0.0f);
            // Also right after a view change.
            probe->setSimpleView (! simple);
            // Flipping away and back makes the view change itself set visibility with the mode
            // already known. If it looked at the view alone, "steps" would reappear in play mode.
            probe->setSimpleView (simple);
            for (const auto& r : rows)
            {
                // For example, "steps" in the simple view and mode 2 has simple true but slice
                // false, so it must be hidden. isVisible reads the component's own flag, so the
                // editor need not be on screen.
                const bool byMode = mode == 0 ? r.play : (mode == 1 ? r.sequence : r.slice);
                EXPECT_EQ (control (r.name).isVisible(), (simple ? r.simple : r.full) && byMode)
                    << r.name << (simple ? " simple" : " full") << " mode " << mode;
            }
        }
    }
    EXPECT_EQ (probe->allKnobs().size(), 17u);
    std::vector<juce::String> labels;
    for (auto* knob : probe->allKnobs())
        labels.push_back (knob->getLabel());
    // std::equal stops at the end of labels, so a shorter list would pass as a prefix; the count
    // of 17 above rules that out.
    EXPECT_TRUE (std::equal (labels.begin(), labels.end(), std::begin (knobLabels)));
    std::vector<juce::String> simple;
    for (auto* knob : probe->simpleKnobs())
        simple.push_back (knob->getLabel());
    EXPECT_EQ (simple, (std::vector<juce::String> { "grains", "length", "spray", "harmony", "tone", "haze", "movement" }));
}

TEST_F (ControlsLayout, ChildrenStackInTheirOrder)
{
    // JUCE paints children from first to last, so a higher index means further in front. indexOf
    // gives -1 for a component that is not a direct child.
    const auto& children = probe->content().getChildren();
    const auto indexOf = [&] (juce::Component& c) { return children.indexOf (&c); };
    EXPECT_LT (indexOf (probe->strip()), indexOf (probe->soundChip()));
    EXPECT_GT (indexOf (probe->modeSegments()), indexOf (probe->viewPill()));
    const char* order[] = { "mode", "slices", "slicing", "windshape", "steps", "each", "chord", "echotime",
                            "sync", "shape", "pad", "output" };
    // Each control must come after the one before it, though others may lie between. The value
    // carries on into the knob loop, which puts the first knob in front of "output".
    int last = indexOf (probe->viewPill());
    for (const char* name : order)
    {
        EXPECT_GT (indexOf (control (name)), last) << name;
        last = indexOf (control (name));
    }
    for (const char* label : knobLabels)
    {
        EXPECT_GT (indexOf (control (label)), last) << label;
        last = indexOf (control (label));
    }
}

TEST_F (ControlsLayout, KnobsCaptionsAndHelp)
{
    // Help is matched by its opening words only, so the rest of a text can change freely. Empty
    // captions are checked as well: those knobs must have none.
    const struct { const char* label; const char* id; const char* left; const char* right; const char* helpStart; } knobs[] = {
        { "grains", "grains", "few", "many", "grains: how many sparks" },
        { "length", "length", "short", "long", "length: how long each grain lasts." },
        { "spray", "spray", "tight", "scattered", "spray: how far from the ring" },
        { "blur", "blur", "", "", "blur: small random detuning" },
        { "reverse", "reverse", "", "", "reverse: how many grains play backwards." },
        { "width", "width", "", "", "width: how far apart" },
        { "position", "position", "", "", "position: where notes start reading." },
        { "scan", "scan", "", "", "scan: how fast a held note travels" },
        { "tune", "tune", "", "", "tune: transposes everything" },
        { "harmony", "harmony", "unison", "chord", "harmony: how many grains leave" },
        { "tone", "tone", "dark", "thin", "tone: the filter." },
        { "warmth", "warmth", "", "", "warmth: gentle saturation" },
        { "haze", "air", "close", "far away", "haze: reverb." },
        { "echo", "echo", "", "", "echo: repeats in time" },
        { "attack", "attack", "", "", "attack: how slowly" },
        { "release", "release", "", "", "release: how long it takes" },
        { "movement", "wind", "still", "alive", "movement: how much the solar wind" },
    };
    for (const auto& k : knobs)
    {
        auto& knob = dynamic_cast<ui::Knob&> (control (k.label));
        // Compares pointers, so the knob must be bound to this processor's own parameter object.
        EXPECT_EQ (knob.getParameter(), processor.apvts.getParameter (k.id)) << k.label;
        EXPECT_EQ (knob.captionLeft, k.left);
        EXPECT_EQ (knob.captionRight, k.right);
        EXPECT_TRUE (knob.getHelpText().startsWith (k.helpStart)) << knob.getHelpText();
    }

    // These texts must match in full. Rows 0 and 9 are used by index further down, so keep "mode"
    // first and "output" tenth.
    const struct { const char* name; const char* help; } help[] = {
        { "mode", "play: the keyboard plays the sample. sequence: a pattern plays while you hold a note. slice: every key "
                  "plays a different part." },
        { "slices", "slices: how many parts the galaxy is divided into." },
        { "slicing", "even: slices of the same size. hits: they follow the attacks in the sample." },
        { "windshape", "drift wanders, tide comes and goes in waves, flares jump." },
        { "steps", "steps: the length of the pattern." },
        { "each", "each: how long one step lasts, in time with the host." },
        { "chord", "the notes harmony may jump to." },
        { "echotime", "time between one echo and the next." },
        { "sync", "sync: grains leave in time with the host." },
        { "output", "output: the final level. Double-click for zero." },
    };
    for (const auto& h : help)
        EXPECT_EQ (control (h.name).getHelpText(), h.help) << h.name;

    // What the status line shows over a control.
    EXPECT_EQ (helpTextAt (probe->content(), { 100, 534 }), help[0].help);
    EXPECT_EQ (helpTextAt (probe->content(), { 1000, 534 }), help[9].help);
    EXPECT_EQ (helpTextAt (probe->content(), { 600, 470 }), "keys: click to play, or use your MIDI keyboard. C3 is home.");
    EXPECT_TRUE (helpTextAt (probe->content(), { 590, 620 }).startsWith ("harmony:"));
}

TEST_F (ControlsLayout, GrainsKnobFollowsTheSyncSwitch)
{
    auto& grains = probe->grainsKnob();
    EXPECT_EQ (grains.getParameter(), processor.apvts.getParameter ("grains"));

    setPlain ("sync", 1);
    probe->update (0.0f);
    EXPECT_TRUE (probe->syncSwitch().isOn());
    // Only the main parameter is swapped; the wind parameter, label and caption stay those of
    // grains.
    EXPECT_EQ (grains.getParameter(), processor.apvts.getParameter ("division"));
    EXPECT_EQ (grains.getWindParameter(), processor.apvts.getParameter ("wind_grains"));
    EXPECT_EQ (grains.getLabel(), "grains");
    EXPECT_EQ (grains.captionLeft, "few");

    setPlain ("sync", 0);
    probe->update (0.0f);
    EXPECT_EQ (grains.getParameter(), processor.apvts.getParameter ("grains"));

    // An editor opened while sync is on shows "division" from the start.
    setPlain ("sync", 1);
    // The probe goes first because it refers to the editor. The grains reference above dies with
    // that editor, so the last check fetches the knob again.
    probe.reset();
    editor.reset();
    open();
    // No frame has run since reopening, so opening alone must have picked the parameter.
    EXPECT_EQ (probe->grainsKnob().getParameter(), processor.apvts.getParameter ("division"));
}

TEST_F (ControlsLayout, FrameUpdateRefreshesEveryControl)
{
    setPlain ("spray", 80);
    setPlain ("mode", 1);
    setPlain ("slices", 2);
    setPlain ("windshape", 2);
    setPlain ("steps", 5);
    setPlain ("chord", 3);
    setPlain ("window", 6);
    setPlain ("wind", 50);
    // Set directly on the 0 to 1 scale, without setPlain's conversion.
    processor.apvts.getParameter ("output")->setValueNotifyingHost (0.25f);
    // A single frame has to bring every control below up to date. The time step must be above zero
    // for the pad's phase to move.
    probe->update (0.1f);

    auto& spray = dynamic_cast<ui::Knob&> (control ("spray"));
    EXPECT_FLOAT_EQ (spray.getShownValue(), processor.apvts.getParameter ("spray")->getValue());
    EXPECT_EQ (probe->strip().getMode(), 1);
    EXPECT_EQ (probe->modeSegments().getIndex(), 1);
    EXPECT_EQ (probe->slicesSegments().getIndex(), 2);
    EXPECT_EQ (probe->windShapeSegments().getIndex(), 2);
    EXPECT_EQ (probe->stepsSelector().getIndex(), 5);
    EXPECT_EQ (probe->chordSelector().getIndex(), 3);
    EXPECT_EQ (probe->shapePicker().getShape(), 6);
    // The pad works on a 0 to 1 scale, so a plain wind of 50 reads as 0.5.
    EXPECT_NEAR (probe->windPad().getWind(), 0.5f, 1.0e-4f);
    EXPECT_GT (probe->windPad().getPhase(), 0.0f);
    EXPECT_FLOAT_EQ (probe->outputSlider().getShownValue(), processor.apvts.getParameter ("output")->getValue());

    // A frame without dt moves no streak.
    const float phase = probe->windPad().getPhase();
    probe->update (0.0f);
    EXPECT_EQ (probe->windPad().getPhase(), phase);
}

TEST_F (ControlsLayout, ClosingTheEditorReleasesTheStripsNote)
{
    juce::StringArray events;
    struct Log : juce::MidiKeyboardState::Listener
    {
        juce::StringArray& events;
        explicit Log (juce::StringArray& e) : events (e) {}
        void handleNoteOn (juce::MidiKeyboardState*, int, int note, float) override { events.add ("on " + juce::String (note)); }
        void handleNoteOff (juce::MidiKeyboardState*, int, int note, float) override { events.add ("off " + juce::String (note)); }
    } log (events);
    // Listens on the processor's keyboard state, which outlives the editor and so can still report
    // the release.
    processor.keyboardState.addListener (&log);
    auto& strip = probe->strip();
    const juce::Point<float> c3 (450, 50);
    // Presses at a point local to the strip and sends no mouseUp, so the note is still held when
    // the editor closes.
    strip.mouseDown (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), c3,
                                       juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                                       0, 0, 0, 0, &strip, &strip, juce::Time::getCurrentTime(), c3,
                                       juce::Time::getCurrentTime(), 1, false));
    probe.reset();
    editor.reset();
    // Removed only after the editor is gone, so the note-off is caught, and before log leaves
    // scope, since the processor lives longer.
    processor.keyboardState.removeListener (&log);
    // One joined string checks the order and that each event came exactly once.
    EXPECT_EQ (events.joinIntoString (", "), "on 60, off 60");
}
