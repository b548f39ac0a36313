#pragma once

#include <cstdint>
#include <span>

#include "encoder/near_colours.h"

namespace velmora::encoder {

struct MotionVector {
  int vx = 0;
  int vy = 0;
  friend bool operator==(const MotionVector&, const MotionVector&) = default;
};

struct MotionMatch {
  MotionVector vector;
  int mismatches = 1 << 30;  // pixels whose index differs from the wanted one
};

// Pixels of the side × side block at (x, y) of `target` that `reference` at (x - vx, y - vy)
// does not show (an index that is not the wanted one, or with `near` not near it);
// counting stops once it exceeds `limit`. Both frames are width wide.
int CountMismatches(const std::uint8_t* target, const std::uint8_t* reference, int width, int x,
                    int y, int side, MotionVector vector, int limit,
                    const NearColours* near = nullptr);

// A vector within ±15 pixels per axis, with the source block inside the frame, whose copy
// leaves few pixels to repaint: the best of no motion and the `hints` (stopping at a perfect
// match), improved pixel by pixel while that helps, and, when that still leaves more than a
// quarter of the block wrong and `full_search` allows, the best of all vectors (each dropped
// as soon as it is worse than the best so far).
MotionMatch SearchMotion(const std::uint8_t* target, const std::uint8_t* reference, int width,
                         int height, int x, int y, int side, std::span<const MotionVector> hints,
                         bool full_search, const NearColours* near = nullptr);

}  // namespace velmora::encoder
