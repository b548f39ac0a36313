/*
 * Checks the bytes produced when writing: bits packed into bytes, chunk headers in their different
 * forms, and the payloads of file, stream and metadata headers. The expected bytes are spelled out
 * by hand, with the high byte of a field first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "container/writer/bit_writer.h"
#include "container/writer/chunk_writer.h"
#include "container/writer/payload_builders.h"

namespace velmora {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(BitWriter, PacksMostSignificantBitFirstAcrossBytes) {
  BitWriter bits;
  bits.PutBits(0b101, 3);
  // The first five bits complete 101 to 10111110. The other four, 0001, begin the second byte,
  // whose low half stays zero.
  bits.PutBits(0b11110000'1, 9);  // crosses into the second byte
  EXPECT_EQ(bits.bit_count(), 12u);
  EXPECT_EQ(bits.bytes(), (Bytes{0b1011'1110, 0b0001'0000}));
  bits.PutByte(0xAB);  // aligns first
  EXPECT_EQ(bits.bytes(), (Bytes{0b1011'1110, 0b0001'0000, 0xAB}));
  bits.PutBits(0xFFFFFFFFu, 32);
  // Padding counts as well: 12 bits were filled up to 16, then came 8 and 32.
  EXPECT_EQ(bits.bit_count(), 56u);
}

TEST(ChunkWriter, ChoosesShortLongAndMarkerForms) {
  struct Case {
    std::size_t payload_length;
    Bytes header;
  };
  // A 16-bit length of 0xFFFF announces a 32-bit one, so 65534 is the longest payload in the short
  // form. 70000 is 0x00011170.
  const Case cases[] = {
      {0, {5, 0, 0, 0, 0x00, 0x00}},
      {10, {5, 0, 0, 0, 0x00, 0x0A}},
      {65534, {5, 0, 0, 0, 0xFF, 0xFE}},
      {65535, {5, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF}},
      {70000, {5, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x01, 0x11, 0x70}},
  };
  for (const Case& c : cases) {
    ChunkWriter writer;
    writer.Chunk(ChunkKeyFrame, Bytes(c.payload_length, 7));
    const Bytes& out = writer.bytes();
    ASSERT_EQ(out.size(), c.header.size() + c.payload_length) << c.payload_length;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<long>(c.header.size())), c.header);
  }

  ChunkWriter writer;
  // The long form is used even though 10 bytes would fit the short one. The marker ends after its
  // 0xFFFF, with no length behind it.
  writer.LongChunk(ChunkMetadata, Bytes(10, 1), 254, 0x1234);
  writer.Marker(0xFFFF, 3);
  EXPECT_EQ(writer.bytes(), (Bytes{14, 254, 0x12, 0x34, 0xFF, 0xFF, 0, 0,  0, 10, 1, 1,    1,
                                   1,  1,   1,    1,    1,    1,    1, 12, 3, 0,  0, 0xFF, 0xFF}));
}

TEST(PayloadBuilders, WriteTheStoredLayouts) {
  EXPECT_EQ(BuildFileHeader(MakeFileHeader(2, 3, 176, 144)),
            (Bytes{'V', 'L', 'M', 'A', 2, 3, 0, 176, 0, 144, 0, 0, 0, 0}));
  EXPECT_EQ(BuildVideoStreamHeader({2, 50, 320, 240, 0}),
            (Bytes{2, 50, 0x01, 0x40, 0x00, 0xF0, 0, 0, 0, 0}));
  AudioStreamFields audio;
  audio.codec_kind = 2;
  audio.rate_code = 1;
  audio.code_size_field = 2;
  audio.stereo = true;
  audio.coded_samples_per_chunk = 512;
  EXPECT_EQ(BuildAudioStreamHeader(audio), (Bytes{2, 0xA1, 0x02, 0x00, 0, 0, 0, 0}));
}

TEST(PayloadBuilders, MetadataWritesSlotsFromHighToLowWithABareDate) {
  // The mask 0xA0000001 has bits 31, 29 and 0 set. The empty text in slot 0 counts as present and
  // writes a length of 0; the date writes no length.
  MetadataTexts texts;
  texts.slots[31] = "Hi";
  texts.slots[29] = "05112000";
  texts.slots[0] = "";
  const Bytes out = BuildMetadata(100, texts);
  const Bytes expected = {0, 100, 0,   0,   0,   0,   0,   0,   0,   0,   0xA0, 0,   0,
                          1, 2,   'H', 'i', '0', '5', '1', '1', '2', '0', '0',  '0', 0};
  EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace velmora
