/*
 * Fills the table of wanted against shown indices, row by wanted index, and sets the flag that
 * lets motion search compare indices directly.
 */
#include "encoder/near_colours.h"

#include <algorithm>

namespace velmora::encoder {

void NearColours::SetExact() {
  exact_ = true;
  std::fill(table_.begin(), table_.end(), 0);
  for (std::size_t i = 0; i < 256; ++i) table_[i * 256 + i] = 1;
}

// Keeps no reference to the palette, so a changed palette needs another call.
void NearColours::Build(const Palette& palette, double max_distance) {
  if (max_distance <= 0) {
    SetExact();
    return;
  }
  // Squared to match ColourDistance2: a distance of 10 admits sums up to 100.
  const double limit = max_distance * max_distance;
  bool any = false;  // two colours near each other: else the coding is exact after all
  for (std::size_t a = 0; a < 256; ++a) {
    for (std::size_t b = 0; b < 256; ++b) {
      // Indices from size upwards match only themselves, whatever colour their entries hold.
      const bool both_used =
          static_cast<int>(a) < palette.size && static_cast<int>(b) < palette.size;
      const bool near =
          a == b || (both_used && ColourDistance2(palette.colours[a], palette.colours[b]) <= limit);
      table_[a * 256 + b] = near;
      any = any || (near && a != b);
    }
  }
  exact_ = !any;
}

}  // namespace velmora::encoder
