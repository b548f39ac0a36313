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
// match), then with `walk` improved pixel by pixel while a step gains a few pixels. There is
// no search of all vectors: the frame's dominant motions come among the hints, and where
// they and the neighbours' vectors fail, a block is new content more often than not.
MotionMatch SearchMotion(const std::uint8_t* target, const std::uint8_t* reference, int width,
                         int height, int x, int y, int side, std::span<const MotionVector> hints,
                         bool walk, const NearColours* near = nullptr);

}  // namespace velmora::encoder
