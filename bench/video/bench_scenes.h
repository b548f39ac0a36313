#pragma once

#include <cstdint>
#include <vector>

#include "tests/video/support/picture.h"

namespace velmora::bench {

// Payloads of one short scene at a given size, coded the way an encoder would: a key frame
// coded in full, a P frame two pixels of pan later (block copies plus a sparse tree for the
// uncovered edge and a moving object), and a B frame halfway between them that copies from
// both references.
struct SceneFrames {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> key;
  std::vector<std::uint8_t> p;
  std::vector<std::uint8_t> b;
};

SceneFrames MakeScene(int width, int height);

}  // namespace velmora::bench
