// Drives the standalone program on the test's X display: starts it with a fresh home folder,
// reads its window through screenshots, and plays it with synthetic key presses (xdotool).
//
// The program runs on ALSA. A home folder of its own holds an .asoundrc whose default device is
// ALSA's null sink, so the audio device always opens (also on machines without a sound card, and
// without sounding on machines with one) and the processor renders blocks. The null sink takes
// samples as fast as they come, so the audio thread runs flat out while the program lives; the
// test keeps that short. What the processor publishes shows in the window: the editor draws the
// number of sounding grains at the right end of its status line.
#include "editor/Layout.h"
#include "editor/Settings.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <functional>

namespace
{
constexpr int designWidth = pelimor::layout::designWidth;
constexpr int designHeight = pelimor::layout::designHeight;

// Runs a command to its end; its standard output, or nothing when it failed or timed out.
juce::String run (const juce::StringArray& command, int timeoutMs = 20000)
{
    juce::ChildProcess process;
    if (! process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    const auto output = process.readAllProcessOutput();
    if (! process.waitForProcessToFinish (timeoutMs))
    {
        process.kill();
        return {};
    }
    return process.getExitCode() == 0 ? output : juce::String();
}

bool commandExists (const juce::String& name)
{
    return run ({ "sh", "-c", "command -v " + name }).isNotEmpty();
}

juce::uint32 readBigEndian32 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | p[3];
}

// An X window dump (the format xwd writes) of a true-colour visual, as an RGB image.
juce::Image readWindowDump (const juce::File& file)
{
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 100)
        return {};

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    juce::uint32 header[25];
    for (int i = 0; i < 25; ++i)
        header[i] = readBigEndian32 (data + 4 * i);

    const auto headerSize = header[0], format = header[2], width = header[4], height = header[5];
    const auto byteOrder = header[7], bitsPerPixel = header[11], bytesPerLine = header[12];
    const auto redMask = header[14], greenMask = header[15], blueMask = header[16], colours = header[19];
    const auto bytesPerPixel = bitsPerPixel / 8;
    const size_t start = (size_t) headerSize + (size_t) colours * 12;

    if (format != 2 || (bytesPerPixel != 3 && bytesPerPixel != 4) || width == 0 || height == 0 || width > 8192
        || height > 8192 || bytesPerLine < width * bytesPerPixel
        || start + (size_t) bytesPerLine * height > bytes.getSize())
        return {};

    const auto shiftOf = [] (juce::uint32 mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1u) == 0)
        {
            mask >>= 1;
            ++shift;
        }
        return shift;
    };

    juce::Image image (juce::Image::RGB, (int) width, (int) height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (juce::uint32 y = 0; y < height; ++y)
    {
        const auto* line = data + start + (size_t) y * bytesPerLine;
        for (juce::uint32 x = 0; x < width; ++x)
        {
            const auto* p = line + (size_t) x * bytesPerPixel;
            juce::uint32 v = 0;
            for (juce::uint32 b = 0; b < bytesPerPixel; ++b)
                v |= (juce::uint32) p[byteOrder == 0 ? b : bytesPerPixel - 1 - b] << (8 * b);
            pixels.setPixelColour ((int) x, (int) y,
                                   juce::Colour ((juce::uint8) ((v & redMask) >> shiftOf (redMask)),
                                                 (juce::uint8) ((v & greenMask) >> shiftOf (greenMask)),
                                                 (juce::uint8) ((v & blueMask) >> shiftOf (blueMask))));
        }
    }
    return image;
}

int countPixels (const juce::Image& image, juce::Rectangle<int> area,
                 const std::function<bool (juce::Colour)>& matches)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += matches (image.getPixelAt (x, y)) ? 1 : 0;
    return count;
}

bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance
           && std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}

