/*
 * Tests the file header on two levels: parsing and classifying a bare payload, then probing a
 * whole source for it. The first three tests pass payloads or structs straight to ParseFileHeader
 * and CheckFileHeader, while the later ones go through ProbeFile, which has to read the 6-byte
 * chunk header first. Chunks with odd types or lengths are assembled byte by byte in FirstChunk,
 * and the truncation test takes a regular file from the shared ChunkWriter helpers.
 */
#include <gtest/gtest.h>

#include "container/file_header.h"
#include "container/memory_media_source.h"
#include "container/probe.h"
#include "tests/container/test_files.h"

namespace velmora {
namespace {

using testing::Bytes;

// Width 0x1234 and height 0x0102 have two different bytes each, so a parser that swapped the byte
// order would return 0x3412 and 0x0201 and fail here.
TEST(FileHeader, ParsesEveryFieldAndIgnoresTrailingBytes) {
  FileHeader stored = MakeFileHeader(2, 3, 0x1234, 0x0102);
  stored.reserved16 = 0xABCD;
  stored.reserved12 = 7;
  stored.reserved13 = 9;
  Bytes payload = BuildFileHeader(stored);
  payload.push_back(0xFF);
  const FileHeader header = ParseFileHeader(payload);
  EXPECT_EQ(header.magic, kFileMagic);
  EXPECT_EQ(header.format_version, 2);
  EXPECT_EQ(header.required_version, 3);
  EXPECT_EQ(header.width, 0x1234);
  EXPECT_EQ(header.height, 0x0102);
  EXPECT_EQ(header.reserved16, 0xABCD);
  EXPECT_EQ(header.reserved12, 7);
  EXPECT_EQ(header.reserved13, 9);
}

// ParseFileHeader has no error result of its own, so a short payload must parse to something
// CheckFileHeader refuses. The full payload is checked last to show that the length alone caused
// the refusals.
TEST(FileHeader, AShortPayloadIsInvalidWhateverItHolds) {
  const Bytes full = BuildFileHeader(MakeFileHeader(3));
  for (std::size_t length = 0; length < kFileHeaderSize; ++length) {
    EXPECT_EQ(CheckFileHeader(ParseFileHeader(testing::Prefix(full, length))), HeaderInvalid)
        << length;
  }
  EXPECT_EQ(CheckFileHeader(ParseFileHeader(full)), HeaderPlayable);
}

TEST(FileHeader, CheckTestsRequiredVersionBeforeFormatVersion) {
  struct Case {
    std::array<char, 4> magic;
    std::uint8_t format_version;
    std::uint8_t required_version;
    HeaderCheck expected;
  };
  // The magic outranks both versions, and the required version outranks the format version: 0 with
  // 4 reports a newer player, not an obsolete format, and the reversed magic with 0 and 9 is plain
  // invalid. The accepted edges are format 1 to 3 and required version up to 3.
  const Case cases[] = {
      {kFileMagic, 2, 3, HeaderPlayable},          {kFileMagic, 1, 0, HeaderPlayable},
      {kFileMagic, 3, 1, HeaderPlayable},          {kFileMagic, 0, 4, HeaderNeedsNewerPlayer},
      {kFileMagic, 9, 4, HeaderNeedsNewerPlayer},  {kFileMagic, 0, 1, HeaderObsoleteFormat},
      {kFileMagic, 4, 3, HeaderNewerFormat},       {kFileMagic, 9, 1, HeaderNewerFormat},
      {{'V', 'L', 'M', 'a'}, 3, 1, HeaderInvalid}, {{'A', 'M', 'L', 'V'}, 0, 9, HeaderInvalid},
  };
  for (const Case& c : cases) {
    FileHeader header = MakeFileHeader(c.format_version, c.required_version);
    header.magic = c.magic;
    EXPECT_EQ(CheckFileHeader(header), c.expected)
        << int{c.format_version} << "/" << int{c.required_version};
  }
}

HeaderCheck Probe(const Bytes& bytes) {
  MemoryMediaSource source(bytes);
  return ProbeFile(source);
}

// A first chunk of the given type and 16-bit length whose payload starts with a valid header.
Bytes FirstChunk(std::uint8_t type, std::uint16_t length, std::uint8_t format_version = 3) {
  const Bytes header = BuildFileHeader(MakeFileHeader(format_version));
  // Sized from the declared length, so the chunk is complete even for 0xFFFF, and zero-filled
  // behind the header.
  Bytes bytes(6u + length, 0);
  bytes[0] = type;
  bytes[1] = 7;  // the object number and the field at offset 2 are not looked at
  bytes[2] = 0x12;
  bytes[3] = 0x34;
  // The length is stored high byte first: 2049 is 0x0801 and becomes 8, 1.
  bytes[4] = static_cast<std::uint8_t>(length >> 8);
  bytes[5] = static_cast<std::uint8_t>(length);
  // Both bounds matter: length 13 drops the last header byte, and length 20 leaves six zero bytes
  // after the header.
  for (std::size_t i = 0; i < header.size() && i < length; ++i) bytes[6 + i] = header[i];
  return bytes;
}

TEST(Probe, ChecksTheLayoutOfTheFirstChunk) {
  struct Case {
    const char* what;
    Bytes bytes;
    HeaderCheck expected;
  };
  // The pairs 13/14 and 2048/2049 sit on either side of the shortest and longest accepted payload.
  const Case cases[] = {
      {"plain header", FirstChunk(ChunkFileHeader, 14), HeaderPlayable},
      {"object number and offset 2 ignored", FirstChunk(ChunkFileHeader, 20), HeaderPlayable},
      {"largest first chunk", FirstChunk(ChunkFileHeader, 2048), HeaderPlayable},
      {"first chunk too long", FirstChunk(ChunkFileHeader, 2049), HeaderInvalid},
      {"long form escape", FirstChunk(ChunkFileHeader, 0xFFFF), HeaderInvalid},
      {"header payload too short", FirstChunk(ChunkFileHeader, 13), HeaderInvalid},
      {"empty header payload", FirstChunk(ChunkFileHeader, 0), HeaderInvalid},
      {"not a header chunk", FirstChunk(ChunkVideoHeader, 14), HeaderInvalid},
      {"five bytes", Bytes{0, 0, 0, 0, 0}, HeaderInvalid},
      {"empty file", Bytes{}, HeaderInvalid},
      {"obsolete", FirstChunk(ChunkFileHeader, 14, 0), HeaderObsoleteFormat},
      {"newer", FirstChunk(ChunkFileHeader, 14, 5), HeaderNewerFormat},
  };
  for (const Case& c : cases) EXPECT_EQ(Probe(c.bytes), c.expected) << c.what;
}

TEST(Probe, FailsOnAPayloadCutShortAndLeavesTheSourceAfterTheChunk) {
  ChunkWriter writer = testing::StartFile();
  // A second chunk follows so that position 20 differs from the end of the file, and reading too
  // far would show.
  writer.Chunk(ChunkVideoHeader, testing::VideoHeader(50, 176, 144));
  const Bytes file = writer.Take();
  // The first chunk takes 6 + 14 = 20 bytes, so at 19 the chunk header is whole but its payload
  // lacks one byte.
  for (std::size_t length = 0; length < 20; ++length) {
    EXPECT_EQ(Probe(testing::Prefix(file, length)), HeaderInvalid) << length;
  }
  MemoryMediaSource source(file);
  EXPECT_EQ(ProbeFile(source), HeaderPlayable);
  EXPECT_EQ(source.Position(), 20u);
}

}  // namespace
}  // namespace velmora
