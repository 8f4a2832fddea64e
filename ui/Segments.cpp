/*
 * Draws a choice parameter as a row of equal cells and turns a press into a new value. A press
 * goes from mouseDown to the parameter, and refresh then reads the index back, so the cell that
 * paint fills follows the parameter and not the click. Changes made elsewhere show once refresh is
 * called again.
 */
#include "ui/Segments.h"

#include "ui/Fonts.h"
#include "ui/ParameterHelpers.h"

namespace pelimor::ui
{
Segments::Segments (Scene& s, const juce::String& parameterId, juce::StringArray segmentLabels, juce::Colour colour)
    : scene (&s), parameter (&findParameter (s, parameterId)), labels (std::move (segmentLabels)), accent (colour)
{
    setTitle (parameter->getName (40));
    refresh();
}

void Segments::refresh()
{
    const int i = parameterIndex (*parameter);
    if (i != index)
    {
        index = i;
        repaint();
    }
}

void Segments::mouseDown (const juce::MouseEvent& e)
{
    const int n = labels.size();
    if (n == 0)
        return;
    // Integer division picks the cell: with 4 labels and a width of 200, x = 120 gives 480 / 200 =
    // 2. The clamp covers positions past either edge, and a zero width divides by 1 instead.
    const int s = juce::jlimit (0, n - 1, (n * e.getPosition().x) / juce::jmax (getWidth(), 1));
    if (s == index)
        return;

    // The checkpoint comes before the write, while the parameter still holds the old value.
    pushCheckpoint (*scene);
    setWithGesture (*parameter, parameter->convertTo0to1 ((float) s));
    refresh();
}

void Segments::paint (juce::Graphics& g)
{
    const auto& palette = scene->palette;
    const float w = (float) getWidth(), h = (float) getHeight();
    const int n = labels.size();

    g.setColour (palette[10]);
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 7.0f);
    if (n == 0)
        return;

    const float sw = w / (float) n;
    // Narrow rows of long words take the smaller face.
    const bool small = sw < 56.0f && n > 2 && labels[0].length() >= 4;
    g.setFont (uiFont (small ? 13.0f : 14.5f, true));

    for (int i = 0; i < n; ++i)
    {
        const float x = (float) i * sw;
        if (i == index)
        {
            g.setColour (accent);
            g.fillRoundedRectangle (x + 2.5f, 2.5f, juce::jmax (0.0f, sw - 5.0f), juce::jmax (0.0f, h - 5.0f), 5.0f);
            g.setColour (palette[9]);
        }
        else
        {
            g.setColour (palette[13].withAlpha ((juce::uint8) 204));
        }
        g.drawText (labels[i], juce::Rectangle<float> (x, 0.0f, juce::jmax (0.0f, sw), h), juce::Justification::centred,
                    false);
    }
}
} // namespace pelimor::ui
