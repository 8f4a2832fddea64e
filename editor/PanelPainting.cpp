/*
 * Paints the editor's lower panel, its status line and the logo. Content calls paintContent before
 * its children draw and paintOverContent after them, so the logo lies on top. The still parts are
 * drawn into pictures first, by paintPanel for PanelLayer and from the logo's paths for LogoLayer,
 * and later paints copy these while their colours, view and pixel scale stay the same. The status
 * text and the grain count are drawn afresh at each paint.
 */
#include "editor/PanelPainting.h"

#include "editor/Layout.h"
#include "editor/PelimorEditor.h"
#include "editor/StatusTexts.h"
#include "ui/Fonts.h"
#include "ui/Noise.h"

#include <cmath>

namespace pelimor
{
// The fixed seed repeats the same stars as long as size, x and y are drawn in this order. Sizes
// run from 0.8 to 1.8 units, and indices 0, 4, ... 168 give 43 bright stars against 127 faint
// ones.
PanelStars makePanelStars (int top, int height)
{
    PanelStars stars;
    juce::Random random (42);
    for (int i = 0; i < 170; ++i)
    {
        const float size = random.nextFloat() + 0.8f;
        const float x = random.nextFloat() * (float) layout::designWidth;
        const float y = random.nextFloat() * (float) height + (float) top;
        (i % 4 == 0 ? stars.bright : stars.faint).addRectangle (x, y, size, size);
    }
    return stars;
}

void paintPanel (juce::Graphics& g, const ui::Palette& palette, bool simpleView)
{
    const int top = layout::galaxyHeight (simpleView);
    const juce::Rectangle<int> panel (0, top, layout::designWidth, layout::designHeight - top);

    g.setColour (palette[9]);
    g.fillRect (panel);
    ui::paintNoise (g, panel, 0.03f);

    const auto stars = makePanelStars (top, panel.getHeight());
    // Alpha 66 of 255 is about 26 %, and 31 below is about 12 %. One path per brightness lets each
    // group be filled in a single call.
    g.setColour (palette[13].withAlpha ((juce::uint8) 66));
    g.fillPath (stars.bright);
    g.setColour (palette[13].withAlpha ((juce::uint8) 31));
    g.fillPath (stars.faint);

    if (! simpleView)
    {
        g.setFont (ui::uiFont (15.5f, true));
        for (const auto& section : sectionTable)
        {
            const int x = layout::sectionX (section);
            g.setColour (juce::Colour (section.colour));
            // The dot spans x + 10 to x + 16 and is centred on 503.5, level with the name, whose
            // box has its middle at 503.
            g.fillEllipse ((float) x + 10.0f, 500.5f, 6.0f, 6.0f);
            g.drawText (section.name, x + 25, 494, 100, 18, juce::Justification::centredLeft, false);
        }
    }
}

void PanelLayer::paint (juce::Graphics& g, const ui::Palette& palette, bool simpleView)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    // Written as "not above zero" so that NaN is refused too; s is a divisor further down.
    if (! (s > 0.0f))
        return;

    // paintPanel reads palette entries 9 and 13 only. If it comes to use another, that entry must
    // be stored and compared here as well, or the picture keeps the old colour.
    if (image.isNull() || s != scale || simpleView != simple || palette[9] != background || palette[13] != text)
    {
        scale = s;
        simple = simpleView;
        background = palette[9];
        text = palette[13];

        const int top = layout::galaxyHeight (simpleView);
        // Rounded down so the picture never starts below the panel's edge: a top of 301 at scale
        // 1.5 is 451.5 and gives row 451. fillAll colours the part of that row which the panel's
        // own fill leaves open.
        deviceTop = (int) std::floor ((float) top * s);
        const int width = (int) std::ceil ((float) layout::designWidth * s);
        const int bottom = (int) std::ceil ((float) layout::designHeight * s);
        image = juce::Image (juce::Image::RGB, juce::jmax (1, width), juce::jmax (1, bottom - deviceTop), false,
                             juce::SoftwareImageType());
        juce::Graphics ig (image);
        ig.fillAll (background);
        // Design height y lands on picture row y * s - deviceTop. The shift follows the scaling,
        // so it counts pixels.
        ig.addTransform (juce::AffineTransform::scale (s).translated (0.0f, (float) -deviceTop));
        // The grain is random, so picking texels is as good as blending them, and much cheaper.
        ig.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
        paintPanel (ig, palette, simpleView);
    }

