#include "Bench.h"

#include "editor/PelimorEditor.h"
#include "plugin/PelimorProcessor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
using pelimor::bench::Table;

struct Figures
{
    double median = 0.0;
    double worst = 0.0;
};

Figures summarise (std::vector<double> ms)
{
    std::sort (ms.begin(), ms.end());
    return { ms[ms.size() / 2], ms.back() };
}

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
    auto& timer = static_cast<juce::Timer&> (editor);
    std::vector<double> ms;
    for (int i = 0; i < frames + 5; ++i)
    {
        const double seconds = pelimor::bench::secondsOf ([&] {
            timer.timerCallback();
            juce::Graphics g (target);
            editor.paintEntireComponent (g, true);
        });
        if (i >= 5)
            ms.push_back (seconds * 1000.0);
    }
    return summarise (ms);
}

// The frame of a changed status line: the update and the repaint of its band only.
Figures timeStatusBand (pelimor::PelimorEditor& editor, int width, int height, int frames)
{
    editor.setSize (width, height);
    juce::Image target (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    auto& timer = static_cast<juce::Timer&> (editor);
    const float scale = (float) width / 1180.0f;
    const auto band = (juce::Rectangle<float> (0.0f, 728.0f, 1180.0f, 32.0f) * scale).getSmallestIntegerContainer();
    std::vector<double> ms;
    for (int i = 0; i < frames + 5; ++i)
    {
        const double seconds = pelimor::bench::secondsOf ([&] {
            timer.timerCallback();
            juce::Graphics g (target);
            g.reduceClipRegion (band);
            editor.paintEntireComponent (g, true);
        });
        if (i >= 5)
            ms.push_back (seconds * 1000.0);
    }
    return summarise (ms);
}

static pelimor::bench::Registrar r ("editor", [] (Table& t) {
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
        const auto status = timeStatusBand (*editor, w, h, 200);
        t.add ("editor", "frame, update and status band, " + size + ", median", status.median, "ms");
        t.add ("editor", "frame, update and status band, " + size + ", worst", status.worst, "ms");
    }

    std::vector<double> opening;
    for (int i = 0; i < 20; ++i)
        opening.push_back (1000.0 * pelimor::bench::secondsOf ([&] {
            editor.reset();
            editor = std::make_unique<pelimor::PelimorEditor> (processor);
        }));
    t.add ("editor", "close and open the window, median", summarise (opening).median, "ms");
});
} // namespace