// Pixels of the area that differ between two pictures by more than 40 in some channel.
int changedPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    area = area.getIntersection (a.getBounds()).getIntersection (b.getBounds());
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += nearColour (a.getPixelAt (x, y), b.getPixelAt (x, y), 40) ? 0 : 1;
    return count;
}

// The standalone program with its own home folder, on the display the test runs on.
class Program
{
public:
    explicit Program (const juce::File& homeFolder) : home (homeFolder)
    {
        home.createDirectory();
        home.getChildFile (".asoundrc").replaceWithText ("pcm.!default { type null }\n");
        screens = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                      .getSiblingFile ("standalone-screens");
        screens.deleteRecursively();
        screens.createDirectory();
    }

    ~Program()
    {
        if (process.isRunning())
            process.kill();
    }

    bool start()
    {
        const juce::File program (PELIMOR_STANDALONE_PROGRAM);
        if (! program.existsAsFile())
            return false;
        return process.start ({ "env", "HOME=" + home.getFullPathName(),
                                "XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName(),
                                "XDG_DOCUMENTS_DIR=" + home.getChildFile ("Documents").getFullPathName(),
                                program.getFullPathName() },
                              0);
    }

    // Waits for the program's window and takes the keyboard focus to it.
    bool findWindow()
    {
        window = run ({ "timeout", "30", "xdotool", "search", "--sync", "--onlyvisible", "--name", "^Pelimor$" })
                     .upToFirstOccurrenceOf ("\n", false, false)
                     .trim();
        if (window.isEmpty())
            return false;
        run ({ "xdotool", "windowactivate", "--sync", window }, 10000);
        return true;
    }

    // The window as it is on screen, saved beside the test binary under `name`.
    juce::Image screenshot (const juce::String& name)
    {
        const auto dump = home.getChildFile (name + ".xwd");
        run ({ "xwd", "-silent", "-id", window, "-out", dump.getFullPathName() });
        auto image = readWindowDump (dump);
        dump.deleteFile();
        if (image.isValid())
        {
            const auto picture = screens.getChildFile (name + ".png");
            picture.deleteFile();
            juce::FileOutputStream out (picture);
            if (out.openedOk())
                juce::PNGImageFormat().writeImageToStream (image, out);
        }
        return image;
    }

    // Sends input with xdotool, to the program's window made active first.
    void keys (const juce::StringArray& arguments)
    {
        run ({ "xdotool", "windowactivate", "--sync", window }, 10000);
        juce::StringArray command { "xdotool" };
        command.addArray (arguments);
        run (command);
    }

    // The editor's place inside the window: the window's frame is even on the left, right and
    // bottom, and the title bar sits on top.
    static juce::Point<int> editorOrigin (const juce::Image& window)
    {
        const int border = (window.getWidth() - designWidth) / 2;
        return { border, window.getHeight() - designHeight - border };
    }

    bool running() { return process.isRunning(); }

    juce::File home;
    juce::File screens;
    juce::String window;

private:
    juce::ChildProcess process;
};

// Polls until `done` holds or the time runs out.
bool waitFor (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::Thread::sleep (100);
    }
    return true;
}

// Why the program cannot be driven here, or nothing when it can.
juce::String missingForTheProgram()
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return "no X display (run the tests with scripts/with-display.sh)";
    for (const char* tool : { "xdotool", "xwd", "timeout", "env" })
        if (! commandExists (tool))
            return juce::String (tool) + " is not installed";
    return {};
}

// A home folder for one run of the program, not there yet.
juce::File freshHome()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory)
        .getNonexistentChildFile ("standalone-home", "", false);
}

// The editor's grain count band and the hint text of its status line, in design units.
const juce::Rectangle<int> grainBand (1020, 728, 160, 32);
const juce::Rectangle<int> statusText (34, 730, 964, 22);
} // namespace

