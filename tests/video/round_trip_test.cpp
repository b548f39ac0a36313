// Pictures written by the test encoder come back exactly, for every version, frame kind and
// a spread of frame sizes, with block copies checked against a plain reference copy.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/video/support/payload_writer.h"
#include "tests/video/support/sub_chunk_harness.h"

namespace velmora {
namespace {

using testing::CopyBlock;
using testing::FramePayloadWriter;
using testing::Picture;
using testing::SubChunkHarness;

// Rectangles of a few colours over noise: solid areas, edges and single pixels.
Picture RandomPicture(std::mt19937& random, int width, int height, int max_index) {
  std::uniform_int_distribution<int> index(0, max_index);
  Picture picture(width, height);
  for (std::uint8_t& pixel : picture.pixels) pixel = static_cast<std::uint8_t>(index(random));
  const int rectangles = std::uniform_int_distribution<int>(0, 6)(random);
  for (int r = 0; r < rectangles && width > 0 && height > 0; ++r) {
    const int x0 = std::uniform_int_distribution<int>(0, width - 1)(random);
    const int y0 = std::uniform_int_distribution<int>(0, height - 1)(random);
    const int x1 = std::uniform_int_distribution<int>(x0, width - 1)(random);
    const int y1 = std::uniform_int_distribution<int>(y0, height - 1)(random);
    const auto colour = static_cast<std::uint8_t>(index(random));
    for (int y = y0; y <= y1; ++y) {
      for (int x = x0; x <= x1; ++x) picture.at(x, y) = colour;
    }
  }
  return picture;
}

// Target = base with some areas repainted, as a P frame would see it.
Picture Touched(std::mt19937& random, const Picture& base, int max_index) {
  Picture target = base;
  const Picture paint = RandomPicture(random, base.width, base.height, max_index);
  std::bernoulli_distribution keep(0.7);
  for (std::size_t i = 0; i < target.pixels.size(); ++i) {
    if (!keep(random)) target.pixels[i] = paint.pixels[i];
  }
  return target;
}

std::vector<CopyBlock> RandomBlocks(std::mt19937& random, int width, int height, int size,
                                    bool b_frame) {
  std::vector<CopyBlock> blocks;
  std::bernoulli_distribution pick(0.5);
  std::uniform_int_distribution<int> vector(-15, 15);
  for (int x = 0; x + size <= width; x += size) {
    for (int y = 0; y + size <= height; y += size) {
      if (!pick(random)) continue;
      CopyBlock block{x, y, vector(random), vector(random), b_frame && pick(random)};
      // Keep the source inside the frame, so that the plain reference copy applies.
      block.vx = std::clamp(block.vx, x + size - width, x);
      block.vy = std::clamp(block.vy, y + size - height, y);
      blocks.push_back(block);
    }
  }
  return blocks;
}

TEST(RoundTrip, EncodedPicturesDecodeExactly) {
  std::mt19937 random(1234);
  const int sizes[][2] = {{1, 1}, {2, 2}, {3, 5}, {5, 3}, {16, 16}, {17, 9}, {40, 33}, {64, 1}};
  int frames = 0;
  for (const int version : {1, 2, 3}) {
    // 254 cannot be painted by every code of a version, nor 255 by the version-1 2x2
    // pixels: pictures use 0-253, and some frames of later versions add 255.
    const int max_index = 253;
    for (const FrameKind kind : {FrameKind::kKey, FrameKind::kP, FrameKind::kB}) {
      for (const auto& size : sizes) {
        for (int repeat = 0; repeat < 4; ++repeat) {
          const int w = size[0];
          const int h = size[1];
          SubChunkHarness harness(w, h);
          harness.past = RandomPicture(random, w, h, max_index);
          harness.future = RandomPicture(random, w, h, max_index);
          harness.current = repeat % 2 == 0 ? harness.past : harness.future;
          const Picture base_before_copies = harness.current;

          FramePayloadWriter writer(version, kind);
          Picture predicted = base_before_copies;
          if (kind != FrameKind::kKey || repeat == 3) {
            const int exponent = repeat % 3;
            const auto blocks = RandomBlocks(random, w, h, 1 << exponent, kind == FrameKind::kB);
            writer.BlockCopies(exponent, blocks);
            testing::ApplyCopies(predicted, harness.past, &harness.future, exponent, blocks);
          }
          Picture target = Touched(random, predicted, max_index);
          if (version >= 2 && repeat == 1) {
            for (std::size_t i = 0; i < target.pixels.size(); i += 3) target.pixels[i] = 255;
          }
          writer.ImageTree(target, predicted);
          std::vector<std::uint8_t> payload = writer.Take();
          payload.erase(payload.begin());

          const SubChunkResult result = harness.Decode(payload, kind, version);
          ASSERT_EQ(result.damage, FrameDamage::kNone);
          ASSERT_EQ(result.bytes_used, payload.size());
          ASSERT_EQ(harness.current, target)
              << "version " << version << " kind " << static_cast<int>(kind) << " " << w << "x" << h
              << " repeat " << repeat;
          ++frames;
        }
      }
    }
  }
  EXPECT_EQ(frames, 3 * 3 * 8 * 4);
}

// Key frames are walked in two ways that must agree: blocks of noise (four literals) take a short
// way once several come in a row, the rest the plain one, and the walk hands over between them
// wherever the picture changes. Bands of noise, flat squares and few-colour detail (recent
// slots) make it hand over many times; the frame decodes exactly, and a payload cut anywhere
// stops as damaged with every pixel either painted right or still the base.
TEST(RoundTrip, KeyFramesOfNoiseFlatAndFewColoursDecodeExactlyAndStopCleanlyWhenCut) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> noise(0, 253);
  std::uniform_int_distribution<int> few(0, 2);
  const int w = 64;
  const int h = 48;
  Picture target(w, h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      int value = 0;
      switch ((y / 8 + x / 16) % 3) {
        case 0:
          value = noise(random);
          break;
        case 1:
          value = 10 + 40 * ((x / 4 + y / 4) % 3);  // flat 4x4 squares
          break;
        default:
          value = 100 + few(random);  // recent slots
      }
      target.at(x, y) = static_cast<std::uint8_t>(value);
    }
  }
  const Picture base(w, h, 9);
  for (const int version : {2, 3}) {
    FramePayloadWriter writer(version, FrameKind::kKey);
    writer.ImageTree(target, base);
    std::vector<std::uint8_t> payload = writer.Take();
    payload.erase(payload.begin());

    SubChunkHarness whole(w, h);
    whole.current = base;
    const SubChunkResult result = whole.Decode(payload, FrameKind::kKey, version);
    ASSERT_EQ(result.damage, FrameDamage::kNone);
    ASSERT_EQ(result.bytes_used, payload.size());
    ASSERT_EQ(whole.current, target) << "version " << version;

    for (std::size_t size = 2; size < payload.size(); ++size) {
      SubChunkHarness cut(w, h);
      cut.current = base;
      const std::vector<std::uint8_t> prefix(payload.begin(),
                                             payload.begin() + static_cast<std::ptrdiff_t>(size));
      ASSERT_EQ(cut.Decode(prefix, FrameKind::kKey, version).damage, FrameDamage::kTruncated)
          << size;
      for (std::size_t i = 0; i < target.pixels.size(); ++i) {
        const std::uint8_t pixel = cut.current.pixels[i];
        ASSERT_TRUE(pixel == target.pixels[i] || pixel == base.pixels[i])
            << "cut at " << size << ", pixel " << i;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
