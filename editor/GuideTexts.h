#pragma once

#include "ui/Guide.h"

#include <vector>

namespace pelimor
{
// Seconds of playing, in one note or several, after which letting go ends the tour's second step.
inline constexpr float guidePlaySeconds = 1.6f;

inline const char* const guideClosingMessage = "That's all. This line explains whatever is under the mouse.";

// A rectangle grown by dx left and right and dy above and below; a size below 0 becomes 0.
juce::Rectangle<int> grownBy (juce::Rectangle<int> r, int dx, int dy);

// The three steps of the tour, around the sound chip, the strip and the knob area of the view.
std::vector<ui::GuideStep> guideSteps (juce::Rectangle<int> soundChip, juce::Rectangle<int> strip, bool simpleView,
                                       bool keyboardEnabled);

// The second step's rule, once a frame: playing time grows while voices sound; true once more
// than guidePlaySeconds were played and nothing sounds.
bool playStepDone (float& playTime, int activeVoices, float dt);

// The third step's rule, once a frame: true when a knob held at the last frame is let go.
bool knobLetGo (bool& touched, bool touching);
} // namespace pelimor
