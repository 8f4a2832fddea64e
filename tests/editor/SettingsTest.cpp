/*
 * Checks the small key and value store that keeps the editor's window settings in an XML file.
 * Most tests work on a file in a temporary folder of their own and pass it to the functions that
 * take a file. The last one goes through the process-wide file and puts it back afterwards.
 * Together they fix where the file lives, how it is laid out, and that reading never fails loudly:
 * a missing file, a missing key or broken content reads as empty text.
 */
#include "editor/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pelimor;

namespace
{
struct Settings : ::testing::Test
{
    // A name of its own, since test processes run side by side.
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                            .getChildFile ("pelimor-settings-" + juce::String ((int) getpid()) + "-"
                                          + juce::String::toHexString (juce::Random().nextInt64()));
    // Has to stay below the folder, since members are built in this order and the path is derived
    // from it. This only names the file. Tests that write raw text create its directory
    // themselves.
    juce::File file = settingsFileIn (folder);

    void TearDown() override { folder.deleteRecursively(); }
};
} // namespace

TEST_F (Settings, LocationInTheUsersDataFolder)
{
    const juce::File home (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    EXPECT_EQ (settingsFile(), home.getChildFile (".config/Pelimor/Window.settings"));
    EXPECT_EQ (file, folder.getChildFile ("Pelimor").getChildFile ("Window.settings"));

    // A missing data folder never puts the file at the root of the file system.
    const auto fallback = settingsFileIn (juce::File());
    // The file sits two levels down, in "Pelimor", so its parent's parent is the folder that
    // stands in for the missing one.
    EXPECT_EQ (fallback.getParentDirectory().getParentDirectory(),
               juce::File::getSpecialLocation (juce::File::tempDirectory));
}

TEST_F (Settings, MissingFileOrKeyReadsEmpty)
{
    EXPECT_EQ (getSettingFrom (file, "view"), "");
    // Reading must not create the file as a side effect.
    EXPECT_FALSE (file.exists());
    setSettingIn (file, "view", "full");
    EXPECT_EQ (getSettingFrom (file, "guide"), "");
}

TEST_F (Settings, RoundTripInTheFrameworksXml)
{
    setSettingIn (file, "view", "full");
    setSettingIn (file, "guide", "seen");
    EXPECT_EQ (getSettingFrom (file, "view"), "full");
    EXPECT_EQ (getSettingFrom (file, "guide"), "seen");
    EXPECT_EQ (getSettingFrom (file, "View"), ""); // keys keep their case

    // Parses the file without the settings functions. A round trip alone would also pass if
    // reading and writing changed their format together, and files already saved would then no
    // longer be read.
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    juce::StringPairArray stored;
    for (auto* e : xml->getChildWithTagNameIterator ("VALUE"))
        stored.set (e->getStringAttribute ("name"), e->getStringAttribute ("val"));
    EXPECT_EQ (stored.size(), 2);
    EXPECT_EQ (stored["view"], "full");
    EXPECT_EQ (stored["guide"], "seen");

    // Writing a key again replaces its value and leaves the other key as it was.
    setSettingIn (file, "view", "simple");
    EXPECT_EQ (getSettingFrom (file, "view"), "simple");
    EXPECT_EQ (getSettingFrom (file, "guide"), "seen");
}

TEST_F (Settings, OtherKeysSurviveAndAnUnchangedValueWritesNothing)
{
    file.getParentDirectory().createDirectory();
    // Written by hand, with a key that the test never sets itself, to stand for content put there
    // by something else.
    const juce::String original = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                                  "  <VALUE name=\"colour\" val=\"blue\"/>\n  <VALUE name=\"view\" val=\"full\"/>\n"
                                  "</PROPERTIES>\n";
    ASSERT_TRUE (file.replaceWithText (original));
    juce::MemoryBlock before;
    ASSERT_TRUE (file.loadFileAsData (before));

    setSettingIn (file, "view", "full");
    juce::MemoryBlock after;
    ASSERT_TRUE (file.loadFileAsData (after));
    // Compares bytes, not values, so a rewrite that keeps the values but changes the layout is
    // caught as well.
    EXPECT_TRUE (after == before);

    // This value is new, so the file is written now, and the "colour" key has to survive that.
    setSettingIn (file, "guide", "seen");
    EXPECT_EQ (getSettingFrom (file, "colour"), "blue");
    EXPECT_EQ (getSettingFrom (file, "view"), "full");
    EXPECT_EQ (getSettingFrom (file, "guide"), "seen");
}

TEST_F (Settings, MalformedFileReadsEmptyAndIsReplacedOnWrite)
{
    file.getParentDirectory().createDirectory();
    // Three ways to be unusable: no XML, valid XML under the wrong root, and an empty file. The
    // second holds a matching key, so the root's name has to be checked. The write after the loop
    // meets the empty file, the last one left.
    for (const char* text : { "not xml at all", "<OTHER><VALUE name=\"view\" val=\"full\"/></OTHER>", "" })
    {
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_EQ (getSettingFrom (file, "view"), "") << text;
    }
    setSettingIn (file, "view", "full");
    EXPECT_EQ (getSettingFrom (file, "view"), "full");
}

TEST_F (Settings, ProcessWideFileRoundTrip)
{
    // Keeps what was there, so the end of the test can restore it, or delete the file if there was
    // none. The checks between are EXPECTs, which carry on after a failure, so the restoring is
    // still reached.
    const auto previous = settingsFile().loadFileAsString();
    const bool existed = settingsFile().existsAsFile();

    setSetting ("guide", "seen");
    EXPECT_EQ (getSetting ("guide"), "seen");
    EXPECT_TRUE (settingsFile().existsAsFile());

    if (existed)
        settingsFile().replaceWithText (previous);
    else
        settingsFile().deleteFile();
}
