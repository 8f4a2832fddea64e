/*
 * Renders the galaxy view in fixed scenes and checks the pictures pixel by pixel. A RenderCase
 * names a scene; render() builds a new rig for it, runs its set-up and hands back the picture, and
 * compare() and matches() judge that picture against a stored PNG. With the update flag set, the
 * same path ends in writing the PNG instead. The other tests turn to the drawing itself: they
 * repeat a scene, change it slightly, redraw it in other band sizes or vector widths, or work out
 * its pixels again from the light. Where the picture must not change, they ask for exact equality.
 */
#include "GalaxyTestSupport.h"
#include "UiTestSupport.h"
#include "ui/Geometry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

using namespace pelimor;

namespace
{
// Reference pictures live beside this file; PELIMOR_UPDATE_GALAXY_REFERENCES=1 writes them anew.
juce::File referenceFolder()
{
    return juce::File (PELIMOR_TEST_DATA_DIR).getSiblingFile ("ui").getChildFile ("reference");
}

bool updatingReferences()
{
    const char* flag = std::getenv ("PELIMOR_UPDATE_GALAXY_REFERENCES");
    return flag != nullptr && juce::String (flag) == "1";
}

struct Difference
{
    // When this is set, the comparison stopped before it counted, and the numbers below are still
    // 0, so they say nothing.
    bool sizesDiffer = false;
    double meanLevels = 0.0;      // mean absolute channel difference, 0..255
    double shareOver = 0.0;       // share of pixels with a channel more than `levels` apart
    int largest = 0;
};

// Red, green and blue are compared, alpha is not. The levels argument bears on shareOver alone;
// meanLevels and largest take in differences of one level too.
Difference compare (const juce::Image& a, const juce::Image& b, int levels)
{
    Difference d;
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
    {
        d.sizesDiffer = true;
        return d;
    }
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    double sum = 0.0;
    long over = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto ca = pa.getPixelColour (x, y), cb = pb.getPixelColour (x, y);
            const int dr = std::abs ((int) ca.getRed() - (int) cb.getRed());
            const int dg = std::abs ((int) ca.getGreen() - (int) cb.getGreen());
            const int db = std::abs ((int) ca.getBlue() - (int) cb.getBlue());
            // The worst channel decides for the whole pixel, so a pixel is counted once in the
            // share however many of its channels are off, while the sum for the mean takes the
            // three channels one by one.
            const int worst = juce::jmax (dr, dg, db);
            sum += dr + dg + db;
            d.largest = juce::jmax (d.largest, worst);
            if (worst > levels)
                ++over;
        }
    const double pixels = (double) a.getWidth() * (double) a.getHeight();
    d.meanLevels = sum / (3.0 * pixels);
    d.shareOver = (double) over / pixels;
    return d;
}

// Within tolerance: at most 0.1 % of the pixels more than 2 levels apart, and a mean difference of
// at most 0.05 levels. Rounding differences of another compiler or maths library move a few pixels
// by a level; a change to the picture moves many.
constexpr int tolerance = 2;

bool matches (const Difference& d)
{
    // The two limits catch different changes. At 1180 by 440, which is 519200 pixels, up to 519
    // may be over the tolerance. A shift of the whole picture by one level leaves that share at 0,
    // but its mean of 1.0 fails the second limit.
    return ! d.sizesDiffer && d.shareOver <= 0.001 && d.meanLevels <= 0.05;
}

struct RenderCase
{
    const char* name;
    int height;
    float transform;
    std::function<void (test::GalaxyRig&)> setUp;
    bool painted; // the whole paint (image, overlays, hint) rather than the rendered picture
};

// voices may be at most 3, the length of places. Voices and grains come after the 120 ticks, and
// the 8 ticks at the end let the view take them in before the picture. Nothing here is random: the
// remainders by 3, 5 and 7 vary the grains in a fixed pattern that does not repeat within the 48.
void playScene (test::GalaxyRig& rig, float tone, int voices)
{
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.setParameter ("mode", 0);
    rig.setParameter ("tone", tone);
    rig.setParameter ("wind", 40.0f);
    rig.setParameter ("position", 35.0f);
    rig.ticks (120);
    const float places[] = { 0.35f, 0.7f, 0.55f };
    for (int v = 0; v < voices; ++v)
        rig.setVoice (v, 60 + 7 * v, places[v], 0.8f, v + 1);
    for (int i = 0; i < 48; ++i)
        rig.queue.push (test::grainAt (0.3f + 0.01f * (float) i, 0.3f + 0.014f * (float) i, (float) (i % 3) * 7.0f,
                                       i % 5 == 0, (float) (i % 7 - 3) * 0.2f, 0.1f + 0.02f * (float) i));
    rig.ticks (8);
}

