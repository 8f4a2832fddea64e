/*
 * Checks the pure functions that build the editor's wording: note names, the announcement after a
 * sound is loaded, the sound chip's caption and value, the grain count and the hints. Most tests
 * walk a table of inputs and expected strings, and print the failing input, so a new case is one
 * more row. The strings are compared whole, so a change of wording has to be made here too. The
 * last test builds a small tree of components and looks up help text by position.
 */
#include "editor/StatusTexts.h"

#include <gtest/gtest.h>

using namespace pelimor;

TEST (StatusTexts, NoteNames)
{
    // Fractions go to the nearest note and halves to the even one: 60.5 gives 60, but 61.5 and
    // 62.5 both give 62. The range is tested after rounding, so -0.5 becomes 0 and is still C-2,
    // while 127.5 becomes 128 and has no name. Octaves count from -2, which puts 60 at C3.
    const struct { float note; const char* name; } cases[] = {
        { 60.0f, "C3" },  { 69.0f, "A3" },   { 48.0f, "C2" },   { 58.0f, "A#2" }, { 0.0f, "C-2" },
        { 127.0f, "G8" }, { 60.4f, "C3" },   { 59.6f, "C3" },   { 60.5f, "C3" },  { 61.5f, "D3" },
        { 62.5f, "D3" },  { -0.4f, "C-2" },  { -0.5f, "C-2" },  { -0.6f, "" },    { 127.5f, "" },
        { 127.4f, "G8" }, { 128.0f, "" },    { -1.0f, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (noteName (c.note), c.name) << c.note;
    // NaN and infinity have no nearest note, so they must be caught before a conversion to an
    // integer.
    EXPECT_EQ (noteName (std::numeric_limits<float>::quiet_NaN()), "");
    EXPECT_EQ (noteName (std::numeric_limits<float>::infinity()), "");
}

TEST (StatusTexts, Announcements)
{
    const juce::String base = "A field recording of rain on a tin roof";
    ASSERT_EQ (base.length(), 39);
    const juce::String longName = base + "s"; // 40 characters
    // A root of -1 means that no single note was found, and it wins over the offset. An offset of
    // 0.03 already counts as tuned here, while the caption tested further down stays plain at that
    // value.
    const struct { juce::String name; float root; float offset; bool keep; juce::String expected; } cases[] = {
        { "Rain", -1.0f, 0.0f, false, "Rain: not a single note, so it plays as it is." },
        { "Rain", -1.0f, 2.0f, false, "Rain: not a single note, so it plays as it is." },
        { "Cello", 58.0f, 0.03f, false, "Cello plays A#2: now in tune with the keyboard." },
        { "Cello", 58.0f, -2.0f, true, "Cello plays A#2: now in tune with the keyboard. Try the presets: they all play it." },
        { "Flute", 72.0f, 0.0f, false, "Flute is loaded." },
        { "Flute", 72.0f, 0.0f, true, "Flute is loaded. Try the presets: they all play it." },
        { longName, 60.0f, 0.0f, false, "A field recording of rain on a t... is loaded." },
    };
    for (const auto& c : cases)
        EXPECT_EQ (announcementText (c.name, c.root, c.offset, c.keep), c.expected) << c.name;
}

TEST (StatusTexts, NamesAreShortenedByCharacters)
{
    const juce::String exactly34 = juce::String::repeatedString ("a", 34);
    EXPECT_EQ (shortenedName (exactly34), exactly34);
    // One character over the limit costs three: 35 become the first 32 plus three dots, which is
    // 35 again.
    EXPECT_EQ (shortenedName (exactly34 + "b"), juce::String::repeatedString ("a", 32) + "...");

    // Counted in characters, not bytes: 35 accented letters are cut to 32 of them.
    const juce::String accented = juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 35);
    // Each of these letters takes two bytes in UTF-8, so a cut by bytes would keep only 16 of
    // them.
    const auto shortened = shortenedName (accented);
    EXPECT_EQ (shortened.length(), 35);
    EXPECT_TRUE (shortened.startsWith (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 32) + "..."));
    EXPECT_EQ (shortenedName (juce::String::repeatedString (juce::String::fromUTF8 ("\xc3\xa9"), 34)).length(), 34);
}

