/*
 * Checks how chunk headers are decoded and how a walk passes from chunk to chunk until the file
 * ends or breaks off. The header tests feed hand-written bytes to ReadChunkHeader. The walk tests
 * call WalkNextChunk repeatedly with the same source and entry, which carry the walk from one call
 * to the next. Two of them walk SmallFile and spell out its offsets and sizes by hand, so a change
 * to its chunks must be carried into both tables.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "container/chunk_reader.h"
#include "container/chunk_walk.h"
#include "container/memory_media_source.h"
#include "tests/container/test_files.h"

namespace velmora {
namespace {

using testing::Bytes;

// Bytes 4-5 hold a big-endian length, 0x0102 = 258 in the first case. 0xFFFF there means that the
// real length follows in four more bytes, so 0xFFFE is the largest short length. A marker (type
// 12) keeps a value in those bytes and has length 0, so even 0xFFFF leaves its header at six
// bytes.
TEST(ChunkReader, ReadsTheShortLongAndMarkerForms) {
  struct Case {
    const char* what;
    Bytes bytes;
    ChunkHeader expected;
    // Checked against both the source position and ChunkHeaderSize: the header starts at offset 0,
    // so the two must agree.
    std::uint32_t position_after;
  };
  const Case cases[] = {
      {"short", {5, 0, 0xAB, 0xCD, 0x01, 0x02}, {5, 0, 0xABCD, 0, 0x0102, false}, 6},
      {"short 0xFFFE", {6, 3, 0, 0, 0xFF, 0xFE}, {6, 3, 0, 0, 0xFFFE, false}, 6},
      {"long 10", {7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 10}, {7, 0, 0, 0, 10, true}, 10},
      {"long huge",
       {14, 255, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {14, 255, 1, 0, 0xFFFFFFFF, true},
       10},
      {"marker 0xFFFF is not an escape",
       {12, 0, 0, 0, 0xFF, 0xFF},
       {12, 0, 0, 0xFFFF, 0, false},
       6},
      {"marker value", {12, 9, 0, 5, 0x12, 0x34}, {12, 9, 5, 0x1234, 0, false}, 6},
  };
  for (const Case& c : cases) {
    Bytes bytes = c.bytes;
    bytes.insert(bytes.end(), {1, 2, 3, 4});  // whatever follows is not read
    MemoryMediaSource source(bytes);
    ChunkHeader header;
    ASSERT_TRUE(ReadChunkHeader(source, header)) << c.what;
    EXPECT_EQ(header.type, c.expected.type) << c.what;
    EXPECT_EQ(header.object_number, c.expected.object_number) << c.what;
    EXPECT_EQ(header.reserved, c.expected.reserved) << c.what;
    EXPECT_EQ(header.marker_value, c.expected.marker_value) << c.what;
    EXPECT_EQ(header.length, c.expected.length) << c.what;
    EXPECT_EQ(header.long_form, c.expected.long_form) << c.what;
    EXPECT_EQ(source.Position(), c.position_after) << c.what;
    EXPECT_EQ(ChunkHeaderSize(header), c.position_after) << c.what;
  }
}

// Lengths 6 to 9 matter most: six bytes would complete a short header, but the 0xFFFF in bytes 4-5
// calls for four more.
TEST(ChunkReader, FailsOnAHeaderCutShort) {
  const Bytes long_form = {7, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 10};
  for (std::size_t length = 0; length < long_form.size(); ++length) {
    MemoryMediaSource source(testing::Prefix(long_form, length));
    ChunkHeader header;
    EXPECT_FALSE(ReadChunkHeader(source, header)) << length;
  }
}

TEST(ChunkReader, NamesEveryType) {
  EXPECT_EQ(ChunkTypeName(ChunkFileHeader), "file header");
  EXPECT_EQ(ChunkTypeName(ChunkBFrame), "B frame");
  EXPECT_EQ(ChunkTypeName(ChunkMarker), "marker");
  EXPECT_EQ(ChunkTypeName(3), "unknown");
  EXPECT_EQ(ChunkTypeName(255), "unknown");
}

// The chunks take 6 + 14, 6 + 3, 6 + 0 and 10 + 5 bytes, so they start at 0, 20, 29 and 35 and the
// file ends at 50. The key frame would fit the short form; writing it long covers the ten-byte
// header as well.
Bytes SmallFile() {
  ChunkWriter writer = testing::StartFile();
  writer.Chunk(ChunkAudioData, Bytes(3, 0));
  writer.Marker(0xFFFF);
  writer.LongChunk(ChunkKeyFrame, Bytes(5, 0));
  return writer.Take();
}

TEST(ChunkWalk, PassesEveryChunkAndEndsAtTheBoundary) {
  MemoryMediaSource source(SmallFile());
  ChunkEntry entry;
  const std::uint32_t offsets[] = {0, 20, 29, 35};
  for (const std::uint32_t offset : offsets) {
    ASSERT_EQ(WalkNextChunk(source, entry), ChunkWalkStatus::Chunk);
    EXPECT_EQ(entry.offset, offset);
    EXPECT_EQ(entry.available, entry.header.length);
  }
  EXPECT_TRUE(entry.header.long_form);
  EXPECT_EQ(WalkNextChunk(source, entry), ChunkWalkStatus::End);
  EXPECT_EQ(entry.offset, 50u);
}

TEST(ChunkWalk, StopsCleanlyWhereverTheFileIsCut) {
  struct Layout {
    std::size_t offset, header_size, payload_size;
  };
  const Layout chunks[] = {{0, 6, 14}, {20, 6, 3}, {29, 6, 0}, {35, 10, 5}};
  const Bytes file = SmallFile();
  for (std::size_t length = 0; length <= file.size(); ++length) {
    MemoryMediaSource source(testing::Prefix(file, length));
    ChunkEntry entry;
    ChunkWalkStatus status;
    std::size_t passed = 0;
    while ((status = WalkNextChunk(source, entry)) == ChunkWalkStatus::Chunk) ++passed;
    // The chunk the cut falls in (or the one after the last whole chunk).
    ASSERT_LE(passed, std::size(chunks));
    // A cut exactly on a chunk boundary is a normal end, and so is the empty file. The count is
    // compared first because chunks[passed] would be out of bounds once all four have passed.
    if (passed == std::size(chunks) || chunks[passed].offset == length) {
      EXPECT_EQ(status, ChunkWalkStatus::End) << length;
      continue;
    }
    const Layout& cut = chunks[passed];
    // The chunk the walk stopped at must really be incomplete, otherwise it gave up too early.
    ASSERT_LT(length, cut.offset + cut.header_size + cut.payload_size) << length;
    EXPECT_EQ(entry.offset, cut.offset) << length;
    if (length < cut.offset + cut.header_size) {
      EXPECT_EQ(status, ChunkWalkStatus::TruncatedHeader) << length;
    } else {
      EXPECT_EQ(status, ChunkWalkStatus::TruncatedPayload) << length;
      // With 27 bytes, the chunk at 20 has its header and one payload byte: 27 - 20 - 6 = 1.
      EXPECT_EQ(entry.available, length - cut.offset - cut.header_size) << length;
    }
  }
}

// The payload starts at 30, so its end added up in 32 bits would wrap to 29 and seem to lie inside
// the file.
TEST(ChunkWalk, AHugeLengthIsATruncatedPayload) {
  ChunkWriter writer = testing::StartFile();
  writer.HeaderOnly(ChunkKeyFrame, 0xFFFFFFFFu);
  writer.Raw(Bytes(7, 0));
  MemoryMediaSource source(writer.Take());
  ChunkEntry entry;
  ASSERT_EQ(WalkNextChunk(source, entry), ChunkWalkStatus::Chunk);
  ASSERT_EQ(WalkNextChunk(source, entry), ChunkWalkStatus::TruncatedPayload);
  EXPECT_EQ(entry.header.length, 0xFFFFFFFFu);
  EXPECT_EQ(entry.available, 7u);
}

}  // namespace
}  // namespace velmora