// Other tests use entries 0 and 1 by index, the empty view and the play scene, so new cases belong
// at the end. The name serves as the file name of the reference and, with its hyphens replaced, as
// the test name.
const RenderCase renderCases[] = {
    { "galaxy-empty", 440, 1.0f, [] (test::GalaxyRig& rig) { rig.ticks (30); }, false },
    { "galaxy-play", 440, 1.0f, [] (test::GalaxyRig& rig) { playScene (rig, 0.0f, 2); }, false },
    { "galaxy-slice-ember", 372, 1.25f,
      [] (test::GalaxyRig& rig) {
          rig.processor.setCurrentSample (test::makeGalaxySound());
          rig.setParameter ("mode", 2);
          rig.setParameter ("slicing", 1.0f);
          rig.setParameter ("tone", -70.0f);
          rig.setParameter ("air", 80.0f);
          rig.ticks (90);
          rig.setVoice (0, 64, 0.5f, 0.9f, 1);
          for (int i = 0; i < 30; ++i)
              rig.queue.push (test::grainAt (0.5f + 0.004f * (float) i, 0.8f));
          rig.ticks (10);
      },
      false },
    { "galaxy-reveal-cyan", 372, 1.5f,
      [] (test::GalaxyRig& rig) {
          rig.setParameter ("tone", 75.0f);
          rig.setParameter ("wind", 100.0f);
          rig.ticks (60);
          // The sound arrives late here: 12 ticks, 0.4 s, pass before the picture, where the other
          // scenes with a sound run at least 90.
          rig.processor.setCurrentSample (test::makeGalaxySound());
          rig.ticks (12);
      },
      false },
    { "galaxy-paint-slice", 440, 1.0f,
      [] (test::GalaxyRig& rig) {
          rig.processor.setCurrentSample (test::makeGalaxySound());
          rig.setParameter ("mode", 2);
          rig.ticks (90);
          rig.setVoice (0, 65, 0.66f, 0.9f, 1);
          rig.queue.push (test::grainAt (0.66f));
          rig.ticks (4);
          rig.view->mouseMove (test::mouseAt (*rig.view, rig.view->armPoint (0.62f)));
          // The button stays down for the snapshot; render() sends the release afterwards.
          rig.view->mouseDown (test::mouseAt (*rig.view, rig.view->armPoint (0.62f)));
          rig.ticks (1);
      },
      true },
};

// The picture of one case: a fresh processor and view, fixed seeds, frames of exactly 1/30 s.
juce::Image render (const RenderCase& c)
{
    test::GalaxyRig rig (1180, c.height);
    juce::Component content;
    content.setBounds (0, 0, 1180, 760);
    content.addAndMakeVisible (*rig.view);
    content.setTransform (juce::AffineTransform::scale (c.transform));
    c.setUp (rig);
    // The copy is needed because juce::Image objects share their pixels: without it the picture
    // would change with later drawing into the same image.
    juce::Image picture = c.painted ? rig.view->createComponentSnapshot (rig.view->getLocalBounds(), false, 1.0f)
                                    : rig.probe().image().createCopy();
    rig.view->mouseUp (test::mouseAt (*rig.view, { 0.0f, 0.0f }));
    content.removeChildComponent (rig.view.get());
    return picture;
}

juce::Image loadReference (const juce::String& name)
{
    return juce::ImageFileFormat::loadFrom (referenceFolder().getChildFile (name + ".png"));
}

void writeReference (const juce::String& name, const juce::Image& picture)
{
    referenceFolder().createDirectory();
    const auto file = referenceFolder().getChildFile (name + ".png");
    // A juce::FileOutputStream on an existing file writes at its end, so the old picture has to go
    // first, or the new one would be appended to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat().writeImageToStream (picture, out);
}
} // namespace

class GalaxyRender : public ::testing::TestWithParam<int>
{
};

