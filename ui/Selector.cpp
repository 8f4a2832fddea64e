/*
 * Shows one integer-valued parameter in a box and changes it by arrow, menu or wheel. The three
 * input paths meet in setIndex, which takes a checkpoint, writes the parameter and calls refresh;
 * refresh reads the value back and caches its text for paint. Values are plain ones counted from
 * the start of the parameter's range, so menu ids and wrapping both work on offsets from first.
 */
#include "ui/Selector.h"

#include "ui/Fonts.h"
#include "ui/ParameterHelpers.h"

namespace pelimor::ui
{
namespace
{
constexpr int labelledBoxWidth = 92;
constexpr int arrowWidth = 20;
constexpr float chevronScale = 0.55f;

void strokeChevron (juce::Graphics& g, bool pointsLeft, float x, float y)
{
    juce::Path chevron;
    if (pointsLeft)
    {
        chevron.startNewSubPath (15.0f, 6.0f);
        chevron.lineTo (9.0f, 12.0f);
        chevron.lineTo (15.0f, 18.0f);
    }
    else
    {
        chevron.startNewSubPath (9.0f, 6.0f);
        chevron.lineTo (15.0f, 12.0f);
        chevron.lineTo (9.0f, 18.0f);
    }
    // 3 grid units; the stroke is laid after the transform, so its width is given on screen.
    g.strokePath (chevron,
                  juce::PathStrokeType (3.0f * chevronScale, juce::PathStrokeType::mitered, juce::PathStrokeType::butt),
                  juce::AffineTransform::scale (chevronScale).translated (x, y));
}
} // namespace

Selector::Selector (Scene& s, const juce::String& parameterId, const juce::String& selectorLabel, juce::Colour colour)
    : scene (&s), parameter (&findParameter (s, parameterId)), label (selectorLabel), accent (colour)
{
    const auto& range = parameter->getNormalisableRange();
    first = juce::roundToInt (range.start);
    // Both ends of the range count: 1 to 8 gives 8 values.
    count = juce::roundToInt (range.end) - first + 1;
    setTitle (parameter->getName (40));
    refresh();
}

void Selector::refresh()
{
    const int i = parameterIndex (*parameter);
    // The text is cached only past this check, so index starts at -1: a parameter that begins at 0
    // still gets its text.
    if (i == index)
        return;
    index = i;
    valueText = parameter->getCurrentValueAsText();
    repaint();
}

void Selector::setIndex (int value)
{
    pushCheckpoint (*scene);
    setWithGesture (*parameter, parameter->convertTo0to1 ((float) value));
    refresh();
}

int Selector::boxStart() const noexcept
{
    // Must agree with the label width in paint, or presses would miss the drawn box.
    return label.isNotEmpty() ? getWidth() - labelledBoxWidth : 0;
}

void Selector::mouseDown (const juce::MouseEvent& e)
{
    const int x = e.getPosition().x;
    const int x0 = boxStart();
    if (x < x0)
        return;

    // Adding count keeps the remainder from going negative. With first 1, count 8 and index 1, the
    // offset is (0 - 1 + 8) % 8 = 7, so the value wraps to 8.
    if (x < x0 + arrowWidth)
        setIndex (first + (index - first - 1 + count) % count);
    else if (x > getWidth() - arrowWidth)
        setIndex (first + (index - first + 1) % count);
    else
        showMenu();
}

void Selector::showMenu()
{
    juce::PopupMenu menu;
    // Ids start at 1 because JUCE reports 0 when a menu is dismissed without a choice; the
    // callback takes the 1 off again.
    for (int i = 0; i < count; ++i)
        menu.addItem (i + 1, parameter->getText (parameter->convertTo0to1 ((float) (first + i)), 40), true,
                      first + i == index);

    // Shown inside the window that holds the editor, not as a window of its own, in the look of
    // the selector (the menu window would otherwise take the default look when it is built).
    menu.setLookAndFeel (&getLookAndFeel());
    auto options = juce::PopupMenu::Options().withTargetComponent (this).withParentComponent (getTopLevelComponent());
    // The menu outlives this call, so the callback must cope with the selector having been deleted
    // meanwhile.
    menu.showMenuAsync (options, [safe = juce::Component::SafePointer<Selector> (this)] (int id) {
        if (safe != nullptr && id > 0)
            safe->setIndex (safe->first + id - 1);
    });
}

void Selector::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    if (std::abs (wheel.deltaY) <= 0.01f)
        return;
    // The wheel stops at either end of the range, where the arrows wrap around.
    setIndex (juce::jlimit (first, first + count - 1, wheel.deltaY > 0.0f ? index - 1 : index + 1));
}

void Selector::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const int w = getWidth(), h = getHeight();

    int x0 = 0;
    if (label.isNotEmpty())
    {
        const int lw = juce::jmin (w, w - labelledBoxWidth);
        g.setFont (uiFont (13.0f, false));
        g.setColour (palette[14]);
        g.drawText (label, 0, 0, lw, h, juce::Justification::centredLeft, false);
        x0 = lw;
    }
    const int bw = w - x0;

    g.setColour (palette[10]);
    g.fillRoundedRectangle ((float) x0, 0.0f, (float) bw, (float) h, 7.0f);

    g.setColour (accent);
    strokeChevron (g, true, (float) x0 + 2.0f, (float) h * 0.5f - 6.6f);
    strokeChevron (g, false, (float) (x0 + bw) - 15.0f, (float) h * 0.5f - 6.6f);

    g.setFont (uiFont (14.5f, true));
    g.setColour (palette[13]);
    g.drawText (valueText, x0 + 15, 0, juce::jmax (0, bw - 30), juce::jmax (0, h), juce::Justification::centred, false);
}
} // namespace pelimor::ui
