#pragma once

namespace pelimor
{
// The parameters of one chunk, as the grain engine needs them.
struct EngineParams
{
    float grains = 18.0f;        // grains per second
    double divisionBeats = 0.25; // grain spacing in beats while synced
    bool sync = false;
    float length = 260.0f; // ms
    int window = 0;
    float spray = 0.0f;
    float blur = 0.0f;
    float reverse = 0.0f;
    float width = 0.0f;
    float position = 0.0f;
    float scan = 0.0f; // -2..2
    float tune = 0.0f; // semitones
    float harmony = 0.0f;
    int chord = 0;
    float attack = 40.0f;   // ms
    float release = 600.0f; // ms
    int mode = 0;           // 0 play, 1 sequence, 2 slice
    int slices = 8;
    bool hitSlicing = false;
    int steps = 8;
    double stepBeats = 0.5;
};

// The host's musical time for one chunk.
struct Transport
{
    double bpm = 120.0;
    bool playing = false;
    double ppq = 0.0; // quarter notes at the chunk's first sample
};
} // namespace pelimor
