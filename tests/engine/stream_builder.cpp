/*
 * Builds small media files in memory for tests. The free functions pack bit fields into the
 * payload of a one-colour frame, and the StreamBuilder methods turn headers, frames and sound into
 * chunks. These methods share writer_, which receives the chunks in call order, and nothing here
 * checks that order.
 */
#include "tests/engine/stream_builder.h"

#include "container/writer/bit_writer.h"

namespace velmora::testing {
namespace {

void PutLiteralColour(BitWriter& bits, std::uint8_t value) {
  bits.PutBit(true);  // literal
  bits.PutBits(value, 8);
}

// The colour count is a single byte, so colours may hold at most 255 entries.
void PutPaletteUpdate(BitWriter& bits, int format_version,
                      const std::vector<PaletteColour>& colours) {
  bits.PutByte(1);  // sub-chunk type
  bits.PutByte(static_cast<std::uint8_t>(colours.size()));
  for (const PaletteColour& colour : colours) {
    bits.PutBits(colour.index, 8);
    const std::uint8_t components[] = {colour.red, colour.green, colour.blue};
    if (format_version >= 2) {
      bits.PutBits(7, 3);  // every component in 8 bits
      for (const std::uint8_t component : components) bits.PutBits(component, 8);
    } else {
      for (const std::uint8_t component : components) {
        // Version 1 takes 9 bits per component: 0xAB goes out as 1010, 1, 1011.
        bits.PutBits(component >> 4u, 4);
        bits.PutBit(true);  // the low nibble follows
        bits.PutBits(component & 15u, 4);
      }
    }
  }
  // Either version spends 35 bits on a colour, so one colour ends 3 bits into a byte. The padding
  // lets the next sub-chunk start on a whole byte.
  bits.AlignToByte();
}

}  // namespace

// Only the longer side matters: 40 x 20 gives 6, since 32 < 40 <= 64. A side of 1 or less gives 0.
int SquareExponentCovering(int width, int height) {
  const int side = width > height ? width : height;
  int n = 0;
  while ((1 << n) < side) ++n;
  return n;
}

std::uint8_t ChunkTypeOf(FrameKind kind) {
  switch (kind) {
    case FrameKind::kKey:
      return ChunkKeyFrame;
    case FrameKind::kP:
      return ChunkPFrame;
    case FrameKind::kB:
      break;
  }
  return ChunkBFrame;
}

Bytes SolidFramePayload(const SolidFrame& frame) {
  BitWriter bits;
  bits.PutByte(frame.flags);
  if (!frame.colours.empty()) PutPaletteUpdate(bits, frame.format_version, frame.colours);
  bits.PutByte(0);  // image tree
  bits.PutByte(static_cast<std::uint8_t>(SquareExponentCovering(frame.width, frame.height)));
  bits.PutBit(true);  // the root is a leaf
  // Key frames from version 2 on have no coded bit, because every leaf is coded. Writing one there
  // would shift the colour by a bit.
  const bool all_coded = frame.kind == FrameKind::kKey && frame.format_version >= 2;
  if (!all_coded) bits.PutBit(true);  // coded
  PutLiteralColour(bits, frame.fill);
  return bits.Take();
}

StreamBuilder& StreamBuilder::FileHeader(std::uint8_t format_version,
                                         std::uint8_t required_version) {
  writer_.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(format_version, required_version)));
  return *this;
}

StreamBuilder& StreamBuilder::BadMagicHeader() {
  velmora::FileHeader header = MakeFileHeader(3);
  header.magic = {'V', 'L', 'M', 'B'};
  writer_.Chunk(ChunkFileHeader, BuildFileHeader(header));
  return *this;
}

StreamBuilder& StreamBuilder::VideoHeader(std::uint8_t stream_kind, std::uint8_t rate_code,
                                          int width, int height) {
  // The rate code is five times the frames per second, so 60 means 12. Sizes must fit in 16 bits.
  writer_.Chunk(ChunkVideoHeader, BuildVideoStreamHeader(VideoStreamHeader{
                                      stream_kind, rate_code, static_cast<std::uint16_t>(width),
                                      static_cast<std::uint16_t>(height), 0}));
  return *this;
}

StreamBuilder& StreamBuilder::AudioHeader(const AudioStreamFields& fields) {
  writer_.Chunk(ChunkAudioHeader, BuildAudioStreamHeader(fields));
  return *this;
}

// The payload follows frame.format_version, which is not taken from FileHeader, so the caller
// keeps the two in step.
StreamBuilder& StreamBuilder::Frame(const SolidFrame& frame, std::uint8_t object_number) {
  writer_.Chunk(ChunkTypeOf(frame.kind), SolidFramePayload(frame), object_number);
  return *this;
}

StreamBuilder& StreamBuilder::Chunk(std::uint8_t type, std::span<const std::uint8_t> payload,
                                    std::uint8_t object_number) {
  writer_.Chunk(type, payload, object_number);
  return *this;
}

StreamBuilder& StreamBuilder::AudioChunk(std::span<const std::uint8_t> payload) {
  writer_.Chunk(ChunkAudioData, payload);
  return *this;
}

Bytes G726BareChunk(int samples, std::uint8_t fill) {
  // Rounds up to whole bytes: 400 samples need 150 bytes, 3 samples need 2.
  return Bytes(static_cast<std::size_t>((samples * 3 + 7) / 8), fill);
}

}  // namespace velmora::testing
