/*
 * Compares the next palette with the shown one index by index, then packs the entries that differ
 * into bits. The writing step takes the list as it comes and compares nothing itself.
 */
#include "encoder/palette_update_coder.h"

namespace velmora::encoder {

std::vector<PaletteChange> PaletteChanges(const Palette* shown, const Palette& next) {
  std::vector<PaletteChange> changes;
  for (int i = 0; i < next.size; ++i) {
    const Rgb& colour = next.colours[static_cast<std::size_t>(i)];
    // An index at or past shown->size counts as changed whatever colour lies there, so entries
    // that make the palette longer are listed.
    if (shown != nullptr && i < shown->size &&
        shown->colours[static_cast<std::size_t>(i)] == colour) {
      continue;
    }
    changes.push_back({i, colour});
  }
  return changes;
}

void WritePaletteUpdate(BitPacker& out, int format_version,
                        std::span<const PaletteChange> entries) {
  out.PutByte(1);
  out.PutByte(static_cast<std::uint8_t>(entries.size()));
  for (const PaletteChange& entry : entries) {
    out.PutBits(static_cast<std::uint32_t>(entry.index), 8);
    const std::uint8_t components[3] = {entry.colour.r, entry.colour.g, entry.colour.b};
    if (format_version >= 2) {
      std::uint32_t widths = 0;
      for (int c = 0; c < 3; ++c) {
        // Red has flag 4, green 2, blue 1. For (0x50, 0x53, 0x00) only green has a low nibble, so
        // the flags are 2, followed by 5 in 4 bits, 0x53 in 8 and 0 in 4.
        if ((components[c] & 15) != 0) widths |= 4u >> c;
      }
      out.PutBits(widths, 3);
      for (int c = 0; c < 3; ++c) {
        if ((widths & (4u >> c)) != 0) {
          out.PutBits(components[c], 8);
        } else {
          out.PutBits(static_cast<std::uint32_t>(components[c] >> 4), 4);
        }
      }
    } else {
      for (int c = 0; c < 3; ++c) {
        out.PutBits(static_cast<std::uint32_t>(components[c] >> 4), 4);
        const std::uint32_t low = components[c] & 15u;
        out.PutBit(low != 0);
        if (low != 0) out.PutBits(low, 4);
      }
    }
  }
  out.AlignToByte();
}

}  // namespace velmora::encoder
