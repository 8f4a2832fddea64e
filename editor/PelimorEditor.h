#pragma once

#include "editor/PanelPainting.h"
#include "sounds/SampleData.h"
#include "ui/Chip.h"
#include "ui/GalaxyView.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/Knob.h"
#include "ui/LevelSlider.h"
#include "ui/Look.h"
#include "ui/Pill.h"
#include "ui/Scene.h"
#include "ui/Segments.h"
#include "ui/Selector.h"
#include "ui/ShapePicker.h"
#include "ui/Strip.h"
#include "ui/Switch.h"
#include "ui/WindPad.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <map>
#include <vector>

namespace pelimor
{
class PelimorProcessor;

// The instrument's window. Every control lives in one child, Content, laid out in a fixed
// design space of 1180 x 760 units that is scaled as a whole to the window's width. The editor
// polls the processor from its own timer and never receives calls from it.
class PelimorEditor : public juce::AudioProcessorEditor, public juce::Timer
{
public:
    explicit PelimorEditor (PelimorProcessor& processor);
    ~PelimorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // The parent of every control, 1180 x 760 design units; it paints the panel and the status
    // line under the controls and the logo over them.
    struct Content : public juce::Component
    {
        explicit Content (PelimorEditor& owner);
        ~Content() override;

        void paint (juce::Graphics& g) override;
        void paintOverChildren (juce::Graphics& g) override;

        PelimorEditor& editor;
    };

    // Milliseconds of a steady clock; the frame time is measured with it.
    using FrameClock = std::function<double()>;

private:
    friend struct PelimorEditorProbe;

    // Layout.
    void layoutChildren();
    void setSimpleView (bool simple);
    juce::Rectangle<int> sectionCell (int section, int column, int row, int span) const;
    int galaxyHeight() const;
    int stripY() const;
    int controlRowY() const;

    // Frame update and status line.
    void update (float dt);
    bool isBusy();
    void showMessage (const juce::String& text, bool isError);
    void announceSound();
    juce::String helpTextUnderMouse();

    // Painting.
    void paintContent (juce::Graphics& g);
    void paintOverContent (juce::Graphics& g);

    // Controls: the mode-dependent visibility and the per-frame refresh of the strip, knobs,
    // choice controls, wind pad and output slider.
    void showModeControls (int mode);
    void refreshControls (float dt);

    PelimorProcessor& processor;
    ui::Look look;
    ui::Scene scene;
    Content content;

    ui::GalaxyView galaxy;
    ui::Strip strip;

    ui::Chip soundChip;
    ui::Chip presetChip;
    ui::IconButton prevSoundButton;
    ui::IconButton nextSoundButton;
    ui::IconButton prevPresetButton;
    ui::IconButton nextPresetButton;
    ui::IconButton diceButton;
    ui::IconButton undoButton;
    ui::IconButton redoButton;
    ui::IconButton saveButton;
    ui::IconButton guideButton;
    ui::IconButton shuffleButton;
    ui::Pill loadPill;
    ui::Pill viewPill;

    // Controls.
    ui::Segments modeSegments;
    ui::Segments slicesSegments;
    ui::Segments slicingSegments;
    ui::Segments windShapeSegments;
    ui::Selector stepsSelector;
    ui::Selector stepLengthSelector;
    ui::Selector chordSelector;
    ui::Selector echoTimeSelector;
    ui::Switch syncSwitch;
    ui::ShapePicker shapePicker;
    ui::WindPad windPad;
    ui::LevelSlider outputSlider;
    ui::Knob grainsKnob;
    ui::Knob lengthKnob;
    ui::Knob sprayKnob;
    ui::Knob blurKnob;
    ui::Knob reverseKnob;
    ui::Knob widthKnob;
    ui::Knob positionKnob;
    ui::Knob scanKnob;
    ui::Knob tuneKnob;
    ui::Knob harmonyKnob;
    ui::Knob toneKnob;
    ui::Knob warmthKnob;
    ui::Knob hazeKnob;
    ui::Knob echoKnob;
    ui::Knob attackKnob;
    ui::Knob releaseKnob;
    ui::Knob windKnob;
    std::vector<ui::Knob*> allKnobs;
    std::vector<ui::Knob*> simpleKnobs;

    // The guide overlay joins here.

    ui::Logo logo;
    PanelLayer panel;
    juce::Image logoImage;
    juce::Colour logoColour;
    juce::String statusText;
    juce::String message;
    SampleData::Ptr lastSound;
    bool simpleView = true;
    bool messageIsError = false;
    bool soundPending = false;
    int messageLife = 0;
    int shownMode = -1;
    int shownGrainCount = 0;
    int timerHz = 30;
    double lastTickMs = 0.0;
    std::map<int, int> heldKeys;
    int octave = 0;
    bool keyboardEnabled = false;
    FrameClock frameClock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelimorEditor)
};
} // namespace pelimor
