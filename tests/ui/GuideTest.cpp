/*
 * Checks the help overlay that walks a user through a list of steps: where the bubble goes for a
 * target, how steps advance and end, and what is painted. The geometry is tested on its own first,
 * and the overlay tests then use guideGeometry as the reference for pill bounds and sample points.
 * The fixture's counter records how often the close callback ran, which shows that an ending is
 * reported once. The pixel positions rest on the 1180 by 760 size the fixture sets.
 */
#include "UiTestSupport.h"
#include "plugin/PelimorProcessor.h"
#include "ui/Guide.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace pelimor;

namespace
{
ui::GuideStep step (juce::Rectangle<int> target, float anchor, const char* title = "Title")
{
    return { title, "Some words of help.", target, anchor };
}

// The first target lies at the top and the other two low down, so a walk through them meets a
// bubble below its target and bubbles above.
std::vector<ui::GuideStep> threeSteps()
{
    return { step ({ 266, 3, 364, 56 }, 0.5f, "Choose a sound"), step ({ 20, 438, 1140, 76 }, 0.78f, "Play it"),
             step ({ 16, 552, 1148, 174 }, 0.5f, "Make it yours") };
}

struct GuideOverlay : ::testing::Test
{
    GuideOverlay()
    {
        guide.setBounds (0, 0, 1180, 760);
    }

    PelimorProcessor processor;
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    // Declared before the guide, whose callback increments it through this.
    int closed = 0;
    ui::Guide guide { scene, [this] { ++closed; } };
};

juce::Colour pixel (const juce::Image& image, float x, float y)
{
    return image.getPixelAt (juce::roundToInt (x), juce::roundToInt (y));
}

// Compares the four channels one by one, alpha included, and a difference equal to the tolerance
// still passes.
bool near (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance && std::abs (a.getAlpha() - b.getAlpha()) <= tolerance;
}
} // namespace

TEST (GuideLayout, BubbleAimsAtItsTargetAndKeepsInside)
{
    // The pointer aims at the anchor's share of the target's width: 266 + 0.5 * 364 = 448. The
    // bubble is centred on it, 448 - 196 = 252, and sits 20 below the target's bottom, 59 + 20 =
    // 79. Above a target it is 438 - 20 - 142 = 276. At the far left the bubble stops at 20 and
    // the pointer at 50. The side turns on the target's centre: 342 is 45 % of 760 and goes above,
    // 340 goes below.
    const struct
    {
        juce::Rectangle<int> target;
        float anchor;
        float x, y;
        bool below;
        float pointer;
    } cases[] = {
        { { 266, 3, 364, 56 }, 0.5f, 252.0f, 79.0f, true, 448.0f },        // the sound chip
        { { 20, 438, 1140, 76 }, 0.78f, 713.2f, 276.0f, false, 909.2f },   // the strip
        { { 16, 552, 1148, 174 }, 0.5f, 394.0f, 390.0f, false, 590.0f },   // the simple view's knobs
        { { 16, 486, 1148, 240 }, 0.5f, 394.0f, 324.0f, false, 590.0f },   // the full view's knobs
        { { 0, 300, 40, 20 }, 0.0f, 20.0f, 340.0f, true, 50.0f },          // far left
        { { 1150, 10, 30, 30 }, 1.0f, 768.0f, 60.0f, true, 1130.0f },      // far right
        { { 500, 322, 100, 40 }, 0.5f, 354.0f, 160.0f, false, 550.0f },    // centre at 45 % goes above
        { { 500, 320, 100, 40 }, 0.5f, 354.0f, 380.0f, true, 550.0f },     // just above it, below
    };
    for (const auto& c : cases)
    {
        const auto g = ui::guideGeometry (step (c.target, c.anchor), 1180.0f, 760.0f);
        EXPECT_NEAR (g.bubble.getX(), c.x, 1.0e-3f) << c.target.toString();
        EXPECT_NEAR (g.bubble.getY(), c.y, 1.0e-3f) << c.target.toString();
        EXPECT_EQ (g.bubble.getWidth(), 392.0f);
        EXPECT_EQ (g.bubble.getHeight(), 142.0f);
        EXPECT_EQ (g.bubbleBelow, c.below) << c.target.toString();
        EXPECT_NEAR (g.pointerX, c.pointer, 1.0e-3f) << c.target.toString();
        EXPECT_GE (g.bubble.getX(), 20.0f);
        EXPECT_LE (g.bubble.getRight(), 1160.0f);
        EXPECT_GE (g.pointerX, g.bubble.getX() + 30.0f);
        EXPECT_LE (g.pointerX, g.bubble.getRight() - 30.0f);

        // The pills are whole-pixel rectangles, placed from the rounded corner: a bubble at 713.2
        // puts the next pill at 1013 and the skip pill at 947, with 6 pixels between them.
        const int bx = juce::roundToInt (g.bubble.getX()), by = juce::roundToInt (g.bubble.getY());
        EXPECT_EQ (g.nextPill, juce::Rectangle<int> (bx + 300, by + 100, 76, 28));
        EXPECT_EQ (g.skipPill, juce::Rectangle<int> (bx + 234, by + 100, 60, 28));
    }
}

