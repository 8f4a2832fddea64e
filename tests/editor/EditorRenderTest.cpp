/*
 * Paints the plugin's editor into images and checks the pixels. One group of tests looks for
 * expected colours and amounts of light at places given in the 1180 by 760 design, multiplied by
 * width / 1180 for the size at hand. The other compares whole pictures with stored PNG files and
 * checks that this comparison notices small edits. The fixture's single editor keeps its size,
 * view and state from one rendering to the next, so tests that change something in a loop set it
 * anew or put it back.
 */
#include "EditorProbe.h"
#include "EditorTestSupport.h"
#include "editor/Layout.h"
#include "ui/Fonts.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

using namespace pelimor;

namespace
{
struct Size
{
    int width, height;
};

// The design size, then the same shape at scales 0.6 (1180 * 0.6 = 708, 760 * 0.6 = 456) and 2.
// The common aspect ratio lets the tests derive the scale from the width alone.
const Size sizes[] = { { 1180, 760 }, { 708, 456 }, { 2360, 1520 } };

// The order of the members matters. The old settings file goes first, then the tour is marked as
// seen, and both must happen before an editor opens. The editor comes after the processor it works
// on, so it is destroyed before it.
struct EditorRender : ::testing::Test
{
    test::CleanSettings settings;
    test::TourSeen tourSeen; // the pictures show the window without the tour over it
    PelimorProcessor processor;
    std::unique_ptr<PelimorEditor> editor;

    void SetUp() override
    {
        processor.setPresetName ("Night Garden");
        processor.setCurrentSample (test::makeUserSound ("Rain on Tin", -1.0f, 0.0f));
        editor = std::make_unique<PelimorEditor> (processor);
        // These pictures are of the editor's own painting; the galaxy view has pictures of its own.
        PelimorEditorProbe (*editor).galaxy().setVisible (false);
    }

    juce::Image renderAt (Size size)
    {
        editor->setSize (size.width, size.height);
        return test::renderComponent (*editor);
    }

    // Rounds outwards so that partly covered pixels are kept: (306, 27, 170, 24) at scale 0.6
    // gives x from 183 up to 286 and y from 16 up to 31, far edges excluded.
    static juce::Rectangle<int> scaled (juce::Rectangle<float> design, float scale)
    {
        return (design * scale).getSmallestIntegerContainer();
    }

    // Brightness is the largest of red, green and blue on a scale of 0 to 1, and the limit itself
    // doesn't count: at 0.6 a pixel needs a channel above 153. An area outside the image gives 0.
    static int brightPixelsAbove (const juce::Image& image, juce::Rectangle<int> area, float brightness)
    {
        int n = 0;
        area = area.getIntersection (image.getBounds());
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y).getBrightness() > brightness ? 1 : 0;
        return n;
    }

    static int brightPixels (const juce::Image& image, juce::Rectangle<int> area)
    {
        return brightPixelsAbove (image, area, 0.6f);
    }
};

juce::File referenceFolder()
{
    return juce::File (PELIMOR_TEST_DATA_DIR).getSiblingFile ("editor").getChildFile ("reference");
}

bool regenerating()
{
    return juce::SystemStats::getEnvironmentVariable ("PELIMOR_UPDATE_REFERENCES", {}) == "1";
}

// The reference pictures were drawn with the face that the setup installs.
bool referenceFaceInstalled()
{
    return ui::uiFont (13.5f, false).getTypefacePtr()->getName() == "DejaVu Sans";
}

constexpr int referenceTolerance = 24;  // per channel, for small differences of anti-aliasing
// At 1180 by 760 there are 896800 pixels, so 89 may exceed the tolerance and 90 are too many.
constexpr double referenceShare = 0.0001; // of the pixels may differ by more
} // namespace

// The points lie above the panel, which starts at 440 in the simple view. With the galaxy view
// hidden they must match the plain background exactly, so even a faint drawing there fails the
// test.
TEST_F (EditorRender, BackgroundOutsideThePanel)
{
    for (const auto size : sizes)
    {
        const auto image = renderAt (size);
        const float s = (float) size.width / 1180.0f;
        ASSERT_EQ (image.getWidth(), size.width);
        ASSERT_EQ (image.getHeight(), size.height);
        for (auto p : { juce::Point<float> (590, 200), juce::Point<float> (40, 420), juce::Point<float> (1150, 300) })
            EXPECT_EQ (image.getPixelAt ((int) (p.x * s), (int) (p.y * s)).getARGB(), 0xFF0C0F17u)
                << size.width << " at " << p.x << ", " << p.y;
    }
}

