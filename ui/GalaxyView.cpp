/*
 * Lets the user pick where notes start by pressing or dragging along a sample drawn as a spiral. A
 * mouse point goes through nearestT to a sound position, then through the current slice to the
 * value of the position parameter; shownStart goes the other way. The constructor also prepares
 * the star field and the dither table. resized sets the tilt and centre that armPoint needs, so
 * hit testing depends on the current view height.
 */
#include "ui/GalaxyView.h"

#include "plugin/PelimorProcessor.h"
#include "ui/GalaxyGeometry.h"
#include "ui/ParameterHelpers.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
// Events move over in batches of this many; the constructor empties the queue with it.
constexpr int drainBatch = 256;

// The top band of the view belongs to the chips and buttons laid over it.
constexpr float topBand = 56.0f;
} // namespace

GalaxyView::GalaxyView (Scene& s, GrainSource source) : scene (s), grainSource (std::move (source))
{
    auto& processor = scene.processor;
    // shownStart and the mouse handlers use this pointer without a test, so the parameter has to
    // exist.
    positionParameter = processor.apvts.getParameter ("position");
    jassert (positionParameter != nullptr);
    random.setSeedRandomly();

    rawParameters.mode = processor.apvts.getRawParameterValue ("mode");
    rawParameters.slices = processor.apvts.getRawParameterValue ("slices");
    rawParameters.slicing = processor.apvts.getRawParameterValue ("slicing");
    rawParameters.spray = processor.apvts.getRawParameterValue ("spray");
    rawParameters.wind = processor.apvts.getRawParameterValue ("wind");
    rawParameters.tone = processor.apvts.getRawParameterValue ("tone");
    rawParameters.air = processor.apvts.getRawParameterValue ("air");
    rawParameters.tune = processor.apvts.getRawParameterValue ("tune");

    // The fallback holds a reference to the processor's engine, so the engine must outlive this
    // view.
    if (! grainSource)
        grainSource = [&engine = processor.engine] (GrainEvent* dest, int maxCount) {
            return engine.readGrainEvents (dest, maxCount);
        };

    setTitle ("Galaxy");
    // An opaque component has to paint its whole area, since nothing behind it is drawn.
    setOpaque (true);
    setHelpText ("the galaxy is your sample, wound from the tip of one arm through the core to the tip of the other. "
                 "Click or drag along it: that is where notes start. Drop any audio file here.");

    // The fixed seed gives the same stars and dither each time. Both come from this one generator,
    // so a change in the number of draws for the stars also changes the dither.
    juce::Random generator (1610);
    makeFieldStars (generator);
    particles.reserve (420);
    // Every star, nine splats for each of 400 particles and 76 for each of 16 markers.
    splats.reserve ((size_t) numFieldStars + 9 * 400 + 76 * GrainEngine::numVoices);

    // 256 rows of 256 entries, the row length that toneMapRow expects when it takes a column
    // modulo 256.
    ditherTable.resize (65536);
    for (auto& entry : ditherTable)
    {
        const float a = generator.nextFloat();
        const float b = generator.nextFloat();
        // The difference of two even draws is spread in a triangle around 0. The added 0.5 makes
        // the later truncation act as rounding on average.
        entry = 1.5f * (b - a) + 0.5f;
    }

    // Grains started while no editor was open must not burst out at once.
    while (grainSource (grainBuffer.data(), drainBatch) > 0)
    {
    }
}

GalaxyView::~GalaxyView()
{
    // A view destroyed in the middle of a press would otherwise leave the gesture open and the
    // preview note held.
    positionGesture.end();
    releasePreviewNote();
    releaseBuffers();
    sound = nullptr;
}

