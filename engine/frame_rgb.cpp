#include "engine/frame_rgb.h"

#include <cstring>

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
  if (count == 0) return;
  // Each pixel is stored as four bytes, the fourth overwritten by the next pixel: one store
  // per pixel instead of three. The last pixel is stored as three bytes, inside the buffer.
  std::array<std::uint32_t, 256> packed;
  for (std::size_t i = 0; i < packed.size(); ++i) {
    const std::array<std::uint8_t, 3>& colour = table.rgb[i];
    const std::uint8_t bytes[4] = {colour[0], colour[1], colour[2], 0};
    std::memcpy(&packed[i], bytes, 4);
  }
  std::uint8_t* out = rgb.data();
  const std::uint8_t* in = indices.data();
  for (std::size_t i = 0; i + 1 < count; ++i) {
    std::memcpy(out, &packed[in[i]], 4);
    out += 3;
  }
  std::memcpy(out, table.rgb[in[count - 1]].data(), 3);
}

}  // namespace velmora