TEST_P (GalaxyRender, MatchesItsReference)
{
    const auto& c = renderCases[GetParam()];
    const auto picture = render (c);
    if (updatingReferences())
    {
        writeReference (c.name, picture);
        return;
    }
    const auto reference = loadReference (c.name);
    ASSERT_TRUE (reference.isValid()) << "no reference " << c.name
                                      << ".png; run with PELIMOR_UPDATE_GALAXY_REFERENCES=1 to make it";
    const auto d = compare (picture, reference, tolerance);
    EXPECT_TRUE (matches (d)) << c.name << ": " << d.shareOver * 100.0 << " % of pixels over tolerance, mean "
                              << d.meanLevels << " levels, largest " << d.largest
                              << (d.sizesDiffer ? ", sizes differ" : "");
}

INSTANTIATE_TEST_SUITE_P (Cases, GalaxyRender, ::testing::Range (0, (int) std::size (renderCases)),
                          [] (const ::testing::TestParamInfo<int>& param) {
                              // Test names may hold letters, digits and underscores, so
                              // "galaxy-play" becomes galaxy_play here, while the file keeps its
                              // hyphen.
                              return juce::String (renderCases[param.param].name).replaceCharacter ('-', '_').toStdString();
                          });

TEST (GalaxyRenderChecks, SameInputsGiveTheSamePicture)
{
    const auto a = render (renderCases[1]);
    const auto b = render (renderCases[1]);
    // With largest at 0, no colour channel differs. The reference test rests on this: a scene that
    // varied from run to run could not be held to a stored picture.
    const auto d = compare (a, b, 0);
    EXPECT_EQ (d.largest, 0);
    EXPECT_EQ (d.meanLevels, 0.0);
}

TEST (GalaxyRenderChecks, TheComparisonCatchesSmallChanges)
{
    const auto reference = render (renderCases[1]);
    const struct { const char* change; std::function<void (test::GalaxyRig&)> setUp; } changes[] = {
        { "a warmer tone", [] (test::GalaxyRig& rig) { playScene (rig, -25.0f, 2); } },
        { "one more voice", [] (test::GalaxyRig& rig) { playScene (rig, 0.0f, 3); } },
        { "one frame later", [] (test::GalaxyRig& rig) { playScene (rig, 0.0f, 2); rig.ticks (1); } },
    };
    for (const auto& change : changes)
    {
        // Height, scale and the kind of picture are those of renderCases[1], so the change to the
        // scene is the only difference, and it is judged by the limits of the reference test.
        const RenderCase changed { "changed", 440, 1.0f, change.setUp, false };
        const auto d = compare (render (changed), reference, tolerance);
        EXPECT_FALSE (matches (d)) << change.change << ": " << d.shareOver * 100.0 << " % over, mean " << d.meanLevels;
    }
}

TEST (GalaxyRenderChecks, PictureProperties)
{
    // Black space keeps its dither: light 0 gives 0 or 1 (plus the space colour); the bottom
    // row melts into the window background; the core is bright and warm.
    test::GalaxyRig rig;
    rig.processor.setCurrentSample (test::makeGalaxySound());
    rig.ticks (120);
    const auto& image = rig.probe().image();
    const auto bg = rig.scene.palette[9];
    const int last = image.getHeight() - 1;
    for (int x = 0; x < image.getWidth(); x += 37)
    {
        const auto c = image.getPixelAt (x, last);
        EXPECT_LE (std::abs ((int) c.getRed() - (int) bg.getRed()), 2) << x;
        EXPECT_LE (std::abs ((int) c.getBlue() - (int) bg.getBlue()), 2) << x;
        EXPECT_EQ (c.getAlpha(), 255);
    }
    const auto core = rig.view->armPoint (0.5f);
    const auto centre = image.getPixelAt ((int) core.x, (int) core.y);
    EXPECT_GT (centre.getRed(), 200);
    EXPECT_GT (centre.getGreen(), 180);
    // Every pixel is opaque; far from the galaxy, the top corners are dark.
    EXPECT_EQ (test::smallestAlpha (image), 255);
    const auto corner = image.getPixelAt (3, 3);
    EXPECT_LT (corner.getRed() + corner.getGreen() + corner.getBlue(), 120);
}

