#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace pelimor::ui
{
// A click counts when the release, in whole units, lies inside the component, wherever the
// pointer went between press and release.
inline bool releasedInside (juce::Component& c, const juce::MouseEvent& e)
{
    const auto p = e.getEventRelativeTo (&c).getPosition();
    return p.x >= 0 && p.x < c.getWidth() && p.y >= 0 && p.y < c.getHeight();
}
} // namespace pelimor::ui
