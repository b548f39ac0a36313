#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "container/records.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"
#include "video/video_types.h"

namespace velmora::testing {

using Bytes = std::vector<std::uint8_t>;

// One colour set by a frame's palette update.
struct PaletteColour {
  std::uint8_t index = 0;
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
};

// A frame that paints the whole picture with one index, after a palette update of its own.
struct SolidFrame {
  FrameKind kind = FrameKind::kKey;
  int format_version = 3;
  int width = 16;
  int height = 16;
  std::uint8_t fill = 1;  // 255 paints nothing: the base picture shows through
  std::vector<PaletteColour> colours;
  std::uint8_t flags = 0;  // 0x80 base from the future reference, 0x40 apply pending colours
};
// The frame payload: flags, a palette update (when there are colours), one image tree whose
// root is a single coded leaf.
Bytes SolidFramePayload(const SolidFrame& frame);

// The smallest n with 2^n covering both sides.
int SquareExponentCovering(int width, int height);

// Chunk type of each frame kind.
std::uint8_t ChunkTypeOf(FrameKind kind);

// A file under construction: a ChunkWriter with the usual chunks named.
class StreamBuilder {
 public:
  StreamBuilder& FileHeader(std::uint8_t format_version = 3, std::uint8_t required_version = 1);
  // A file header with another magic.
  StreamBuilder& BadMagicHeader();
  StreamBuilder& VideoHeader(std::uint8_t stream_kind, std::uint8_t rate_code, int width,
                             int height);
  StreamBuilder& AudioHeader(const AudioStreamFields& fields);
  StreamBuilder& Frame(const SolidFrame& frame, std::uint8_t object_number = 0);
  StreamBuilder& Chunk(std::uint8_t type, std::span<const std::uint8_t> payload,
                       std::uint8_t object_number = 0);
  StreamBuilder& AudioChunk(std::span<const std::uint8_t> payload);
  ChunkWriter& writer() { return writer_; }
  Bytes Take() { return writer_.Take(); }

 private:
  ChunkWriter writer_;
};

// Bytes of a G.726 bare chunk for `samples` output samples (3 bits each, rate not doubled).
Bytes G726BareChunk(int samples, std::uint8_t fill = 0x5A);

}  // namespace velmora::testing
