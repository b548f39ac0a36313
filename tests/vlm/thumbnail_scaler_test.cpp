// The thumbnail's size in its box and the area-average scaling that makes it.
#include "tools/vlm/thumbnail_scaler.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace velmora::vlm {
namespace {

using Pixels = std::vector<std::uint8_t>;

Pixels Scale(const Pixels& from, PictureSize from_size, PictureSize to_size) {
  Pixels to(static_cast<std::size_t>(to_size.width * to_size.height * 3), 0x5A);
  ScaleRgb(from, from_size, to, to_size);
  return to;
}

// Grey pixels: each value is R, G and B.
Pixels Grey(const std::vector<std::uint8_t>& values) {
  Pixels rgb;
  for (const std::uint8_t value : values) rgb.insert(rgb.end(), {value, value, value});
  return rgb;
}

TEST(ThumbnailSize, FitsTheBoxKeepingTheShape) {
  struct Case {
    int width, height, box;
    PictureSize want;
  };
  const Case cases[] = {
      {320, 240, 256, {256, 192}},  // shrinks, 4:3 kept
      {240, 320, 256, {192, 256}},  // portrait: the height takes the box
      {320, 240, 320, {320, 240}},  // fits as it is
      {320, 240, 512, {320, 240}},  // 2x would not fit: stays
      {160, 120, 512, {480, 360}},  // grows by the largest whole factor, 3
      {100, 100, 128, {100, 100}},  // below the box by less than a factor
      {1000, 3, 128, {128, 1}},     // a sliver keeps one pixel
      {1, 4096, 256, {1, 256}},    {3, 2, 1, {1, 1}}, {0, 10, 256, {0, 0}},  // no picture
      {10, 10, 0, {0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ThumbnailSize(c.width, c.height, c.box), c.want)
        << c.width << "x" << c.height << " in " << c.box;
  }
}

TEST(ScaleRgb, ShrinkingAveragesTheAreaEachPixelCovers) {
  // Alternate black and white columns blend to grey instead of picking all black or all white.
  EXPECT_EQ(Scale(Grey({0, 255, 0, 255}), {4, 1}, {2, 1}), Grey({128, 128}));
  // A 2x2 checker to one pixel.
  EXPECT_EQ(Scale(Grey({0, 255, 255, 0}), {2, 2}, {1, 1}), Grey({128}));
  // 3 to 2: each target pixel covers one source pixel and half of the middle one.
  EXPECT_EQ(Scale(Grey({0, 90, 180}), {3, 1}, {2, 1}), Grey({30, 150}));
  // The same along the other side, channels apart.
  const Pixels column = {0, 10, 20, 90, 100, 110, 180, 190, 200};
  EXPECT_EQ(Scale(column, {1, 3}, {1, 2}), Pixels({30, 40, 50, 150, 160, 170}));
}

TEST(ScaleRgb, GrowingByAWholeFactorRepeatsEveryPixel) {
  const Pixels red_blue = {255, 0, 0, 0, 0, 255};
  const Pixels grown = Scale(red_blue, {2, 1}, {6, 3});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 6; ++x) {
      const std::size_t at = static_cast<std::size_t>((y * 6 + x) * 3);
      const std::size_t from = x < 3 ? 0 : 3;
      EXPECT_EQ(
          Pixels(grown.begin() + static_cast<long>(at), grown.begin() + static_cast<long>(at + 3)),
          Pixels(red_blue.begin() + static_cast<long>(from),
                 red_blue.begin() + static_cast<long>(from + 3)))
          << x << "," << y;
    }
  }
}

TEST(ScaleRgb, KeepsAPlainColourAndThePictureAtItsOwnSize) {
  // No ringing and no rounding drift: a plain colour stays exactly that colour at any ratio.
  const PictureSize from{97, 61};
  Pixels plain;
  for (int i = 0; i < from.width * from.height; ++i) plain.insert(plain.end(), {7, 128, 251});
  for (const PictureSize to : {PictureSize{13, 9}, PictureSize{96, 60}, PictureSize{1, 1},
                               PictureSize{97, 1}, PictureSize{50, 61}}) {
    const Pixels scaled = Scale(plain, from, to);
    for (std::size_t i = 0; i < scaled.size(); i += 3) {
      ASSERT_EQ(
          Pixels(scaled.begin() + static_cast<long>(i), scaled.begin() + static_cast<long>(i + 3)),
          Pixels({7, 128, 251}))
          << to.width << "x" << to.height << " at byte " << i;
    }
  }
  Pixels picture(static_cast<std::size_t>(from.width * from.height * 3));
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<std::uint8_t>(i * 37);
  EXPECT_EQ(Scale(picture, from, from), picture);
}

}  // namespace
}  // namespace velmora::vlm