TEST (StandaloneProgram, TourOnFirstUseAndTheComputerKeyboardPlays)
{
    if (const auto missing = missingForTheProgram(); missing.isNotEmpty())
        GTEST_SKIP() << missing;

    const auto home = freshHome();
    Program program (home);
    ASSERT_TRUE (program.start()) << PELIMOR_STANDALONE_PROGRAM;
    ASSERT_TRUE (program.findWindow()) << "the program opened no window";

    // Its first picture, once the first frames are drawn.
    juce::Thread::sleep (1500);
    const auto first = program.screenshot ("1-first-use");
    ASSERT_TRUE (first.isValid());
    ASSERT_GE (first.getWidth(), designWidth);
    ASSERT_GE (first.getHeight(), designHeight);
    const auto origin = Program::editorOrigin (first);
    const auto at = [origin] (juce::Rectangle<int> design) { return design + origin; };
    const auto gold = [] (juce::Colour c) { return nearColour (c, pelimor::ui::gold, 30); };
    // Small anti-aliased gold letters: warm pixels, far from the grey of the status line's hint.
    const auto warm = [] (juce::Colour c) {
        return c.getRed() > 110 && c.getRed() - c.getBlue() > 45 && c.getGreen() - c.getBlue() > 20;
    };

    // The tour's first step: its gold step disc, its gold "next" pill and the spotlight's gold
    // outline around the sound chip (bubble at 252, 79 below the chip's spotlight).
    EXPECT_GT (countPixels (first, at ({ 268, 93, 26, 26 }), gold), 300) << "no step disc";
    EXPECT_GT (countPixels (first, at ({ 552, 179, 76, 28 }), gold), 1200) << "no next pill";
    EXPECT_GT (countPixels (first, at ({ 266, 3, 364, 56 }), gold), 400) << "no spotlight outline";

    // Idle: nothing sounds, so no grain count at the status line's right end.
    const auto idle = program.screenshot ("2-idle");
    ASSERT_TRUE (idle.isValid());
    EXPECT_LT (changedPixels (first, idle, at (grainBand)), 10);

    // Holding A plays C3 from the computer keyboard: the processor starts grains and the
    // editor shows their count.
    program.keys ({ "keydown", "a" });
    juce::Image held;
    const bool counted = waitFor (
        [&] {
            held = program.screenshot ("3-key-held");
            return held.isValid() && changedPixels (idle, held, at (grainBand)) > 40;
        },
        8000);
    program.keys ({ "keyup", "a" });
    EXPECT_TRUE (counted) << "holding A showed no grains; see " << program.screens.getFullPathName();

    // Letting go ends the note: the count goes away again.
    const bool ended = waitFor (
        [&] {
            const auto after = program.screenshot ("4-key-released");
            return after.isValid() && changedPixels (idle, after, at (grainBand)) < 10;
        },
        15000);
    EXPECT_TRUE (ended) << "the note did not end";

    EXPECT_LT (countPixels (idle, at (statusText), warm), 5);

    // X moves the computer keyboard up an octave and says so in gold on the status line.
    program.keys ({ "key", "x" });
    juce::Image octave;
    const bool told = waitFor (
        [&] {
            octave = program.screenshot ("5-octave");
            return octave.isValid() && countPixels (octave, at (statusText), warm) > 30;
        },
        5000);
    EXPECT_TRUE (told) << "no octave message";

    // "skip" ends the tour and remembers it.
    const auto skip = at ({ 486, 179, 60, 28 }).getCentre();
    program.keys ({ "mousemove", "--window", program.window, juce::String (skip.x), juce::String (skip.y), "click", "1" });
    const auto settings = home.getChildFile (".config").getChildFile ("Pelimor").getChildFile ("Window.settings");
    EXPECT_TRUE (waitFor ([&] { return settings.loadFileAsString().contains ("seen"); }, 5000))
        << settings.getFullPathName();
    juce::Image skipped;
    EXPECT_TRUE (waitFor (
        [&] {
            skipped = program.screenshot ("6-tour-skipped");
            return skipped.isValid() && countPixels (skipped, at ({ 268, 93, 26, 26 }), gold) < 20;
        },
        5000))
        << "the tour stayed";

    EXPECT_TRUE (program.running()) << "the program ended by itself";
    home.deleteRecursively();
}

