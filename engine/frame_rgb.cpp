#include "engine/frame_rgb.h"

#include <bit>
#include <cstring>

namespace velmora {
namespace {

// Four bytes, of which the fourth belongs to the next pixel and is overwritten by it.
inline void StoreColour(std::uint8_t* out, std::uint32_t colour) {
  std::memcpy(out, &colour, 4);
}

}  // namespace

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
    // Each colour as a 32-bit word whose bytes are R, G, B, 0 in memory, stored 4 bytes at a
    // time 3 bytes apart: each store's fourth byte is overwritten by the next pixel's. Eight
    // indices come in one load and leave it by shifts, so the loads are the table's alone.
    // A group runs only while a pixel follows it, so no store passes the frame's last byte.
    std::array<std::uint32_t, 256> packed;
    for (std::size_t c = 0; c < packed.size(); ++c) {
      const std::array<std::uint8_t, 3>& colour = table.rgb[c];
      packed[c] = colour[0] | (std::uint32_t{colour[1]} << 8) | (std::uint32_t{colour[2]} << 16);
    }
    for (; i + 8 < count; i += 8, out += 24) {
      std::uint64_t eight;
      std::memcpy(&eight, in + i, 8);
      // Written out: -O2 does not unroll a loop of eight.
      StoreColour(out, packed[eight & 0xff]);
      StoreColour(out + 3, packed[(eight >> 8) & 0xff]);
      StoreColour(out + 6, packed[(eight >> 16) & 0xff]);
      StoreColour(out + 9, packed[(eight >> 24) & 0xff]);
      StoreColour(out + 12, packed[(eight >> 32) & 0xff]);
      StoreColour(out + 15, packed[(eight >> 40) & 0xff]);
      StoreColour(out + 18, packed[(eight >> 48) & 0xff]);
      StoreColour(out + 21, packed[eight >> 56]);
    }
  }
  for (; i < count; ++i, out += 3) std::memcpy(out, table.rgb[in[i]].data(), 3);
}

}  // namespace velmora
