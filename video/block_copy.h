#pragma once

#include "video/bit_reader.h"
#include "video/frame_buffers.h"
#include "video/video_types.h"

namespace velmora {

// Decodes one block-copy sub-chunk, the reader standing just after its type byte, and
// copies its blocks into the current plane. In B frames each block names its reference;
// elsewhere blocks always read the past reference.
FrameDamage DecodeBlockCopies(BitReader& bits, const FrameBuffers& buffers, bool b_frame);

}  // namespace velmora