void GalaxyView::makeFieldStars (juce::Random& generator)
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    fieldStars.resize ((size_t) numFieldStars);
    for (auto& star : fieldStars)
    {
        const float q1 = generator.nextFloat();
        const float q2 = generator.nextFloat();
        // Radii run from 0.012 to about 1.13.
        star.radius = 1.12f * std::pow (q1, 0.8f) + 0.012f;
        star.angle = twoPi * q2;
        // Inner stars turn faster: about 0.064 at radius 0.012 against 0.0095 at radius 1.
        star.speed = 0.011f / (star.radius + 0.16f);
        star.armAngle = ui::armAngle (star.radius);
        star.x = star.radius * std::cos (star.angle);
        star.y = star.radius * std::sin (star.angle);
        star.core = std::exp (-5.0f * star.radius);

        const float q3 = generator.nextFloat();
        const float q4 = generator.nextFloat();
        // The difference of two draws puts stars evenly above and below the disk; the layer is
        // thickest at the core and thins to about 0.012.
        star.height = (0.07f * std::exp (-9.0f * star.radius) + 0.012f) * (q3 - q4);

        const float q5 = generator.nextFloat();
        // The fifth power keeps most stars dim: a draw of 0.5 gives about 0.35, while the
        // brightest come near 1.8.
        star.brightness = 1.5f * std::pow (q5, 5.0f) + 0.3f;

        const float q6 = generator.nextFloat();
        // About one star in twenty gets a flare, of 0.8 to 1.7. Only those stars take the extra
        // draw, so changing the 0.05 shifts the random numbers of the stars after them.
        star.flare = q6 < 0.05f ? 0.9f * generator.nextFloat() + 0.8f : 0.0f;

        star.phase = twoPi * generator.nextFloat();
        star.rate = 0.5f * generator.nextFloat() + 0.75f;

        const float q10 = generator.nextFloat();
        // Class 2 takes 7.5 percent at any radius. The share of class 1 grows outwards, from about
        // 14 percent at the core to 79 percent at radius 1.
        star.starClass = q10 < 0.075f ? 2 : (q10 >= 0.2f + 0.7f * std::exp (-4.5f * star.radius) ? 1 : 0);
    }
}

void GalaxyView::setDropHighlight (bool on)
{
    dropHighlight = on;
    repaint();
}

//==============================================================================
juce::Point<float> GalaxyView::armPoint (float t) const
{
    return armPointAt (t, tilt, centreY);
}

juce::Path GalaxyView::arcPath (float a, float b) const
{
    // A tenth of the sound takes 26 segments; a tiny or reversed span still gets two.
    const int n = juce::jmax ((int) std::ceil ((b - a) * 260.0f), 2);
    juce::Path path;
    path.startNewSubPath (armPoint (a));
    for (int i = 1; i <= n; ++i)
        path.lineTo (armPoint (a + (float) i * (b - a) / (float) n));
    return path;
}

// Tries 801 even steps, because the distance to a wound curve has many local minima. A negative
// anchor means a free search.
float GalaxyView::nearestT (juce::Point<float> point, float anchor) const
{
    double best = 1.0e12;
    float bestT = 0.0f;
    for (int i = 0; i <= 800; ++i)
    {
        const float t = (float) i / 800.0f;
        const auto p = armPoint (t);
        double cost = (double) (point.x - p.x) * (point.x - p.x) + (double) (point.y - p.y) * (point.y - p.y);
        if (anchor >= 0.0f)
        {
            // Positions within 0.06 of the anchor cost nothing extra. At 0.26 away the excess is
            // 0.2 and adds 3600, as much as 60 view units of distance, which keeps a drag from
            // jumping to a neighbouring turn of the spiral.
            const double excess = juce::jmax (std::abs (t - anchor) - 0.06f, 0.0f);
            cost += 90000.0 * excess * excess;
        }
        if (cost < best)
        {
            best = cost;
            bestT = t;
        }
    }
    return bestT;
}

float GalaxyView::shownStart() const
{
    const float v = positionParameter->getValue();
    // In mode 0 the parameter spans the whole sound; otherwise it spans the current slice, so 0.5
    // in a slice from 0.25 to 0.5 shows at 0.375.
    if (mode == 0 || sound == nullptr)
        return v;
    const auto range = sound->sliceRange (currentSlice, sliceCount, slicingHits);
    return range.start + (range.end - range.start) * v;
}