// Rebuilds the list of stars and looks for light where the bright ones should be. This holds only
// while seed, order of draws and ranges here agree with those of the painting code, so a change to
// the stars has to be made in both places.
TEST_F (EditorRender, PanelStarsLightTheirSquares)
{
    // The stars of the panel from the galaxy's foot (440 in the simple view) down.
    juce::Random random (42);
    struct Star { float size, x, y; bool bright; };
    std::vector<Star> stars;
    for (int i = 0; i < 170; ++i)
    {
        // The draws must stay in the order size, x, y; swapping them or adding one would move the
        // stars that follow.
        const float size = random.nextFloat() + 0.8f;
        const float x = random.nextFloat() * 1180.0f;
        const float y = random.nextFloat() * 320.0f + 440.0f;
        stars.push_back ({ size, x, y, i % 4 == 0 });
    }

    // The panel alone, without the controls over it.
    for (auto* child : PelimorEditorProbe (*editor).content().getChildren())
        child->setVisible (false);
    // Accepts a star whose square, widened by 4 units on each side, touches no other star and
    // stays between 442 and 726, clear of the panel's upper edge and the hint line. The star
    // itself is recognised by its address, so the argument must be an element of the list, not a
    // copy.
    const auto clearOfOthers = [&stars] (const Star& star) {
        const juce::Rectangle<float> around (star.x - 4, star.y - 4, star.size + 8, star.size + 8);
        if (around.getBottom() > 726 || around.getY() < 442)
            return false;
        for (const auto& other : stars)
            if (&other != &star && around.intersects (juce::Rectangle<float> (other.x, other.y, other.size, other.size)))
                return false;
        return true;
    };

    const auto background = juce::Colour (0xFF0C0F17).getBrightness() * 255.0f;
    for (const auto size : sizes)
    {
        const auto image = renderAt (size);
        const float s = (float) size.width / 1180.0f;
        int checked = 0;
        for (const auto& star : stars)
        {
            if (! star.bright || star.size < 1.4f || ! clearOfOthers (star))
                continue;
            const auto area = scaled ({ star.x, star.y, star.size, star.size }, s).expanded (1);
            // Summing the light above the background makes the result nearly independent of the
            // pixel grid: one fully covered pixel and four quarter-covered ones add about the
            // same.
            double excess = 0.0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    excess += image.getPixelAt (x, y).getBrightness() * 255.0f - background;
            // A full pixel of the bright stars adds about 66/255 of the text colour.
            const double expected = (star.size * s) * (star.size * s) * 0.26 * (244.0 - background);
            // The same square a few units away holds no star, only the faint grain.
            const auto empty = area.translated (juce::roundToInt (3 * s + 3), 0);
            // Measures the grain in the same way so that it can be subtracted. The shift is 6, 5
            // and 9 pixels at the three sizes, enough to clear the star's own widened square.
            double elsewhere = 0.0;
            for (int y = empty.getY(); y < empty.getBottom(); ++y)
                for (int x = empty.getX(); x < empty.getRight(); ++x)
                    elsewhere += image.getPixelAt (x, y).getBrightness() * 255.0f - background;
            // A star of size 1.5 at scale 1 is expected to add 2.25 * 0.26 * 221, about 129. The
            // square beside it must then stay below about 45, and the star must exceed that square
            // by more than about 58.
            EXPECT_LT (elsewhere, 0.35 * expected) << size.width << " beside the star at " << star.x;
            EXPECT_GT (excess - elsewhere, 0.45 * expected) << size.width << " star at " << star.x << ", " << star.y;
            ++checked;
        }
        // Keeps the test from passing when the filter above has let through hardly a star.
        EXPECT_GE (checked, 3);
    }
}

TEST_F (EditorRender, ChipTextsAndTheHint)
{
    for (const auto size : sizes)
    {
        const float s = (float) size.width / 1180.0f;
        const auto soundValue = scaled ({ 272 + 34, 8 + 19, 170, 24 }, s);
        const auto presetValue = scaled ({ 636 + 34, 8 + 19, 200, 24 }, s);
        const auto captions = scaled ({ 272 + 34, 8 + 5, 170, 14 }, s);
        const auto hint = scaled ({ 34, 730, 964, 22 }, s);

        auto image = renderAt (size);
        // The area of text grows with the square of the scale, so the threshold does too: 100
        // pixels at scale 1, 36 at 0.6 and 400 at 2.
        const int pixelScale = juce::roundToInt (s * s * 100.0f);
        EXPECT_GT (brightPixels (image, soundValue), pixelScale) << size.width;
        EXPECT_GT (brightPixels (image, presetValue), pixelScale) << size.width;
        EXPECT_GT (test::countPixelsNear (image, captions, juce::Colour (0xFFA3A7A9), 50), pixelScale / 10) << size.width;
        EXPECT_GT (brightPixelsAbove (image, hint, 0.3f), pixelScale) << size.width;
        EXPECT_EQ (test::countPixelsNear (image, hint, ui::pink, 40), 0);

        // Without a preset name the value line is empty; a message turns the hint pink.
        processor.setPresetName ({});
        PelimorEditorProbe probe (*editor);
        probe.showMessage ("This preset can't be read.", true);
        probe.update (0.0f);
        image = renderAt (size);
        EXPECT_EQ (brightPixels (image, presetValue), 0) << size.width;
        EXPECT_GT (test::countPixelsNear (image, hint, ui::pink, 40), pixelScale / 2) << size.width;

        // Puts the name back and runs updates until the message has gone, because the next size
        // begins by requiring a hint without a single pink pixel.
        processor.setPresetName ("Night Garden");
        probe.showMessage ({}, false);
        for (int i = 0; i < 180; ++i)
            probe.update (0.0f);
    }
}

