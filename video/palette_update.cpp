#include "video/palette_update.h"

#include "video/pending_palette.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

// Version 2 and later: three width bits (red 4, green 2, blue 1), each set for an 8-bit
// component and clear for a 4-bit one that counts in steps of 16.
std::uint8_t ReadSizedComponent(BitReader& bits, bool wide) {
  return static_cast<std::uint8_t>(wide ? bits.Read(8) : bits.Read(4) << 4);
}

// Version 1: a high nibble, then a flag and, when set, the low nibble.
std::uint8_t ReadNibbleComponent(BitReader& bits) {
  const std::uint32_t high = bits.Read(4);
  const std::uint32_t low = bits.ReadBit() ? bits.Read(4) : 0;
  return static_cast<std::uint8_t>((high << 4) | low);
}

}  // namespace

FrameDamage DecodePaletteUpdate(BitReader& bits, int format_version, const PaletteTarget& target) {
  // The count is a whole byte; the entries' bit field starts at the byte after it.
  const int count = bits.ReadByte();
  if (bits.failed()) return FrameDamage::kTruncated;
  target.pending->Clear();

  for (int i = 0; i < count; ++i) {
    PendingEntry entry;
    entry.index = static_cast<std::uint8_t>(bits.Read(8));
    if (format_version >= 2) {
      const std::uint32_t widths = bits.Read(3);
      entry.red = ReadSizedComponent(bits, (widths & 4) != 0);
      entry.green = ReadSizedComponent(bits, (widths & 2) != 0);
      entry.blue = ReadSizedComponent(bits, (widths & 1) != 0);
    } else {
      entry.red = ReadNibbleComponent(bits);
      entry.green = ReadNibbleComponent(bits);
      entry.blue = ReadNibbleComponent(bits);
    }
    if (bits.failed()) return FrameDamage::kTruncated;

    if (target.at_once) {
      if (target.palette != nullptr) {
        target.palette->SetEntry(entry.index, entry.red, entry.green, entry.blue);
      }
    } else {
      target.pending->Add(entry);
    }
  }
  return FrameDamage::kNone;
}

}  // namespace velmora
