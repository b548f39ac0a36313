// The encoder allocates nothing per frame once it runs: a clip twice as long takes no more
// allocations beyond a few (buffers that still grow to the largest frame so far). Counted by
// the counting operator new linked into this test binary of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "encoder/media_encoder.h"
#include "tests/encoder/temp_dir.h"
#include "tests/video/support/counting_allocator.h"

namespace velmora::encoder {
namespace {

// A 4:4:4 Y4M clip of a pattern of many colours that pans by two pixels a frame and a
// square that moves across it: one scene, copies and repaints in every frame.
void WritePanClip(const std::string& path, int width, int height, int frames) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "YUV4MPEG2 W%d H%d F12:1 C444\n", width, height);
  std::string plane(static_cast<std::size_t>(width * height), '\0');
  for (int t = 0; t < frames; ++t) {
    std::fputs("FRAME\n", out);
    for (int channel = 0; channel < 3; ++channel) {
      for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
          const int u = x + 2 * t;
          int value = channel == 0 ? (u * 5 + y * 3) % 220 + 16 : 64 + ((u / 6 + y / 5) % 4) * 40;
          if (x >= t && x < t + 10 && y >= 8 && y < 18) value = channel == 0 ? 30 : 200;
          plane[static_cast<std::size_t>(y * width + x)] = static_cast<char>(value);
        }
      }
      std::fwrite(plane.data(), 1, plane.size(), out);
    }
  }
  std::fclose(out);
}

std::size_t AllocationsToEncode(const std::string& input, const test::TempDir& dir, int b_frames) {
  EncodeOptions options;
  options.input = input;
  options.output = dir.File("out.vlm");
  options.b_frames = b_frames;
  EncodeSummary summary;
  const std::size_t before = velmora::testing::AllocationCount();
  const Status status = EncodeMedia(options, nullptr, summary, nullptr);
  const std::size_t used = velmora::testing::AllocationCount() - before;
  EXPECT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(summary.palettes, 1);  // one palette all along: no scene's work is counted
  return used;
}

TEST(SteadyAllocationTest, TwiceTheFramesTakeAlmostNoMoreAllocations) {
  constexpr int kWidth = 96;
  constexpr int kHeight = 64;
  constexpr int kFrames = 24;
  test::TempDir dir;
  const std::string short_clip = dir.File("short.y4m");
  const std::string long_clip = dir.File("long.y4m");
  WritePanClip(short_clip, kWidth, kHeight, kFrames);
  WritePanClip(long_clip, kWidth, kHeight, 2 * kFrames);
  for (int b_frames : {0, 2}) {
    SCOPED_TRACE("b frames " + std::to_string(b_frames));
    const std::size_t short_run = AllocationsToEncode(short_clip, dir, b_frames);
    const std::size_t long_run = AllocationsToEncode(long_clip, dir, b_frames);
    // Buffers still growing to the largest frame so far may take a few; one a frame is
    // what the encoder took before its buffers were kept.
    EXPECT_LE(long_run, short_run + kFrames / 4) << short_run << " and " << long_run;
  }
}

}  // namespace
}  // namespace velmora::encoder