TEST_F (EditorRender, LogoRingInGold)
{
    for (const auto size : sizes)
    {
        const float s = (float) size.width / 1180.0f;
        const auto image = renderAt (size);
        // The ring's centre sits at (130.5, 31.4) in design units.
        EXPECT_GT (test::countPixelsNear (image, scaled ({ 118, 19, 25, 25 }, s), ui::gold, 40),
                   juce::roundToInt (12 * s * s)) << size.width;
        EXPECT_GT (brightPixels (image, scaled ({ 30, 12, 70, 40 }, s)), juce::roundToInt (60 * s * s));
    }
}

TEST_F (EditorRender, FullViewSectionHeadings)
{
    PelimorEditorProbe (*editor).setSimpleView (false);
    for (const auto size : sizes)
    {
        const float s = (float) size.width / 1180.0f;
        const auto image = renderAt (size);
        for (const auto& section : sectionTable)
        {
            const float x = (float) layout::sectionX (section);
            // The dot is read 13 units into the section; at scale 2 its y of 503.5 becomes row
            // 1007. The wide tolerance leaves room for smoothed edges.
            const auto dot = image.getPixelAt (juce::roundToInt ((x + 13.0f) * s), juce::roundToInt (503.5f * s));
            const auto colour = juce::Colour (section.colour);
            EXPECT_NEAR (dot.getRed(), colour.getRed(), 40) << section.name << " at " << size.width;
            EXPECT_NEAR (dot.getGreen(), colour.getGreen(), 40) << section.name << " at " << size.width;
            EXPECT_NEAR (dot.getBlue(), colour.getBlue(), 40) << section.name << " at " << size.width;
            EXPECT_GT (test::countPixelsNear (image, scaled ({ x + 25, 494, 60, 18 }, s), colour, 40),
                       juce::roundToInt (10 * s * s)) << section.name;
        }
        // The panel starts at 372 in the full view.
        EXPECT_EQ (image.getPixelAt (juce::roundToInt (590 * s), juce::roundToInt (360 * s)).getARGB(), 0xFF0C0F17u);
    }
}

TEST_F (EditorRender, PanelAndLogoFollowThePalette)
{
    PelimorEditorProbe probe (*editor);
    const auto ember = ui::paletteForTone (-1.0f);
    for (const auto size : sizes)
    {
        const float s = (float) size.width / 1180.0f;
        // Paints once with another palette first. If the editor reused painted parts after the
        // change, their old colours would fail the checks below.
        probe.scene().palette = ui::paletteForTone (0.0f);
        (void) renderAt (size);
        probe.scene().palette = ember;
        const auto image = renderAt (size);

        EXPECT_EQ (image.getPixelAt ((int) (590 * s), (int) (200 * s)), ember[9]) << size.width;
        // The panel, drawn afresh: its mean is the new background plus a little grain and starlight.
        // A band of the panel between the knobs and the status line.
        const auto panel = scaled ({ 20, 704, 1140, 22 }, s);
        EXPECT_NEAR (test::meanBrightness (image, panel), ember[9].getBrightness() * 255.0f, 4.0) << size.width;
        // At scale 1 the strip has 1140 * 22 = 25080 pixels, and more than 12540 must be close to
        // the background. A mean alone could also come from a mixture of wrong colours.
        EXPECT_GT (test::countPixelsNear (image, panel, ember[9], 3), panel.getWidth() * panel.getHeight() / 2);
        // The wordmark takes the new bright text colour.
        EXPECT_GT (test::countPixelsNear (image, scaled ({ 26, 10, 80, 46 }, s), ember[12], 12),
                   juce::roundToInt (30 * s * s)) << size.width;
    }
}

