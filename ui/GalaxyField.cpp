/*
 * Builds the still part of the galaxy picture in three stages that feed one another. rebuildField
 * sizes the buffers and stores what doesn't depend on colour: nebula weights per render pixel and
 * arm geometry per cell, one cell for two pixels each way. renderBackground turns the weights into
 * coloured light and adds stars, and renderArms lights the cells and lays them over that
 * background into staticLayer. They must run in that order, since each reads what the one before
 * wrote. A zero renderWidth means there is nothing to draw, and both render methods then return at
 * once.
 */
#include "ui/GalaxyView.h"

#include "ui/GalaxyGeometry.h"
#include "ui/GalaxyNoise.h"
#include "ui/Geometry.h"

#include <cmath>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64)
 #include <xmmintrin.h>
 // Where this stays undefined, the #if in upsampleRow reads it as 0 and picks the scalar loop.
 #define PELIMOR_GALAXY_SSE 1
#endif

namespace pelimor::ui
{
namespace
{
struct BrightStar
{
    // size scales both the radius and the strength of what renderBackground draws for the star.
    float x, y, size;
    // Index into the three starColours of renderBackground, so it must stay within 0 to 2.
    int colour;
};

// Fixed bright stars of the background: position as fractions of the render size.
const BrightStar brightStarTable[] = {
    { 0.115f, 0.30f, 1.0f, 1 },  { 0.262f, 0.19f, 0.55f, 0 }, { 0.835f, 0.80f, 0.85f, 0 },
    { 0.695f, 0.22f, 0.5f, 1 },  { 0.045f, 0.52f, 0.4f, 1 },  { 0.955f, 0.60f, 0.6f, 2 },
    { 0.405f, 0.86f, 0.45f, 0 },
};

// Beyond this radius a cell sees nothing of the arms, the rim or the disk.
constexpr float farRadius = 4.0f;

ArmCell armCellAt (const DiskPoint& p)
{
    ArmCell cell;
    // Dividing up by 0.68 makes the contours of the core ellipses, 0.68 times as long in up as in
    // across. The core is worked out before the early return because its glow also covers cells
    // that miss the disk.
    const float g = std::sqrt ((p.up / 0.68f) * (p.up / 0.68f) + p.across * p.across);
    cell.core = 2.4f * std::exp (-(g / 0.04f) * (g / 0.04f)) + 0.85f * std::exp (-g / 0.058f) + 0.13f * std::exp (-g / 0.19f);

    if (! p.onDisk || p.radius > farRadius)
    {
        // A squared distance of 1 lies far outside the arm widths renderArms derives from ordinary
        // envelope values, so the arm terms come out as 0. Column 0 keeps the table lookup there
        // valid.
        cell.distance2 = 1.0f;
        cell.column = 0;
        return cell;
    }

    const float x = p.x, y = p.y, r = p.radius;
    const auto arm = armCoordinates (r, p.angle - armAngle (r));
    const float d = arm.distance, t = arm.t;

    const float B = fbm (9.0f * x, 9.0f * y, 101, 4);
    // Adding B to both coordinates bends the finer noise along the coarser one, so its streaks
    // don't run parallel to the arm.
    const float N = fbm (26.0f * t + 2.0f * B, 34.0f * d + 1.5f * B, 131, 4);
    // The clamp catches t = 1, which would give 320. The result indexes the per-column tables in
    // renderArms, so numColumns must be at least 320.
    cell.column = juce::jlimit (0, 319, (int) std::floor (320.0f * t));

    // Noise shifts the arm's centre line to make its edge ragged. The shift fades out below radius
    // 0.35 and is gone at 0.08, which keeps the arms smooth near the core.
    const float dd = d + smoothstep (0.08f, 0.35f, r) * (B - 0.5f) * 0.075f;
    cell.distance2 = dd * dd;

    // Full light up to radius 0.84, none from 1.12 on. Past that only the exponential part of the
    // disk remains.
    const float rim = 1.0f - smoothstep (0.84f, 1.12f, r);
    cell.texture = (1.5f * N * N + 0.22f + 0.35f * B) * rim;
    cell.knots = smoothstep (0.6f, 0.78f, fbm (23.4f * x + 9.0f, 23.4f * y, 211, 3)) * rim
                 * std::exp (-(dd / 0.034f) * (dd / 0.034f)) * smoothstep (0.1f, 0.3f, r);
    cell.disk = 0.34f * std::exp (-r / 0.19f) + 0.01f * rim;

    // The dust lane runs beside the arm, on the negative side of dd, so it needs the sign that
    // distance2 has lost. At r = 0.5 it is centred on dd = -0.039 with a width of 0.019.
    const float z = (dd + 0.03f + 0.018f * r) / (0.012f * r + 0.013f);
    // A factor on the light: 1 is clear and 0.22 the darkest, as the clamp limits the strength to
    // 1.
    cell.dust = 1.0f - 0.78f * juce::jlimit (0.0f, 1.0f, smoothstep (0.07f, 0.2f, r) * std::exp (-z * z) * rim * (1.5f * N + 0.35f));
    return cell;
}
// out[x] = back[x] + the arm light at render column x, from two cell rows a and b.
void upsampleRow (const LightCell* a, const LightCell* b, const LightCell* back, LightCell* out, int width)
{
#if PELIMOR_GALAXY_SSE
    const __m128 half = _mm_set1_ps (0.5f);
    // Loads four floats starting at r, so LightCell must remain four consecutive floats. The
    // fourth lane is summed too, and stays 0 while both inputs hold 0 there.
    const auto column = [&] (int i) { return _mm_mul_ps (half, _mm_add_ps (_mm_loadu_ps (&a[i].r), _mm_loadu_ps (&b[i].r))); };
    // The layer is written whole and read only by the next frames: past the cache when aligned.
    const bool aligned = (reinterpret_cast<uintptr_t> (out) & 15) == 0;
    // A streaming store faults on an address that isn't a multiple of 16. Testing the row's start
    // is enough, because cells are 16 bytes apart.
    const auto store = [aligned] (float* where, __m128 v) {
        if (aligned)
            _mm_stream_ps (where, v);
        else
            _mm_storeu_ps (where, v);
    };
    __m128 here = column (0);
    for (int x = 0; x < width; x += 2)
    {
        const int i = x / 2;
        store (&out[x].r, _mm_add_ps (_mm_loadu_ps (&back[x].r), here));
        // With an odd width the last pixel has no right neighbour to write.
        if (x + 1 >= width)
            break;
        const __m128 next = column (i + 1);
        store (&out[x + 1].r, _mm_add_ps (_mm_loadu_ps (&back[x + 1].r), _mm_mul_ps (half, _mm_add_ps (here, next))));
        // The right-hand cell column becomes the left one of the next pair, so each is averaged
        // just once.
        here = next;
    }
    // Streaming stores are weakly ordered; the fence completes them before any later store becomes
    // visible.
    _mm_sfence();
#else
    for (int x = 0; x < width; ++x)
    {
        const int i = x / 2;
        float r = 0.5f * (a[i].r + b[i].r);
        float g = 0.5f * (a[i].g + b[i].g);
        float bl = 0.5f * (a[i].b + b[i].b);
        // Odd pixels fall midway between two cells: x = 5 takes the mean of cell columns 2 and 3,
        // while x = 4 uses column 2 alone.
        if (x & 1)
        {
            r = 0.5f * (r + 0.5f * (a[i + 1].r + b[i + 1].r));
            g = 0.5f * (g + 0.5f * (a[i + 1].g + b[i + 1].g));
            bl = 0.5f * (bl + 0.5f * (a[i + 1].b + b[i + 1].b));
        }
        out[x] = { back[x].r + r, back[x].g + g, back[x].b + bl, 0.0f };
    }
#endif
}
} // namespace

void GalaxyView::releaseBuffers()
{
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    for (auto* buffer : { &backgroundLayer, &armLayer, &staticLayer, &lightBuffer })
        std::vector<LightCell>().swap (*buffer);
    std::vector<float>().swap (nebulaA);
    std::vector<float>().swap (nebulaB);
    std::vector<ArmCell>().swap (armCells);
    for (auto* table : { &bandStarts, &bandCursor, &bandOfRow })
        std::vector<int32_t>().swap (*table);
    std::vector<int32_t>().swap (bandEntries);
    image = {};
    renderWidth = renderHeight = cellColumns = cellRows = 0;
}

void GalaxyView::rebuildField()
{
    const int width = juce::roundToInt ((float) getWidth() * renderScale);
    const int height = juce::roundToInt ((float) getHeight() * renderScale);
    if (width < 1 || height < 1)
    {
        releaseBuffers();
        return;
    }

    ++renderCounts.fields;
    renderWidth = width;
    renderHeight = height;
    // An odd pixel also reads the cell to its right, so width / 2 + 1 cells are needed; one more
    // is spare. Rows work the same way.
    cellColumns = renderWidth / 2 + 2;
    cellRows = renderHeight / 2 + 2;

    const size_t pixels = (size_t) renderWidth * (size_t) renderHeight;
    const size_t cells = (size_t) cellColumns * (size_t) cellRows;
    backgroundLayer.assign (pixels, LightCell());
    staticLayer.assign (pixels, LightCell());
    nebulaA.assign (pixels, 0.0f);
    nebulaB.assign (pixels, 0.0f);
    armLayer.assign (cells, LightCell());
    armCells.assign (cells, ArmCell());

    // Opaque, so the framework copies its pixels into the window rather than blending them.
    image = juce::Image (juce::Image::RGB, renderWidth, renderHeight, true, juce::SoftwareImageType());

    // Bands of about 512 kB of light, so one band and its splats stay in the cache.
    bandRows = juce::jlimit (4, 64, (int) (524288 / ((size_t) renderWidth * sizeof (LightCell))));
    // Rounded up so that a partial last band counts. A width of 1024 at 16 bytes a cell gives 32
    // rows a band, and a height of 1000 then needs 32 bands.
    const int bands = (renderHeight + bandRows - 1) / bandRows;
    bandStarts.assign ((size_t) bands + 1, 0);
    bandCursor.assign ((size_t) bands, 0);
    bandOfRow.resize ((size_t) renderHeight);
    for (int y = 0; y < renderHeight; ++y)
        bandOfRow[(size_t) y] = y / bandRows;
    // A splat reaches at most 181 rows (a glow's 90 either side).
    bandEntries.assign (splats.capacity() * (size_t) (180 / bandRows + 2), 0);
    // One band of light, or the whole picture when a frame's splats overflow the band table.
    lightBuffer.assign (pixels, LightCell());

    // The nebulae are laid out in view units, so they look the same at every scale.
    for (int i = 0; i < renderHeight; ++i)
    {
        const float gy = 0.006f * (float) i / renderScale;
        float* a = nebulaA.data() + (size_t) i * (size_t) renderWidth;
        float* b = nebulaB.data() + (size_t) i * (size_t) renderWidth;
        for (int j = 0; j < renderWidth; ++j)
        {
            const float gx = 0.0042f * (float) j / renderScale;
            // One low-frequency noise value displaces the lookups of both nebulae, in opposite x
            // directions, which gives them swirled shapes that differ from each other.
            const float q = 2.2f * fbm (0.9f * gx + 3.0f, 0.9f * gy, 41, 2);
            const float na = smoothstep (0.38f, 0.85f, fbm (gx + q, gy + 0.6f * q, 7, 5));
            const float nb = smoothstep (0.42f, 0.88f, fbm (1.3f * gx - q + 20.0f, 1.3f * gy + q, 23, 5));
            // Squaring thins the faint edges: 0.5 becomes 0.25 while 1 stays 1.
            a[j] = na * na;
            b[j] = nb * nb;
        }
    }

    for (int i = 0; i < cellRows; ++i)
        for (int f = 0; f < cellColumns; ++f)
        {
            // Cell f sits exactly on render column 2f, which is what upsampleRow relies on. The
            // division by renderScale turns it into view units. The cells hold the geometry for
            // the current tilt, centreY and scale, so a change to one of these shows only once
            // they are computed again.
            const auto p = unprojectView (2.0f * (float) f / renderScale, 2.0f * (float) i / renderScale, tilt, centreY);
            armCells[(size_t) i * (size_t) cellColumns + (size_t) f] = armCellAt (p);
        }

    armsDirty = true;
    paletteTone = 9.0f;
}

void GalaxyView::renderBackground()
{
    if (renderWidth == 0)
        return;
    ++renderCounts.backgrounds;

    const auto& palette = scene.palette;
    const auto base = linearColour (palette[0]);
    const auto nebula1 = linearColour (palette[1]) * (0.95f * airSmoothed + 0.5f);
    const auto nebula2 = linearColour (palette[2]) * (0.75f * airSmoothed + 0.36f);

    for (int i = 0; i < renderHeight; ++i)
    {
        const float fy = (float) i / (float) renderHeight - 0.5f;
        const size_t row = (size_t) i * (size_t) renderWidth;
        for (int j = 0; j < renderWidth; ++j)
        {
            const float fx = (float) j / (float) renderWidth - 0.5f;
            // Darkens towards the corners, from 1 in the centre to 0.55 where fx and fy are both
            // -0.5. Stars are added afterwards and so keep their full strength.
            const float vignette = 1.0f - 0.9f * (fx * fx + fy * fy);
            const float a = nebulaA[row + (size_t) j], b = nebulaB[row + (size_t) j];
            auto& cell = backgroundLayer[row + (size_t) j];
            cell.r = (base.r + a * nebula1.r + b * nebula2.r) * vignette;
            cell.g = (base.g + a * nebula1.g + b * nebula2.g) * vignette;
            cell.b = (base.b + a * nebula1.b + b * nebula2.b) * vignette;
            cell.unused = 0.0f;
        }
    }

    const LightCell starColours[3] = { linearColour (palette[4]), linearColour (palette[5]), linearColour (palette[12]) };
    const auto canvas = LightCanvas::of (backgroundLayer, renderWidth, renderHeight);

    // The same seed draws the same sky at every rebuild.
    juce::Random sky (99);
    // Each star takes four values from the generator in a fixed order. Adding, dropping or
    // swapping a draw moves the stars that follow.
    for (int k = 0; k < 620; ++k)
    {
        const float x = sky.nextFloat() * (float) renderWidth;
        const float y = sky.nextFloat() * (float) renderHeight;
        // The fifth power makes most stars faint: a draw of 0.5 gives 0.031 and a strength of
        // about 0.09, against 0.82 for a draw near 1.
        const float z = std::pow (sky.nextFloat(), 5.0f);
        const int c = sky.nextInt (3);
        addGlow (canvas, x, y, (0.4f * z + 0.42f) * renderScale, starColours[c], 0.75f * z + 0.07f);
    }

    for (const auto& star : brightStarTable)
    {
        const float x = star.x * (float) renderWidth, y = star.y * (float) renderHeight, z = star.size;
        const auto& colour = starColours[star.colour];
        // A tight bright centre, a wide faint halo and spikes make up one star. The 0.3 isn't
        // scaled, so the centre keeps some width at small render scales.
        addGlow (canvas, x, y, 1.15f * z * renderScale + 0.3f, colour, 2.6f * z);
        addGlow (canvas, x, y, 6.5f * z * renderScale, colour, 0.13f * z);
        addSpikes (canvas, x, y, 6.0f * z * renderScale, colour, 0.75f * z);
    }
}

void GalaxyView::renderArms()
{
    if (renderWidth == 0)
        return;
    ++renderCounts.arms;

    const auto& palette = scene.palette;
    const auto c7 = linearColour (palette[7]);
    const auto c5 = linearColour (palette[5]);
    const auto c6 = linearColour (palette[6]);
    const auto c4 = linearColour (palette[4]);
    const auto c3 = linearColour (palette[3]);

    // A quarter of the core's light is there before the reveal starts, and the full amount from
    // reveal 0.8 on.
    const float coreLight = (0.25f + 0.75f * smoothstep (0.0f, 0.8f, reveal)) * (0.72f + 0.5f * activity);

    float narrow[numColumns], wide[numColumns], bright[numColumns];
    for (int i = 0; i < numColumns; ++i)
    {
        const float e = envelopeShown[i];
        // The arm widens with its envelope, from 0.036 at 0 to 0.121 at 1. Storing inverse squares
        // spares renderArms a root and a division per cell; a fifth of the value reaches about
        // 2.24 times as far.
        const float halfWidth = 0.085f * e + 0.036f;
        narrow[i] = 1.0f / (halfWidth * halfWidth);
        wide[i] = narrow[i] / 5.0f;
        // A flash brightens its column without widening it.
        bright[i] = 0.95f * e + 0.1f + 0.95f * flash[i];
    }

    const float haze = 0.5f * airSmoothed + 0.1f;
    const float diskLight = 0.5f * airSmoothed + 0.7f;

    const size_t cells = armCells.size();
    for (size_t n = 0; n < cells; ++n)
    {
        const auto& cell = armCells[n];
        const int col = cell.column;
        // Falls from 1 on the centre line to 0 at the half width. With an envelope of 1 and a
        // distance of 0.06, a is about 0.75 and the wider b about 0.95.
        const float a = juce::jmax (1.0f - cell.distance2 * narrow[col], 0.0f);
        const float b = juce::jmax (1.0f - cell.distance2 * wide[col], 0.0f);
        const float spine = a * a * bright[col];
        const float knot = 1.5f * a * cell.knots * bright[col];
        const float glow = (b * b * bright[col] * haze + 1.05f * spine) * cell.texture;
        // The spine enters squared, so this colour grows faster than the glow and stands out only
        // where the arm is bright.
        const float hot = 0.55f * cell.texture * spine * spine;
        const float diskPart = diskLight * cell.disk;
        const float corePart = coreLight * cell.core;
        auto& out = armLayer[n];
        // Dust dims the arms, knots and disk, but the core is added after it and shines through.
        out.r = (hot * c5.r + glow * c7.r + knot * c6.r + diskPart * c4.r) * cell.dust + corePart * c3.r;
        out.g = (hot * c5.g + glow * c7.g + knot * c6.g + diskPart * c4.g) * cell.dust + corePart * c3.g;
        out.b = (hot * c5.b + glow * c7.b + knot * c6.b + diskPart * c4.b) * cell.dust + corePart * c3.b;
        out.unused = 0.0f;
    }

    // Upsampled to the render size by averaging neighbouring cells, onto the background: each
    // render row takes the mean of one or two cell rows, each odd column the mean of two cells.
    for (int y = 0; y < renderHeight; ++y)
    {
        const LightCell* rowA = armLayer.data() + (size_t) (y / 2) * (size_t) cellColumns;
        // An even y passes the same cell row twice, so the mean leaves it unchanged; y = 7 blends
        // cell rows 3 and 4.
        const LightCell* rowB = armLayer.data() + (size_t) (y / 2 + (y & 1)) * (size_t) cellColumns;
        const LightCell* back = backgroundLayer.data() + (size_t) y * (size_t) renderWidth;
        // The sum goes into a separate layer, so the arms can be drawn again over an untouched
        // background without light piling up.
        LightCell* out = staticLayer.data() + (size_t) y * (size_t) renderWidth;
        upsampleRow (rowA, rowB, back, out, renderWidth);
    }
}
} // namespace pelimor::ui