int GalaxyView::sliceAt (float t) const
{
    if (sound == nullptr || sliceCount < 2)
        return 0;
    // Searching from the last slice down finds the latest start at or before t. Slice 0 also takes
    // positions before its own start.
    for (int i = sliceCount - 1; i >= 1; --i)
        if (sliceBounds (i).start <= t)
            return i;
    return 0;
}

SampleData::Range GalaxyView::sliceBounds (int slice) const
{
    const int n = juce::jmax (1, sliceCount);
    SampleData::Range range { (float) slice / (float) n, (float) (slice + 1) / (float) n };
    if (slicingHits && sound != nullptr)
    {
        // The three tables serve up to 4, up to 8 and more slices.
        const auto& table = sound->hits[n <= 4 ? 0 : (n <= 8 ? 1 : 2)];
        // A table shorter than the count keeps even starts for the entries it lacks.
        if ((size_t) slice < table.size())
            range.start = table[(size_t) slice];
        if (slice + 1 >= n)
            range.end = 1.0f;
        else if ((size_t) (slice + 1) < table.size())
            range.end = table[(size_t) (slice + 1)];
    }
    return range;
}

//==============================================================================
void GalaxyView::resized()
{
    centreY = (float) getHeight() * 0.5215f;
    tilt = tiltForHeight ((float) getHeight());
    renderScale = 0.0f;
}

void GalaxyView::mouseMove (const juce::MouseEvent& e)
{
    hover = e.position.y >= topBand;
    setMouseCursor (hover ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void GalaxyView::mouseExit (const juce::MouseEvent&)
{
    hover = false;
}

void GalaxyView::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.position.y < topBand)
        return;

    // The checkpoint comes before the gesture and the first change of the parameter.
    pushCheckpoint (scene);
    dragging = true;
    positionGesture.begin (*positionParameter);
    // This comes before the note because a press may change currentSlice, which picks the key in
    // mode 2: slice 3 plays note 63.
    setPositionFrom (e.position, true);

    // A press whose release never came must not leave its note behind.
    releasePreviewNote();
    if (activeVoices == 0)
    {
        previewNote = mode == 2 ? 60 + currentSlice : 60;
        scene.processor.keyboardState.noteOn (1, previewNote, 0.8f);
    }
}

void GalaxyView::mouseDrag (const juce::MouseEvent& e)
{
    if (dragging)
        setPositionFrom (e.position, false);
}

void GalaxyView::mouseUp (const juce::MouseEvent&)
{
    if (dragging)
    {
        dragging = false;
        positionGesture.end();
    }
    // Runs even when no drag was accepted; without a held note it does nothing.
    releasePreviewNote();
}

void GalaxyView::releasePreviewNote()
{
    // The number kept from the press is released, since currentSlice may have changed by now; -1
    // means that no note is held.
    if (previewNote >= 0)
        scene.processor.keyboardState.noteOff (1, previewNote, 0.0f);
    previewNote = -1;
}

void GalaxyView::setPositionFrom (juce::Point<float> point, bool isPress)
{
    // A press may land anywhere, but a drag stays near the start shown now.
    const float anchor = isPress ? -1.0f : shownStart();
    const float t = nearestT (point, anchor);
    float value = t;
    if (mode != 0 && sound != nullptr)
    {
        // Only a press chooses the slice. A drag keeps it, and positions beyond its ends are held
        // at 0 or 1.
        if (isPress)
            currentSlice = sliceAt (t);
        const auto range = sound->sliceRange (currentSlice, sliceCount, slicingHits);
        // In a slice from 0.25 to 0.5, t = 0.3 gives 0.2. The least width of 0.001 prevents a
        // division by zero for an empty slice.
        value = juce::jlimit (0.0f, 1.0f, (t - range.start) / juce::jmax (range.end - range.start, 0.001f));
    }
    positionParameter->setValueNotifyingHost (value);
}
} // namespace pelimor::ui
