// The whole editor as the standalone program runs it: in a window on the display, driven by its
// own timer (15 frames a second while nothing moves, 30 while voices sound), with the window's
// repaints and a thread that renders audio blocks in real time, so the wind and the voices move
// what the editor shows. The figure is the message thread's processor time per second.
#include "Bench.h"

#include "editor/PelimorEditor.h"
#include "editor/Settings.h"
#include "plugin/PelimorProcessor.h"

#include <time.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// The framework's own loop step (the one runDispatchLoop repeats): waits for the next message and
// dispatches it. runDispatchLoopUntil would instead poll every millisecond, which a program never does.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using namespace pelimor;

double threadCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec * 1.0e-6;
}

// Renders blocks of 512 samples at 44.1 kHz, each when its time has come.
class AudioPump : public juce::Thread
{
public:
    explicit AudioPump (PelimorProcessor& p) : juce::Thread ("bench audio"), processor (p)
    {
        processor.prepareToPlay (sampleRate, blockSize);
        buffer.setSize (2, blockSize);
    }

    ~AudioPump() override { stopThread (2000); }

    // Processor milliseconds of this thread since it started.
    double cpuMs() const { return cpu.load(); }

private:
    void run() override
    {
        const double start = threadCpuMs();
        double next = juce::Time::getMillisecondCounterHiRes();
        while (! threadShouldExit())
        {
            midi.clear();
            processor.processBlock (buffer, midi);
            cpu = threadCpuMs() - start;
            next += 1000.0 * blockSize / sampleRate;
            const double now = juce::Time::getMillisecondCounterHiRes();
            if (next - now >= 1.0)
                wait ((int) (next - now));
            else if (now - next > 200.0)
                next = now; // fell far behind: start the clock again rather than catch up
        }
    }

    static constexpr double sampleRate = 44100.0;
    static constexpr int blockSize = 512;
    PelimorProcessor& processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    std::atomic<double> cpu { 0.0 };
};

struct Running
{
    double editorPerSecond; // message thread, ms per s
    double audioPerSecond;
    int frameRate;
};

void runMessageLoop (double seconds)
{
    const double end = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::dispatchNextMessageOnSystemQueue (false);
}

// Runs the message loop for `seconds` after `warmUp` seconds.
Running run (PelimorEditor& editor, AudioPump& audio, double warmUp, double seconds)
{
    runMessageLoop (warmUp);
    const double cpu0 = threadCpuMs(), audio0 = audio.cpuMs();
    const double wall0 = juce::Time::getMillisecondCounterHiRes();
    runMessageLoop (seconds);
    const double wallSeconds = (juce::Time::getMillisecondCounterHiRes() - wall0) * 0.001;
    return { (threadCpuMs() - cpu0) / wallSeconds, (audio.cpuMs() - audio0) / wallSeconds,
             1000 / juce::jmax (1, editor.getTimerInterval()) };
}

bool haveDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0 && juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr;
}

static bench::Registrar registrar ("editor window", [] (bench::Table& t) {
    const std::string section = "editor window";
    if (! haveDisplay())
    {
        std::printf ("%-14s needs a display: run it under scripts/with-display.sh\n", section.c_str());
        return;
    }

    // The simple view without the tour, as a returning user sees it.
    setSetting ("guide", "seen");
    setSetting ("view", "simple");

    PelimorProcessor processor; // starts with the first factory preset, whose wind moves knobs
    processor.ensureSoundLoaded();
    AudioPump audio (processor);
    audio.startThread();

    auto editor = std::make_unique<PelimorEditor> (processor);
    editor->setTopLeftPosition (0, 0);
    editor->addToDesktop (0);
    editor->setVisible (true);
    // The pointer away from the window, or the editor would count as busy.
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    juce::Desktop::setMousePosition (screen.getBottomRight() - juce::Point<int> (2, 2));

    constexpr double seconds = 10.0;
    const auto idle = run (*editor, audio, 3.0, seconds);
    t.add (section, "1180 x 760, simple view, idle: message thread", idle.editorPerSecond, "ms/s");
    t.add (section, "1180 x 760, simple view, idle: audio thread", idle.audioPerSecond, "ms/s");
    t.add (section, "1180 x 760, simple view, idle: frame rate", idle.frameRate, "Hz");

    for (int i = 0; i < 16; ++i)
        processor.keyboardState.noteOn (1, 60 + i, 0.8f);
    const auto notes = run (*editor, audio, 3.0, seconds);
    t.add (section, "1180 x 760, simple view, 16 notes: message thread", notes.editorPerSecond, "ms/s");
    t.add (section, "1180 x 760, simple view, 16 notes: audio thread", notes.audioPerSecond, "ms/s");
    t.add (section, "1180 x 760, simple view, 16 notes: frame rate", notes.frameRate, "Hz");
    processor.keyboardState.allNotesOff (1);

    editor.reset();
    audio.stopThread (2000);
});
} // namespace
