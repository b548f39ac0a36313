// The file index on clips made by the writer: every header and key frame found at its offset,
// frame numbers and chunk ends equal to a play from the start, indexing a few chunks at a time
// while the same source plays, cut files indexed up to the cut, seek points only where decoding
// can start exactly, and media time by the streams' frame rates.
#include "engine/file_index.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container/chunk_reader.h"
#include "container/memory_media_source.h"
#include "tests/engine/reference_play.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

constexpr int kWidth = 16;
constexpr int kHeight = 12;

// A frame of one colour: its fill tells in a shown picture which chunk it came from.
struct PlannedFrame {
  FrameKind kind;
  std::uint8_t fill;
  std::uint8_t flags = 0;
};

struct Section {
  std::uint8_t stream_kind = 1;
  std::uint8_t rate_code = 50;
  int width = kWidth;
  int height = kHeight;
  std::vector<PlannedFrame> frames;
  bool sound = false;
};

SolidFrame Solid(const PlannedFrame& planned, int width, int height) {
  SolidFrame frame;
  frame.kind = planned.kind;
  frame.fill = planned.fill;
  frame.width = width;
  frame.height = height;
  frame.flags = planned.flags;
  frame.colours = {{planned.fill, planned.fill, static_cast<std::uint8_t>(255 - planned.fill), 7}};
  return frame;
}

// A file header, then per section a video stream header (and an audio stream header with a
// chunk before every frame when it has sound) and its frames.
Bytes BuildClip(const std::vector<Section>& sections) {
  StreamBuilder s;
  for (const Section& section : sections) {
    s.FileHeader();
    if (section.sound) s.AudioHeader(AudioStreamFields{1, 2, 0, false, 200, 0});
    s.VideoHeader(section.stream_kind, section.rate_code, section.width, section.height);
    for (const PlannedFrame& frame : section.frames) {
      if (section.sound) s.AudioChunk(G726BareChunk(200, frame.fill));
      s.Frame(Solid(frame, section.width, section.height));
    }
  }
  return s.Take();
}

struct ChunkAt {
  std::uint32_t offset;
  ChunkHeader header;
};

std::vector<ChunkAt> WalkChunks(const Bytes& bytes) {
  std::vector<ChunkAt> chunks;
  MemoryMediaSource source(MemoryMediaSource::kView, bytes);
  for (;;) {
    const std::uint32_t offset = source.Position();
    ChunkHeader header;
    if (!ReadChunkHeader(source, header) || source.Skip(header.length) != header.length) break;
    if (source.Position() > bytes.size()) break;
    chunks.push_back({offset, header});
  }
  return chunks;
}

IndexEntryKind KindOf(std::uint8_t type) {
  switch (type) {
    case ChunkFileHeader:
      return IndexEntryKind::kFileHeader;
    case ChunkVideoHeader:
      return IndexEntryKind::kVideoHeader;
    case ChunkAudioHeader:
      return IndexEntryKind::kAudioHeader;
    default:
      return IndexEntryKind::kKeyFrame;
  }
}

// The frame number a key frame should get: where its fill first shows in the play.
std::uint32_t ShownAt(const ReferencePlay& play, std::uint8_t fill) {
  for (std::size_t i = 0; i < play.frames.size(); ++i) {
    if (play.frames[i].indices.front() == fill) return static_cast<std::uint32_t>(i);
  }
  return kNoFrame;
}

IndexStatus IndexWhole(FileIndex& index, const Bytes& bytes) {
  MemoryMediaSource source(MemoryMediaSource::kView, bytes);
  return index.IndexAll(source, static_cast<std::uint32_t>(bytes.size()));
}

using K = FrameKind;

struct ClipCase {
  std::string name;
  std::vector<Section> sections;
};

std::vector<ClipCase> ClipCases() {
  return {
      {"forward",
       {{1,
         50,
         kWidth,
         kHeight,
         {{K::kKey, 1}, {K::kP, 2}, {K::kP, 3}, {K::kKey, 4}, {K::kP, 5}, {K::kKey, 6}},
         false}}},
      {"b_frames",
       {{2,
         60,
         kWidth,
         kHeight,
         {{K::kKey, 1},
          {K::kP, 2},
          {K::kB, 3},
          {K::kB, 4},
          {K::kKey, 5},
          {K::kB, 6},
          {K::kB, 7},
          {K::kP, 8},
          {K::kB, 9},
          {K::kKey, 10},
          {K::kB, 11}},
         true}}},
      {"two_sections",
       {{2, 50, kWidth, kHeight, {{K::kKey, 1}, {K::kP, 2}, {K::kB, 3}, {K::kKey, 4}}, true},
        {1, 75, 8, 8, {{K::kKey, 5}, {K::kP, 6}, {K::kKey, 7}, {K::kP, 8}}, false}}},
  };
}

class IndexedClipTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(IndexedClipTest, FindsEveryHeaderAndKeyFrameWithTheFrameNumbersOfAPlay) {
  const Bytes bytes = BuildClip(GetParam().sections);
  const ReferencePlay play = PlayFromStart(bytes);
  FileIndex index;
  ASSERT_EQ(IndexWhole(index, bytes), IndexStatus::kComplete);

