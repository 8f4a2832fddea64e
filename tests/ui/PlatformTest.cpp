/*
 * Checks the choice of data folder and of interface typeface. Each choice has a variant that takes
 * its input as an argument, tested with made-up values, and one that asks the running system.
 */
#include "ui/Fonts.h"
#include "ui/Platform.h"

#include <gtest/gtest.h>

using namespace pelimor::ui;

TEST (Platform, ApplicationDataFolderNeverOnAnEmptyBase)
{
    const auto temp = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A default File has an empty path, and the temporary folder stands in for it.
    EXPECT_EQ (applicationDataFolderFrom (juce::File()), temp);
    EXPECT_EQ (applicationDataFolderFrom (juce::File ("/srv/appdata")), juce::File ("/srv/appdata"));

    // The tests run with HOME in a fresh folder, whose .config is the user's data folder.
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    EXPECT_EQ (applicationDataFolder(), home.getChildFile (".config"));
}

TEST (Platform, TypefaceChoice)
{
    const auto fallback = juce::Font::getDefaultSansSerifFontName();
    const struct { juce::StringArray installed; juce::String expected; } cases[] = {
        { { "DejaVu Sans", "Bahnschrift" }, "Bahnschrift" },
        { { "DejaVu Sans" }, fallback },
        { { "bahnschrift" }, fallback },
        { {}, fallback },
    };
    // The name must match in case too: "bahnschrift" in lower case counts as not installed and
    // gives the fallback.
    for (const auto& c : cases)
        EXPECT_EQ (interfaceTypefaceNameFrom (c.installed), c.expected) << c.installed.joinIntoString (",");
}

TEST (Platform, UiFontKeepsSizeAndWeight)
{
    // The expected face is asked for at run time, so the test holds with or without Bahnschrift
    // installed.
    const auto expectedFace = interfaceTypefaceName();
    for (float size : { 12.0f, 13.5f, 25.0f })
        for (bool bold : { false, true })
        {
            const auto font = uiFont (size, bold);
            EXPECT_EQ (font.getTypefaceName(), expectedFace);
            EXPECT_FLOAT_EQ (font.getHeight(), size);
            EXPECT_EQ (font.isBold(), bold);
        }
}
