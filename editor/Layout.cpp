#include "editor/Layout.h"

#include "editor/PelimorEditor.h"
#include "editor/Settings.h"
#include "ui/Palette.h"

namespace pelimor
{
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
int controlRowY (bool simpleView) { return stripY (simpleView) + 76; }

int sectionX (const Section& section)
{
    return 28 + 17 * section.index + 80 * section.firstColumn;
}

juce::Rectangle<int> sectionCell (int section, int column, int row, int span)
{
    const auto& s = sectionTable[(size_t) section];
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
    // The strip takes (28, stripY(), 1124, 64).

    // The top row; the arrow buttons and the load pill lie over the chips.
    soundChip.setBounds (272, 8, 352, 46);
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

    // The control row. The mode, slices and slicing segments sit at x 28, 278 and 396, the steps
    // and step-length selectors at 522 and 666 and the output slider at 962, all 28 high.
    const int rowY = controlRowY();
    shuffleButton.setBounds (798, rowY, 28, 28);
    viewPill.setBounds (826, rowY, 118, 28);
    viewPill.setText (simpleView ? "more controls" : "fewer controls");

    // The knobs, the full view's sections and the guide take their places here: the simple view's
    // row of big knobs, or the grid of sectionCell; the guide covers the whole design space.
}

void PelimorEditor::setSimpleView (bool simple)
{
    if (simple == simpleView)
        return;
    simpleView = simple;
    setSetting ("view", simple ? "simple" : "full");
    shownMode = -1;
    layoutChildren();
    // The guide takes the steps built for the new layout here.
    update (0.0f);
    content.repaint();
}
} // namespace pelimor
