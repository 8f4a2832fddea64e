/*
 * Builds the light picture of a frame and paints it. compose turns stars, particles and voice
 * markers into a list of splats, and drawBands sorts these by band, adds them to a copy of the
 * static layer and tone-maps the result into the image. paint only shows the finished image with
 * overlays and hint on top. compose also moves the stars, so each call advances them. The stars
 * are worked on eight at a time with AVX2 where possible and singly otherwise, so a change to one
 * path must be made in the other.
 */
#include "ui/GalaxyView.h"

#include "plugin/PelimorProcessor.h"
#include "ui/Fonts.h"
#include "ui/GalaxyGeometry.h"
#include "ui/Geometry.h"
#include "ui/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && defined(__GNUC__)
 #include <immintrin.h>
 // Only compiles the eight-star path in; compose still asks for the vector width at run time
 // before using it. The target attributes limit AVX2 code to the functions that carry them.
 #define PELIMOR_STARS_AVX2 1
#endif

namespace pelimor::ui
{
namespace
{
// What moves and lights every star in a frame.
struct StarFrame
{
    // The two pointers refer to local arrays in compose, one entry per column, so a StarFrame must
    // not outlive that call.
    float spin, baseLight, tilt, centreY, scale;
    const float* starWidth;
    const float* starLight;
};

// Eight stars worked on at once: their light before the twinkle, their place in render pixels
// and their fade toward the rim.
struct StarLanes
{
    // Not aligned to 32 bytes, which is why the results are written with unaligned stores.
    float light[8], x[8], y[8], fade[8];
};

#if PELIMOR_STARS_AVX2
// Eight floats at a time, each operation rounded on its own as in the one-star loop.
 #define PELIMOR_EIGHT __attribute__ ((target ("avx2"), always_inline)) inline
// The target names avx2 without fma: with fma the compiler could fuse a multiply and an add into
// one rounding, and the two star paths would drift apart.
PELIMOR_EIGHT __m256 add (__m256 a, __m256 b) { return _mm256_add_ps (a, b); }
PELIMOR_EIGHT __m256 sub (__m256 a, __m256 b) { return _mm256_sub_ps (a, b); }
PELIMOR_EIGHT __m256 mul (__m256 a, __m256 b) { return _mm256_mul_ps (a, b); }
PELIMOR_EIGHT __m256 div (__m256 a, __m256 b) { return _mm256_div_ps (a, b); }
PELIMOR_EIGHT __m256 all (float v) { return _mm256_set1_ps (v); }
// Held to 0..1, as juce::jlimit (0.0f, 1.0f, v) holds it.
PELIMOR_EIGHT __m256 unit (__m256 v) { return _mm256_min_ps (_mm256_max_ps (v, _mm256_setzero_ps()), all (1.0f)); }
// One field of eight stars, thirteen floats apart.
PELIMOR_EIGHT __m256 starField (const float* stars, __m256i lanes, size_t offset)
{
    // The offset arrives in bytes from offsetof and is turned into floats; the last argument is
    // the size in bytes of one index step.
    return _mm256_i32gather_ps (stars + offset / sizeof (float), lanes, 4);
}
 #undef PELIMOR_EIGHT

// Eight stars turned and lit: the operations of the one-star loop in compose, so the same values.
// A star that completes a turn is put back on its exact point as there.
__attribute__ ((target ("avx2"))) void turnAndLightEight (FieldStar* stars, const StarFrame& f, StarLanes& out)
{
    // The gathers treat the stars as a flat run of floats, so a field added to FieldStar must
    // change the stride of 13 as well.
    static_assert (sizeof (FieldStar) == 13 * sizeof (float), "the stars are read thirteen floats apart");
    const float* base = reinterpret_cast<const float*> (stars);
    const __m256i lanes = _mm256_mullo_epi32 (_mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32 (13));
#define PELIMOR_STAR_FIELD(name) starField (base, lanes, offsetof (FieldStar, name))

    const __m256 radius = PELIMOR_STAR_FIELD (radius);
    const __m256 g = mul (all (f.spin), PELIMOR_STAR_FIELD (speed));
    const __m256 oldX = PELIMOR_STAR_FIELD (x), oldY = PELIMOR_STAR_FIELD (y);
    // The lanes go through plain arrays because the few stars that complete a turn need a cosine
    // and sine of their own.
    alignas (32) float angles[8], xs[8], ys[8];
    _mm256_store_ps (angles, add (PELIMOR_STAR_FIELD (angle), g));
    _mm256_store_ps (xs, sub (oldX, mul (oldY, g)));
    _mm256_store_ps (ys, add (mul (oldX, g), oldY));
    const float twoPi = juce::MathConstants<float>::twoPi;
    for (int i = 0; i < 8; ++i)
    {
        auto& s = stars[i];
        // A full turn replaces the approximate point computed above, so the angle and both
        // coordinates change together before they are written back.
        if (angles[i] > twoPi)
        {
            angles[i] -= twoPi;
            xs[i] = s.radius * std::cos (angles[i]);
            ys[i] = s.radius * std::sin (angles[i]);
        }
        s.angle = angles[i];
        s.x = xs[i];
        s.y = ys[i];
    }
    const __m256 angle = _mm256_load_ps (angles), x = _mm256_load_ps (xs), y = _mm256_load_ps (ys);

    // armCoordinates: the distance from the nearest arm and the column of the sound.
    const __m256 pi = all (juce::MathConstants<float>::pi);
    // Counts half turns from the star's arm. A difference of 3.3 radians gives w of about 1.05, so
    // the nearest whole number is 1: the star belongs to the second arm and lies about 0.16
    // radians off it.
    const __m256 w = div (sub (angle, PELIMOR_STAR_FIELD (armAngle)), pi);
    const __m256 c = _mm256_floor_ps (add (w, all (0.5f)));
    // Testing the lowest bit also works for negative half turns, where a remainder would give -1.
    const __m256i odd = _mm256_and_si256 (_mm256_cvttps_epi32 (c), _mm256_set1_epi32 (1));
    const __m256 armB = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (odd, _mm256_set1_epi32 (1)));
    const __m256 distance = mul (mul (mul (sub (w, c), pi), radius), all (0.287f));
    const __m256 halfRadius = mul (all (0.5f), radius);
    // Both arms start in the middle of the sound: at radius 0.5 the first arm reads t = 0.75,
    // column 240, and the second t = 0.25, column 80.
    const __m256 t = unit (_mm256_blendv_ps (add (all (0.5f), halfRadius), sub (all (0.5f), halfRadius), armB));
    // A t of exactly 1 gives 320, one past the last column.
    const __m256i col = _mm256_min_epi32 (_mm256_cvttps_epi32 (mul (all (320.0f), t)), _mm256_set1_epi32 (319));

