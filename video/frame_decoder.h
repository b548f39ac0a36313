#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "video/bit_reader.h"
#include "video/frame_buffers.h"
#include "video/image_tree.h"
#include "video/palette_update.h"
#include "video/video_types.h"

namespace velmora {

// How one frame is coded, as the frame planes know it.
struct FrameCoding {
  FrameKind kind = FrameKind::kP;
  int format_version = 2;  // 1-3; 0 is read as 1
};

struct SubChunkResult {
  FrameDamage damage = FrameDamage::kNone;
  // Bytes the sub-chunks took up to the end of the image tree; the whole payload when it ran
  // out first.
  std::size_t bytes_used = 0;
};

// Decodes the sub-chunks of one frame payload (the bytes after the flags byte) into the
// current plane: palette updates, block copies and finally one image tree. It allocates
// nothing; its state is scratch for one frame.
class FrameDecoder {
 public:
  SubChunkResult DecodeSubChunks(std::span<const std::uint8_t> sub_chunks,
                                 const FrameBuffers& buffers, const FrameCoding& coding,
                                 const PaletteTarget& palette);

 private:
  FrameDamage DecodeLoop(const FrameBuffers& buffers, const FrameCoding& coding,
                         const PaletteTarget& palette);

  BitReader bits_;
  ImageTreeDecoder tree_;
};

}  // namespace velmora