// Compares with the stored pictures, or writes them when the environment variable is 1. A run that
// writes compares nothing, so it can pass whatever the editor looks like.
TEST_F (EditorRender, MatchesTheReferencePictures)
{
    if (! referenceFaceInstalled() && ! regenerating())
        GTEST_SKIP() << "the reference pictures need the DejaVu Sans face (fonts-dejavu-core)";

    const struct { const char* file; Size size; bool simple; int mode; } cases[] = {
        { "simple-1180.png", { 1180, 760 }, true, 0 },
        { "simple-708.png", { 708, 456 }, true, 0 },
        { "full-1180.png", { 1180, 760 }, false, 0 },
        { "full-2360.png", { 2360, 1520 }, false, 0 },
        { "full-sequence-1180.png", { 1180, 760 }, false, 1 },
        { "simple-slice-1180.png", { 1180, 760 }, true, 2 },
    };
    juce::PNGImageFormat png;
    auto* mode = processor.apvts.getParameter ("mode");
    for (const auto& c : cases)
    {
        // The setter takes a value from 0 to 1, so the mode number is converted first. Mode and
        // view are set for each case because they carry over, and the update lets the editor
        // follow them before it is painted.
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) c.mode));
        PelimorEditorProbe (*editor).setSimpleView (c.simple);
        PelimorEditorProbe (*editor).update (0.0f);
        const auto image = renderAt (c.size);
        const auto file = referenceFolder().getChildFile (c.file);
        if (regenerating())
        {
            file.getParentDirectory().createDirectory();
            // juce::FileOutputStream starts at the end of an existing file, so without this the
            // new picture would be written behind the old one.
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (png.writeImageToStream (image, out));
            continue;
        }
        const auto reference = juce::ImageFileFormat::loadFrom (file);
        ASSERT_TRUE (reference.isValid()) << file.getFullPathName();
        const auto difference = test::compareImages (image, reference, referenceTolerance);
        EXPECT_FALSE (difference.sizesDiffer) << c.file;
        EXPECT_LE (difference.shareOver, referenceShare) << c.file << ", largest difference " << difference.largest;
    }
}

// Tests the comparison itself with the limits of the reference test. If they were loosened until
// an added letter or a slightly turned knob went unnoticed, this would fail.
TEST_F (EditorRender, ReferenceComparisonCatchesChanges)
{
    const auto image = renderAt ({ 1180, 760 });
    EXPECT_LE (test::compareImages (image, image.createCopy(), 0).shareOver, 0.0);

    // Small changes of what the window shows are more than the comparison lets through.
    PelimorEditorProbe probe (*editor);
    // Applies one change, measures it against the first picture and takes it back. Without the
    // second update the next measurement could still include this change.
    const auto differenceAfter = [&] (auto change, auto undo) {
        change();
        probe.update (0.0f);
        const auto share = test::compareImages (image, renderAt ({ 1180, 760 }), referenceTolerance).shareOver;
        undo();
        probe.update (0.0f);
        return share;
    };
    const double oneLetter = differenceAfter ([this] { processor.setPresetName ("Night Gardens"); },
                                              [this] { processor.setPresetName ("Night Garden"); });
    const double grainCount = differenceAfter ([this] { processor.engine.activeGrainCount = 1; },
                                               [this] { processor.engine.activeGrainCount = 0; });
    const double undoActive = differenceAfter ([this] { processor.undoStack.push_back (processor.makeSnapshot()); },
                                               [this] { processor.undoStack.clear(); });
    auto* spray = processor.apvts.getParameter ("spray");
    const float sprayBefore = spray->getValue();
    // The setter works in the normalised range, so this turns the knob by 2 percent of its travel.
    const double knobTurned = differenceAfter ([&] { spray->setValueNotifyingHost (sprayBefore + 0.02f); },
                                               [&] { spray->setValueNotifyingHost (sprayBefore); });
    for (double share : { oneLetter, grainCount, undoActive, knobTurned })
        EXPECT_GT (share, referenceShare);
    // Confirms that the four changes were really taken back and did not add to one another's
    // shares.
    EXPECT_LE (test::compareImages (image, renderAt ({ 1180, 760 }), referenceTolerance).shareOver, 0.0);

    // So is the other view, and a picture of another size.
    PelimorEditorProbe (*editor).setSimpleView (false);
    EXPECT_GT (test::compareImages (image, renderAt ({ 1180, 760 }), referenceTolerance).shareOver, referenceShare);
    EXPECT_TRUE (test::compareImages (image, renderAt ({ 708, 456 }), referenceTolerance).sizesDiffer);
}

// The picture to compare with is taken after the mode change and its update, so the measured
// difference comes from the edited step and not from the switch to the sequence.
TEST_F (EditorRender, ReferenceComparisonCatchesAStepEdit)
{
    PelimorEditorProbe probe (*editor);
    auto* mode = processor.apvts.getParameter ("mode");
    mode->setValueNotifyingHost (mode->convertTo0to1 (1.0f));
    probe.update (0.0f);
    const auto before = renderAt ({ 1180, 760 });
    processor.steps[3].slice = 6; // the slice lane shows
    probe.update (0.0f);
    EXPECT_GT (test::compareImages (before, renderAt ({ 1180, 760 }), referenceTolerance).shareOver, referenceShare);
}
