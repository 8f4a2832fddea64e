#include "sounds/FactoryPresets.h"

// Interim table: the full bank lands with the presets work.
namespace pelimor
{
const std::vector<FactoryPreset>& factoryPresets()
{
    static const std::vector<FactoryPreset> presets {
        { "First Light", "Pads", "Choir",
          "output=-4.6 grains=18 length=340 spray=34 blur=14 width=70 position=12 scan=12 harmony=14 chord=0 "
          "tone=-14 warmth=22 echo=0 air=42 attack=320 release=1800 wind=45 windspeed=0.18 wind_position=12 "
          "wind_tone=26 wind_length=10",
          "" },
    };
    return presets;
}
} // namespace pelimor
