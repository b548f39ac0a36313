#pragma once

#include <cstdint>

namespace velmora {

// The planes one frame is decoded with: every one width x height bytes, row stride width.
struct FrameBuffers {
  std::uint8_t* current = nullptr;       // written
  const std::uint8_t* past = nullptr;    // read by block copies
  const std::uint8_t* future = nullptr;  // read by B-frame block copies; none without B frames
  int width = 0;
  int height = 0;
};

}  // namespace velmora
