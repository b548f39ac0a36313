#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "encoder/motion_search.h"

namespace velmora::encoder {

// The few vectors that explain most of a frame's change from a reference: measured on a
// sample of the frame's textured pixels (where a pixel differs from its left or upper
// neighbour, since flat areas match under any vector).
struct GlobalMotion {
  std::vector<MotionVector> vectors;  // best first, at most kMaxGlobalVectors
  double best_share = 0;              // share of the sampled pixels that the best vector matches
  // True when the best vector explains most of the textured pixels: blocks that it and
  // the other candidates miss are then new content, and a full search would not find them.
  bool reliable = false;
  bool scanned = false;  // every vector was tried, not only the guesses
};

inline constexpr std::size_t kMaxGlobalVectors = 3;

// Estimates the motion from `reference` to `target` (both width × height indices) within
// ±15 pixels per axis. `guesses` (e.g. the previous frame's vectors) are tried first; when
// one of them matches at least `accept_share` of the sampled pixels (at most 0.9) the
// search stops there, else every vector is tried. Keeps its working lists, and `motion`'s,
// from frame to frame.
class GlobalMotionEstimator {
 public:
  void Estimate(const std::uint8_t* target, const std::uint8_t* reference, int width, int height,
                std::span<const MotionVector> guesses, double accept_share, GlobalMotion& motion);

  struct Sample {
    int x = 0;
    int y = 0;
    std::uint8_t wanted = 0;
  };

 private:
  std::vector<Sample> samples_;
  std::vector<std::pair<double, MotionVector>> scored_;
  std::vector<std::pair<double, MotionVector>> scan_;
};

}  // namespace velmora::encoder
