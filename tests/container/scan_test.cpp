/*
 * Tests ScanFile, which walks the first chunks of a source and fills a MediaInfo, along with the
 * ChunkBuffer and ReadPayload it reads payloads with. Most tests build a file in memory with
 * ChunkWriter, pass it to Scan and compare the numbers; Scan also hands back the MediaInput, so
 * the rewound position, the collected texts and the buffer size can be checked afterwards. Several
 * tests place a statistics chunk late in the file and use its frame count as a sign of how far the
 * scan got. The truncation and huge-length tests hold the buffer to the size of the file, whatever
 * length a chunk declares.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "container/media_input.h"
#include "container/memory_media_source.h"
#include "container/scan.h"
#include "tests/container/test_files.h"

namespace velmora {
namespace {

using testing::Bytes;

// What one scan leaves behind. The input is kept alive with the result because the tests inspect
// its source, metadata and buffer after ScanFile has returned.
struct Scanned {
  bool ok = false;
  MediaInfo info;
  std::unique_ptr<MediaInput> input;
};

// UINT32_MAX stands for a source that does not fail; any other value makes the source stop
// delivering bytes from that offset on.
Scanned Scan(const Bytes& file, std::uint32_t fail_from = UINT32_MAX) {
  Scanned result;
  result.input = std::make_unique<MediaInput>();
  auto source = std::make_unique<MemoryMediaSource>(file);
  if (fail_from != UINT32_MAX) source->FailFrom(fail_from);
  result.input->source = std::move(source);
  result.ok = ScanFile(*result.input, result.info);
  return result;
}

Bytes Statistics(std::uint16_t frames) {
  return BuildMetadata(frames);
}

// Frame counts of separate statistics chunks add up, here 100 + 50 = 150. The chunk with texts
// supplies the title but not its 999 frames, and the 1000 behind the video header come too late.
TEST(Scan, SummarisesTheStartOfAFile) {
  ChunkWriter writer = testing::StartFile(2);
  writer.Chunk(ChunkMetadata, Statistics(100), kMetadataStatistics);
  writer.Chunk(ChunkMetadata, Statistics(50), kMetadataStatistics);
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "Clip";
  writer.Chunk(ChunkMetadata, BuildMetadata(999, texts), kMetadataWithTexts);  // not counted
  writer.Chunk(ChunkAudioHeader, testing::AudioHeader(5));
  writer.Chunk(ChunkVideoHeader, testing::VideoHeader(50, 176, 144));
  writer.Chunk(ChunkMetadata, Statistics(1000), kMetadataStatistics);  // after the video header
  writer.Chunk(ChunkKeyFrame, Bytes(30, 0));
  const Bytes file = writer.Take();

  Scanned scanned = Scan(file);
  ASSERT_TRUE(scanned.ok);
  const MediaInfo& info = scanned.info;
  EXPECT_EQ(info.file_kind, 0);
  EXPECT_EQ(info.format_version, 2);
  EXPECT_EQ(info.required_version, 1);
  EXPECT_EQ(info.file_size, file.size());
  EXPECT_EQ(info.frame_count, 150u);
  EXPECT_FLOAT_EQ(info.frame_rate, 10.0f);
  EXPECT_EQ(info.duration, 15);  // (int)(149 / 10 + 0.5)
  EXPECT_EQ(info.width, 176u);
  EXPECT_EQ(info.height, 144u);
  EXPECT_EQ(info.colour_depth, 8);
  EXPECT_EQ(info.audio_channels, 1);
  EXPECT_EQ(info.sample_rate, 22050);
  EXPECT_EQ(scanned.input->metadata.Text(kSlotTitle), "Clip");
  EXPECT_EQ(scanned.input->source->Position(), 0u) << "the scan leaves the source rewound";
}

// The two sizes are not mixed: a header of 320x0 gives 176x144 from the video header, not 320x144.
TEST(Scan, PictureSizeComesFromTheFileHeaderOnlyWhenBothAreSet) {
  struct Case {
    std::uint16_t header_width, header_height;
    std::uint32_t width, height;
  };
  const Case cases[] = {
      {320, 240, 320, 240}, {0, 240, 176, 144}, {320, 0, 176, 144}, {0, 0, 176, 144}};
  for (const Case& c : cases) {
    ChunkWriter writer = testing::StartFile(3, c.header_width, c.header_height);
    writer.Chunk(ChunkVideoHeader, testing::VideoHeader(50, 176, 144));
    const Scanned scanned = Scan(writer.Take());
    EXPECT_EQ(scanned.info.width, c.width) << c.header_width << "x" << c.header_height;
    EXPECT_EQ(scanned.info.height, c.height) << c.header_width << "x" << c.header_height;
  }
}

TEST(Scan, DurationNeedsTwoFramesAndAFrameRate) {
  struct Case {
    std::uint16_t frames;
    std::uint8_t rate_code;
    std::int32_t duration;
  };
  // The duration is (frames - 1) / rate, rounded to the nearest second. At code 50, 10 frames/sec,
  // 2 frames give 0.1 + 0.5 and so 0, while 6 give 0.5 + 0.5 and so 1. At code 1, 0.2 frames/sec,
  // 16 frames give 15 / 0.2 = 75.
  const Case cases[] = {{1, 50, 0}, {0, 50, 0}, {2, 50, 0}, {6, 50, 1}, {150, 0, 0}, {16, 1, 75}};
  for (const Case& c : cases) {
    ChunkWriter writer = testing::StartFile();
    writer.Chunk(ChunkMetadata, Statistics(c.frames), kMetadataStatistics);
    writer.Chunk(ChunkVideoHeader, testing::VideoHeader(c.rate_code, 16, 16));
    const Scanned scanned = Scan(writer.Take());
    EXPECT_EQ(scanned.info.frame_count, c.frames);
    EXPECT_EQ(scanned.info.duration, c.duration)
        << c.frames << " frames, code " << int{c.rate_code};
  }
  // About 4.29e9 frames at 0.2 per second would last some 2.1e10 seconds, ten times what an int32
  // holds.
  EXPECT_EQ(MediaDuration(0xFFFFFFFFu, 0.2f), INT32_MAX) << "saturates instead of overflowing";
}

// The frame count of a statistics chunk placed after `chunks`: 0 when the scan stopped first.
std::uint32_t FramesSeenAfter(const std::function<void(ChunkWriter&)>& chunks) {
  ChunkWriter writer = testing::StartFile();
  chunks(writer);
  writer.Chunk(ChunkMetadata, Statistics(7), kMetadataStatistics);
  return Scan(writer.Take()).info.frame_count;
}

// The limit of 20 applies to chunks of object 0 that the scan has no use for, so 20 key frames let
// the statistics through and 21 do not.
TEST(Scan, StopsAtTheSecondHeaderAndAtTheTwentyFirstUnknownChunk) {
  const auto repeat = [](int count, std::uint8_t type, std::uint8_t object = 0) {
    // Captures by value because the returned lambda runs after repeat has returned and its
    // parameters are gone.
    return [=](ChunkWriter& writer) {
      for (int i = 0; i < count; ++i) writer.Chunk(type, Bytes(2, 0), object);
    };
  };
  EXPECT_EQ(FramesSeenAfter(repeat(20, ChunkKeyFrame)), 7u);
  EXPECT_EQ(FramesSeenAfter(repeat(21, ChunkKeyFrame)), 0u);
  EXPECT_EQ(FramesSeenAfter(repeat(21, 3)), 0u) << "unknown types count too";
  EXPECT_EQ(FramesSeenAfter(repeat(30, ChunkKeyFrame, 1)), 7u) << "other objects do not count";
  EXPECT_EQ(FramesSeenAfter(repeat(30, ChunkIgnored)), 7u);
  // A video header of object 0 would end the counting of frames; under object 2 it is passed over,
  // even five times.
  EXPECT_EQ(FramesSeenAfter(repeat(5, ChunkVideoHeader, 2)), 7u);
  // Markers use up the same allowance as unknown chunks.
  EXPECT_EQ(FramesSeenAfter([](ChunkWriter& w) {
              for (int i = 0; i < 21; ++i) w.Marker(0xFFFF);
            }),
            0u);
  // StartFile already wrote one file header, so this is the second and stops the scan.
  EXPECT_EQ(FramesSeenAfter([](ChunkWriter& w) {
              w.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(3)));
            }),
            0u);
  // Two audio headers stop the scan; the single one in the last check does not.
  EXPECT_EQ(FramesSeenAfter([](ChunkWriter& w) {
              w.Chunk(ChunkAudioHeader, testing::AudioHeader(2));
              w.Chunk(ChunkAudioHeader, testing::AudioHeader(2));
            }),
            0u);
  EXPECT_EQ(
      FramesSeenAfter([](ChunkWriter& w) { w.Chunk(ChunkAudioHeader, testing::AudioHeader(2)); }),
      7u);
}

TEST(Scan, AChunkWithoutTheMagicIsNotTheHeader) {
  FileHeader wrong = MakeFileHeader(2);
  wrong.magic = {'X', 'L', 'M', 'A'};
  // The video header is valid, but without an accepted file header before it the scan as a whole
  // fails.
  ChunkWriter only_wrong;
  only_wrong.Chunk(ChunkFileHeader, BuildFileHeader(wrong));
  only_wrong.Chunk(ChunkVideoHeader, testing::VideoHeader(50, 16, 16));
  Scanned scanned = Scan(only_wrong.Take());
  EXPECT_FALSE(scanned.ok);
  EXPECT_EQ(scanned.info.colour_depth, 0) << "a failed scan leaves the numbers at 0";
  EXPECT_EQ(scanned.info.file_size, 0u);

  // The refused chunk does not count as the first header, otherwise the good one would be the
  // second and end the scan.
  ChunkWriter wrong_then_right;
  wrong_then_right.Chunk(ChunkFileHeader, BuildFileHeader(wrong));
  wrong_then_right.Chunk(ChunkFileHeader, BuildFileHeader(MakeFileHeader(1, 1, 64, 48)));
  scanned = Scan(wrong_then_right.Take());
  EXPECT_TRUE(scanned.ok);
  EXPECT_EQ(scanned.info.format_version, 1);
  EXPECT_EQ(scanned.info.width, 64u);

  ChunkWriter short_header;  // refused like a header without its magic
  short_header.Chunk(ChunkFileHeader, testing::Prefix(BuildFileHeader(MakeFileHeader(3)), 13));
  EXPECT_FALSE(Scan(short_header.Take()).ok);
}

TEST(Scan, WithoutASourceFailsWithZeroNumbers) {
  MediaInput input;
  MediaInfo info;
  // Preset to nonzero values to show which part of the info ScanFile clears even when it fails at
  // once, and which part it leaves alone.
  info.frame_count = 5;
  info.title = "kept";
  EXPECT_FALSE(ScanFile(input, info));
  EXPECT_EQ(info.frame_count, 0u);
  EXPECT_EQ(info.title, "kept") << "the texts belong to the completion step";
}

TEST(Scan, APartlyReadableMetadataChunkIsPassedOver) {
  ChunkWriter writer = testing::StartFile();
  writer.Chunk(ChunkMetadata, Statistics(10), kMetadataStatistics);
  // Must be taken before the second statistics chunk is written, while the size is still that
  // chunk's offset. Adding 10 puts the failure behind its 6-byte header and 4 bytes into the
  // payload.
  const std::uint32_t fail_at = static_cast<std::uint32_t>(writer.bytes().size()) + 10;
  writer.Chunk(ChunkMetadata, Statistics(20), kMetadataStatistics);
  writer.Chunk(ChunkVideoHeader, testing::VideoHeader(50, 16, 16));
  const Scanned scanned = Scan(writer.Take(), fail_at);
  // The file header was read before the failure, and that is enough for success; the first 10
  // frames are kept too.
  EXPECT_TRUE(scanned.ok);
  EXPECT_EQ(scanned.info.frame_count, 10u);
  EXPECT_FLOAT_EQ(scanned.info.frame_rate, 0.0f) << "nothing after the failure is read";
}

TEST(Scan, HugeLengthsAllocateNothing) {
  for (const std::uint8_t type :
       {ChunkMetadata, ChunkVideoHeader, ChunkAudioHeader, ChunkKeyFrame}) {
    // All three lengths exceed 16 bits and the few bytes that really follow, so the scan must
    // compare them with what is left before it asks for memory.
    for (const std::uint32_t length : {0xFFFFFFFFu, 0x7FFFFFFFu, 70000u}) {
      ChunkWriter writer = testing::StartFile(3, 32, 32);
      writer.HeaderOnly(type, length, type == ChunkMetadata ? kMetadataStatistics : 0);
      writer.Raw(Statistics(9));  // looks like a payload start, but the chunk is cut short
      const Bytes file = writer.Take();
      const Scanned scanned = Scan(file);
      EXPECT_TRUE(scanned.ok) << int{type} << " " << length;
      // The width comes from the file header, which shows that the oversized chunk costs nothing
      // already read.
      EXPECT_EQ(scanned.info.width, 32u);
      EXPECT_EQ(scanned.info.frame_count, 0u);
      EXPECT_LE(scanned.input->chunk_buffer.capacity(), file.size()) << int{type} << " " << length;
    }
  }
}

TEST(Scan, HandlesAFileCutAtEveryByte) {
  // A stored size of 0x0 leaves the video header as the only source of the width, which the loop
  // below relies on.
  ChunkWriter writer = testing::StartFile(3, 0, 0);
  writer.Chunk(ChunkMetadata, Statistics(40), kMetadataStatistics);
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "Title";
  texts.slots[kSlotCreationDate] = "05112000";
  writer.Chunk(ChunkMetadata, BuildMetadata(0, texts), kMetadataWithTexts);
  writer.Chunk(ChunkAudioHeader, testing::AudioHeader(2));
  // Written in the long form so that the cuts also fall inside a long chunk header.
  writer.LongChunk(ChunkVideoHeader, testing::VideoHeader(50, 96, 64));
  const Bytes file = writer.Take();
  const Scanned whole = Scan(file);
  ASSERT_TRUE(whole.ok);

  for (std::size_t length = 0; length < file.size(); ++length) {
    const Scanned cut = Scan(testing::Prefix(file, length));
    EXPECT_EQ(cut.ok, length >= 20) << length;  // the file header chunk is 20 bytes
    EXPECT_EQ(cut.input->source->Position(), 0u) << length;
    EXPECT_LE(cut.input->chunk_buffer.capacity(), length) << length;
    // A cut file may miss the 40 frames but must not report more than the whole one.
    EXPECT_LE(cut.info.frame_count, whole.info.frame_count) << length;
    // The video header is the last chunk, so losing even its final byte leaves the width at 0.
    EXPECT_EQ(cut.info.width == 0, length < file.size()) << length;
    EXPECT_EQ(cut.info.file_size, cut.ok ? length : 0u);
  }
}

// Growth is exact, 1024 to 1500 without doubling, which is what lets the scan tests bound the
// capacity by the file size.
TEST(ChunkBuffer, GrowsToExactlyTheLengthAndIsReused) {
  ChunkBuffer buffer;
  EXPECT_TRUE(buffer.Ensure(0));
  EXPECT_EQ(buffer.capacity(), 0u);
  ASSERT_TRUE(buffer.Ensure(1024));
  EXPECT_EQ(buffer.capacity(), 1024u);
  // Kept to compare addresses: the same pointer after Ensure(10) means nothing was reallocated.
  const std::uint8_t* first = buffer.first(1).data();
  ASSERT_TRUE(buffer.Ensure(10));
  EXPECT_EQ(buffer.first(1).data(), first) << "a shorter payload reuses the buffer";
  ASSERT_TRUE(buffer.Ensure(1500));
  EXPECT_EQ(buffer.capacity(), 1500u);
  buffer.Release();
  EXPECT_EQ(buffer.capacity(), 0u);
}

TEST(ReadPayload, ReadsChecksAndReportsShortReads) {
  const Bytes bytes = {1, 2, 3, 4, 5, 6, 7, 8};
  MemoryMediaSource source(bytes);
  ChunkBuffer buffer;
  std::span<const std::uint8_t> payload;
  ASSERT_EQ(ReadPayload(source, buffer, 3, payload), PayloadStatus::Read);
  EXPECT_EQ(Bytes(payload.begin(), payload.end()), (Bytes{1, 2, 3}));

  // The source is at 3 with 5 bytes left, so the length is refused, yet the position still moves
  // to the end at 8.
  EXPECT_EQ(ReadPayload(source, buffer, 0xFFFFFFFFu, payload), PayloadStatus::ShortRead);
  EXPECT_TRUE(payload.empty());
  EXPECT_EQ(buffer.capacity(), 3u) << "the length was refused before the buffer grew";
  EXPECT_EQ(source.Position(), 8u) << "left where the short read would have left it";

  source.Rewind();
  source.FailFrom(4);
  // Six bytes fit the length of 8, so this request gets past the length check and comes up short
  // in the read itself, after 4 bytes. The payload must be empty then too, not hold the partial
  // data.
  EXPECT_EQ(ReadPayload(source, buffer, 6, payload), PayloadStatus::ShortRead);
  EXPECT_TRUE(payload.empty());
}

}  // namespace
}  // namespace velmora
