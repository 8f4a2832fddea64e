#pragma once

namespace pelimor
{
// What moves on screen; while any of it does, the editor draws at the busy rate.
struct Activity
{
    int activeVoices = 0;
    bool particlesLive = false;
    float reveal = 3.0f;        // the galaxy's reveal radius, 0..3 after a sound change
    bool ringDragging = false;
    bool mouseInside = false;   // over or dragging in the editor or one of its children
};

inline constexpr int busyFrameRate = 30;
inline constexpr int idleFrameRate = 15;

bool isBusy (const Activity& activity);

int frameRateFor (bool busy);

// The timer interval of a frame rate, in whole milliseconds (33 or 66).
int timerIntervalFor (int frameRate);

// Seconds between two ticks of the millisecond clock, held to 0.005..0.1.
float frameTime (double lastTickMs, double nowMs);
} // namespace pelimor