TEST (GalaxyRenderChecks, HintsAndTheDropVeilArePainted)
{
    // The hint is drawn in bright text across the band 112..152; the veil darkens everything.
    const auto brightTextIn = [] (const juce::Image& image, juce::Colour text, juce::Rectangle<int> area) {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                if (std::abs ((int) c.getRed() - (int) text.getRed()) < 30 && std::abs ((int) c.getGreen() - (int) text.getGreen()) < 30
                    && std::abs ((int) c.getBlue() - (int) text.getBlue()) < 30)
                    ++count;
            }
        return count;
    };
    // The veil lifts black space a little towards the window colour and dims the bright core.
    const auto coreBrightness = [] (const juce::Image& image, juce::Point<float> core) {
        return image.getPixelAt ((int) core.x, (int) core.y).getBrightness();
    };

    // The order matters: the plain case, with sound and neither loading nor drop, has to come
    // before the drop case, which is measured against its brightness.
    const struct { bool sound, loading, drop; bool hint; } cases[] = {
        { false, false, false, true }, { true, false, false, false }, { true, true, false, true }, { true, false, true, true },
    };
    float plainBrightness = 0.0f;
    for (const auto& c : cases)
    {
        test::GalaxyRig rig;
        if (c.sound)
            rig.processor.setCurrentSample (test::makeGalaxySound());
        rig.processor.loading = c.loading;
        rig.ticks (60);
        rig.view->setDropHighlight (c.drop);
        const auto picture = rig.view->createComponentSnapshot (rig.view->getLocalBounds(), false, 1.0f);
        const int text = brightTextIn (picture, rig.scene.palette[12], { 440, 112, 300, 40 });
        EXPECT_EQ (text > 150, c.hint) << c.sound << c.loading << c.drop << ": " << text;
        const float core = coreBrightness (picture, rig.view->armPoint (0.5f));
        if (c.sound && ! c.loading && ! c.drop)
            plainBrightness = core;
        if (c.drop)
        {
            EXPECT_LT (core, plainBrightness * 0.75f);
        }
        rig.processor.loading = false;
    }

    // Before any buffer exists the view is space-coloured, with its hint.
    test::GalaxyRig fresh;
    const auto picture = fresh.view->createComponentSnapshot (fresh.view->getLocalBounds(), false, 1.0f);
    EXPECT_EQ (picture.getPixelAt (5, 5), fresh.scene.palette[0]);
    EXPECT_GT (brightTextIn (picture, fresh.scene.palette[12], { 440, 112, 300, 40 }), 150);
}

TEST (GalaxyRenderChecks, BandsDrawTheSamePictureAsOneBuffer)
{
    // A busy frame drawn in bands of rows must equal, pixel for pixel, the frame drawn at once.
    test::GalaxyRig rig;
    playScene (rig, 30.0f, 3);
    auto probe = rig.probe();
    const int rows = probe.bandRows();
    // With bands under a quarter of the height there are more than four of them; a single band
    // would make the comparison with the whole frame empty.
    ASSERT_LT (rows, probe.renderHeight() / 4);

    probe.compose (0.0f); // no time passes, so the stars stay where they are
    const auto banded = probe.image().createCopy();
    probe.setBandRows (probe.renderHeight());
    probe.compose (0.0f);
    const auto whole = probe.image().createCopy();
    probe.setBandRows (rows);
    probe.compose (0.0f);
    const auto again = probe.image().createCopy();

    EXPECT_EQ (compare (banded, whole, 0).largest, 0);
    EXPECT_EQ (compare (banded, again, 0).largest, 0);
    // compare() leaves largest at 0 for pictures of different size, so this passes only if the
    // sizes agree and the pixels do not.
    EXPECT_GT (compare (banded, render (renderCases[0]), 0).largest, 0) << "the comparison sees a different picture";
}

