/*
 * Drives the small controls and the parameter helpers directly: mouse events are built by hand and
 * passed to the handlers, widgets are painted alone into images, and a listener writes down what a
 * host would hear. The fixture gives every test a fresh processor and scene plus a click counter
 * that the callbacks raise and the tests reset by hand. Paint tests compare alpha, ink and
 * brightness, while gesture tests compare the whole event sequence as one string, so the order of
 * messages is checked along with their content.
 */
#include "UiTestSupport.h"
#include "plugin/PelimorProcessor.h"
#include "ui/Chip.h"
#include "ui/Gesture.h"
#include "ui/IconButton.h"
#include "ui/Icons.h"
#include "ui/ParameterHelpers.h"
#include "ui/Pill.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace pelimor;

namespace
{
struct Widgets : ::testing::Test
{
    PelimorProcessor processor;
    // The processor must stay declared above the scene: members are built in declaration order,
    // and the scene is constructed from the processor.
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    int clicks = 0;

    template <typename Widget>
    void place (Widget& w, int width, int height)
    {
        // Size and visibility are both needed before counting repaints, since JUCE ignores repaint
        // requests of a hidden or empty component.
        w.setBounds (0, 0, width, height);
        w.setVisible (true);
    }
};

// Records the gesture and value messages of one parameter.
struct ParameterLog : juce::AudioProcessorParameter::Listener
{
    // Listening lasts as long as the log does, so the parameter must outlive it. Changes made
    // before the log is constructed are not recorded.
    explicit ParameterLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterLog() override { parameter.removeListener (this); }

