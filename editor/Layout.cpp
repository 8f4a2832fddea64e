/*
 * Places the editor's child components in a fixed design space of 1180 by 760, for a simple and a
 * full view. The free functions in layout turn a view flag or a grid position into coordinates,
 * and the members galaxyHeight, stripY and controlRowY pass simpleView to them. layoutChildren
 * sets bounds and visibility for the view, and showModeControls sets the visibility that depends
 * on the mode. setSimpleView ties these together and relies on update to apply the mode again.
 */
#include "editor/Layout.h"

#include "editor/PelimorEditor.h"
#include "editor/Settings.h"
#include "ui/Palette.h"

#include <algorithm>

namespace pelimor
{
// An entry's index must equal its place here, because sectionCell looks sections up by place while
// sectionX counts gaps by index. firstColumn is the sum of the column counts before it, so
// widening one section means moving the later ones.
const std::array<Section, 6> sectionTable { {
    { "grain", 0, 2, 0, 0xFFFFC766 },
    { "scatter", 2, 2, 1, 0xFFFF7D95 },
    { "travel", 4, 3, 2, 0xFF6FD2F0 },
    { "light", 7, 3, 3, 0xFFB3A2FF },
    { "voice", 10, 1, 4, 0xFFE6E9F5 },
    { "solar wind", 11, 2, 5, 0xFF7FECB6 },
} };

namespace layout
{
int galaxyHeight (bool simpleView) { return simpleView ? 440 : 372; }
int stripY (bool simpleView) { return simpleView ? 444 : 376; }
// The strip is 64 high, which leaves a gap of 12: the row starts at 520 in the simple view and at
// 452 in the full one.
int controlRowY (bool simpleView) { return stripY (simpleView) + 76; }

int sectionX (const Section& section)
{
    // For the last section this gives 28 + 17 * 5 + 80 * 11 = 993.
    return 28 + 17 * section.index + 80 * section.firstColumn;
}

juce::Rectangle<int> sectionCell (int section, int column, int row, int span)
{
    const auto& s = sectionTable[(size_t) section];
    // Row 0 starts at 516 and row 1 at 618, with 4 units between cells. The section number is not
    // range-checked, so it must be 0 to 5.
    return { sectionX (s) + 80 * column, 516 + 102 * row, 80 * span, 98 };
}
} // namespace layout

int PelimorEditor::galaxyHeight() const { return layout::galaxyHeight (simpleView); }
int PelimorEditor::stripY() const { return layout::stripY (simpleView); }
int PelimorEditor::controlRowY() const { return layout::controlRowY (simpleView); }

juce::Rectangle<int> PelimorEditor::sectionCell (int section, int column, int row, int span) const
{
    return layout::sectionCell (section, column, row, span);
}

void PelimorEditor::layoutChildren()
{
    galaxy.setBounds (0, 0, layout::designWidth, galaxyHeight());
    strip.setBounds (28, stripY(), 1124, 64);

    // The top row; the arrow buttons and the load pill lie over the chips.
    soundChip.setBounds (272, 8, 352, 46);
    // In the chip's own coordinates: in design space the text runs from 306 to 476, between the
    // two arrow buttons.
    soundChip.textArea = { 34, 0, 170, 46 };
    prevSoundButton.setBounds (276, 17, 28, 28);
    nextSoundButton.setBounds (478, 17, 28, 28);
    loadPill.setBounds (510, 15, 108, 32);
    presetChip.setBounds (636, 8, 268, 46);
    presetChip.textArea = { 34, 0, 200, 46 };
    prevPresetButton.setBounds (640, 17, 28, 28);
    nextPresetButton.setBounds (872, 17, 28, 28);
    guideButton.setBounds (1124, 14, 34, 34);
    saveButton.setBounds (1086, 14, 34, 34);
    redoButton.setBounds (1048, 14, 34, 34);
    undoButton.setBounds (1010, 14, 34, 34);
    diceButton.setBounds (972, 14, 34, 34);

    // The control row, all 28 high.
    const int rowY = controlRowY();
    modeSegments.setBounds (28, rowY, 232, 28);
    slicesSegments.setBounds (278, rowY, 108, 28);
    slicingSegments.setBounds (396, rowY, 108, 28);
    stepsSelector.setBounds (522, rowY, 130, 28);
    stepLengthSelector.setBounds (666, rowY, 124, 28);
    shuffleButton.setBounds (798, rowY, 28, 28);
    outputSlider.setBounds (962, rowY, 190, 28);
    viewPill.setBounds (826, rowY, 118, 28);
    viewPill.setText (simpleView ? "more controls" : "fewer controls");

    // In the full view the wind pad takes the place of the movement knob.
    for (auto* knob : allKnobs)
    {
        knob->setBig (simpleView);
        const bool simple = std::find (simpleKnobs.begin(), simpleKnobs.end(), knob) != simpleKnobs.end();
        knob->setVisible (simpleView ? simple : knob != &windKnob);
    }
    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &shapePicker, &syncSwitch, &chordSelector, &echoTimeSelector, &windPad, &windShapeSegments })
        c->setVisible (! simpleView);

    guide.setBounds (0, 0, layout::designWidth, layout::designHeight);

    if (simpleView)
    {
        // The full view's own controls keep their bounds, hidden.
        const float w = 1124.0f / (float) simpleKnobs.size();
        for (size_t i = 0; i < simpleKnobs.size(); ++i)
        {
            // Each left edge is rounded from its exact position, so rounding errors do not add up
            // across the row.
            const int x = juce::roundToInt (28.0f + (float) i * w);
            simpleKnobs[i]->setBounds (x, 560, juce::roundToInt (w), 142);
        }
        return;
    }

    // The full view's grid of sections; a two-cell control is inset by 6 at both sides.
    const auto cell = [this] (int section, int column, int row) { return sectionCell (section, column, row, 1); };
    grainsKnob.setBounds (cell (0, 0, 0));
    lengthKnob.setBounds (cell (0, 1, 0));
    shapePicker.setBounds (cell (0, 0, 1).getX() + 6, 622, 148, 88);
    // Lies above the first row of cells, which starts at 516, near the right end of the first
    // section.
    syncSwitch.setBounds (136, 493, 46, 20);
    sprayKnob.setBounds (cell (1, 0, 0));
    blurKnob.setBounds (cell (1, 1, 0));
    reverseKnob.setBounds (cell (1, 0, 1));
    widthKnob.setBounds (cell (1, 1, 1));
    positionKnob.setBounds (cell (2, 0, 0));
    scanKnob.setBounds (cell (2, 1, 0));
    tuneKnob.setBounds (cell (2, 2, 0));
    harmonyKnob.setBounds (cell (2, 0, 1));
    chordSelector.setBounds (cell (2, 1, 1).getX() + 6, 637, 148, 28);
    toneKnob.setBounds (cell (3, 0, 0));
    warmthKnob.setBounds (cell (3, 1, 0));
    hazeKnob.setBounds (cell (3, 2, 0));
    echoKnob.setBounds (cell (3, 0, 1));
    echoTimeSelector.setBounds (cell (3, 1, 1).getX() + 6, 637, 148, 28);
    attackKnob.setBounds (cell (4, 0, 0));
    releaseKnob.setBounds (cell (4, 0, 1));
    windPad.setBounds (cell (5, 0, 0).getX(), 518, 160, 154);
    windShapeSegments.setBounds (cell (5, 0, 0).getX(), 682, 160, 28);
}

void PelimorEditor::showModeControls (int mode)
{
    slicesSegments.setVisible (mode != 0);
    slicingSegments.setVisible (mode != 0);
    stepsSelector.setVisible (mode == 1);
    stepLengthSelector.setVisible (mode == 1);
    shuffleButton.setVisible (mode == 1);
}

void PelimorEditor::setSimpleView (bool simple)
{
    if (simple == simpleView)
        return;
    simpleView = simple;
    setSetting ("view", simple ? "simple" : "full");
    // -1 matches no mode, so update sees a change, calls showModeControls and repaints the control
    // row at its new height.
    shownMode = -1;
    layoutChildren();
    // Needs the new layout, because the steps are built from the bounds of the sound chip and the
    // strip.
    guide.updateSteps (makeGuideSteps());
    update (0.0f);
    content.repaint();
}
} // namespace pelimor
