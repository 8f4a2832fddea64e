/*
 * Pins the editor's geometry to exact pixel numbers, so that a layout change shows up here first.
 * The plain tests call the layout functions and the section table directly, with no window. The
 * fixture tests build a real processor and editor and reach the editor's children through a probe.
 * They check where the children sit, which one takes a click, and what a switch between the simple
 * and the full view moves, repaints, writes to the settings and leaves alone.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/Layout.h"
#include "editor/StatusTexts.h"
#include "../ui/UiTestSupport.h"

#include <gtest/gtest.h>

using namespace pelimor;

TEST (Layout, SectionTable)
{
    // The x values follow from the columns: a section is 80 wide per column, and a gap of 17 comes
    // before the next. Grain starts at 28 with two columns, so scatter starts at 28 + 160 + 17 =
    // 205. Widening one section shifts those to its right.
    const struct { const char* name; int first, columns, index; juce::uint32 colour; int x; } rows[] = {
        { "grain", 0, 2, 0, 0xFFFFC766, 28 },     { "scatter", 2, 2, 1, 0xFFFF7D95, 205 },
        { "travel", 4, 3, 2, 0xFF6FD2F0, 382 },   { "light", 7, 3, 3, 0xFFB3A2FF, 639 },
        { "voice", 10, 1, 4, 0xFFE6E9F5, 896 },   { "solar wind", 11, 2, 5, 0xFF7FECB6, 993 },
    };
    // This has to be an ASSERT, since the loop below uses the table's index to read the six rows.
    ASSERT_EQ (sectionTable.size(), 6u);
    for (size_t i = 0; i < sectionTable.size(); ++i)
    {
        const auto& s = sectionTable[i];
        EXPECT_STREQ (s.name, rows[i].name);
        EXPECT_EQ (s.firstColumn, rows[i].first);
        EXPECT_EQ (s.columns, rows[i].columns);
        EXPECT_EQ (s.index, rows[i].index);
        EXPECT_EQ (s.colour, rows[i].colour);
        EXPECT_EQ (layout::sectionX (s), rows[i].x);
    }
}

TEST (Layout, SectionCells)
{
    // A cell's x is the section's x plus 80 per column, and a span multiplies the width of 80.
    // Section 2, column 1, span 2 gives 382 + 80 = 462 and a width of 160. Row 0 starts at 516 and
    // row 1 at 618, 102 lower.
    const struct { int section, column, row, span; juce::Rectangle<int> cell; } cases[] = {
        { 0, 0, 0, 1, { 28, 516, 80, 98 } },   { 0, 1, 0, 1, { 108, 516, 80, 98 } },
        { 1, 0, 1, 1, { 205, 618, 80, 98 } },  { 1, 1, 1, 1, { 285, 618, 80, 98 } },
        { 2, 2, 0, 1, { 542, 516, 80, 98 } },  { 2, 1, 1, 2, { 462, 618, 160, 98 } },
        { 3, 1, 1, 2, { 719, 618, 160, 98 } }, { 4, 0, 1, 1, { 896, 618, 80, 98 } },
        { 5, 0, 0, 1, { 993, 516, 80, 98 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (layout::sectionCell (c.section, c.column, c.row, c.span), c.cell)
            << c.section << " " << c.column << " " << c.row;
}

TEST (Layout, ViewBands)
{
    // The argument is true for the simple view. The bands hang together: the strip starts 4 below
    // the galaxy's height and the control row 76 below the strip, so 440 leads to 444 and 520. The
    // full view has 68 less, which gives 372, 376 and 452.
    EXPECT_EQ (layout::galaxyHeight (true), 440);
    EXPECT_EQ (layout::galaxyHeight (false), 372);
    EXPECT_EQ (layout::stripY (true), 444);
    EXPECT_EQ (layout::stripY (false), 376);
    EXPECT_EQ (layout::controlRowY (true), 520);
    EXPECT_EQ (layout::controlRowY (false), 452);
}

namespace
{
struct EditorLayout : ::testing::Test
{
    // The order of these members matters. The editor refers to the processor and the probe to the
    // editor, so each is built after what it uses and destroyed before it.
    test::CleanSettings settings;
    PelimorProcessor processor;
    std::unique_ptr<PelimorEditor> editor = std::make_unique<PelimorEditor> (processor);
    PelimorEditorProbe probe { *editor };

    // Searches direct children only and returns the first match, or nullptr when no child has the
    // title.
    juce::Component* childTitled (const juce::String& title)
    {
        for (auto* c : probe.content().getChildren())
            if (c->getTitle() == title)
                return c;
        return nullptr;
    }
};
} // namespace

TEST_F (EditorLayout, TopRow)
{
    const struct { const char* title; juce::Rectangle<int> bounds; } cases[] = {
        { "Sound", { 272, 8, 352, 46 } },
        { "previous sound: with your own file, the one before it in the same folder.", { 276, 17, 28, 28 } },
        { "next sound: with your own file, the one after it in the same folder.", { 478, 17, 28, 28 } },
        { "load a sound", { 510, 15, 108, 32 } },
        { "Presets", { 636, 8, 268, 46 } },
        { "previous preset", { 640, 17, 28, 28 } },
        { "next preset", { 872, 17, 28, 28 } },
        { "dice: a new setting for the same sound. Undo brings the old one back.", { 972, 14, 34, 34 } },
        { "undo", { 1010, 14, 34, 34 } },
        { "redo", { 1048, 14, 34, 34 } },
        { "save a preset: your sound is stored inside it.", { 1086, 14, 34, 34 } },
        { "show me around, in three steps.", { 1124, 14, 34, 34 } },
    };
    for (const auto& c : cases)
    {
        auto* child = childTitled (c.title);
        // Stops before the pointer is used, and the printed title tells which child was not found.
        ASSERT_NE (child, nullptr) << c.title;
        EXPECT_EQ (child->getBounds(), c.bounds) << c.title;
        EXPECT_TRUE (child->isVisible()) << c.title;
    }
    // Text areas are in the chip's own coordinates. The sound chip starts at 272, so its text
    // covers 306 to 476 and stays between the arrows, which end at 304 and start at 478.
    EXPECT_EQ (probe.soundChip().textArea, juce::Rectangle<int> (34, 0, 170, 46));
    EXPECT_EQ (probe.presetChip().textArea, juce::Rectangle<int> (34, 0, 200, 46));

    // The arrows and the load pill were added after the chips, so they take the clicks there.
    EXPECT_EQ (probe.content().getComponentAt (juce::Point<int> (290, 31))->getTitle(),
               "previous sound: with your own file, the one before it in the same folder.");
    EXPECT_EQ (probe.content().getComponentAt (juce::Point<int> (560, 31)), &probe.loadPill());
    // x = 400 lies between the two arrows, where nothing covers the chip.
    EXPECT_EQ (probe.content().getComponentAt (juce::Point<int> (400, 31)), &probe.soundChip());
}

TEST_F (EditorLayout, SwitchingViewsMovesTheControlRowAndIsRemembered)
{
    // The shuffle button ends at 798 + 28 = 826, exactly where the pill begins, so both have to
    // move together.
    EXPECT_EQ (probe.viewPill().getBounds(), juce::Rectangle<int> (826, 520, 118, 28));
    EXPECT_EQ (probe.shuffleButton().getBounds(), juce::Rectangle<int> (798, 520, 28, 28));

    // The counter goes in before the switch, since it has to be there to record the repaint that
    // the switch causes.
    auto& repaints = test::RepaintCounter::installOn (probe.content());
    probe.setSimpleView (false);
    EXPECT_FALSE (probe.simpleView());
    EXPECT_EQ (getSetting ("view"), "full");
    EXPECT_EQ (probe.viewPill().getText(), "fewer controls");
    EXPECT_EQ (probe.viewPill().getBounds(), juce::Rectangle<int> (826, 452, 118, 28));
    EXPECT_EQ (probe.shuffleButton().getY(), 452);
    EXPECT_EQ (probe.statusText(), defaultHint (false));
    // One recorded area must equal the whole content, because bands across its full height move.
    // Smaller repaints may come along with it.
    EXPECT_NE (std::find (repaints.areas.begin(), repaints.areas.end(), probe.content().getLocalBounds()),
               repaints.areas.end());

    probe.setSimpleView (true);
    EXPECT_EQ (getSetting ("view"), "simple");
    EXPECT_EQ (probe.viewPill().getText(), "more controls");
    EXPECT_EQ (probe.statusText(), defaultHint (true));
}

TEST_F (EditorLayout, SameViewAgainChangesNothing)
{
    auto& repaints = test::RepaintCounter::installOn (probe.content());
    probe.setSimpleView (true);
    // The editor starts in the simple view, so this request is no change. It must return without
    // writing, and the settings file is therefore still absent.
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_EQ (repaints.count(), 0);
}

TEST_F (EditorLayout, ModeVisibilitySurvivesAViewChange)
{
    auto* mode = processor.apvts.getParameter ("mode");
    for (float plain : { 0.0f, 1.0f })
    {
        // The host call takes a normalised value, so the plain mode number is converted first.
        mode->setValueNotifyingHost (mode->convertTo0to1 (plain));
        probe.update (0.0f);
        // The view flips on each pass, so mode 0 is checked after going to the full view and mode
        // 1 after coming back to the simple one. The shuffle button belongs to mode 1 in both.
        probe.setSimpleView (! probe.simpleView());
        EXPECT_EQ (probe.shownMode(), (int) plain);
        EXPECT_EQ (probe.shuffleButton().isVisible(), plain == 1.0f);
    }
}
