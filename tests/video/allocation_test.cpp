// Runs in its own binary, whose operator new counts allocations and can fail on demand.
#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_palette_screen.h"
#include "tests/video/support/counting_allocator.h"
#include "tests/video/support/payload_writer.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

using testing::AllocationCount;
using testing::ColourUpdate;
using testing::CopyBlock;
using testing::FailAllocationAfter;
using testing::FramePayloadWriter;
using testing::Picture;
using Bytes = std::vector<std::uint8_t>;

struct Frame {
  FrameKind kind;
  Bytes payload;
};

// A short B-frame stream with everything a payload can carry.
std::vector<Frame> MixedFrames(int width, int height) {
  std::vector<Frame> frames;
  const std::vector<ColourUpdate> colours = {{1, 10, 20, 30}, {250, 1, 2, 3}};
  const std::vector<CopyBlock> blocks = {{0, 0, 1, 1, false}, {4, 4, -2, 0, true}};
  for (const FrameKind kind : {FrameKind::kKey, FrameKind::kP, FrameKind::kB, FrameKind::kB,
                               FrameKind::kP, FrameKind::kB}) {
    FramePayloadWriter writer(3, kind, kind == FrameKind::kB ? 0x40 : 0x00);
    writer.PaletteUpdate(colours);
    writer.UnknownSubChunk(9);
    if (kind != FrameKind::kKey) {
      std::vector<CopyBlock> own = blocks;
      if (kind != FrameKind::kB) own[1].from_future = false;
      writer.BlockCopies(2, own);
    }
    Picture target(width, height, 7);
    target.at(1, 2) = 9;
    writer.ImageTree(target, Picture(width, height));
    frames.push_back({kind, writer.Take()});
  }
  return frames;
}

TEST(Allocation, DecodingAllocatesNothingPerFrame) {
  for (const bool palette_screen : {true, false}) {
    MemoryPaletteScreen screen;
    if (!palette_screen) screen.SetMode(32, false);
    VideoPalette palette(screen);
    VideoDecoder decoder;
    decoder.SetPalette(&palette);
    decoder.SetFormatVersion(3);
    const std::vector<Frame> frames = MixedFrames(32, 24);
    ASSERT_EQ(decoder.SetupVideoStream(kStreamWithBFrames, 32, 24), VideoStatus::kOk);

    const std::uint64_t before = AllocationCount();
    int ready = 0;
    for (int round = 0; round < 20; ++round) {
      for (const Frame& frame : frames) {
        const FrameResult result = decoder.DecodeVideoFrame(frame.kind, frame.payload);
        ASSERT_EQ(result.damage, FrameDamage::kNone);
        ready += result.ready ? 1 : 0;
      }
      // A header of the same size between rounds is steady state too.
      ASSERT_EQ(decoder.SetupVideoStream(kStreamWithBFrames, 32, 24), VideoStatus::kOk);
    }
    decoder.FlushHeldFrame();
    EXPECT_EQ(AllocationCount(), before);
    EXPECT_EQ(ready, 20 * 5);
  }
}

TEST(Allocation, EveryFailedAllocationOfAStreamHeaderIsOutOfMemory) {
  // On a palette screen a new size allocates three planes, the bitmap info, the slot map and
  // the logical palette, in that order.
  struct Case {
    int fail_after;
    VideoStatus expected;
    bool palette_made;
  };
  const Case cases[] = {
      {0, VideoStatus::kOutOfMemory, true},   // first plane
      {1, VideoStatus::kOutOfMemory, true},   // second plane
      {2, VideoStatus::kOutOfMemory, true},   // third plane
      {3, VideoStatus::kOutOfMemory, false},  // bitmap info: Prepare fails
      {4, VideoStatus::kOk, false},           // slot map: served as true colour
      {5, VideoStatus::kOk, false},           // logical palette: served as true colour
      {6, VideoStatus::kOk, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail_after);
    MemoryPaletteScreen screen;
    VideoPalette palette(screen);
    VideoDecoder decoder;
    decoder.SetPalette(&palette);
    FailAllocationAfter(c.fail_after);
    const VideoStatus status = decoder.SetupVideoStream(kStreamWithBFrames, 16, 16);
    FailAllocationAfter(-1);
    EXPECT_EQ(status, c.expected);
    EXPECT_EQ(palette.palette() != nullptr, c.palette_made);
    EXPECT_EQ(palette.slot_map() != nullptr, c.palette_made);
    if (status != VideoStatus::kOk) {
      EXPECT_EQ(decoder.output_frame(), nullptr);
      EXPECT_EQ(decoder.DecodeVideoFrame(FrameKind::kKey, Bytes{0, 0, 0, 0x80}).status,
                VideoStatus::kOutOfMemory);
    } else {
      EXPECT_EQ(decoder.DecodeVideoFrame(FrameKind::kKey, Bytes{0, 0, 0, 0x80}).status,
                VideoStatus::kOk);
    }
  }
}

TEST(Allocation, MissingThirdPlaneThatCannotBeAddedFreesAllPlanes) {
  MemoryPaletteScreen screen;
  VideoPalette palette(screen);
  VideoDecoder decoder;
  decoder.SetPalette(&palette);
  ASSERT_EQ(decoder.SetupVideoStream(kStreamWithoutBFrames, 16, 16), VideoStatus::kOk);
  FailAllocationAfter(0);
  EXPECT_EQ(decoder.SetupVideoStream(kStreamWithBFrames, 16, 16), VideoStatus::kOutOfMemory);
  FailAllocationAfter(-1);
  EXPECT_EQ(decoder.DecodeVideoFrame(FrameKind::kKey, Bytes{0, 0, 0, 0x80}).status,
            VideoStatus::kOutOfMemory);
  // Planes come back only with a header of another size.
  EXPECT_EQ(decoder.SetupVideoStream(kStreamWithBFrames, 16, 16), VideoStatus::kOutOfMemory);
  EXPECT_EQ(decoder.SetupVideoStream(kStreamWithBFrames, 8, 8), VideoStatus::kOk);
}

}  // namespace
}  // namespace velmora
