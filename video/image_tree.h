#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "video/bit_reader.h"
#include "video/plane_paint.h"
#include "video/video_types.h"

namespace velmora {

// How an image tree is coded in one frame.
struct TreeCoding {
  int format_version = 2;
  bool all_coded = false;  // key frames of version 2 and later: no coded bits, 2x2 mask 15
};

// Decodes an image tree: a quadtree over the 2^n square at the plane's top-left corner that
// paints solid blocks and 2x2 pixels and leaves what it does not code as it is. The walk is
// iterative over a fixed block stack, and the state is scratch for one tree.
class ImageTreeDecoder {
 public:
  static constexpr std::size_t kStackSize = 256;
  static constexpr std::uint32_t kMaxSizeExponent = 31;

  // The reader stands on the first byte of the tree's bit field; size_exponent is 0-31.
  FrameDamage Decode(BitReader& bits, std::uint32_t size_exponent, const PaintPlane& plane,
                     const TreeCoding& coding);

 private:
  struct Block {
    std::uint32_t x;
    std::uint32_t y;
    std::uint32_t level;  // the side is 2^level
  };

  [[gnu::always_inline]] int ReadColour(BitReader& bits);
  bool Decode2x2(BitReader& bits, const PaintPlane& plane, const Block& block,
                 const TreeCoding& coding);

  std::array<Block, kStackSize> stack_{};
  std::array<int, 4> recent_{};  // slot 0 is the most recent literal; -1 until one is read
};

}  // namespace velmora
