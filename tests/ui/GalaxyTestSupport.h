/*
 * Drives a galaxy view without an audio engine, a window or a timer. The rig owns a processor, a
 * scene and a view; tests push grains into the fake queue, set voices and parameters on the
 * processor, then step the view by hand with ticks, during which it can pull grains through the
 * queue's source callback. The probe then reads or alters the view's inner state directly. The
 * order of the rig's members matters, because the view holds on to the scene and the queue.
 */
#pragma once

#include "plugin/PelimorProcessor.h"
#include "ui/GalaxyView.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cmath>
#include <memory>

namespace pelimor::ui
{
// Reaches the view's inner state for the tests.
struct GalaxyViewProbe
{
    // Held by reference, so a probe is valid just as long as the rig's view is.
    GalaxyView& view;

    // This and the other non-const pointers and references lead into the view's own storage:
    // writing through them changes what it draws next, and a vector that the view resizes leaves
    // old element pointers dangling.
    float* envelopeShown() { return view.envelopeShown; }
    float* envelopeTarget() { return view.envelopeTarget; }
    float* flash() { return view.flash; }
    VoiceMarker* markers() { return view.voiceMarkers; }
    std::vector<Particle>& particles() { return view.particles; }
    std::vector<FieldStar>& fieldStars() { return view.fieldStars; }
    std::vector<ArmCell>& armCells() { return view.armCells; }
    std::vector<float>& ditherTable() { return view.ditherTable; }
    std::vector<LightCell>& lightBuffer() { return view.lightBuffer; }
    std::vector<LightCell>& staticLayer() { return view.staticLayer; }
    std::vector<LightCell>& backgroundLayer() { return view.backgroundLayer; }
    const juce::Image& image() const { return view.image; }
    int renderWidth() const { return view.renderWidth; }
    int renderHeight() const { return view.renderHeight; }
    int cellColumns() const { return view.cellColumns; }
    int cellRows() const { return view.cellRows; }
    float renderScale() const { return view.renderScale; }
    float tilt() const { return view.tilt; }
    float centreY() const { return view.centreY; }
    float toneSmoothed() const { return view.toneSmoothed; }
    float windSmoothed() const { return view.windSmoothed; }
    float activity() const { return view.activity; }
    int currentSlice() const { return view.currentSlice; }
    void setCurrentSlice (int s) { view.currentSlice = s; }
    int previewNote() const { return view.previewNote; }
    bool hover() const { return view.hover; }
    juce::String hintText() const { return view.hintText(); }
    int fieldBuilds() const { return view.renderCounts.fields; }
    int backgroundRenders() const { return view.renderCounts.backgrounds; }
    int armRenders() const { return view.renderCounts.arms; }
    int frames() const { return view.renderCounts.frames; }
    GalaxyClock& clock() { return view.clock; }
    void setPositionFrom (juce::Point<float> p, bool isPress) { view.setPositionFrom (p, isPress); }
    void compose (float dt) { view.compose (dt); }
    void renderArms() { view.renderArms(); }
    void renderBackground() { view.renderBackground(); }
    int bandRows() const { return view.bandRows; }
    const std::vector<Splat>& splats() const { return view.splats; }
    // Splits the picture into bands of another height; rows must be above zero and the view
    // already sized, since bandOfRow is filled here but not resized. The band count rounds up, and
    // bandStarts gets one entry more than there are bands. With 440 rows in bands of 64 that is
    // (440 + 63) / 64 = 7 bands, 8 starts and 7 cursors, and row 439 falls in band 6.
    void setBandRows (int rows) { view.bandRows = rows; view.bandStarts.assign ((size_t) ((view.renderHeight + rows - 1) / rows + 1), 0); view.bandCursor.assign (view.bandStarts.size() - 1, 0); for (int y = 0; y < view.renderHeight; ++y) view.bandOfRow[(size_t) y] = y / rows; }
};
} // namespace pelimor::ui

namespace pelimor::test
{
// A grain queue the test fills; the view drains it as it drains the engine's, oldest first.
class FakeGrainQueue
{
public:
    static constexpr int capacity = 4096;

    // Returns false when full and drops the new event, keeping those already waiting.
    bool push (const GrainEvent& e)
    {
        if (size == capacity)
            return false;
        // The write place follows from head and size, so no tail index has to be kept in step:
        // with head at 4090 and 10 waiting, the next event goes to index 4.
        events[(size_t) ((head + size) % capacity)] = e;
        ++size;
        return true;
    }

    // dest needs room for maxCount events. Returns how many were written, 0 when nothing waits;
    // what does not fit stays for the next call.
    int read (GrainEvent* dest, int maxCount)
    {
        int n = 0;
        while (n < maxCount && size > 0)
        {
            dest[n++] = events[(size_t) head];
            head = (head + 1) % capacity;
            --size;
        }
        // Counts calls, including those that found the queue empty.
        ++reads;
        return n;
    }

