#include "bench/video/bench_scenes.h"

#include <random>

#include "tests/video/support/payload_writer.h"

namespace velmora::bench {
namespace {

using testing::CopyBlock;
using testing::FramePayloadWriter;
using testing::Picture;

constexpr int kVersion = 3;
constexpr int kBlockExponent = 3;  // 8 x 8 blocks
constexpr int kBlock = 1 << kBlockExponent;

// A landscape wider than the frame: bands of flat colour, a few solid shapes and a patch of
// fine detail, as palette video of this kind tends to look.
class World {
 public:
  World(int width, int height) : width_(width + 32), height_(height), pixels_(width_, height_) {
    for (int y = 0; y < height_; ++y) {
      for (int x = 0; x < width_; ++x) {
        pixels_.at(x, y) = static_cast<std::uint8_t>(16 + ((x + 2 * y) / 12) % 24 * 8);
      }
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<int> colour(1, 250);
    for (int shape = 0; shape < 24; ++shape) {
      const int x0 = std::uniform_int_distribution<int>(0, width_ - 24)(random);
      const int y0 = std::uniform_int_distribution<int>(0, height_ - 20)(random);
      const auto c = static_cast<std::uint8_t>(colour(random));
      for (int y = y0; y < y0 + 20; ++y) {
        for (int x = x0; x < x0 + 24; ++x) pixels_.at(x, y) = c;
      }
    }
    for (int y = height_ / 2; y < height_ / 2 + height_ / 6; ++y) {
      for (int x = width_ / 3; x < width_ / 3 + width_ / 5; ++x) {
        pixels_.at(x, y) = static_cast<std::uint8_t>(colour(random));
      }
    }
  }

  // The frame seen after panning `shift` pixels to the right, with a 12 x 12 object that
  // moves on its own.
  Picture View(int width, int height, int shift) const {
    Picture view(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) view.at(x, y) = pixels_.at(x + shift, y);
    }
    const int ox = width / 4 + 3 * shift;
    const int oy = height / 3 + shift;
    for (int y = oy; y < oy + 12 && y < height; ++y) {
      for (int x = ox; x < ox + 12 && x < width; ++x) view.at(x, y) = 253;
    }
    return view;
  }

 private:
  int width_;
  int height_;
  Picture pixels_;
};

// Every block whose source lies inside the frame, moved by (vx, 0); in B frames the
// reference alternates between past (vx_past) and future (vx_future) by column.
std::vector<CopyBlock> PanBlocks(int width, int height, int vx_past, int vx_future, bool b) {
  std::vector<CopyBlock> blocks;
  for (int x = 0; x + kBlock <= width; x += kBlock) {
    for (int y = 0; y + kBlock <= height; y += kBlock) {
      const bool future = b && (x / kBlock) % 2 == 1;
      const int vx = future ? vx_future : vx_past;
      if (x - vx < 0 || x - vx + kBlock > width) continue;
      blocks.push_back({x, y, vx, 0, future});
    }
  }
  return blocks;
}

}  // namespace

SceneFrames MakeScene(int width, int height) {
  const World world(width, height);
  const Picture first = world.View(width, height, 0);
  const Picture second = world.View(width, height, 2);
  const Picture middle = world.View(width, height, 1);
  SceneFrames scene{width, height, {}, {}, {}};

  FramePayloadWriter key(kVersion, FrameKind::kKey);
  key.ImageTree(first, Picture(width, height));
  scene.key = key.Take();

  // Panning right by two pixels: a pixel comes from two columns further right.
  const std::vector<CopyBlock> p_blocks = PanBlocks(width, height, -2, 0, false);
  Picture predicted = first;
  testing::ApplyCopies(predicted, first, nullptr, kBlockExponent, p_blocks);
  FramePayloadWriter p(kVersion, FrameKind::kP);
  p.BlockCopies(kBlockExponent, p_blocks);
  p.ImageTree(second, predicted);
  scene.p = p.Take();

  // Halfway: one pixel right of the past reference, one pixel left of the future one.
  const std::vector<CopyBlock> b_blocks = PanBlocks(width, height, -1, 1, true);
  predicted = first;
  testing::ApplyCopies(predicted, first, &second, kBlockExponent, b_blocks);
  FramePayloadWriter b(kVersion, FrameKind::kB);
  b.BlockCopies(kBlockExponent, b_blocks);
  b.ImageTree(middle, predicted);
  scene.b = b.Take();
  return scene;
}

}  // namespace velmora::bench
