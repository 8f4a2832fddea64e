/*
 * Compares a Look with fixed expectations: its colour table, its popup menu font and border, and
 * its painted menu background. Colours, font and border are read back through the look's own
 * methods. The background has no such value to read, so it is drawn into an image and measured
 * pixel by pixel.
 */
#include "ui/Fonts.h"
#include "ui/Look.h"
#include "ui/Noise.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace pelimor::ui;

TEST (Look, ColourTable)
{
    Look look;
    const struct { int id; juce::uint32 argb; } cases[] = {
        { juce::PopupMenu::backgroundColourId, 0xFF141924 },
        { juce::PopupMenu::textColourId, 0xFFE9ECF4 },
        { juce::PopupMenu::headerTextColourId, 0xFFFFC766 },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xFF2A3247 },
        { juce::PopupMenu::highlightedTextColourId, 0xFFFFFFFF },
        { juce::TextEditor::backgroundColourId, 0xFF080A10 },
        { juce::TextEditor::textColourId, 0xFFE9ECF4 },
        { juce::TextEditor::outlineColourId, 0x00000000 },
        { juce::TextEditor::focusedOutlineColourId, 0xFFFFC766 },
        { juce::TextEditor::highlightColourId, 0x66FFC766 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (look.findColour (c.id).getARGB(), c.argb) << "colour id " << c.id;

    // Everything else keeps the base's default scheme.
    juce::LookAndFeel_V4 base;
    EXPECT_EQ (look.findColour (juce::Slider::thumbColourId), base.findColour (juce::Slider::thumbColourId));
}

TEST (Look, PopupMenuFontAndBorder)
{
    Look look;
    const auto font = look.getPopupMenuFont();
    EXPECT_FLOAT_EQ (font.getHeight(), 16.0f);
    EXPECT_FALSE (font.isBold());
    // The face is compared with uiFont's rather than a literal name, because the name depends on
    // the fonts installed on the machine.
    EXPECT_EQ (font.getTypefaceName(), uiFont (16.0f, false).getTypefaceName());
    EXPECT_EQ (look.getPopupMenuBorderSizeWithOptions (juce::PopupMenu::Options()), 6);
}

TEST (Look, PopupMenuBackgroundIsDarkWithAFaintGrain)
{
    Look look;
    juce::Image image (juce::Image::ARGB, 200, 120, true);
    {
        // The inner scope destroys the Graphics before any pixel is read, so no drawing is still
        // pending.
        juce::Graphics g (image);
        look.drawPopupMenuBackgroundWithOptions (g, 200, 120, juce::PopupMenu::Options());
    }
    const juce::Colour base (0xFF141924);
    int grained = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x)
        {
            const auto c = image.getPixelAt (x, y);
            // The image starts transparent, so full alpha everywhere proves that the fill leaves
            // no hole.
            ASSERT_EQ (c.getAlpha(), 255);
            const int d = juce::jmax (std::abs (c.getRed() - base.getRed()), std::abs (c.getGreen() - base.getGreen()),
                                      std::abs (c.getBlue() - base.getBlue()));
            // A pixel of 0xFF181D28 differs by 4 in each channel and passes.
            ASSERT_LE (d, 8) << "at " << x << ", " << y;
            grained += d > 0 ? 1 : 0;
        }
    // At least 2401 of the 24000 pixels must differ, so a flat fill fails.
    EXPECT_GT (grained, 200 * 120 / 10);
}