    ui::GalaxyView::GrainSource source()
    {
        // Captures this, so the queue must stay at its address for as long as the view may call
        // the source.
        return [this] (GrainEvent* dest, int maxCount) { return read (dest, maxCount); };
    }

    int waiting() const { return size; }
    int reads = 0;

private:
    std::array<GrainEvent, capacity> events {};
    int head = 0;
    int size = 0;
};

inline GrainEvent grainAt (float position, float amplitude = 0.6f, float pitch = 0.0f, bool reversed = false,
                           float pan = 0.0f, float length = 0.2f)
{
    GrainEvent e;
    e.position = position;
    e.amplitude = amplitude;
    e.pitch = pitch;
    e.reversed = reversed;
    e.pan = pan;
    e.length = length;
    return e;
}

// A sound of `seconds` whose overview swells and falls in a fixed shape: a quiet lead-in, a loud
// body with a few peaks, and a tail. Its slice starts are set to fixed, uneven values.
inline SampleData::Ptr makeGalaxySound (double seconds = 2.0, double rate = 44100.0)
{
    juce::AudioBuffer<float> buffer (1, (int) (seconds * rate));
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, 0.5f * std::sin (0.05f * (float) i));
    auto sound = SampleData::create (std::move (buffer), rate, "Galaxy test");
    for (int i = 0; i < SampleData::overviewSize; ++i)
    {
        // Runs from 0 to just under 1. The body is 0.05 up to 0.08, jumps to 1 there and decays to
        // about 0.13 at the end.
        const float t = (float) i / (float) SampleData::overviewSize;
        const float body = t < 0.08f ? 0.05f : std::exp (-2.2f * (t - 0.08f));
        // The sixth power narrows the sine into separate bumps of at most 0.25. Where one meets
        // the loud start, 0.9 + 0.25 would pass 1, hence the clamp below.
        const float peaks = 0.25f * std::pow (0.5f + 0.5f * std::sin (38.0f * t), 6.0f);
        sound->overview[i] = juce::jlimit (0.0f, 1.0f, 0.9f * body + peaks);
    }
    sound->start = 0.08f;
    // The shorter rows are padded with zeros, so counts decides how many starts are copied from
    // each.
    const float starts[3][16] = {
        { 0.0f, 0.2f, 0.45f, 0.7f },
        { 0.0f, 0.1f, 0.22f, 0.35f, 0.5f, 0.62f, 0.75f, 0.9f },
        { 0.0f, 0.05f, 0.1f, 0.16f, 0.22f, 0.3f, 0.36f, 0.42f, 0.5f, 0.57f, 0.63f, 0.7f, 0.77f, 0.84f, 0.9f, 0.95f },
    };
    const int counts[3] = { 4, 8, 16 };
    for (int k = 0; k < 3; ++k)
        sound->hits[k].assign (starts[k], starts[k] + counts[k]);
    return sound;
}

// A processor, its scene and a galaxy view fed by a fake grain queue.
struct GalaxyRig
{
    explicit GalaxyRig (int width = 1180, int height = 440)
    {
        view = std::make_unique<ui::GalaxyView> (scene, queue.source());
        // Seeded before the bounds are set, so that random draws made while sizing repeat from run
        // to run too.
        view->setRandomSeed (77);
        view->setBounds (0, 0, width, height);
        view->setVisible (true);
    }

    ~GalaxyRig()
    {
        // The view goes first, while the scene and the queue it was given still exist.
        view.reset();
        for (auto& v : processor.engine.voiceDisplay)
            v.note = -1;
    }

    ui::GalaxyViewProbe probe() { return { *view }; }

    void setParameter (const juce::String& id, float plain)
    {
        // Takes the value in the parameter's own units, such as 100 for full wind, and sends it as
        // 0 to 1. The id must exist, because getParameter returns null for an unknown one.
        auto* p = processor.apvts.getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (plain));
    }

    void setVoice (int index, int note, float position, float level, int serial)
    {
        auto& v = processor.engine.voiceDisplay[index];
        v.note = note;
        v.position = position;
        v.level = level;
        v.serial = serial;
    }

    // Calls tick directly, so time moves by exactly n * dt: 30 default ticks make one second.
    void ticks (int n, float dt = 1.0f / 30.0f)
    {
        for (int i = 0; i < n; ++i)
            view->tick (dt);
    }

    // Members are built in this order and destroyed in reverse: the scene needs the processor, and
    // the view needs the scene and the queue.
    PelimorProcessor processor;
    ui::Scene scene { processor, ui::paletteForTone (0.0f) };
    FakeGrainQueue queue;
    std::unique_ptr<ui::GalaxyView> view;
};
} // namespace pelimor::test
