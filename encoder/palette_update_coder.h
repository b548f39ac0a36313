#pragma once

#include <span>
#include <vector>

#include "encoder/bit_packer.h"
#include "encoder/palette.h"

namespace velmora::encoder {

struct PaletteChange {
  int index = 0;
  Rgb colour;
};

// The entries of `next` that differ from `shown` (all of them when nothing is shown yet).
std::vector<PaletteChange> PaletteChanges(const Palette* shown, const Palette& next);

// Appends a palette-update sub-chunk: type byte 1, the entry count, then per entry the
// index and the colour, coded as the format version wants (version 1: nibbles with an
// optional low half; versions 2 and 3: each component in 4 bits when its low nibble is 0,
// else 8), padded to a byte. At most 255 entries.
void WritePaletteUpdate(BitPacker& out, int format_version, std::span<const PaletteChange> entries);

}  // namespace velmora::encoder
