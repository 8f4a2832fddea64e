#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// The editor's look-and-feel: dark grained popup menus and the value box's colours.
class Look : public juce::LookAndFeel_V4
{
public:
    Look();

    void drawPopupMenuBackgroundWithOptions (juce::Graphics& g, int width, int height,
                                             const juce::PopupMenu::Options& options) override;
    juce::Font getPopupMenuFont() override;
    int getPopupMenuBorderSizeWithOptions (const juce::PopupMenu::Options& options) override;
};
} // namespace pelimor::ui