    // The light inside a bright arm, plus the core's glow for the first two classes.
    const __m256 width = _mm256_i32gather_ps (f.starWidth, col, 4);
    // The table holds one over the squared arm width, so this is 1 on the arm's centre line and 0
    // at its width or beyond.
    const __m256 inside = _mm256_max_ps (sub (all (1.0f), mul (mul (distance, distance), width)), _mm256_setzero_ps());
    const __m256 light = mul (mul (inside, inside), _mm256_i32gather_ps (f.starLight, col, 4));
    const auto* classes = reinterpret_cast<const int*> (base + offsetof (FieldStar, starClass) / sizeof (float));
    const __m256i starClass = _mm256_i32gather_epi32 (classes, lanes, 4);
    const __m256 first = _mm256_castsi256_ps (_mm256_cmpeq_epi32 (starClass, _mm256_setzero_si256()));
    // Class 2 gets the 0.2 as well, but the blend with the glowing mask below leaves the core out
    // for it.
    const __m256 classLight = _mm256_blendv_ps (all (0.2f), all (0.95f), first);
    const __m256 core = mul (add (mul (classLight, PELIMOR_STAR_FIELD (core)), all (0.1f)), all (f.baseLight));
    const __m256 glowing = _mm256_castsi256_ps (_mm256_cmpgt_epi32 (_mm256_set1_epi32 (2), starClass));
    const __m256 v = _mm256_blendv_ps (light, add (light, core), glowing);
    _mm256_storeu_ps (out.light, mul (v, PELIMOR_STAR_FIELD (brightness)));

