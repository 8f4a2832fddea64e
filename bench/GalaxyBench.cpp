/*
 * Measures the galaxy view's tick and paint in its simple and full sizes at three render scales.
 * Each combination gets a new scene with its own processor, then goes through the first tick, an
 * idle stretch, a series of new sounds and a saturated load, in that order. No audio is rendered:
 * grains come from an artificial queue, and the voice and wind display values are written
 * directly. Ticks and paints are timed apart, and each list of times is reported as median, 95th
 * percentile and worst.
 */
#include "Bench.h"

#include "plugin/PelimorProcessor.h"
#include "ui/GalaxyView.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace pelimor;

// Each tick advances by this fixed step however long the work takes, so the animation runs the
// same on a slow machine as on a fast one.
constexpr float frameTime = 1.0f / 30.0f;

// A grain queue that never empties: every read hands out as many events as asked for.
struct EndlessGrains
{
    int read (GrainEvent* dest, int maxCount)
    {
        // Closed at first, so the idle and reveal figures are measured without grains; saturate
        // opens it.
        if (! flowing)
            return 0;
        for (int i = 0; i < maxCount; ++i)
        {
            auto& e = dest[i];
            // 37 shares no factor with 1000, so the positions visit all 1000 steps before
            // repeating: 0, 0.037, 0.074 and so on. The other fields cycle with short periods,
            // which mixes the grains without a random generator.
            e.position = (float) ((counter * 37) % 1000) / 1000.0f;
            e.pan = (float) ((counter % 11) - 5) * 0.1f;
            e.length = 0.1f + (float) (counter % 7) * 0.12f;
            e.amplitude = 0.3f + (float) (counter % 5) * 0.15f;
            e.pitch = (float) (counter % 8);
            e.reversed = counter % 4 == 0;
            ++counter;
        }
        return maxCount;
    }

    bool flowing = false;
    int counter = 0;
};

SampleData::Ptr makeSound (double seconds, float shape)
{
    juce::AudioBuffer<float> buffer (1, (int) (seconds * 44100.0));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.03f * (float) i));
    auto sound = SampleData::create (std::move (buffer), 44100.0, "bench");
    for (int i = 0; i < SampleData::overviewSize; ++i)
    {
        const float t = (float) i / (float) SampleData::overviewSize;
        // Replaces the overview made from the sine with a decaying, rippled outline, so the shape
        // argument decides what the view is given. With shape 2, halfway along, it is exp(-1)
        // times 0.97, about 0.36.
        sound->overview[i] = juce::jlimit (0.0f, 1.0f, std::exp (-shape * t) * (0.7f + 0.3f * std::sin (40.0f * t)));
    }
    return sound;
}

struct Figures
{
    double median, p95, worst;
};

Figures figuresOf (std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    // Takes the value at the rounded-down index, held to the last element. Of 150 sorted times,
    // the 95th percentile is at index 142. The list must not be empty.
    const auto at = [&ms] (double q) { return ms[(size_t) std::min ((double) ms.size() - 1.0, std::floor (q * (double) ms.size()))]; };
    return { at (0.5), at (0.95), ms.back() };
}

// A processor, the editor's content (scaled like a window) and the galaxy view inside it.
struct GalaxyScene
{
    GalaxyScene (float renderScale, bool simpleView)
    {
        // The callback keeps this object's address, so the scene must stay where it was built
        // while the view lives.
        view = std::make_unique<ui::GalaxyView> (scene, [this] (GrainEvent* d, int n) { return grains.read (d, n); });
        view->setRandomSeed (5);
        height = simpleView ? 440 : 372;
        content.setBounds (0, 0, 1180, 760);
        content.addAndMakeVisible (*view);
        view->setBounds (0, 0, 1180, height);
        content.setTransform (juce::AffineTransform::scale (renderScale));
        // Sized in device pixels: the simple view at scale 1.25 needs 1475 x 550.
        canvas = juce::Image (juce::Image::ARGB, juce::roundToInt (1180.0f * renderScale), juce::roundToInt ((float) height * renderScale),
                              true, juce::SoftwareImageType());
        scale = renderScale;
    }

    ~GalaxyScene()
    {
        // The content does not own the view, so the view is taken out of it and destroyed while
        // the scene and the grains it reads from still exist.
        content.removeChildComponent (view.get());
        view.reset();
        for (auto& v : processor.engine.voiceDisplay)
            v.note = -1;
    }

