#pragma once

#include "engine/GrainEngine.h"
#include "sounds/SampleData.h"
#include "ui/GalaxyClock.h"
#include "ui/GalaxyGeometry.h"
#include "ui/GalaxyLight.h"
#include "ui/Gesture.h"
#include "ui/Scene.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

namespace pelimor::ui
{
// One recent grain flying off the arm.
struct Particle
{
    float x = 0.0f, y = 0.0f;   // view units
    float vx = 0.0f, vy = 0.0f; // view units per second
    float age = 0.0f;           // 0 at birth, 1 at death
    float life = 0.5f;          // seconds
    float brightness = 0.45f;
    float flash = 1.0f;
    int32_t kind = 0;           // 0 ordinary, 1 off every sounding note, 2 reversed
};

// One engine voice floating above the arms.
struct VoiceMarker
{
    int32_t serial = 0;
    float x = 0.0f, y = 0.0f;
    float vx = 0.0f, vy = 0.0f;
    float brightness = 0.0f;
    float position = 0.5f;      // sound position of the voice's last grain
    bool live = false;
    bool released = false;
};

// One of the moving stars of the disk.
struct FieldStar
{
    float radius = 0.0f;
    float angle = 0.0f;
    float speed = 0.0f;         // angular speed factor
    float armAngle = 0.0f;
    float height = 0.0f;        // above the disk
    float flare = 0.0f;         // 0, or the glow size of a flaring star
    float brightness = 0.0f;
    float phase = 0.0f;         // twinkle phase
    float core = 0.0f;          // nearness to the core
    float x = 0.0f, y = 0.0f;   // current disk point
    int32_t starClass = 0;      // which star colour
    float rate = 1.0f;          // twinkle rate and tint
};

// The arm geometry of one cell of the half-resolution grid.
struct ArmCell
{
    float distance2 = 0.0f;
    float texture = 0.0f;
    float knots = 0.0f;
    float core = 0.0f;
    float disk = 0.0f;
    float dust = 1.0f;
    int32_t column = 0;
};

// The galaxy picture: the loaded sound wound into two spiral arms, a particle for every grain
// started, a marker for every sounding voice and the ring that marks where notes start.
// Rendered in software into buffers of linear light; message thread only.
class GalaxyView : public juce::Component
{
public:
    // Reads up to `maxCount` waiting grain events into the buffer; returns how many.
    using GrainSource = std::function<int (GrainEvent* dest, int maxCount)>;

    // With no source given, the view drains the processor's engine.
    explicit GalaxyView (Scene& scene, GrainSource source = {});
    ~GalaxyView() override;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // One animation step of dt seconds.
    void tick (float dt);

    void setDropHighlight (bool on);

    // What the editor reads to pick its frame rate and fill its status line.
    float getReveal() const noexcept { return reveal; }
    int getActiveVoices() const noexcept { return activeVoices; }
    const std::vector<Particle>& getParticles() const noexcept { return particles; }
    bool isDragging() const noexcept { return dragging; }
    int getGrainCount() const noexcept { return grainCount; }

    // Geometry in view units.
    juce::Point<float> project (float x, float y, float z) const { return projectDisk (x, y, z, tilt, centreY); }
    juce::Point<float> armPoint (float t) const;
    juce::Path arcPath (float a, float b) const;
    float nearestT (juce::Point<float> point, float anchor) const;
    float shownStart() const;
    int sliceAt (float t) const;

    // Makes the particles' draws repeatable.
    void setRandomSeed (juce::int64 seed) { random.setSeed (seed); }

private:
    friend struct GalaxyViewProbe;

    static constexpr int numColumns = 320;
    static constexpr int maxParticles = 400;
    static constexpr int eventsPerTick = 256;
    static constexpr int numFieldStars = 11000;

    // Mouse.
    void setPositionFrom (juce::Point<float> point, bool isPress);
    void releasePreviewNote();
    SampleData::Range sliceBounds (int slice) const;

    // Animation.
    void takeGrains();
    void updateVoices (float dt);
    void moveParticles (float dt);
    void followSound();
    void makeFieldStars (juce::Random& generator);

    // Field and static layers.
    void rebuildField();
    void releaseBuffers();
    void renderBackground();
    void renderArms();

    // Compose and paint.
    void compose (float dt);
    void queueSplat (Splat::Kind kind, float x, float y, float size, LightCell colour, float amount);
    void drawBands();
    void paintOverlays (juce::Graphics& g);
    juce::String hintText() const;

    float raw (std::atomic<float>* value) const { return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f; }

    Scene& scene;
    SampleData::Ptr sound;
    float envelopeShown[numColumns] {};
    float envelopeTarget[numColumns] {};
    float flash[numColumns] {};
    std::vector<FieldStar> fieldStars;
    std::vector<Particle> particles;
    VoiceMarker voiceMarkers[GrainEngine::numVoices];
    std::vector<ArmCell> armCells;
    std::vector<float> nebulaA, nebulaB;
    std::vector<float> ditherTable;
    std::vector<LightCell> backgroundLayer, armLayer, staticLayer, lightBuffer;
    juce::Image image;
    int renderWidth = 0, renderHeight = 0;
    int cellColumns = 0, cellRows = 0;
    float tilt = 0.3f;
    float centreY = 194.0f;
    float renderScale = 0.0f;
    float paletteTone = 9.0f, paletteAir = 9.0f;
    float sinceArms = 1.0f;
    bool armsDirty = true;
    GalaxyClock clock;
    float windSmoothed = 0.0f, windSignalSmoothed = 0.0f;
    float toneSmoothed = 0.0f, airSmoothed = 0.0f;
    float reveal = 0.0f;
    float activity = 0.0f;
    float spray = 0.0f;
    int mode = 0;
    int sliceCount = 8;
    int currentSlice = 0;
    int activeVoices = 0;
    int grainCount = 0;
    int previewNote = -1;
    bool slicingHits = false;
    bool dropHighlight = false;
    bool dragging = false;
    bool hover = false;
    juce::RangedAudioParameter* positionParameter = nullptr;
    juce::Random random;

    Gesture positionGesture;
    GrainSource grainSource;
    std::array<GrainEvent, eventsPerTick> grainBuffer {};
    float maxFlash = 0.0f;

    // The frame's splats in the order they were made, and for every band of rows the indices of
    // the splats that reach into it, in the same order, band after band.
    std::vector<Splat> splats;
    std::vector<int32_t> bandStarts, bandCursor, bandOfRow;
    std::vector<int32_t> bandEntries;
    int bandRows = 16;

    struct RawParameters
    {
        std::atomic<float>* mode = nullptr;
        std::atomic<float>* slices = nullptr;
        std::atomic<float>* slicing = nullptr;
        std::atomic<float>* spray = nullptr;
        std::atomic<float>* wind = nullptr;
        std::atomic<float>* tone = nullptr;
        std::atomic<float>* air = nullptr;
        std::atomic<float>* tune = nullptr;
    } rawParameters;

    // How often each layer was built, for the tests and the benchmark.
    struct RenderCounts
    {
        int fields = 0;
        int backgrounds = 0;
        int arms = 0;
        int frames = 0;
    } renderCounts;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GalaxyView)
};
} // namespace pelimor::ui