    // 1 - smoothstep (0.94, 1.13, radius): the fade toward the rim.
    const __m256 s = unit (div (sub (radius, all (0.94f)), all (1.13f - 0.94f)));
    _mm256_storeu_ps (out.fade, sub (all (1.0f), mul (mul (s, s), sub (all (3.0f), mul (all (2.0f), s)))));

    // projectDisk, in render pixels.
    const __m256 m = div (all (1.0f), sub (all (1.0f), mul (all (galaxy::perspective), y)));
    const __m256 lift = mul (sub (mul (y, all (f.tilt)), PELIMOR_STAR_FIELD (height)), m);
    const __m256 mx = mul (m, x);
    const __m256 cosR = all (galaxy::rotationCos), sinR = all (galaxy::rotationSin);
    const __m256 px = add (mul (sub (mul (mx, cosR), mul (lift, sinR)), all (galaxy::scale)), all (galaxy::centreX));
    const __m256 py = add (mul (add (mul (lift, cosR), mul (mx, sinR)), all (galaxy::scale)), all (f.centreY));
    _mm256_storeu_ps (out.x, mul (px, all (f.scale)));
    _mm256_storeu_ps (out.y, mul (py, all (f.scale)));
#undef PELIMOR_STAR_FIELD
}
#endif
} // namespace

inline void GalaxyView::queueSplat (Splat::Kind kind, float x, float y, float size, LightCell colour, float amount)
{
    // The capacity holds every splat a frame can make; it is never exceeded.
    if (splats.size() == splats.capacity())
        return;
    Splat splat;
    // A splat is kept only when makeSplat returns true. drawBands later uses its top and bottom as
    // row indices without a check.
    if (makeSplat (splat, kind, x, y, size, colour, amount, renderWidth, renderHeight))
        splats.push_back (splat);
}