    // Two decimals keep the expected strings stable: 0.7f is not exact in binary but still logs as
    // "value 0.70".
    void parameterValueChanged (int, float value) override { events.add ("value " + juce::String (value, 2)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }

    juce::AudioProcessorParameter& parameter;
    juce::StringArray events;
};
} // namespace

TEST_F (Widgets, ClickRuleTakesTheReleasePoint)
{
    ui::Chip chip (scene, "Sound", "help", [this] { ++clicks; });
    ui::Pill pill (scene, "load", "help", 0, ui::gold, [this] { ++clicks; });
    ui::IconButton button (scene, 0, "dice", true, [this] { ++clicks; });
    std::vector<juce::Component*> widgets { &chip, &pill, &button };

    // On a 40 x 30 widget the rounding to whole units decides the edges: 39.4 becomes 39 and
    // counts, 39.6 becomes 40 and does not, and -0.6 becomes -1. The far sides are exclusive, so y
    // = 30 is already outside.
    const struct { float x, y; bool clicks; } cases[] = {
        { 10.0f, 10.0f, true }, { 0.0f, 0.0f, true },     { 39.4f, 29.4f, true },  { 39.6f, 10.0f, false },
        { -0.6f, 10.0f, false }, { 10.0f, 30.0f, false }, { 120.0f, 5.0f, false }, { 10.0f, -40.0f, false },
    };
    for (auto* w : widgets)
    {
        w->setBounds (0, 0, 40, 30);
        for (const auto& c : cases)
        {
            // All three widgets raise the same counter, so it starts again from zero for every
            // release.
            clicks = 0;
            // The press inside; whatever happened between, only the release decides.
            w->mouseDown (test::mouseAt (*w, { 5.0f, 5.0f }));
            EXPECT_EQ (clicks, 0);
            w->mouseUp (test::mouseAt (*w, { c.x, c.y }));
            EXPECT_EQ (clicks, c.clicks ? 1 : 0) << w->getTitle() << " at " << c.x << ", " << c.y;
        }
    }
}

TEST_F (Widgets, InactiveIconButtonIgnoresClicksAndDims)
{
    ui::IconButton button (scene, 0, "dice", true, [this] { ++clicks; });
    place (button, 34, 34);
    // The alpha is taken before the button is switched off, so that both states are measured on
    // the same button at the same size.
    const int activeAlpha = test::largestAlpha (test::paintAlone (button));

    button.setActive (false);
    // No press is sent first; the release alone would count as a click if the button were active,
    // as the last lines of this test show.
    button.mouseUp (test::mouseAt (button, { 17.0f, 17.0f }));
    EXPECT_EQ (clicks, 0);
    const int inactiveAlpha = test::largestAlpha (test::paintAlone (button));

    // About 204 for the active icon and 71 for the inactive one, with a little room for
    // antialiasing.
    EXPECT_NEAR (activeAlpha, 0.8 * 255, 6);
    EXPECT_NEAR (inactiveAlpha, 0.28 * 255, 6);

    button.setActive (true);
    button.mouseUp (test::mouseAt (button, { 17.0f, 17.0f }));
    EXPECT_EQ (clicks, 1);
}

TEST_F (Widgets, EmptyCallbacksDoNothing)
{
    ui::Chip chip (scene, "Sound", "help", {});
    ui::Pill pill (scene, "load", "help", 1, ui::gold, {});
    ui::IconButton button (scene, 3, "save", false, {});
    // The widgets share only juce::Component as a type here, which has no onClick, so each case
    // carries its own setter.
    const struct { juce::Component* widget; std::function<void (std::function<void()>)> setClick; } cases[] = {
        { &chip, [&] (std::function<void()> f) { chip.onClick = std::move (f); } },
        { &pill, [&] (std::function<void()> f) { pill.onClick = std::move (f); } },
        { &button, [&] (std::function<void()> f) { button.onClick = std::move (f); } },
    };
    for (const auto& c : cases)
    {
        auto& w = *c.widget;
        w.setBounds (0, 0, 40, 30);
        w.setVisible (true);
        // Installed after the bounds and visibility are set, so the repaints those cause stay out
        // of the count.
        auto& repaints = test::RepaintCounter::installOn (w);
        EXPECT_NO_THROW (w.mouseUp (test::mouseAt (w, { 5.0f, 5.0f }))) << w.getTitle();
        EXPECT_EQ (repaints.count(), 0) << w.getTitle();

        // The same release is a click once a callback is set.
        c.setClick ([this] { ++clicks; });
        w.mouseUp (test::mouseAt (w, { 5.0f, 5.0f }));
        EXPECT_EQ (clicks, 1) << w.getTitle();
        clicks = 0;
    }
    // Neither the empty releases nor the counted clicks may leave an undo checkpoint behind.
    EXPECT_TRUE (processor.undoStack.empty());
}

TEST_F (Widgets, IconLineIsAsWideAsTheButtonAllows)
{
    // 1.9 units on screen on a button of 34 units or more, thinner with a smaller one: 0.95 at
    // 17 x 17. Measured by the ink of the painted icon against its outline stroked at that width.
    const struct { int size; float onScreen; } cases[] = {
        { 17, 0.95f }, { 28, 1.9f * 28.0f / 34.0f }, { 34, 1.9f }, { 68, 1.9f }, { 102, 1.9f },
    };
    for (const int icon : { 0, 3, 4, 6 })
    {
        for (const auto& c : cases)
        {
            ui::IconButton button (scene, icon, "icon", true, {});
            // The button size sets both the icon's scale and, up to 34 units, its line width: at
            // 28 the expected line is 1.9 * 28 / 34, about 1.56.
            place (button, c.size, c.size);
            // Active and not hovered: the icon at alpha 0.8.
            const double ink = test::inkOf (test::paintAlone (button), button.getLocalBounds()) / 0.8;

            // The reference icon is scaled with the button and centred through its 12-unit half
            // size: at 34 the scale is 1 and the offset 17 - 12 = 5, at 17 they are 0.5 and 2.5.
            const float s = (float) c.size / 34.0f;
            const float centre = (float) c.size * 0.5f - 12.0f * s;
            const auto placed = juce::AffineTransform::scale (s).translated (centre, centre);
            const auto reference = [&] (float width) {
                return test::inkOf (test::referenceStroke (c.size, c.size, ui::makeIcon (icon), placed, width,
                                                           juce::PathStrokeType::curved, juce::PathStrokeType::rounded),
                                    button.getLocalBounds());
            };
            // Comparing a ratio gives thin and thick lines the same six percent of tolerance,
            // which a difference in ink would not.
            EXPECT_NEAR (ink / reference (c.onScreen), 1.0, 0.06) << "icon " << icon << " at " << c.size;
        }
    }
}

TEST_F (Widgets, TitlesAndHelp)
{
    ui::Chip chip (scene, "Sound", "sound help", {});
    ui::Pill pill (scene, "load a sound", "pill help", 0, ui::gold, {});
    ui::IconButton button (scene, 1, "undo", true, {});
    EXPECT_EQ (chip.getTitle(), "Sound");
    EXPECT_EQ (chip.getHelpText(), "sound help");
    EXPECT_EQ (pill.getTitle(), "load a sound");
    EXPECT_EQ (pill.getHelpText(), "pill help");
    EXPECT_EQ (button.getTitle(), "undo");
    // The icon button takes a single string, which has to serve as both title and help.
    EXPECT_EQ (button.getHelpText(), "undo");
    for (juce::Component* w : std::initializer_list<juce::Component*> { &chip, &pill, &button })
        EXPECT_EQ (w->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));

