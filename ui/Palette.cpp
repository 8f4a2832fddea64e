/*
 * Turns a tone into a full set of colours by blending between fixed palettes. paletteForTone finds
 * the two neighbouring stops in a table built on first use and lets mixPalette blend them entry by
 * entry.
 */
#include "ui/Palette.h"

#include <cmath>

namespace pelimor::ui
{
namespace
{
// A palette pinned to a tone. The table must list its stops by rising tone, because the search
// compares neighbours.
struct Stop
{
    float tone;
    Palette palette;
};

// The values follow the index order of Palette. A list shorter than fifteen would still compile,
// with its missing entries zero and therefore transparent.
Palette paletteOf (const std::array<juce::uint32, Palette::size>& argb)
{
    Palette palette;
    for (int i = 0; i < Palette::size; ++i)
        palette[i] = juce::Colour (argb[(size_t) i]);
    return palette;
}

const std::array<Stop, 6>& stops()
{
    static const std::array<Stop, 6> table = [] {
        const auto ember = paletteOf ({ 0xFF0B0506, 0xFF5A1C14, 0xFF361226, 0xFFFFA95C, 0xFFFF9A58,
                                        0xFFFF8658, 0xFFFF4A60, 0xFFC23C2A, 0xFFFFE0B4, 0xFF120C0C,
                                        0xFF251918, 0xFF46322E, 0xFFFFEADB, 0xFFF6E7DE, 0xFFA58D84 });
        const auto dusk = paletteOf ({ 0xFF0A0710, 0xFF452046, 0xFF5A2620, 0xFFFFC684, 0xFFFFB274,
                                       0xFFF2AEBB, 0xFFFF5F7E, 0xFFB4567C, 0xFFFFEBCB, 0xFF100E14,
                                       0xFF201C27, 0xFF3E3648, 0xFFFAEEE8, 0xFFF2EAEE, 0xFF988C9E });
        const auto night = paletteOf ({ 0xFF060912, 0xFF1F3564, 0xFF54294A, 0xFFFFDCA4, 0xFFFFC98E,
                                        0xFFA6C8FF, 0xFFFF7A98, 0xFF4A86F0, 0xFFFFF4D8, 0xFF0C0F17,
                                        0xFF191E2B, 0xFF343B4F, 0xFFF4F2EA, 0xFFE9ECF4, 0xFF868DA3 });
        const auto tide = paletteOf ({ 0xFF040A13, 0xFF15405E, 0xFF2C2D68, 0xFFFFF0D4, 0xFFE9E2D6,
                                       0xFF8FD9FF, 0xFFB993FF, 0xFF3A9AD8, 0xFFF9FBF0, 0xFF0A1017,
                                       0xFF16212B, 0xFF2F404E, 0xFFF0F7F8, 0xFFE6F0F5, 0xFF8094A3 });
        const auto ice = paletteOf ({ 0xFF030B11, 0xFF0F4656, 0xFF1C3A6C, 0xFFE8FBFF, 0xFFC4ECFF,
                                      0xFF7EEAFF, 0xFF93B2FF, 0xFF22A8BC, 0xFFF2FFFF, 0xFF091217,
                                      0xFF14232A, 0xFF2B444E, 0xFFEDFBFF, 0xFFE3F2F5, 0xFF7B98A1 });
        // The neutral palette holds from -0.12 to +0.08, so the colours rest around tone 0.
        return std::array<Stop, 6> { Stop { -0.85f, ember }, Stop { -0.45f, dusk }, Stop { -0.12f, night },
                                     Stop { 0.08f, night },  Stop { 0.45f, tide },   Stop { 0.85f, ice } };
    }();
    return table;
}
} // namespace

Palette paletteForTone (float tone)
{
    const auto& table = stops();
    // Each segment includes its lower end and excludes its upper one, so a tone matches at most
    // one. For example, 0.265 falls between 0.08 and 0.45 and gives 0.185 / 0.37 = 0.5, halfway
    // from night to tide.
    for (size_t k = 1; k < table.size(); ++k)
        if (table[k - 1].tone <= tone && tone < table[k].tone)
            return mixPalette (table[k - 1].palette, table[k].palette,
                               (tone - table[k - 1].tone) / (table[k].tone - table[k - 1].tone));

    // Reached by tones below -0.85, which get ember, and from 0.85 up, which get ice. A NaN fails
    // the comparisons and also ends at ice.
    return tone < 0.0f ? table.front().palette : table.back().palette;
}

Palette mixPalette (const Palette& a, const Palette& b, float t)
{
    Palette result;
    for (int i = 0; i < Palette::size; ++i)
        result[i] = a[i].interpolatedWith (b[i], t);
    return result;
}
} // namespace pelimor::ui
