#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "container/writer/bit_writer.h"
#include "tests/video/support/picture.h"
#include "video/video_types.h"

namespace velmora::testing {

struct ColourUpdate {
  std::uint8_t index = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// One copied block: its top-left corner in the current frame, the vector it was moved by
// (it reads from (x - vx, y - vy)) and, in B frames, whether it reads the future reference.
struct CopyBlock {
  int x = 0;
  int y = 0;
  int vx = 0;
  int vy = 0;
  bool from_future = false;
};

// Builds video frame payloads the way an encoder would write them: a flags byte, then
// sub-chunks. Values a stream cannot carry throw std::invalid_argument.
class FramePayloadWriter {
 public:
  FramePayloadWriter(int format_version, FrameKind kind, std::uint8_t flags = 0);

  void PaletteUpdate(std::span<const ColourUpdate> entries);
  // Blocks of 2^size_exponent pixels, listed column after column and top to bottom within
  // a column; the first one's corner must be a multiple of the block size below 64 blocks.
  void BlockCopies(int size_exponent, std::span<const CopyBlock> blocks);
  void UnknownSubChunk(std::uint8_t type);
  // The image tree that ends the frame: paints `target` over `base`, the picture the current
  // plane holds when the tree starts (the base picture after the block copies).
  void ImageTree(const Picture& target, const Picture& base);

  // For hand-built sub-chunks.
  BitWriter& bits() { return bits_; }
  std::vector<std::uint8_t> Take() { return bits_.Take(); }

 private:
  void PutColour(int code);
  void PutBlock(const Picture& target, const Picture& base, int x, int y, int level);
  void Put2x2(const Picture& target, const Picture& base, int x, int y);
  int BlockCode(int index) const;

  int version_;
  FrameKind kind_;
  bool all_coded_;
  int recent_[4] = {-1, -1, -1, -1};
  BitWriter bits_;
};

// The size exponent of the smallest square that covers a width x height frame.
int TreeSizeExponent(int width, int height);

// Applies blocks that lie inside the frame the simple way, for checking the decoder.
void ApplyCopies(Picture& current, const Picture& past, const Picture* future, int size_exponent,
                 std::span<const CopyBlock> blocks);

}  // namespace velmora::testing
