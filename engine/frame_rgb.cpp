#include "engine/frame_rgb.h"

#include <bit>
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
  std::uint8_t* out = rgb.data();
  const std::uint8_t* in = indices.data();
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Each colour as a 32-bit word whose bytes are R, G, B, 0 in memory. Four pixels are twelve
    // bytes: the first two and a half colours shifted together into one 8-byte store, the rest
    // into one 4-byte store, so a frame takes half a store a pixel and never writes past its
    // last byte.
    std::array<std::uint32_t, 256> packed;
    for (std::size_t c = 0; c < packed.size(); ++c) {
      const std::array<std::uint8_t, 3>& colour = table.rgb[c];
      packed[c] = colour[0] | (std::uint32_t{colour[1]} << 8) | (std::uint32_t{colour[2]} << 16);
    }
    for (; i + 4 <= count; i += 4, out += 12) {
      const std::uint64_t first = packed[in[i]];
      const std::uint64_t second = packed[in[i + 1]];
      const std::uint64_t third = packed[in[i + 2]];
      const std::uint32_t fourth = packed[in[i + 3]];
      const std::uint64_t low = first | (second << 24) | (third << 48);
      const auto high = static_cast<std::uint32_t>(third >> 16) | (fourth << 8);
      std::memcpy(out, &low, 8);
      std::memcpy(out + 8, &high, 4);
    }
  }
  for (; i < count; ++i, out += 3) std::memcpy(out, table.rgb[in[i]].data(), 3);
}

}  // namespace velmora