void GalaxyView::compose (float dt)
{
    if (renderWidth == 0)
        return;
    ++renderCounts.frames;
    // Clearing keeps the capacity, which queueSplat uses as its limit.
    splats.clear();

    const float S = renderScale;
    const auto& palette = scene.palette;

    float starWidth[numColumns], starLight[numColumns];
    for (int i = 0; i < numColumns; ++i)
    {
        // The arm's half width goes from 0.03 in silence to 0.118 at full envelope. Its inverse
        // square is worked out once per column to spare every star a division.
        const float e = envelopeShown[i];
        const float w = 0.088f * e + 0.03f;
        starWidth[i] = 1.0f / (w * w);
        starLight[i] = 2.5f * e + 0.2f + 3.4f * flash[i];
    }

    const LightCell starColours[3] = { linearColour (palette[4]), linearColour (palette[5]),
                                       linearColour (palette[6]) * 1.1f };
    // Stars turn at 1 to 3.6 times the base speed, depending on how busy the voices are.
    const float spin = (1.0f + 2.6f * activity) * dt;
    const float baseLight = 0.25f + 0.75f * smoothstep (0.0f, 0.8f, reveal);
    const float twoPi = juce::MathConstants<float>::twoPi;
    const float classLight[2] = { 0.95f, 0.2f };

    // The end of a star's work, in star order: the twinkle of the brighter ones, the fade at the
    // rim and its splat.
    const auto finish = [&] (const FieldStar& s, float v, float px, float py, float fade) {
        // The twinkle moves between 0.68 and 1. Dimmer stars skip it and save a sine each.
        if (v > 0.25f)
            v *= 0.84f + 0.16f * clock.wave (2.1 * (double) s.rate, (double) s.phase);
        // Further in the fade would be 1, so the multiplication is left out.
        if (s.radius > 0.94f)
            v *= fade;
        // The rate also tints the star: 1.1 gives ten percent more red and ten percent less blue.
        auto colour = starColours[s.starClass];
        colour.r *= s.rate;
        colour.b *= 2.0f - s.rate;
        if (s.flare > 0.0f)
            queueSplat (Splat::glow, px, py, 0.75f * s.flare * S, colour, 1.5f * v);
        else
            queueSplat (Splat::point, px, py, 0.0f, colour, v * S);
    };

    const size_t starCount = fieldStars.size();
    size_t i = 0;
#if PELIMOR_STARS_AVX2
    // The compiled path runs only when vectorBits reports at least 256; otherwise i stays 0 and
    // the loop below takes all the stars.
    if (vectorBits() >= 256)
    {
        const StarFrame frame { spin, baseLight, tilt, centreY, S, starWidth, starLight };
        StarLanes lanes;
        // Whole groups only: of 1003 stars, 1000 are done here and the last 3 in the loop below,
        // which continues from the same i.
        for (; i + 8 <= starCount; i += 8)
        {
            // The stars are read once a frame, long after the last: ask for them ahead.
            __builtin_prefetch (&fieldStars[juce::jmin (i + 24, starCount - 1)], 1);
            turnAndLightEight (&fieldStars[i], frame, lanes);
            // The lanes are finished in star order, so the splats are queued in the same order as
            // in the one-star loop. The negated test lets through exactly what that loop does not
            // skip.
            for (int k = 0; k < 8; ++k)
                if (! (lanes.light[k] < 0.012f))
                    finish (fieldStars[i + (size_t) k], lanes.light[k], lanes.x[k], lanes.y[k], lanes.fade[k]);
        }
    }
#endif
    for (; i < starCount; ++i)
    {
#if defined(__GNUC__)
        // The stars are read once a frame, long after the last: ask for them ahead.
        if (i + 16 < starCount)
            __builtin_prefetch (&fieldStars[i + 16], 1);
#endif
        auto& s = fieldStars[i];
        const float g = spin * s.speed;
        s.angle += g;
        if (s.angle > twoPi)
        {
            // Once a turn the small-angle steps are replaced by the exact point.
            s.angle -= twoPi;
            s.x = s.radius * std::cos (s.angle);
            s.y = s.radius * std::sin (s.angle);
        }
        else
        {
            // Both old coordinates are kept, because the new x must not enter the new y. Each
            // small step lengthens the radius by a tiny amount, which the exact point after a full
            // turn removes again.
            const float x = s.x, y = s.y;
            s.x = x - y * g;
            s.y = x * g + y;
        }

        const auto arm = armCoordinates (s.radius, s.angle - s.armAngle);
        const int col = juce::jmin ((int) (320.0f * arm.t), numColumns - 1);
        const float inside = juce::jmax (1.0f - arm.distance * arm.distance * starWidth[col], 0.0f);
        float v = inside * inside * starLight[col];
        // The test also guards classLight, which has entries for the first two classes only.
        if (s.starClass < 2)
            v += (classLight[s.starClass] * s.core + 0.1f) * baseLight;
        v *= s.brightness;
        // Too dim to see, so the projection and the splat are saved. The star has already been
        // turned, so it is in the right place when it brightens again.
        if (v < 0.012f)
            continue;
        const auto p = project (s.x, s.y, s.height) * S;
        finish (s, v, p.x, p.y, 1.0f - smoothstep (0.94f, 1.13f, s.radius));
    }

    const LightCell particleColours[3] = { linearColour (palette[8]), linearColour (pink) * 1.25f,
                                           linearColour (cyan) * 1.25f };
    for (const auto& p : particles)
    {
        const auto& c = particleColours[juce::jlimit (0, 2, (int) p.kind)];
        const float b = p.brightness;
        // Starts at 0.4, is fully in after about 4 percent of the life and then falls with the
        // square of what is left: a quarter at half age.
        const float fade = juce::jmin (14.0f * p.age + 0.4f, 1.0f) * (1.0f - p.age) * (1.0f - p.age);
        const float px = p.x * S, py = p.y * S;
        // A small bright core and a wide faint halo at the same point.
        queueSplat (Splat::glow, px, py, (0.65f * b + 0.75f) * S, c, 2.6f * fade * b);
        queueSplat (Splat::glow, px, py, (3.5f * b + 3.5f) * S, c, 0.16f * fade * b);
        // A trail of five points set back along the velocity in steps of 0.018 seconds, weakening
        // from 0.62 to 0.10.
        for (int k = 1; k <= 5; ++k)
            queueSplat (Splat::point, px - 0.018f * (float) k * p.vx * S, py - 0.018f * (float) k * p.vy * S, 0.0f, c,
                        (0.75f - 0.13f * (float) k) * fade * S);
        if (p.flash > 0.02f)
        {
            queueSplat (Splat::glow, px, py, (9.0f * b + 5.0f) * S, c, 0.55f * p.flash * b);
            queueSplat (Splat::spikes, px, py, (5.5f * b + 3.0f) * S * p.flash, c, 1.3f * p.flash * b);
        }
    }

    const auto mc0 = linearColour (palette[12]);
    const auto mc1 = linearColour (palette[5]);
    const auto mc2 = linearColour (gold);
    for (const auto& m : voiceMarkers)
    {
        if (! m.live)
            continue;
        const float B = m.brightness;

        // The comet tail points away from just below the core; wind makes it longer and wilder.
        const float ox = m.x - galaxy::centreX, oy = m.y - (centreY + 60.0f);
        const float length = juce::jmax (std::sqrt (ox * ox + oy * oy), 1.0f);
        const float ux = ox / length, uy = oy / length;
        const float T = 26.0f * windSmoothed + 74.0f;
        // Gives successive notes different tail phases. The second remainder brings negative
        // serials into 0..6: -1 becomes 6.
        const double serialPhase = (double) (((m.serial % 7) + 7) % 7);
        for (int k = 1; k <= 34; ++k)
        {
            const float f = (float) k / 34.0f;
            // The factor f * f is almost zero at the head, so the tail stays attached there and
            // swings freely at its end.
            const float wiggle = clock.wave (2.2, serialPhase - 4.0 * (double) f) * (11.0f * windSmoothed + 2.0f) * f * f;
            // The velocity term lets the tail lag behind a moving marker, more so toward its tip.
            const float x = m.x + ux * T * f - 0.2f * f * m.vx - uy * wiggle;
            const float y = m.y + uy * T * f - 0.2f * f * m.vy + ux * wiggle;
            queueSplat (Splat::glow, x * S, y * S, (4.2f * f + 1.5f) * S, mc1, 0.42f * (1.0f - f) * (1.0f - f) * B);
        }

        if (! m.released)
        {
            const auto a = armPoint (m.position);
            const float dx = a.x - m.x, dy = a.y - m.y;
            // Dots about 6 units apart, 40 steps at most, lead to the place being played. A
            // distance of 60 gives n = 10 and dots 2 to 9. For n below 3 the loop does not run, so
            // a zero n is not divided by.
            const int n = juce::jmin ((int) (std::sqrt (dx * dx + dy * dy) / 6.0f), 40);
            for (int j = 2; j <= n - 1; ++j)
                queueSplat (Splat::point, (m.x + dx * (float) j / (float) n) * S, (m.y + dy * (float) j / (float) n) * S,
                            0.0f, mc2, 0.6f * B * S);
            queueSplat (Splat::glow, a.x * S, a.y * S, 13.0f * S, mc2, 0.3f * B);
        }

        queueSplat (Splat::glow, m.x * S, m.y * S, 10.0f * S, mc2, 0.55f * B);
        queueSplat (Splat::glow, m.x * S, m.y * S, 2.3f * S, mc0, 5.0f * B);
        queueSplat (Splat::spikes, m.x * S, m.y * S, 5.0f * S, mc0, 0.8f * B);
    }

    drawBands();
}