TEST (StandaloneProgram, MenusInTheEditorsLookAndNoNoteOutlivesADialog)
{
    if (const auto missing = missingForTheProgram(); missing.isNotEmpty())
        GTEST_SKIP() << missing;

    const auto home = freshHome();
    Program program (home);
    // The tour was seen before, so nothing lies over the controls.
    pelimor::setSettingIn (pelimor::settingsFileIn (home.getChildFile (".config")), "guide", "seen");
    ASSERT_TRUE (program.start()) << PELIMOR_STANDALONE_PROGRAM;
    ASSERT_TRUE (program.findWindow()) << "the program opened no window";

    juce::Thread::sleep (1500);
    const auto idle = program.screenshot ("7-idle");
    ASSERT_TRUE (idle.isValid());
    const auto origin = Program::editorOrigin (idle);
    const auto at = [origin] (juce::Rectangle<int> design) { return design + origin; };
    const auto click = [&] (juce::Point<int> design) {
        const auto p = design + origin;
        program.keys ({ "mousemove", "--window", program.window, juce::String (p.x), juce::String (p.y), "click", "1" });
    };

    // The sound menu opens under its chip on the look's dark background, not the framework's grey.
    const juce::Rectangle<int> underTheChip (284, 70, 140, 220);
    const auto menuBackground = [] (juce::Colour c) { return nearColour (c, juce::Colour (0xFF141924), 8); };
    click ({ 390, 31 });
    juce::Image menu;
    EXPECT_TRUE (waitFor (
        [&] {
            menu = program.screenshot ("8-sound-menu");
            return menu.isValid() && countPixels (menu, at (underTheChip), menuBackground) > 140 * 220 / 2;
        },
        5000))
        << "no menu in the editor's look; see " << program.screens.getFullPathName();
    program.keys ({ "key", "Escape" });
    EXPECT_TRUE (waitFor (
        [&] {
            const auto closed = program.screenshot ("9-menu-closed");
            return closed.isValid() && countPixels (closed, at (underTheChip), menuBackground) < 140 * 220 / 10;
        },
        5000))
        << "the menu stayed";

    // A held A is let go while the open dialog has the keys: the note ends all the same.
    program.keys ({ "keydown", "a" });
    EXPECT_TRUE (waitFor (
        [&] {
            const auto held = program.screenshot ("10-key-held");
            return held.isValid() && changedPixels (idle, held, at (grainBand)) > 40;
        },
        8000))
        << "holding A showed no grains";
    click ({ 564, 31 });
    const auto dialog = run ({ "timeout", "20", "xdotool", "search", "--sync", "--onlyvisible", "--name",
                               "^Open a sound or a preset$" })
                            .upToFirstOccurrenceOf ("\n", false, false)
                            .trim();
    EXPECT_TRUE (dialog.isNotEmpty()) << "no open dialog";
    run ({ "xdotool", "keyup", "a" });
    if (dialog.isNotEmpty())
    {
        run ({ "xdotool", "windowactivate", "--sync", dialog }, 10000);
        run ({ "xdotool", "key", "Escape" });
        EXPECT_TRUE (waitFor ([&] { return run ({ "xdotool", "search", "--onlyvisible", "--name",
                                                  "^Open a sound or a preset$" }).isEmpty(); },
                              10000))
            << "the dialog stayed";
    }
    const bool ended = waitFor (
        [&] {
            const auto after = program.screenshot ("11-after-the-dialog");
            return after.isValid() && changedPixels (idle, after, at (grainBand)) < 10;
        },
        15000);
    EXPECT_TRUE (ended) << "the note went on after the dialog closed";

    EXPECT_TRUE (program.running()) << "the program ended by itself";
    home.deleteRecursively();
}
