/*
 * Decodes a key frame payload over planes of 0x00, then of 0x01, and compares the two pictures
 * byte for byte. EnsurePlanes holds the three planes in one block, reused until the frame size
 * changes.
 */
#include "engine/key_frame_check.h"

#include <cstring>
#include <new>

#include "video/frame_buffers.h"

namespace velmora {

bool KeyFrameCheck::EnsurePlanes(std::size_t size) {
  if (size == plane_size_ && planes_) return true;
  planes_.reset(new (std::nothrow) std::uint8_t[3 * size]);
  plane_size_ = planes_ ? size : 0;
  return planes_ != nullptr;
}

bool KeyFrameCheck::SelfContained(std::span<const std::uint8_t> payload, int width, int height,
                                  int format_version) {
  if (width <= 0 || height <= 0 || payload.empty()) return false;
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (!EnsurePlanes(size)) return false;
  std::uint8_t* first = planes_.get();
  std::uint8_t* second = first + size;
  std::uint8_t* reference = second + size;
  // The flags byte is passed over; the empty check above keeps subspan(1) valid.
  const auto sub_chunks = payload.subspan(1);
  const FrameCoding coding{FrameKind::kKey, format_version};
  // Colours go nowhere: only the pixels are compared.
  const PaletteTarget palette{nullptr, &pending_, true};

  // The current plane is filled like the reference, so a pixel the decoder never writes differs
  // too: 0x00 in first, 0x01 in second.
  std::memset(first, 0x00, size);
  std::memset(reference, 0x00, size);
  decoder_.DecodeSubChunks(sub_chunks, FrameBuffers{first, reference, reference, width, height},
                           coding, palette);
  std::memset(second, 0x01, size);
  std::memset(reference, 0x01, size);
  decoder_.DecodeSubChunks(sub_chunks, FrameBuffers{second, reference, reference, width, height},
                           coding, palette);
  pending_.Clear();
  return std::memcmp(first, second, size) == 0;
}

}  // namespace velmora