    // The title follows the shown text, so a screen reader announces the new wording.
    pill.setText ("fewer controls");
    EXPECT_EQ (pill.getTitle(), "fewer controls");
}

TEST_F (Widgets, RepaintOnlyWhenTheShownStateChanges)
{
    ui::Chip chip (scene, "Sound", "help", {});
    ui::Pill pill (scene, "more", "help", 1, ui::softWhite, {});
    ui::IconButton button (scene, 1, "undo", true, {});
    place (chip, 200, 46);
    place (pill, 100, 28);
    place (button, 34, 34);
    auto& chipRepaints = test::RepaintCounter::installOn (chip);
    auto& pillRepaints = test::RepaintCounter::installOn (pill);
    auto& buttonRepaints = test::RepaintCounter::installOn (button);

    // The chip compares both lines: a new caption or a new value alone costs one repaint, and the
    // same pair again costs none.
    chip.setText ("sound", "Choir");
    EXPECT_EQ (chipRepaints.count(), 1);
    chip.setText ("sound", "Choir");
    EXPECT_EQ (chipRepaints.count(), 1);
    chip.setText ("your sound", "Choir");
    EXPECT_EQ (chipRepaints.count(), 2);
    chip.setText ("your sound", "Felt");
    EXPECT_EQ (chipRepaints.count(), 3);
    EXPECT_EQ (chip.getCaption(), "your sound");
    EXPECT_EQ (chip.getValue(), "Felt");

    // The pill, unlike the chip, is expected to repaint on each call, even for the text it already
    // shows.
    pill.setText ("more");
    pill.setText ("more");
    EXPECT_EQ (pillRepaints.count(), 2);

    // A new button is active, so this call changes nothing and must not repaint.
    button.setActive (true);
    EXPECT_EQ (buttonRepaints.count(), 0);
    button.setActive (false);
    button.setActive (false);
    EXPECT_EQ (buttonRepaints.count(), 1);
    button.setActive (true);
    EXPECT_EQ (buttonRepaints.count(), 2);
}

TEST_F (Widgets, ChipWithoutTextAreaDrawsOnlyItsBackground)
{
    ui::Chip chip (scene, "Sound", "help", {});
    place (chip, 200, 46);
    chip.setText ("sound", "Choir");
    const auto background = scene.palette[10];

    const auto countBright = [] (const juce::Image& image) {
        int bright = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                bright += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return bright;
    };

    // The text area is still empty here, so the strings set above must not appear.
    const auto bare = test::paintAlone (chip);
    EXPECT_EQ (countBright (bare), 0);
    const auto middle = bare.getPixelAt (100, 23);
    // 168 is the alpha that the chip's paint gives its background. The colour channels get
    // slightly more room, as they pass through premultiplied pixels.
    EXPECT_NEAR (middle.getAlpha(), 168, 1);
    EXPECT_NEAR (middle.getRed(), background.getRed(), 2);
    EXPECT_NEAR (middle.getBlue(), background.getBlue(), 2);

    chip.textArea = { 34, 0, 130, 46 };
    const auto withText = test::paintAlone (chip);
    // In a text area 46 high the value line starts at 19 and is 46 - 19 - 3 = 24 high, which is
    // exactly this clip. The strip left of the area must stay free for the owner's buttons.
    EXPECT_GT (countBright (withText.getClippedImage ({ 34, 19, 130, 24 })), 20);
    EXPECT_EQ (countBright (withText.getClippedImage ({ 0, 0, 34, 46 })), 0);
}

TEST_F (Widgets, PillStyles)
{
    // Style 7 stands for numbers without a look of their own: it is expected to be unfilled like
    // style 2.
    const struct { int style; bool filled; juce::Colour fill; } cases[] = {
        { 0, true, ui::gold }, { 1, true, juce::Colour (0xFF191E2B) }, { 2, false, {} }, { 7, false, {} },
    };
    for (const auto& c : cases)
    {
        ui::Pill pill (scene, "x", "help", c.style, ui::gold, {});
        place (pill, 100, 28);
        // A point near the left edge at half height, clear of the rounded corners.
        const auto pixel = test::paintAlone (pill).getPixelAt (6, 14);
        if (c.filled)
        {
            EXPECT_EQ (pixel.getAlpha(), 255) << "style " << c.style;
            EXPECT_EQ (pixel.withAlpha ((juce::uint8) 255).getARGB(), c.fill.withAlpha ((juce::uint8) 255).getARGB()) << "style " << c.style;
        }
        else
        {
            EXPECT_EQ (pixel.getAlpha(), 0) << "style " << c.style;
        }
    }
}