TEST_F (GuideOverlay, StartsHiddenAndLetsClicksThrough)
{
    EXPECT_FALSE (guide.isVisible());
    EXPECT_EQ (guide.getTitle(), "Guide");
    // Both start as the opposite of what is expected, so the checks fail if the call leaves them
    // unwritten.
    bool self = true, children = false;
    guide.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);
    EXPECT_EQ (guide.getNumChildComponents(), 2);
    EXPECT_TRUE (guide.nextPill.getHelpText().isEmpty());
    EXPECT_TRUE (guide.skipPill.getHelpText().isEmpty());

    // A start without steps must leave the overlay hidden rather than show an empty bubble.
    guide.start ({});
    EXPECT_FALSE (guide.isVisible());
    EXPECT_FALSE (guide.showsStep());
}

TEST_F (GuideOverlay, NextWalksTheStepsAndClosesOnce)
{
    guide.start (threeSteps());
    ASSERT_TRUE (guide.isVisible());
    const char* pillTexts[] = { "next", "next", "got it" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (guide.getIndex(), i);
        EXPECT_EQ (guide.nextPill.getText(), pillTexts[i]);
        // On the last step there is nothing left to skip, so the next pill alone remains and ends
        // the guide.
        EXPECT_EQ (guide.skipPill.isVisible(), i < 2);
        const auto g = ui::guideGeometry (guide.getSteps()[(size_t) i], 1180.0f, 760.0f);
        EXPECT_EQ (guide.getBubble(), g.bubble);
        EXPECT_EQ (guide.nextPill.getBounds(), g.nextPill);
        // Checked before the click, so the callback may come with the third click and no sooner.
        EXPECT_EQ (closed, 0);
        guide.nextPill.onClick();
    }
    EXPECT_FALSE (guide.isVisible());
    EXPECT_EQ (closed, 1);

    // Past the end nothing more happens.
    guide.next();
    guide.skip();
    EXPECT_FALSE (guide.stepDone (2));
    EXPECT_EQ (closed, 1);
    EXPECT_FALSE (guide.isVisible());
}

TEST_F (GuideOverlay, SkipEndsAtOnceFromAnyStep)
{
    // The same guide is used for all three rounds, so this also shows that start reopens an ended
    // guide at its first step.
    for (int from = 0; from < 3; ++from)
    {
        closed = 0;
        guide.start (threeSteps());
        for (int i = 0; i < from; ++i)
            guide.next();
        guide.skip();
        EXPECT_FALSE (guide.isVisible()) << from;
        // Ending moves the index past the last step; by how much is left open here.
        EXPECT_GE (guide.getIndex(), 3);
        EXPECT_EQ (closed, 1) << from;
    }
}

