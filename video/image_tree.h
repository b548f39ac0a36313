#pragma once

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
// paints solid blocks and 2x2 pixels and leaves what it does not code as it is.
//
// The walk needs no stack: blocks are visited in Z order, so the block after one that is done
// starts at the next multiple of its area in Z order, and its side is the largest power of
// four that divides that position. The bits are read through a cursor held in locals, filled
// once per block with enough bits for the largest block code; colour codes are decoded without
// branches on their bits, which follow the picture and which no branch predictor can guess (so
// is a P frame's 2x2 block, leaf or pixels, but for a leaf without a code, the most common kind,
// which is a branch). A 4x4 square that splits is read as its four 2x2 blocks at once, and
// blocks of 8 to 32 pixels that split are read whole where their code cannot reach the
// payload's end. The four recent colours live in one register for the
// walk, and in a history in memory inside the squares and blocks read at once; nothing is kept
// between trees.
class ImageTreeDecoder {
 public:
  static constexpr std::uint32_t kMaxSizeExponent = 31;

  // The reader stands on the first byte of the tree's bit field; size_exponent is 0-31. On
  // return the reader stands after the tree, or is failed when the payload ended inside it.
  FrameDamage Decode(BitReader& bits, std::uint32_t size_exponent, const PaintPlane& plane,
                     const TreeCoding& coding);
};

}  // namespace velmora
