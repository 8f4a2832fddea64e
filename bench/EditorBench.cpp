/*
 * Measures what the editor costs per frame at two window sizes, then what closing and opening it
 * costs. Each frame calls the timer callback directly and paints into a software image, so neither
 * a message loop nor a visible window takes part. Wall time and this thread's processor time are
 * taken around the same call and reduced to a median and a worst case. One processor serves the
 * whole run, while the editor is replaced repeatedly in the last measurement.
 */
#include "Bench.h"

#include "editor/PelimorEditor.h"
#include "plugin/PelimorProcessor.h"

#include <time.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using pelimor::bench::Table;

// All in milliseconds; cpuMedian stays 0 when no processor times were given.
struct Figures
{
    double median = 0.0;
    double worst = 0.0;
    double cpuMedian = 0.0; // this thread's processor time, which other programs' load leaves out
};

// Takes a copy, so sorting leaves the caller's values in the order they were measured. The list
// must not be empty; 200 values give the one at index 100.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}

Figures summarise (const std::vector<double>& ms, const std::vector<double>& cpuMs = {})
{
    return { median (ms), *std::max_element (ms.begin(), ms.end()), cpuMs.empty() ? 0.0 : median (cpuMs) };
}

// Seconds and nanoseconds joined into milliseconds: 1 s and 500,000,000 ns give 1500. A single
// reading means little; callers subtract two taken on the same thread.
double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

// Wall and processor milliseconds of `frame`, called frames + 5 times; the first five warm up.
template <typename Frame>
Figures timeEach (int frames, Frame&& frame)
{
    std::vector<double> ms, cpuMs;
    for (int i = 0; i < frames + 5; ++i)
    {
        // The processor clock is read outside the wall-clock timing, so reading it adds nothing to
        // the wall figure.
        const double cpuStart = threadCpuMs();
        const double seconds = pelimor::bench::secondsOf (frame);
        const double cpu = threadCpuMs() - cpuStart;
        if (i >= 5)
        {
            ms.push_back (seconds * 1000.0);
            cpuMs.push_back (cpu);
        }
    }
    return summarise (ms, cpuMs);
}

// Tells the view from the component tree: a grandchild of the editor titled "more controls" means
// the simple view. The search goes exactly two levels deep, so the label depends on that nesting
// and on the title.
juce::String viewOf (juce::Component& editor)
{
    for (auto* content : editor.getChildren())
        for (auto* child : content->getChildren())
            if (child->getTitle() == "more controls")
                return "simple view";
    return "full view";
}

// One frame: the timer's update, then the whole window painted by the software renderer.
Figures timeFrames (pelimor::PelimorEditor& editor, int width, int height, int frames)
{
    editor.setSize (width, height);
    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // timerCallback is public in juce::Timer, and the virtual call still runs the editor's own
    // version.
    auto& timer = static_cast<juce::Timer&> (editor);
    return timeEach (frames, [&] {
        timer.timerCallback();
        juce::Graphics g (target);
        editor.paintEntireComponent (g, true);
    });
}

// The frame of a changed status line: the update and the repaint of its band only.
Figures timeStatusBand (pelimor::PelimorEditor& editor, int width, int height, int frames)
{
    editor.setSize (width, height);
    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    auto& timer = static_cast<juce::Timer&> (editor);
    const float scale = (float) width / 1180.0f;
    // The band is given in units of a window 1180 wide and rounded outwards to whole pixels. At a
    // width of 2360 the scale is 2, so it starts at y 1456 and is 64 high.
    const auto band = (juce::Rectangle<float> (0.0f, 728.0f, 1180.0f, 32.0f) * scale).getSmallestIntegerContainer();
    return timeEach (frames, [&] {
        timer.timerCallback();
        juce::Graphics g (target);
        g.reduceClipRegion (band);
        editor.paintEntireComponent (g, true);
    });
}

static pelimor::bench::Registrar r ("editor", [] (Table& t) {
    // Declared before the editor, so it is destroyed after it.
    pelimor::PelimorProcessor processor;
    processor.ensureSoundLoaded();
    auto editor = std::make_unique<pelimor::PelimorEditor> (processor);
    const auto view = viewOf (*editor).toStdString();

    for (const auto& [w, h] : { std::pair { 1180, 760 }, std::pair { 2360, 1520 } })
    {
        const auto size = std::to_string (w) + " x " + std::to_string (h);
        const auto frame = timeFrames (*editor, w, h, 200);
        t.add ("editor", "frame, update and full paint, " + size + ", " + view + ", median", frame.median, "ms");
        t.add ("editor", "frame, update and full paint, " + size + ", " + view + ", worst", frame.worst, "ms");
        t.add ("editor", "frame, update and full paint, " + size + ", processor time, median", frame.cpuMedian, "ms");
        const auto status = timeStatusBand (*editor, w, h, 200);
        t.add ("editor", "frame, update and status band, " + size + ", median", status.median, "ms");
        t.add ("editor", "frame, update and status band, " + size + ", worst", status.worst, "ms");
    }

    const auto reopening = timeEach (20, [&] {
        // The old editor goes first; assignment alone would build the new one while the old still
        // existed.
        editor.reset();
        editor = std::make_unique<pelimor::PelimorEditor> (processor);
    });
    t.add ("editor", "close and open the window, median", reopening.median, "ms");
});
} // namespace