  // Every shown frame, at the chunk that showed it.
  ASSERT_EQ(index.frame_count(), play.frames.size());
  for (std::size_t i = 0; i < play.frames.size(); ++i) {
    EXPECT_EQ(index.frames()[i].ready_end, play.frames[i].ready_end) << "frame " << i;
  }

  // Every header and key frame of object 0, in file order.
  std::vector<ChunkAt> expected;
  for (const ChunkAt& chunk : WalkChunks(bytes)) {
    const std::uint8_t type = chunk.header.type;
    if (type == ChunkFileHeader || type == ChunkVideoHeader || type == ChunkAudioHeader ||
        type == ChunkKeyFrame) {
      expected.push_back(chunk);
    }
  }
  ASSERT_EQ(index.entries().size(), expected.size());
  std::size_t key = 0;
  std::vector<std::uint8_t> key_fills;
  for (const Section& section : GetParam().sections) {
    for (const PlannedFrame& frame : section.frames) {
      if (frame.kind == K::kKey) key_fills.push_back(frame.fill);
    }
  }
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const IndexEntry& entry = index.entries()[i];
    EXPECT_EQ(entry.offset, expected[i].offset) << "entry " << i;
    EXPECT_EQ(entry.kind, KindOf(expected[i].header.type)) << "entry " << i;
    if (entry.kind == IndexEntryKind::kKeyFrame) {
      // A key frame held back when the next stream header comes is never shown.
      EXPECT_EQ(entry.frame_number, ShownAt(play, key_fills[key++])) << "entry " << i;
      if (entry.frame_number != kNoFrame) {
        EXPECT_EQ(index.frames()[entry.frame_number].kind, FrameKind::kKey);
      }
    }
  }
  EXPECT_EQ(key, key_fills.size());
}

