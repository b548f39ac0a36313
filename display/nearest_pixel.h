#pragma once

#include <cstdint>

namespace velmora {

// Scaling `source_extent` pixels into `destination_extent` pixels without smoothing: the
// source pixel that destination pixel `offset` takes, the one under its centre. With twice
// as many destination pixels each source pixel is drawn twice; with an odd destination extent
// the spare pixel is shared out along the line.
inline int NearestSource(int offset, int destination_extent, int source_extent) {
  return static_cast<int>((2 * std::int64_t{offset} + 1) * source_extent /
                          (2 * std::int64_t{destination_extent}));
}

}  // namespace velmora
