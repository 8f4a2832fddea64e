#pragma once

#include "editor/Commands.h"
#include "editor/PanelPainting.h"
#include "sounds/SampleData.h"
#include "ui/Chip.h"
#include "ui/GalaxyView.h"
#include "ui/Guide.h"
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
#include <memory>
#include <vector>

namespace pelimor
{
class PelimorProcessor;

// The instrument's window. Every control lives in one child, Content, laid out in a fixed
// design space of 1180 x 760 units that is scaled as a whole to the window's width. The editor
// polls the processor from its own timer and never receives calls from it.
class PelimorEditor : public juce::AudioProcessorEditor, public juce::FileDragAndDropTarget, public juce::Timer
{
public:
    explicit PelimorEditor (PelimorProcessor& processor);
    ~PelimorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;

    // Commands and keys: the shortcuts, the octave keys and the standalone program's computer
    // keyboard. Both return false at once in a plug-in, so the host keeps its keys.
    bool keyPressed (const juce::KeyPress& key) override;
    bool keyStateChanged (bool isKeyDown) override;

    // Keys released while the editor cannot hear them would leave their notes on: every held
    // computer-keyboard note ends when the keyboard focus leaves the editor, and at the next
    // frame when a modal window blocks it.
    void focusLost (FocusChangeType cause) override;
    void focusOfChildComponentChanged (FocusChangeType cause) override;

    // Files dropped on the window: the first loadable one is loaded.
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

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

    // Commands and keys.
    void attachCommands();
    bool undo();
    bool redo();
    void claimKeyboardFocus();
    void releaseHeldKeys();
    void releaseKeysWhileBlocked();

    // The sound and preset menus and stepping.
    void showSounds();
    void soundMenuChosen (int id);
    void showPresets();
    void presetMenuChosen (int id, const juce::Array<juce::File>& files);
    juce::Array<juce::File> userPresetFiles() const;
    void stepSound (int delta);
    void stepPreset (int delta);

    // Files: the dialogs, loading what was chosen or dropped, and the drop highlight.
    void openFile();
    void openChosen (const juce::File& file);
    void savePreset();
    void saveChosen (const juce::File& chosen);
    void writePreset (const juce::File& target);
    void loadFileOrPreset (const juce::File& file);
    void showDropHighlight (bool on);

    // The guided tour.
    std::vector<ui::GuideStep> makeGuideSteps() const;
    void startGuide();
    void guideTick (float dt);
    void guideClosed();
    bool knobBeingPressed() const;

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

    ui::Guide guide;

    ui::Logo logo;
    PanelLayer panel;
    juce::Image logoImage;
    juce::Colour logoColour;
    LogoLayer logoLayer;
    juce::String statusText;
    juce::String message;
    SampleData::Ptr lastSound;
    bool simpleView = true;
    bool messageIsError = false;
    bool soundPending = false;
    bool knobTouched = false;
    float guidePlayTime = 0.0f;
    int messageLife = 0;
    int shownMode = -1;
    int shownGrainCount = 0;
    int timerHz = 30;
    double lastTickMs = 0.0;
    std::unique_ptr<juce::FileChooser> fileChooser;
    juce::Component::SafePointer<juce::AlertWindow> replaceQuestion;
    std::map<int, int> heldKeys;
    int octave = 0;
    bool keyboardEnabled = false;
    FrameClock frameClock;
    KeyQuery keyQuery;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PelimorEditor)
};
} // namespace pelimor