    // Pixel for pixel: the picture's transform cancels the window's scale.
    const juce::Graphics::ScopedSaveState state (g);
    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    g.drawImageTransformed (image, juce::AffineTransform::translation (0.0f, (float) deviceTop).scaled (1.0f / s));
}

void LogoLayer::paint (juce::Graphics& g, const juce::Image& logo, juce::Rectangle<float> area)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    if (s != 1.0f && s != 2.0f)
    {
        g.drawImage (logo, area);
        return;
    }

    // Only the scale is compared: a changed logo needs a call to forget() first, and the area must
    // keep its size between calls.
    if (scaled.isNull() || s != scale)
    {
        scale = s;
        const auto size = (area * s).getSmallestIntegerContainer();
        scaled = juce::Image (juce::Image::ARGB, juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()), true,
                              juce::SoftwareImageType());
        juce::Graphics sg (scaled);
        sg.drawImage (logo, area.withPosition (0.0f, 0.0f) * s);
    }
    // The transform cancels the window's scale, so the pixels are copied one to one.
    g.drawImageTransformed (scaled, juce::AffineTransform::scale (1.0f / s).translated (area.getX(), area.getY()));
}

void PelimorEditor::paintContent (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    // The panel is opaque, so it has to be painted before the texts.
    panel.paint (g, palette, simpleView);

    g.setFont (ui::uiFont (13.5f, false));
    if (messageLife > 0)
        g.setColour (messageIsError ? ui::pink : ui::gold);
    else
        g.setColour (palette[14]);
    g.drawText (statusText, 34, 730, 964, 22, juce::Justification::centredLeft, true);

    if (shownGrainCount > 0)
    {
        const auto dim = palette[14];
        // Four fifths of the colour's own alpha: 255 becomes 204.
        g.setColour (dim.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (dim.getAlpha() * 0.8f))));
        g.drawText (grainCountText (shownGrainCount), 1022, 730, 130, 22, juce::Justification::centredRight, false);
    }
}

void PelimorEditor::paintOverContent (juce::Graphics& g)
{
    const auto bright = scene.palette[12];
    // The wordmark and the dot take palette entry 12, so a change there redraws the image, and
    // forget() drops the stretched copy that still has the old colour. The ring is gold in either
    // case.
    if (logoImage.isNull() || bright != logoColour)
    {
        logoColour = bright;
        logoLayer.forget();
        // Twice the pixels of its place at scale 1, so it stays sharp in the largest window.
        logoImage = juce::Image (juce::Image::ARGB, 360, 92, true, juce::SoftwareImageType());
        juce::Graphics lg (logoImage);
        // Scaled first, then moved by 4 pixels: the path point (100, 10) lands on (180, 21.6).
        const auto transform = juce::AffineTransform::scale (1.76f).translated (4.0f, 4.0f);
        const std::pair<const juce::Path*, juce::Colour> layers[] = {
            { &logo.wordmark, logoColour }, { &logo.ring, ui::gold }, { &logo.dot, logoColour } };
        for (const auto& [path, colour] : layers)
        {
            if (path->isEmpty())
                continue;
            lg.setColour (colour);
            lg.fillPath (*path, transform);
        }
    }
    logoLayer.paint (g, logoImage, { 26.0f, 10.0f, 180.0f, 46.0f });
}
} // namespace pelimor
