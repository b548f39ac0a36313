#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "platform/memory/memory_palette_screen.h"
#include "tests/video/support/picture.h"
#include "video/frame_decoder.h"
#include "video/pending_palette.h"
#include "video/video_palette.h"

namespace velmora::testing {

// Drives the frame decoder over hand-made sub-chunks: planes of a chosen size, a palette on
// a true-colour memory screen and a pending list.
struct SubChunkHarness {
  SubChunkHarness(int w, int h, std::uint8_t fill = 0)
      : width(w), height(h), current(w, h, fill), past(w, h), future(w, h), palette(screen) {
    screen.SetMode(32, false);
    palette.Prepare(w, h);
  }

  SubChunkResult Decode(std::span<const std::uint8_t> sub_chunks, FrameKind kind, int version,
                        bool at_once = true) {
    // Copied into a block of exactly its size, so that the sanitizer sees any read past it.
    exact.reset(new std::uint8_t[sub_chunks.size()]);
    std::copy(sub_chunks.begin(), sub_chunks.end(), exact.get());
    const FrameBuffers buffers{current.pixels.data(), past.pixels.data(),
                               with_future ? future.pixels.data() : nullptr, width, height};
    return decoder.DecodeSubChunks({exact.get(), sub_chunks.size()}, buffers,
                                   FrameCoding{kind, version},
                                   PaletteTarget{&palette, &pending, at_once});
  }

  ColourEntry colour(int index) const {
    return palette.bitmap_info()->colours[static_cast<std::size_t>(index)];
  }

  int width;
  int height;
  Picture current;
  Picture past;
  Picture future;
  bool with_future = true;
  MemoryPaletteScreen screen;
  VideoPalette palette;
  PendingPalette pending;
  FrameDecoder decoder;
  std::unique_ptr<std::uint8_t[]> exact;
};

// Rows of a picture, for readable expectations.
inline std::vector<std::vector<int>> Rows(const Picture& picture) {
  std::vector<std::vector<int>> rows;
  for (int y = 0; y < picture.height; ++y) {
    rows.emplace_back();
    for (int x = 0; x < picture.width; ++x) rows.back().push_back(picture.at(x, y));
  }
  return rows;
}

}  // namespace velmora::testing
