#pragma once

#include <cstdint>
#include <vector>

#include "encoder/palette.h"

namespace velmora::encoder {

// Which palette indices may stand in for which: in lossless coding only the index itself;
// with a quality below 100 every index whose colour lies within a distance of the wanted
// one, so that near colours merge into larger blocks and unchanged areas.
class NearColours {
 public:
  NearColours() { SetExact(); }
  void SetExact();
  // max_distance: largest RGB distance (Euclidean, 0-441) that still counts as near.
  void Build(const Palette& palette, double max_distance);

  bool exact() const { return exact_; }
  bool operator()(int wanted, int shown) const {
    return table_[static_cast<std::size_t>(wanted) * 256 + static_cast<std::size_t>(shown)] != 0;
  }

 private:
  bool exact_ = true;
  std::vector<std::uint8_t> table_ = std::vector<std::uint8_t>(256 * 256);
};

}  // namespace velmora::encoder