TEST_P(IndexedClipTest, IndexingBetweenTheChunksOfAPlayLeavesThePlayAsItWas) {
  const Bytes bytes = BuildClip(GetParam().sections);
  const ReferencePlay play = PlayFromStart(bytes);
  FileIndex whole;
  IndexWhole(whole, bytes);

  DecoderRig rig;
  TrackingSource& source = rig.Attach(bytes);
  FileIndex index;
  std::vector<std::vector<std::uint8_t>> shown;
  for (int i = 0; i < 10000; ++i) {
    index.IndexSome(source, IndexBudget{1});
    const Step step = rig.Next();
    if (step.result == DecodeResult::kStop) break;
    if (step.result == DecodeResult::kFrameReady) shown.push_back(rig.OutputFrame());
  }
  ASSERT_EQ(shown.size(), play.frames.size());
  for (std::size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(shown[i], play.frames[i].indices);
  while (!index.finished()) index.IndexSome(source, IndexBudget{1});
  EXPECT_EQ(index.status(), IndexStatus::kComplete);
  ASSERT_EQ(index.entries().size(), whole.entries().size());
  for (std::size_t i = 0; i < whole.entries().size(); ++i) {
    EXPECT_EQ(index.entries()[i].offset, whole.entries()[i].offset);
    EXPECT_EQ(index.entries()[i].frame_number, whole.entries()[i].frame_number);
  }
  EXPECT_EQ(index.seek_points().size(), whole.seek_points().size());
}

TEST_P(IndexedClipTest, CutFileIsIndexedUpToTheCut) {
  const Bytes bytes = BuildClip(GetParam().sections);
  std::vector<std::uint32_t> boundaries;
  for (const ChunkAt& chunk : WalkChunks(bytes)) boundaries.push_back(chunk.offset);
  for (std::size_t cut = 1; cut < bytes.size(); cut += 3) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    const Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    const ReferencePlay play = PlayFromStart(part);
    FileIndex index;
    const IndexStatus status = IndexWhole(index, part);
    EXPECT_EQ(status, play.complete ? IndexStatus::kComplete : IndexStatus::kDamaged);
    ASSERT_EQ(index.frame_count(), play.frames.size());
    for (std::size_t i = 0; i < play.frames.size(); ++i) {
      EXPECT_EQ(index.frames()[i].ready_end, play.frames[i].ready_end);
    }
    EXPECT_LE(index.indexed_to(), cut);
    for (const IndexEntry& entry : index.entries()) EXPECT_LT(entry.offset, cut);
    for (const SeekPoint& point : index.seek_points()) {
      EXPECT_LT(point.frame_number, play.frames.size() + 1);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Clips, IndexedClipTest, ::testing::ValuesIn(ClipCases()),
                         [](const auto& param_info) { return param_info.param.name; });

std::vector<std::uint32_t> SeekFrames(const FileIndex& index) {
  std::vector<std::uint32_t> frames;
  for (const SeekPoint& point : index.seek_points()) frames.push_back(point.frame_number);
  return frames;
}

TEST(SeekPointTest, OnlyWhereDecodingStartsExactly) {
  // The stream start (frame 0); key frame 4 paints everything; key frame 6 paints nothing
  // (paint value 255 keeps the base picture); key frame 8 is a first-two frame of the second
  // stream; in the B stream, the P frame after key frame 13 takes its base from the older
  // reference, which reaches back past that key frame.
  const Bytes bytes = BuildClip({
      {1,
       50,
       kWidth,
       kHeight,
       {{K::kKey, 1}, {K::kP, 2}, {K::kP, 3}, {K::kKey, 4}, {K::kP, 5}, {K::kKey, 255}, {K::kP, 7}},
       false},
      {2,
       50,
       kWidth,
       kHeight,
       {{K::kKey, 8},
        {K::kP, 9},
        {K::kB, 10},
        {K::kKey, 11},
        {K::kB, 12},
        {K::kKey, 13},
        {K::kB, 14},
        {K::kP, 15, 0x80},
        {K::kB, 16},
        {K::kP, 17}},
       false},
  });
  const ReferencePlay play = PlayFromStart(bytes);
  FileIndex index;
  ASSERT_EQ(IndexWhole(index, bytes), IndexStatus::kComplete);
  const std::uint32_t second_stream = 7;  // frames of the first stream
  EXPECT_EQ(SeekFrames(index),
            (std::vector<std::uint32_t>{0, ShownAt(play, 4), second_stream, ShownAt(play, 11)}));
  // Every frame has a seek point at or before it.
  for (std::uint32_t n = 0; n < index.frame_count(); ++n) {
    ASSERT_NE(index.SeekPointFor(n), nullptr);
    EXPECT_LE(index.SeekPointFor(n)->frame_number, n);
  }
  EXPECT_EQ(index.SeekPointFor(index.frame_count()), nullptr);
}

TEST(SeekPointTest, KeepsThePaletteAsTheKeyFrameFindsIt) {
  // Colours set by earlier frames stay; the key frame's colours are its own, not the point's.
  const Bytes bytes = BuildClip(
      {{1, 50, kWidth, kHeight, {{K::kKey, 1}, {K::kP, 2}, {K::kP, 3}, {K::kKey, 4}}, false}});
  FileIndex index;
  IndexWhole(index, bytes);
  ASSERT_EQ(index.seek_points().size(), 2u);
  const SeekPoint& point = index.seek_points()[1];
  for (const std::uint8_t fill : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{3}}) {
    EXPECT_EQ(point.colours[fill],
              (std::array<std::uint8_t, 3>{fill, static_cast<std::uint8_t>(255 - fill), 7}));
  }
  EXPECT_EQ(point.colours[4], (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(point.colours[255], (std::array<std::uint8_t, 3>{0, 0, 0}));
}

TEST(MediaTimeTest, FollowsEachStreamsFrameRate) {
  std::vector<PlannedFrame> frames(24, PlannedFrame{K::kP, 1});
  frames.front().kind = K::kKey;
  const Bytes bytes =
      BuildClip({{1, 60, kWidth, kHeight, frames, false}, {1, 0, kWidth, kHeight, frames, false}});
  FileIndex index;
  IndexWhole(index, bytes);
  ASSERT_EQ(index.frame_count(), 48u);
  EXPECT_EQ(index.MediaTimeOf(12), 1'000'000);  // 12 frames a second
  EXPECT_EQ(index.MediaTimeOf(24), 2'000'000);  // the second stream starts there
  EXPECT_EQ(index.MediaTimeOf(34), 3'000'000);  // and has no rate: 10 a second
  EXPECT_EQ(index.FrameAt(999'999), 11u);
  EXPECT_EQ(index.FrameAt(1'000'000), 12u);
  EXPECT_EQ(index.FrameAt(2'050'000), 24u);
  EXPECT_EQ(index.FrameAt(-5), 0u);
  EXPECT_EQ(index.FrameAt(60'000'000), 47u);
  EXPECT_EQ(index.entries()[3].kind, IndexEntryKind::kFileHeader);
  EXPECT_EQ(index.entries()[3].frame_number, 24u);
  EXPECT_EQ(index.entries()[3].media_time_us, 2'000'000);
}

TEST(IndexAllTest, LeavesLargerFilesToIndexSome) {
  const Bytes bytes = BuildClip(ClipCases()[0].sections);
  MemoryMediaSource source(MemoryMediaSource::kView, bytes);
  FileIndex index;
  EXPECT_EQ(index.IndexAll(source, static_cast<std::uint32_t>(bytes.size() - 1)),
            IndexStatus::kMore);
  EXPECT_EQ(index.frame_count(), 0u);
  EXPECT_EQ(index.IndexAll(source, static_cast<std::uint32_t>(bytes.size())),
            IndexStatus::kComplete);
  EXPECT_EQ(index.PreviousKeyFrame(4), 3u);
  EXPECT_EQ(index.NextKeyFrame(3), 5u);
  EXPECT_EQ(index.NextKeyFrame(5), kNoFrame);
  EXPECT_EQ(index.PreviousKeyFrame(0), kNoFrame);
}

}  // namespace
}  // namespace velmora::testing