TEST (StatusTexts, SoundChipLines)
{
    // The tuning is named only for the user's own sound, from an offset somewhere above 0.04 and
    // up to 0.05, in either direction. With a root of -1 there is no note to name, so even 0.5
    // leaves the caption plain.
    const struct { bool user; float offset; float root; const char* caption; } captions[] = {
        { false, 0.0f, 60.0f, "sound" },       { false, 3.0f, 60.0f, "sound" },
        { true, 0.0f, 60.0f, "your sound" },   { true, 0.03f, 58.0f, "your sound" },
        { true, 0.04f, 58.0f, "your sound" },  { true, 0.05f, 58.0f, "your sound, tuned from A#2" },
        { true, -0.5f, 61.0f, "your sound, tuned from C#3" }, { true, 0.5f, -1.0f, "your sound" },
    };
    for (const auto& c : captions)
        EXPECT_EQ (soundCaption (c.user, c.offset, c.root), c.caption) << c.user << " " << c.offset;

    // The first flag wins over the second, and the name is shown only when the second alone is
    // set.
    EXPECT_EQ (soundValue (true, true, "Choir"), "one moment...");
    EXPECT_EQ (soundValue (true, false, ""), "one moment...");
    EXPECT_EQ (soundValue (false, true, "Choir"), "Choir");
    EXPECT_EQ (soundValue (false, false, "Choir"), "none");
}

TEST (StatusTexts, GrainCountAndHints)
{
    EXPECT_EQ (grainCountText (0), "");
    // A negative count is treated like zero and leaves the text empty.
    EXPECT_EQ (grainCountText (-3), "");
    EXPECT_EQ (grainCountText (1), "1 grain");
    EXPECT_EQ (grainCountText (2), "2 grains");
    EXPECT_EQ (grainCountText (400), "400 grains");

    EXPECT_EQ (defaultHint (true),
               "drop any audio file on this window. Drag the ring along the galaxy to choose where notes start.");
    EXPECT_EQ (defaultHint (false),
               "right-drag a knob to let the solar wind move it. Double-click it to reset, hold shift to be precise.");
}

TEST (StatusTexts, HelpUnderThePointerComesFromTheNearestHelpfulParent)
{
    juce::Component root, helpful, plain, leaf, silent;
    root.setBounds (0, 0, 400, 200);
    // A JUCE component starts out hidden, and addAndMakeVisible below covers only the children, so
    // the root is shown by hand.
    root.setVisible (true);
    helpful.setBounds (10, 10, 100, 100);
    helpful.setHelpText ("outer help");
    plain.setBounds (10, 10, 50, 50);
    leaf.setBounds (5, 5, 20, 20);
    leaf.setHelpText ("leaf help");
    silent.setBounds (200, 10, 100, 100);
    root.setHelpText ("root help");
    for (auto* c : { &helpful, &silent })
        root.addAndMakeVisible (c);
    helpful.addAndMakeVisible (plain);
    plain.addAndMakeVisible (leaf);

    const struct { int x, y; const char* help; } cases[] = {
        { 30, 30, "leaf help" }, // leaf at 25..45 in root
        { 50, 50, "outer help" }, // in plain, which has none
        { 100, 100, "outer help" },
        { 250, 50, "" },          // root's own help is not taken
        { 150, 150, "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (helpTextAt (root, { c.x, c.y }), c.help) << c.x << ", " << c.y;

    // With the leaf hidden the same point falls on plain, and the search climbs from there to the
    // outer help.
    leaf.setVisible (false);
    EXPECT_EQ (helpTextAt (root, { 30, 30 }), "outer help");
}
