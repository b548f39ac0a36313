#include "encoder/palette_reorder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora::encoder {
namespace {

// Distances are below 2^18: two stable passes of a radix sort on 9 bits each, which keep
// the pairs made in index order in that order among equal distances.
void SortByDistance(std::vector<std::uint64_t>& pairs) {
  constexpr int kBits = 9;
  constexpr std::size_t kBuckets = std::size_t{1} << kBits;
  std::vector<std::uint64_t> scratch(pairs.size());
  for (int pass = 0; pass < 2; ++pass) {
    const int shift = 16 + pass * kBits;
    std::size_t starts[kBuckets + 1] = {};
    for (const std::uint64_t pair : pairs) ++starts[((pair >> shift) & (kBuckets - 1)) + 1];
    for (std::size_t b = 1; b <= kBuckets; ++b) starts[b] += starts[b - 1];
    for (const std::uint64_t pair : pairs)
      scratch[starts[(pair >> shift) & (kBuckets - 1)]++] = pair;
    pairs.swap(scratch);
  }
}

}  // namespace

Palette ReorderOnto(const Palette& shown, const Palette& fresh, int max_colours) {
  // Every pair of an old and a new colour, nearest first (of equally near pairs, by new
  // index, then old index): the distance above the two indices in one integer.
  std::vector<std::uint64_t> pairs;
  pairs.reserve(static_cast<std::size_t>(shown.size) * static_cast<std::size_t>(fresh.size));
  for (int j = 0; j < fresh.size; ++j) {
    for (int i = 0; i < shown.size; ++i) {
      const int distance = ColourDistance2(shown.colours[static_cast<std::size_t>(i)],
                                           fresh.colours[static_cast<std::size_t>(j)]);
      pairs.push_back((static_cast<std::uint64_t>(distance) << 16) |
                      (static_cast<std::uint64_t>(j) << 8) | static_cast<std::uint64_t>(i));
    }
  }
  SortByDistance(pairs);
  std::vector<int> placed(static_cast<std::size_t>(fresh.size), -1);
  std::vector<bool> taken(256, false);
  int free_new = fresh.size;
  int free_old = shown.size;
  for (const std::uint64_t pair : pairs) {
    if (free_new == 0 || free_old == 0) break;
    const std::size_t new_index = (pair >> 8) & 0xFF;
    const std::size_t old_index = pair & 0xFF;
    if (placed[new_index] >= 0 || taken[old_index]) continue;
    placed[new_index] = static_cast<int>(old_index);
    taken[old_index] = true;
    --free_new;
    --free_old;
  }
  Palette result = shown;
  const int limit = std::clamp(max_colours, 1, kMaxPaletteColours);
  int next = 0;
  for (int j = 0; j < fresh.size; ++j) {
    int index = placed[static_cast<std::size_t>(j)];
    if (index < 0) {
      while (next < limit && taken[static_cast<std::size_t>(next)]) ++next;
      if (next >= limit) break;  // more colours than room: cannot happen for valid inputs
      index = next;
      taken[static_cast<std::size_t>(index)] = true;
    }
    result.colours[static_cast<std::size_t>(index)] = fresh.colours[static_cast<std::size_t>(j)];
    result.size = std::max(result.size, index + 1);
  }
  return result;
}

}  // namespace velmora::encoder