void GalaxyView::drawBands()
{
    // bandStarts has one entry more than there are bands, so that the last band has an end as
    // well.
    const int bands = (int) bandStarts.size() - 1;

    // Which splats reach into which band, keeping their order within each band.
    std::fill (bandStarts.begin(), bandStarts.end(), 0);
    // A counting sort. The counts are stored one slot late, so the running sum below turns them
    // into start positions: 3 splats in the first band and 2 in the second give 0, 3, 5. A splat
    // that crosses a boundary is counted in each band it touches.
    for (const auto& s : splats)
        for (int b = bandOfRow[(size_t) s.top], last = bandOfRow[(size_t) s.bottom]; b <= last; ++b)
            ++bandStarts[(size_t) b + 1];
    for (int b = 0; b < bands; ++b)
        bandStarts[(size_t) b + 1] += bandStarts[(size_t) b];

    // Taller splats than the table was sized for: one band over the whole buffer.
    const bool oneBand = (size_t) bandStarts[(size_t) bands] > bandEntries.size();
    if (! oneBand)
    {
        // The cursors advance while the table is filled; bandStarts itself stays intact for the
        // drawing loop.
        std::copy (bandStarts.begin(), bandStarts.end() - 1, bandCursor.begin());
        for (size_t i = 0; i < splats.size(); ++i)
            for (int b = bandOfRow[(size_t) splats[i].top], last = bandOfRow[(size_t) splats[i].bottom]; b <= last; ++b)
                bandEntries[(size_t) bandCursor[(size_t) b]++] = (int32_t) i;
    }

    const auto bg = scene.palette[9];
    const float bgRed = (float) bg.getRed(), bgGreen = (float) bg.getGreen(), bgBlue = (float) bg.getBlue();
    // Write-only access does not promise the previous pixels, so the band loop has to cover every
    // row down to renderHeight.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    // Band by band: a copy of the static layer's rows, the splats, then the tone mapping into
    // the image. The light buffer holds one band, so it never leaves the cache.
    for (int b = 0; b < (oneBand ? 1 : bands); ++b)
    {
        const int top = oneBand ? 0 : b * bandRows;
        const int bottom = oneBand ? renderHeight : juce::jmin (top + bandRows, renderHeight);
        std::memcpy (lightBuffer.data(), staticLayer.data() + (size_t) top * (size_t) renderWidth,
                     (size_t) (bottom - top) * (size_t) renderWidth * sizeof (LightCell));

        // The canvas covers only this band but is addressed with rows of the full picture, so
        // splats need no shifting.
        const LightCanvas band { lightBuffer.data(), renderWidth, renderHeight, top, bottom };
        if (oneBand)
            for (const auto& splat : splats)
                drawSplat (band, splat);
        else
            for (int32_t e = bandStarts[(size_t) b]; e < bandStarts[(size_t) b + 1]; ++e)
                drawSplat (band, splats[(size_t) bandEntries[(size_t) e]]);

        for (int y = top; y < bottom; ++y)
        {
            // Full light down to 84 percent of the height, then a smooth fade into the background
            // colour at the lower edge.
            const float o = 1.0f - smoothstep (0.84f, 1.0f, (float) y / (float) renderHeight);
            // The dither table has 256 rows of 256 values and repeats down the picture.
            const float* dither = ditherTable.data() + (size_t) (y & 255) * 256;
            const LightCell* light = band.row (y);
            auto* line = pixels.getLinePointer (y);
            toneMapRow (light, dither, line, renderWidth, 255.0f * o,
                        { bgRed * (1.0f - o), bgGreen * (1.0f - o), bgBlue * (1.0f - o), 0.0f });
        }
    }
}