    void setParameter (const char* id, float plain)
    {
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    double tickMs()
    {
        return 1000.0 * bench::secondsOf ([this] { view->tick (frameTime); });
    }

    double paintMs()
    {
        return 1000.0 * bench::secondsOf ([this] {
            juce::Graphics g (canvas);
            // Painting the view directly leaves out the transform of its parent, so the scale is
            // applied here.
            g.addTransform (juce::AffineTransform::scale (scale));
            view->paintEntireComponent (g, false);
        });
    }

    // Must run before each tick of the loaded phase, as it sets the moving values for that frame.
    // It gives 16 voices notes from 40 to 85 and lets their positions drift.
    void saturate (int frame)
    {
        grains.flowing = true;
        processor.windAmountDisplay = 1.0f;
        processor.windSignalDisplay = std::sin (0.2f * (float) frame);
        for (int v = 0; v < 16; ++v)
        {
            auto& d = processor.engine.voiceDisplay[v];
            d.note = 40 + 3 * v;
            // Wraps at the end of the sound: voice 15 at frame 20 is at 0.9 + 0.2 = 1.1, which
            // becomes 0.1.
            d.position = std::fmod (0.06f * (float) v + 0.01f * (float) frame, 1.0f);
            d.level = 0.8f;
            d.serial = v + 1;
        }
    }

    // The order of the members matters: the scene is built from the processor, and the view from
    // the scene.
    PelimorProcessor processor;
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    EndlessGrains grains;
    juce::Component content;
    std::unique_ptr<ui::GalaxyView> view;
    juce::Image canvas;
    float scale = 1.0f;
    int height = 440;
};

void report (bench::Table& t, const std::string& section, const std::string& what, const Figures& f)
{
    t.add (section, what + " median", f.median, "ms");
    t.add (section, what + " 95th percentile", f.p95, "ms");
    t.add (section, what + " worst", f.worst, "ms");
}

void runGalaxy (bench::Table& t)
{
    const float scales[] = { 1.0f, 1.25f, 1.5f };
    for (const bool simpleView : { true, false })
        for (const float scale : scales)
        {
            const std::string label = std::string (simpleView ? "simple" : "full") + " x" + juce::String (scale, 2).toStdString();
            const std::string section = "galaxy";
            GalaxyScene s (scale, simpleView);
            s.processor.setCurrentSample (makeSound (4.0, 2.0f));

            // The first tick builds the field, the background and the arms.
            t.add (section, label + " field rebuild (first tick)", s.tickMs(), "ms");
            // Five seconds of untimed ticks, so the idle figures do not include the start.
            for (int i = 0; i < 150; ++i)
                s.view->tick (frameTime);

            std::vector<double> ticks, paints;
            for (int i = 0; i < 90; ++i)
            {
                // Tick and paint alternate as in a real frame, so each paint shows the state its
                // own tick has just made.
                ticks.push_back (s.tickMs());
                paints.push_back (s.paintMs());
            }
            report (t, section, label + " idle tick", figuresOf (ticks));
            report (t, section, label + " idle paint", figuresOf (paints));

            // Reveals: a new sound every 1.7 s, frames measured while it lights up.
            ticks.clear();
            paints.clear();
            for (int round = 0; round < 3; ++round)
            {
                s.processor.setCurrentSample (makeSound (3.0, 1.0f + (float) round));
                // 51 frames of 1/30 s are the 1.7 s of one reveal; three rounds give 153 times.
                // Handing over the sound is not timed.
                for (int i = 0; i < 51; ++i)
                {
                    ticks.push_back (s.tickMs());
                    paints.push_back (s.paintMs());
                }
            }
            report (t, section, label + " reveal tick", figuresOf (ticks));
            report (t, section, label + " reveal paint", figuresOf (paints));

            // Saturated: 256 grains a tick (so 400 particles), 16 voices, wind at 100 %.
            s.setParameter ("wind", 100.0f);
            // Two seconds of load, untimed, let the particles build up first.
            for (int i = 0; i < 60; ++i)
            {
                s.saturate (i);
                s.view->tick (frameTime);
            }
            ticks.clear();
            paints.clear();
            size_t particles = 0;
            for (int i = 0; i < 150; ++i)
            {
                // Counts on from the 60 warm-up frames, so the voices and the wind move on without
                // a jump.
                s.saturate (60 + i);
                ticks.push_back (s.tickMs());
                paints.push_back (s.paintMs());
                particles += s.view->getParticles().size();
            }
            report (t, section, label + " saturated tick", figuresOf (ticks));
            report (t, section, label + " saturated paint", figuresOf (paints));
            // The divisor is the number of frames in the loop above and must change with it.
            t.add (section, label + " saturated mean particles", (double) particles / 150.0, "particles");
            s.grains.flowing = false;
        }
}

static bench::Registrar registrar ("galaxy", [] (bench::Table& t) { runGalaxy (t); });
} // namespace