TEST (GalaxyRenderChecks, EveryPixelIsTheToneMappedLight)
{
    // The frame's light is the static layer plus the frame's splats in their order; each pixel is
    // m / (1 + m) with m = c + c^2 / 2, scaled, over the fading floor, plus its dither.
    test::GalaxyRig rig;
    playScene (rig, -20.0f, 2);
    auto probe = rig.probe();
    probe.compose (0.0f);
    const int w = probe.renderWidth(), h = probe.renderHeight();

    // This is a copy, so the splats are added to it and not to the view's own layer. Float sums
    // depend on their order, so another order of splats could end in slightly different light.
    std::vector<ui::LightCell> light = probe.staticLayer();
    const auto canvas = ui::LightCanvas::of (light, w, h);
    for (const auto& splat : probe.splats())
        ui::drawSplat (canvas, splat);

    const auto bg = rig.scene.palette[9];
    const auto& dither = probe.ditherTable();
    const juce::Image::BitmapData pixels (probe.image(), juce::Image::BitmapData::readOnly);
    int wrong = 0;
    for (int y = 0; y < h; ++y)
    {
        // o is 1 down to 84 % of the height and falls towards 0 at the bottom, where the light
        // gives way to the background. Midway, at 92 %, it is 0.5: the light is scaled by 127.5
        // and half the background is added.
        const float o = 1.0f - ui::smoothstep (0.84f, 1.0f, (float) y / (float) h);
        for (int x = 0; x < w; ++x)
        {
            const auto& c = light[(size_t) y * (size_t) w + (size_t) x];
            // The dither is a tile of 256 by 256 that repeats: pixel x = 300, y = 260 takes row 4,
            // column 44, entry 1068.
            const float d = dither[(size_t) (y & 255) * 256 + (size_t) (x & 255)];
            const auto level = [&] (float v, juce::uint8 floor) {
                const float m = v + v * v * 0.5f;
                // A light of 1 gives m = 1.5 and 1.5 / 2.5 = 0.6, so 153 where o is 1, before the
                // dither. The clamp comes before the cast, since the dither can push the value
                // outside 0 to 255.
                const float value = m / (1.0f + m) * (255.0f * o) + (float) floor * (1.0f - o) + d;
                return (int) std::min (std::max (value, 0.0f), 255.0f);
            };
            const auto p = pixels.getPixelColour (x, y);
            if (p.getRed() != level (c.r, bg.getRed()) || p.getGreen() != level (c.g, bg.getGreen())
                || p.getBlue() != level (c.b, bg.getBlue()) || p.getAlpha() != 255)
                ++wrong;
        }
    }
    EXPECT_EQ (wrong, 0) << "of " << w * h << " pixels";
}

TEST (GalaxyRenderChecks, StarsMoveAndLightTheSameAtEveryVectorWidth)
{
    // The stars are turned and lit eight at a time where the processor allows; every star must
    // end where the one-star loop puts it, with the same splat, also the stars that complete a
    // turn in the frame and are put back on their exact point.
    ui::limitVectorBits (512);
    // Both runs would use the same loop then, and their agreement would prove nothing.
    if (ui::vectorBits() < 256)
        GTEST_SKIP() << "this processor has no vectors wider than 128 bits";

    const auto run = [] (int bits) {
        ui::limitVectorBits (bits);
        auto rig = std::make_unique<test::GalaxyRig>();
        playScene (*rig, 20.0f, 2);
        auto probe = rig->probe();
        // Stars of every fourth index just short of a whole turn, so this frame turns them over.
        for (size_t i = 0; i < probe.fieldStars().size(); i += 4)
            probe.fieldStars()[i].angle = juce::MathConstants<float>::twoPi - 1.0e-6f;
        rig->ticks (3);
        // The limit outlives the rig and reaches the tests that follow, so it is put back to the
        // widest.
        ui::limitVectorBits (512);
        return rig;
    };
    const auto narrow = run (128), wide = run (256);
    auto n = narrow->probe(), w = wide->probe();

    // The loop below indexes both lists by the size of the first, so unequal sizes must stop the
    // test.
    ASSERT_EQ (n.fieldStars().size(), w.fieldStars().size());
    int starsApart = 0;
    for (size_t i = 0; i < n.fieldStars().size(); ++i)
    {
        const auto& a = n.fieldStars()[i];
        const auto& b = w.fieldStars()[i];
        starsApart += a.angle != b.angle || a.x != b.x || a.y != b.y;
    }
    EXPECT_EQ (starsApart, 0);

    ASSERT_EQ (n.splats().size(), w.splats().size());
    int splatsApart = 0;
    for (size_t i = 0; i < n.splats().size(); ++i)
    {
        const auto& a = n.splats()[i];
        const auto& b = w.splats()[i];
        splatsApart += a.x != b.x || a.y != b.y || a.size != b.size || a.amount != b.amount || a.r != b.r
                       || a.g != b.g || a.b != b.b || a.kind != b.kind;
    }
    EXPECT_EQ (splatsApart, 0) << "of " << n.splats().size() << " splats";
    EXPECT_EQ (compare (n.image(), w.image(), 0).largest, 0);
}