TEST_F (GuideOverlay, StepDoneOnlyAdvancesTheStepShown)
{
    guide.start (threeSteps());
    // The rows run in sequence on one guide, each starting from the index the row before left.
    // Reporting step 0 moves on to 1, so reporting 0 again is refused. The last row finishes step
    // 2, which closes the guide just as the next pill would.
    const struct { int done; bool advances; int index; } cases[] = {
        { 1, false, 0 }, { 2, false, 0 }, { -1, false, 0 }, { 0, true, 1 }, { 0, false, 1 },
        { 3, false, 1 }, { 1, true, 2 }, { 1, false, 2 }, { 2, true, 3 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (guide.stepDone (c.done), c.advances) << c.done;
        EXPECT_EQ (guide.getIndex(), c.index) << c.done;
    }
    EXPECT_EQ (closed, 1);

    // A hidden guide never advances.
    guide.start (threeSteps());
    // Hidden from outside, the guide still has its steps and index 0, so the visibility alone has
    // to stop the advance.
    guide.setVisible (false);
    EXPECT_FALSE (guide.stepDone (0));
    EXPECT_EQ (guide.getIndex(), 0);
}

TEST_F (GuideOverlay, NewStepsOfTheSameCountKeepTheStepShown)
{
    guide.start (threeSteps());
    guide.next();
    auto moved = threeSteps();
    // Moves the strip up from 438 to 370, as a change of layout might; the bubble above it must
    // follow, from y 276 to 208.
    moved[1].target = { 20, 370, 1140, 76 };
    guide.updateSteps (moved);
    EXPECT_EQ (guide.getIndex(), 1);
    EXPECT_EQ (guide.getSteps()[1].target, moved[1].target);
    EXPECT_EQ (guide.getBubble(), ui::guideGeometry (moved[1], 1180.0f, 760.0f).bubble);

    // Another count keeps the old steps.
    guide.updateSteps ({ step ({ 0, 0, 10, 10 }, 0.5f) });
    // With a different count the current index might point past the end or at an unrelated step,
    // so the update is refused whole.
    EXPECT_EQ (guide.getSteps().size(), 3u);
    EXPECT_EQ (guide.getIndex(), 1);
}

TEST_F (GuideOverlay, PaintsSpotlightBubbleDiscAndDots)
{
    guide.start (threeSteps());
    const auto image = test::paintAlone (guide);
    const auto& palette = scene.palette;
    const auto g = ui::guideGeometry (guide.getSteps()[0], 1180.0f, 760.0f);
    const auto bubbleColour = palette[10].brighter (0.1f);

    // Dimmed everywhere but inside the spotlight.
    EXPECT_TRUE (near (pixel (image, 900, 600), palette[9].withAlpha ((juce::uint8) 87), 2));
    // The middle of the first target, 266 + 182 and 3 + 28, where the dimming must leave a
    // complete hole.
    EXPECT_EQ (pixel (image, 448, 31).getAlpha(), 0);
    // The gold outline on the target's edge.
    EXPECT_TRUE (near (pixel (image, 448, 3).withAlpha ((juce::uint8) 255), ui::gold, 40));

    // The bubble and its pointer above it, reaching up toward the chip.
    EXPECT_TRUE (near (pixel (image, g.bubble.getX() + 6, g.bubble.getY() + 70), bubbleColour, 2));
    EXPECT_TRUE (near (pixel (image, g.pointerX, g.bubble.getY() - 4), bubbleColour, 2));
    // 20 to the side at the same height the pointer has ended, so the match above comes from the
    // pointer and not from a bubble placed too high.
    EXPECT_FALSE (near (pixel (image, g.pointerX + 20, g.bubble.getY() - 4), bubbleColour, 2));

    // The step disc at its top left, with the number in the background colour.
    EXPECT_TRUE (near (pixel (image, g.bubble.getX() + 19, g.bubble.getY() + 27), ui::gold, 2));
    // The box is 14 pixels square around the number, whose centre is 29 right of and 27 below the
    // bubble's corner at 252, 79. The gold sample above is taken 10 further left to miss the
    // digit.
    int digitPixels = 0;
    for (int y = 99; y < 113; ++y)
        for (int x = 274; x < 288; ++x)
            digitPixels += near (image.getPixelAt (x, y), palette[9], 30) ? 1 : 0;
    EXPECT_GT (digitPixels, 5);

    // Three dots, the first in gold.
    EXPECT_TRUE (near (pixel (image, g.bubble.getX() + 20, g.bubble.getY() + 114), ui::gold, 8));
    for (int i = 1; i < 3; ++i)
    {
        // The dots are 14 apart, at x 286 and 300 here. They must differ from the gold of the
        // current step and also from the bubble, or they would be invisible.
        const auto dot = pixel (image, g.bubble.getX() + 20 + 14 * i, g.bubble.getY() + 114);
        EXPECT_FALSE (near (dot, ui::gold, 40)) << i;
        EXPECT_FALSE (near (dot, bubbleColour, 4)) << i;
    }
}

TEST_F (GuideOverlay, PaintsNothingOnceOver)
{
    guide.start (threeSteps());
    guide.skip();
    juce::Image image (juce::Image::ARGB, 1180, 760, true);
    {
        // The block ends the Graphics before the pixels are read. paint is called directly because
        // a hidden component would not be painted by its parent.
        juce::Graphics g (image);
        guide.paint (g);
    }
    EXPECT_EQ (test::largestAlpha (image), 0);
}

TEST_F (GuideOverlay, BubbleUnderneathAKnobAreaPointsDown)
{
    guide.start (threeSteps());
    guide.next();
    guide.next();
    const auto image = test::paintAlone (guide);
    const auto g = ui::guideGeometry (guide.getSteps()[2], 1180.0f, 760.0f);
    ASSERT_FALSE (g.bubbleBelow);
    const auto bubbleColour = scene.palette[10].brighter (0.1f);
    // With the bubble above its target the pointer hangs from the bottom edge, so the sample is 4
    // below it.
    EXPECT_TRUE (near (pixel (image, g.pointerX, g.bubble.getBottom() + 4), bubbleColour, 2));
    // The third dot is at 20 + 2 * 14 = 48, now the gold one.
    EXPECT_TRUE (near (pixel (image, g.bubble.getX() + 48, g.bubble.getY() + 114), ui::gold, 8));
}
