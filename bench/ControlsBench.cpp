/*
 * Times the refresh and paint of the knobs, the strip and the wind pad, all on one processor and
 * one scene, and adds each figure to the table as it is measured. The work sits in the registered
 * function, so the controls are built when the main program calls it and not at static
 * initialisation. Painting goes into a software image, so no window is needed. The controls share
 * the processor's parameters and display values, so a value set for one figure still holds for
 * those after it.
 */
#include "Bench.h"

#include "plugin/PelimorProcessor.h"
#include "ui/Knob.h"
#include "ui/Strip.h"
#include "ui/WindPad.h"

#include <algorithm>
#include <vector>

namespace
{
using pelimor::bench::Table;

// Median milliseconds of `work` over `runs` calls, after five to warm up.
template <typename Work>
double medianMs (int runs, Work&& work)
{
    // Needs runs of at least 1, since the middle element is read without a check. With 200 runs it
    // is ms[100], the upper of the two middle values.
    std::vector<double> ms;
    for (int i = 0; i < runs + 5; ++i)
    {
        const double seconds = pelimor::bench::secondsOf (work);
        if (i >= 5)
            ms.push_back (seconds * 1000.0);
    }
    std::sort (ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double paintMs (juce::Component& c, float scale)
{
    // The image is made once, outside the timed work, and each paint goes over the one before. A
    // 161 x 142 knob at scale 2 gets 322 x 284 pixels.
    juce::Image target (juce::Image::ARGB, juce::roundToInt ((float) c.getWidth() * scale),
                        juce::roundToInt ((float) c.getHeight() * scale), true, juce::SoftwareImageType());
    return medianMs (200, [&] {
        juce::Graphics g (target);
        g.addTransform (juce::AffineTransform::scale (scale));
        c.paintEntireComponent (g, true);
    });
}

static pelimor::bench::Registrar r ("controls", [] (Table& t) {
    pelimor::PelimorProcessor processor;
    pelimor::ui::Scene scene { processor, pelimor::ui::paletteForTone (0.0f) };

    std::vector<std::unique_ptr<pelimor::ui::Knob>> knobs;
    for (const char* id : { "grains", "length", "spray", "blur", "reverse", "width", "position", "scan", "tune",
                            "harmony", "tone", "warmth", "air", "echo", "attack", "release", "wind" })
        knobs.push_back (std::make_unique<pelimor::ui::Knob> (scene, id, id, pelimor::ui::gold, ""));
    processor.windAmountDisplay = 0.5f;
    t.add ("controls", "refresh of 17 still knobs while the wind blows", medianMs (500, [&] {
               for (auto& k : knobs)
                   k->refresh();
           }) * 1000.0, "us");

    auto& big = *knobs[1];
    big.setBounds (0, 0, 161, 142);
    big.setBig (true);
    t.add ("controls", "paint of a big knob, scale 1", paintMs (big, 1.0f), "ms");
    t.add ("controls", "paint of a big knob, scale 2", paintMs (big, 2.0f), "ms");

    pelimor::ui::Strip strip (scene);
    strip.setBounds (0, 0, 1124, 64);
    auto* mode = processor.apvts.getParameter ("mode");
    for (int m = 0; m < 3; ++m)
    {
        // The setter takes 0 to 1, so the mode index is converted first.
        mode->setValueNotifyingHost (mode->convertTo0to1 ((float) m));
        // Takes up the new mode untimed, so the refreshes timed below find nothing changed.
        strip.refresh();
        const char* names[] = { "keys", "sequence", "slice keys" };
        t.add ("controls", std::string ("paint of the strip as ") + names[m] + ", scale 1", paintMs (strip, 1.0f), "ms");
        t.add ("controls", std::string ("refresh of the strip as ") + names[m] + ", nothing changed",
               medianMs (500, [&] { strip.refresh(); }) * 1000.0, "us");
    }

    pelimor::ui::WindPad pad (scene);
    pad.setBounds (0, 0, 160, 154);
    processor.apvts.getParameter ("wind")->setValueNotifyingHost (1.0f);
    // One tick before timing; the paints then repeat the same state.
    pad.tick (0.03f);
    t.add ("controls", "paint of the wind pad at full wind (136 streaks), scale 1", paintMs (pad, 1.0f), "ms");
});
} // namespace
