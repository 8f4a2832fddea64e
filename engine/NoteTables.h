#pragma once

#include <cstddef>
#include <cstdint>

namespace pelimor
{
// One row of a tempo table: the note value's name and its length in beats (quarter notes).
struct NoteValue
{
    const char* name;
    double beats;
};

// One row of the chord table: its name and the semitone offsets a grain may jump by.
struct Chord
{
    const char* name;
    int32_t intervals[4];
};

inline constexpr NoteValue divisionTable[] = {
    { "1/1", 4.0 },        { "1/2", 2.0 },          { "1/2T", 4.0 / 3.0 },   { "1/4", 1.0 },
    { "1/4T", 2.0 / 3.0 }, { "1/8", 0.5 },          { "1/8T", 1.0 / 3.0 },   { "1/16", 0.25 },
    { "1/16T", 1.0 / 6.0 }, { "1/32", 0.125 },      { "1/32T", 1.0 / 12.0 }, { "1/64", 0.0625 },
};

inline constexpr NoteValue stepLengthTable[] = {
    { "1/32", 0.125 }, { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/8", 0.5 },
    { "1/4", 1.0 },    { "1/2", 2.0 },   { "1 bar", 4.0 },
};

inline constexpr NoteValue echoTimeTable[] = {
    { "1/16", 0.25 }, { "1/8T", 1.0 / 3.0 }, { "1/8", 0.5 }, { "1/8.", 0.75 },
    { "1/4", 1.0 },   { "1/4.", 1.5 },       { "1/2", 2.0 },
};

// "octaves" holds 12 twice on purpose: an octave up is picked twice as often.
inline constexpr Chord chordTable[] = {
    { "octaves", { 12, -12, 12, 24 } }, { "fifths", { 7, 12, -5, 19 } }, { "major", { 4, 7, 12, 16 } },
    { "minor", { 3, 7, 12, 15 } },      { "open", { 5, 7, 12, 14 } },    { "dreamy", { 4, 11, 14, 18 } },
    { "five", { 2, 7, 9, 14 } },
};

template <typename Row, size_t N>
constexpr int tableSize (const Row (&)[N]) noexcept
{
    return (int) N;
}

// A row index taken from a raw parameter value, held inside the table.
template <typename Row, size_t N>
constexpr const Row& tableRow (const Row (&table)[N], int index) noexcept
{
    return table[index < 0 ? 0 : (index >= (int) N ? (int) N - 1 : index)];
}
} // namespace pelimor
