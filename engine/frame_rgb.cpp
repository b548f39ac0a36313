#include "engine/frame_rgb.h"

namespace velmora {

RgbTable RgbTableOf(const VideoPalette& palette) {
  RgbTable table;
  const BitmapInfo* info = palette.bitmap_info();
  if (info == nullptr) return table;
  const SlotMap* slots = palette.slot_map();
  for (std::size_t index = 0; index < table.rgb.size(); ++index) {
    const std::size_t entry = slots != nullptr ? (*slots)[index] : index;
    const ColourEntry& colour = info->colours[entry];
    table.rgb[index] = {colour.red, colour.green, colour.blue};
  }
  return table;
}

void ConvertToRgb(const RgbTable& table, std::span<const std::uint8_t> indices,
                  std::span<std::uint8_t> rgb) {
  const std::size_t count = rgb.size() / 3 < indices.size() ? rgb.size() / 3 : indices.size();
  std::uint8_t* out = rgb.data();
  for (std::size_t i = 0; i < count; ++i) {
    const std::array<std::uint8_t, 3>& colour = table.rgb[indices[i]];
    out[0] = colour[0];
    out[1] = colour[1];
    out[2] = colour[2];
    out += 3;
  }
}

}  // namespace velmora