TEST_F (Widgets, ParameterIndexReadsPlainWholeValues)
{
    const struct { const char* id; float plain; int expected; } cases[] = {
        { "steps", 16.0f, 16 }, { "steps", 2.0f, 2 },   { "steps", 9.0f, 9 },   { "mode", 2.0f, 2 },
        { "mode", 0.0f, 0 },    { "window", 6.0f, 6 },  { "slices", 2.0f, 2 },  { "division", 11.0f, 11 },
    };
    for (const auto& c : cases)
    {
        auto& p = ui::findParameter (scene, c.id);
        // The plain value goes to the host as 0..1 and comes back through the parameter's range,
        // and the index must still be the exact whole number.
        p.setValueNotifyingHost (p.convertTo0to1 (c.plain));
        EXPECT_EQ (ui::parameterIndex (p), c.expected) << c.id << " " << c.plain;
    }
}

TEST_F (Widgets, SetWithGestureIsOneBeginSetEnd)
{
    auto& p = ui::findParameter (scene, "spray");
    ParameterLog log (p);
    // Values outside 0..1 are held to the range, 1.5 to 1 and -1 to 0, and each call is a complete
    // gesture of its own.
    ui::setWithGesture (p, 0.25f);
    ui::setWithGesture (p, 1.5f);
    ui::setWithGesture (p, -1.0f);
    EXPECT_EQ (log.events.joinIntoString (", "),
               "begin, value 0.25, end, begin, value 1.00, end, begin, value 0.00, end");
}

TEST_F (Widgets, GestureStaysOpenFromPressToRelease)
{
    auto& spray = ui::findParameter (scene, "spray");
    auto& blur = ui::findParameter (scene, "blur");
    ParameterLog sprayLog (spray), blurLog (blur);

    ui::Gesture gesture;
    // This value must leave no trace: the log below starts with "begin" and has no 0.30.
    gesture.set (0.3f); // nothing is open yet
    gesture.begin (spray);
    EXPECT_TRUE (gesture.isOpen());
    gesture.set (0.4f);
    gesture.set (2.0f);
    gesture.end();
    // A second end is harmless and must not send a second "end", which would unbalance the host's
    // gesture.
    gesture.end();
    EXPECT_FALSE (gesture.isOpen());
    EXPECT_EQ (sprayLog.events.joinIntoString (", "), "begin, value 0.40, value 1.00, end");

    // A new press on another parameter first ends the one still open.
    sprayLog.events.clear();
    gesture.begin (spray);
    gesture.begin (blur);
    EXPECT_EQ (gesture.getParameter(), &blur);
    EXPECT_EQ (sprayLog.events.joinIntoString (", "), "begin, end");
    gesture.end();
    EXPECT_EQ (blurLog.events.joinIntoString (", "), "begin, end");
}

TEST_F (Widgets, GestureOpenWhenItsControlGoesIsEnded)
{
    auto& p = ui::findParameter (scene, "width");
    ParameterLog log (p);
    {
        // Destroying the gesture without calling end must still close it. The log is declared
        // outside the block so that it hears that last message.
        auto gesture = std::make_unique<ui::Gesture>();
        gesture->begin (p);
        gesture->set (0.7f);
    }
    EXPECT_EQ (log.events.joinIntoString (", "), "begin, value 0.70, end");
}

TEST_F (Widgets, PressTakesACheckpointBeforeTheGesture)
{
    // The checkpoint holds the value from before the press.
    auto& p = ui::findParameter (scene, "length");
    p.setValueNotifyingHost (0.2f);
    const float before = p.getValue(); // snapped to the parameter's interval

    // Created after the starting value is set, so the log begins with the press.
    ParameterLog log (p);
    {
        ui::Gesture gesture;
        gesture.press (scene, p);
        // Asserted rather than expected, because the undo step below needs this entry.
        ASSERT_EQ (processor.undoStack.size(), 1u);
        gesture.set (0.6f);
        gesture.set (0.7f);
    }
    EXPECT_EQ (log.events.joinIntoString (", "), "begin, value 0.60, value 0.70, end");
    // One press is one undo step, however many values follow it.
    EXPECT_EQ (processor.undoStack.size(), 1u);

    // Undo brings back the value from before the press.
    processor.stepHistory (processor.undoStack, processor.redoStack);
    EXPECT_EQ (p.getValue(), before);
}
