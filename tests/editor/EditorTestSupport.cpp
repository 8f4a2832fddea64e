/*
 * Supplies the editor tests with a wait for loading, a painted image of a component, a synthetic
 * sound and several ways to measure pixels. The measuring functions read the images that
 * renderComponent makes, in whole pixels, and the area-based ones cut the area to the image first.
 * They keep no state between calls.
 */
#include "EditorTestSupport.h"

#include <cmath>
#include <cstdlib>

namespace pelimor::test
{
// Polls the processor's flag every 2 ms. It returns true at once when nothing is loading and false
// when the flag is still set after the timeout, so callers should check the result.
bool waitForLoad (PelimorProcessor& processor, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (processor.loading.load())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (2);
    }
    return true;
}

juce::Image renderComponent (juce::Component& component)
{
    // Scale 1 gives one image pixel per unit of the component's size, which the tests' coordinates
    // rely on.
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

SampleData::Ptr makeUserSound (const juce::String& name, float rootNote, float tuneOffset, float start)
{
    // One second of mono at 44100 Hz. The step of 0.05 radians per sample makes a tone of about
    // 351 Hz with a peak of 0.5.
    juce::AudioBuffer<float> buffer (1, 44100);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin ((float) i * 0.05f));
    auto sound = SampleData::create (std::move (buffer), 44100.0, name);
    sound->rootNote = rootNote;
    sound->tuneOffset = tuneOffset;
    sound->start = start;
    sound->path = "/nowhere/" + name + ".wav";
    return sound;
}

ImageDifference compareImages (const juce::Image& a, const juce::Image& b, int tolerance)
{
    ImageDifference result;
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    {
        result.sizesDiffer = true;
        result.largest = 255;
        result.shareOver = 1.0;
        return result;
    }

    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly);
    const juce::Image::BitmapData pb (b, juce::Image::BitmapData::readOnly);
    int64_t over = 0;
    for (int y = 0; y < a.getHeight(); ++y)
    {
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            // A pixel's difference is that of its worst channel, alpha included, so a shift in one
            // channel isn't averaged away by the others.
            const int d = juce::jmax (std::abs (ca.getRed() - cb.getRed()), std::abs (ca.getGreen() - cb.getGreen()),
                                      std::abs (ca.getBlue() - cb.getBlue()), std::abs (ca.getAlpha() - cb.getAlpha()));
            result.largest = juce::jmax (result.largest, d);
            // The tolerance itself still passes: with 24, a difference of 24 is accepted and 25 is
            // counted.
            if (d > tolerance)
                ++over;
        }
    }
    result.shareOver = (double) over / (double) ((int64_t) a.getWidth() * a.getHeight());
    return result;
}

int countPixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour, int tolerance)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // BitmapData doesn't check coordinates, so the area must be cut to the image before the loops
    // read from it.
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            if (std::abs (c.getRed() - colour.getRed()) <= tolerance
                && std::abs (c.getGreen() - colour.getGreen()) <= tolerance
                && std::abs (c.getBlue() - colour.getBlue()) <= tolerance)
                ++count;
        }
    }
    return count;
}

// Averages the three channels, unlike juce::Colour::getBrightness, which takes the largest:
// 0xFF0C0F17 gives about 16.7 here and 23 there. An area outside the image gives 0 instead of a
// division by zero.
double meanBrightness (const juce::Image& image, juce::Rectangle<int> area)
{
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    area = area.getIntersection (image.getBounds());
    double sum = 0.0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            sum += (c.getRed() + c.getGreen() + c.getBlue()) / 3.0;
        }
    return area.isEmpty() ? 0.0 : sum / (double) (area.getWidth() * area.getHeight());
}
} // namespace pelimor::test