//==============================================================================
juce::String GalaxyView::hintText() const
{
    // The order is the priority: a file held over the view hides the loading message, and loading
    // hides the invitation to drop a sound.
    if (dropHighlight)
        return "let go";
    if (scene.processor.loading.load())
        return "gathering dust";
    if (sound == nullptr)
        return "drop a sound here to light it up";
    return {};
}

void GalaxyView::paint (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    if (image.isValid())
        g.drawImage (image, getLocalBounds().toFloat());
    else
        g.fillAll (palette[0]);

    // The overlays read the sound's length and sample rate, so they need a sound.
    if (sound != nullptr)
        paintOverlays (g);

    const auto hint = hintText();
    // Drawn after the overlays and before the hint, so the veil dims the picture but not the text.
    if (dropHighlight)
        g.fillAll (palette[9].withAlpha ((juce::uint8) 115));
    if (hint.isNotEmpty())
    {
        g.setFont (uiFont (25.0f, true));
        g.setColour (palette[12]);
        g.drawText (hint, 0, 112, getWidth(), 40, juce::Justification::centred, false);
    }
}

void GalaxyView::paintOverlays (juce::Graphics& g)
{
    const auto& palette = scene.palette;
    const float t0 = shownStart();
    const auto bright = palette[12];

    if (hover || dragging)
    {
        g.setColour (bright.withAlpha ((juce::uint8) 41));
        g.strokePath (arcPath (0.0f, 1.0f),
                      juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    }

    if (mode != 0)
    {
        g.setFont (uiFont (12.0f, true));
        const float pi = juce::MathConstants<float>::pi;
        for (int i = 0; i < sliceCount; ++i)
        {
            const auto range = sliceBounds (i);
            // Maps 0..1 to -1..1: the sign picks the arm and the size is the radius. A start of
            // 0.25 gives u = -0.5, radius 0.5 on the arm turned by half a circle.
            const float u = 2.0f * range.start - 1.0f;
            const float r = std::abs (u);
            const float theta = armAngle (r) + (u < 0.0f ? pi : 0.0f);
            // Close to the centre the tick begins on the arm itself, since its inner half could
            // reach across to the other side.
            const float inner = r < 0.06f ? 0.0f : -0.026f;
            const float c = std::cos (theta), s = std::sin (theta);
            const auto from = project ((r + inner) * c, (r + inner) * s, 0.0f);
            const auto to = project ((r + 0.026f) * c, (r + 0.026f) * s, 0.0f);
            g.setColour (bright.withAlpha ((juce::uint8) 191));
            g.drawLine ({ from, to }, 1.4f);

            // currentSlice keeps its last value after the notes end, so the highlight also asks
            // for a sounding voice.
            const bool current = i == currentSlice && activeVoices > 0;
            const auto m = armPoint ((range.start + range.end) * 0.5f);
            g.setColour (current ? gold : bright.withAlpha ((juce::uint8) 204));
            g.drawText (juce::String (i + 1), juce::Rectangle<float> (m.x - 12.0f, m.y - 24.0f, 24.0f, 14.0f),
                        juce::Justification::centred, false);
            if (current)
            {
                g.setColour (gold);
                g.strokePath (arcPath (range.start, range.end),
                              juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            }
        }
    }

    if (mode == 0)
    {
        const int samples = sound->levels[0].getNumSamples();
        // Without a sample rate the duration is 0, and the minimum of 0.01 below keeps the
        // division finite.
        const double duration = sound->sampleRate > 0.0 ? (double) samples / sound->sampleRate : 0.0;
        // Half the width of the spray mark as a share of the sound. It grows with the square of
        // the spray: 10 seconds at 0.5 give 0.2 * 0.25 = 0.05, and 0.5 is the ceiling.
        const float E = juce::jmin (0.5f, 2.0f / (float) juce::jmax (duration, 0.01)) * spray * spray;
        if (E > 0.002f)
        {
            g.setColour (pink.withAlpha ((juce::uint8) 217));
            g.strokePath (arcPath (juce::jmax (t0 - E, 0.0f), juce::jmin (t0 + E, 1.0f)),
                          juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        }
    }

    const auto c = armPoint (t0);
    const float R = dragging ? 17.0f : (hover ? 14.5f : 13.0f);
    const juce::Rectangle<float> ring (c.x - R, c.y - R, 2.0f * R, 2.0f * R);
    // A wider, darker ring goes underneath so that the cyan one stands out against bright stars.
    g.setColour (palette[9].withAlpha ((juce::uint8) 89));
    g.drawEllipse (ring, 4.0f);
    g.setColour (cyan);
    g.drawEllipse (ring, 2.0f);
    g.drawLine (c.x + R + 1.0f, c.y, c.x + R + 6.0f, c.y, 2.0f);
    g.drawLine (c.x, c.y + R + 1.0f, c.x, c.y + R + 6.0f, 2.0f);
    g.drawLine (c.x - R - 1.0f, c.y, c.x - R - 6.0f, c.y, 2.0f);
    g.drawLine (c.x, c.y - R - 1.0f, c.x, c.y - R - 6.0f, 2.0f);

    if (dragging)
    {
        // Only the label is kept inside the view: with a half width of 27 and a margin of 30 it
        // stays 3 units clear of the edges. The inner jmax keeps the bounds in order when the view
        // is narrower than 60.
        const float x = juce::jlimit (30.0f, juce::jmax (30.0f, (float) getWidth() - 30.0f), c.x);
        const juce::Rectangle<float> box (x - 27.0f, c.y + R + 11.5f, 54.0f, 21.0f);
        g.setColour (palette[9].withAlpha ((juce::uint8) 230));
        g.fillRoundedRectangle (box, 7.0f);
        g.setFont (uiFont (14.0f, true));
        g.setColour (palette[13]);
        g.drawText (positionParameter->getCurrentValueAsText(), box, juce::Justification::centred, false);
    }
}
} // namespace pelimor::ui
