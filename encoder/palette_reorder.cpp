#include "encoder/palette_reorder.h"

#include <algorithm>
#include <vector>

namespace velmora::encoder {

Palette ReorderOnto(const Palette& shown, const Palette& fresh, int max_colours) {
  struct Pair {
    int distance;
    int old_index;
    int new_index;
  };
  std::vector<Pair> pairs;
  pairs.reserve(static_cast<std::size_t>(shown.size) * static_cast<std::size_t>(fresh.size));
  for (int j = 0; j < fresh.size; ++j) {
    for (int i = 0; i < shown.size; ++i) {
      pairs.push_back({ColourDistance2(shown.colours[static_cast<std::size_t>(i)],
                                       fresh.colours[static_cast<std::size_t>(j)]),
                       i, j});
    }
  }
  std::stable_sort(pairs.begin(), pairs.end(),
                   [](const Pair& a, const Pair& b) { return a.distance < b.distance; });
  std::vector<int> placed(static_cast<std::size_t>(fresh.size), -1);
  std::vector<bool> taken(256, false);
  int free_new = fresh.size;
  int free_old = shown.size;
  for (const Pair& pair : pairs) {
    if (free_new == 0 || free_old == 0) break;
    if (placed[static_cast<std::size_t>(pair.new_index)] >= 0 ||
        taken[static_cast<std::size_t>(pair.old_index)]) {
      continue;
    }
    placed[static_cast<std::size_t>(pair.new_index)] = pair.old_index;
    taken[static_cast<std::size_t>(pair.old_index)] = true;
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
