// Whole encodings of clips made here, played through the player's own road: input of few
// colours comes back pixel for pixel even when its colours turn up late or all change
// inside a scene (palette updates in P frames, also in streams with B frames, where they
// wait until their frame is shown); a group with B frames is only kept when it is smaller;
// a new palette lands on the indices of the nearest old colours; and pictures map to the
// nearest palette entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "encoder/media_encoder.h"
#include "encoder/palette_mapper.h"
#include "encoder/palette_reorder.h"
#include "encoder/png_sequence_reader.h"
#include "tests/encoder/clip_decoder.h"
#include "tests/encoder/temp_dir.h"

namespace velmora::encoder {
namespace {

// A picture whose colours come from a list: diagonal bands that drift by a pixel a frame,
// so that motion and repaints both occur. Frame t uses the first `used(t)` colours.
RgbImage BandedFrame(int width, int height, int t, const std::vector<Rgb>& colours, int used) {
  RgbImage image;
  image.Resize(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int band = ((x + 2 * y + t) / 3 + (x / 16) * 7) % used;
      const Rgb c = colours[static_cast<std::size_t>(band)];
      std::uint8_t* p = image.at(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  return image;
}

std::vector<Rgb> SpreadColours(int count, int shift) {
  std::vector<Rgb> colours;
  for (int i = 0; i < count; ++i) {
    colours.push_back({static_cast<std::uint8_t>((i * 37) % 256),
                       static_cast<std::uint8_t>((i * 11 + 40) % 256),
                       static_cast<std::uint8_t>((i * 3 + shift) % 256)});
  }
  return colours;
}

struct Played {
  std::vector<std::vector<std::uint8_t>> rgb;
  EncodeSummary summary;
  std::size_t bytes = 0;
};

Played EncodeAndPlay(const std::vector<RgbImage>& pictures, int version, int b_frames,
                     const test::TempDir& dir) {
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    WritePngFile(dir.File("p" + std::to_string(i) + ".png"), pictures[i]);
  }
  EncodeOptions options;
  options.input = dir.File("p%d.png");
  options.output = dir.File("out.vlm");
  options.format_version = version;
  options.b_frames = b_frames;
  options.fps = 10;
  Played played;
  const Status status = EncodeMedia(options, nullptr, played.summary);
  EXPECT_TRUE(status.ok()) << status.message();
  const std::vector<std::uint8_t> file = test::ReadWholeFile(options.output);
  played.bytes = file.size();
  std::string error;
  EXPECT_TRUE(test::PlayClipToRgb(file, played.rgb, error)) << error;
  return played;
}

TEST(PaletteAndGroupsTest, InputOfFewColoursComesBackPixelForPixel) {
  struct Case {
    const char* name;
    std::vector<Rgb> early;  // colours of the first frames
    std::vector<Rgb> late;   // colours from frame `change` on
    int change;
  };
  const std::vector<Rgb> few = SpreadColours(30, 0);
  // Each of those in shades a few steps apart: new colours, but no new scene.
  std::vector<Rgb> more = few;
  for (int shade = 1; more.size() < 200; ++shade) {
    for (const Rgb& c : few) {
      if (more.size() < 200) {
        more.push_back({static_cast<std::uint8_t>(std::min(255, c.r + shade)), c.g,
                        static_cast<std::uint8_t>(std::max(0, c.b - shade))});
      }
    }
  }
  // The same picture in colours two steps bluer: no scene cut, but no colour stays.
  std::vector<Rgb> bluer = more;
  for (Rgb& c : bluer) c.b = static_cast<std::uint8_t>(c.b < 254 ? c.b + 2 : c.b - 2);
  const Case cases[] = {
      {"colours that turn up after the first frames", few, more, 12},
      {"every colour changes inside a scene", more, bluer, 12},
  };
  for (const Case& c : cases) {
    for (int version : {1, 3}) {
      for (int b_frames : {0, 2}) {
        SCOPED_TRACE(testing::Message() << c.name << ", v" << version << " b" << b_frames);
        std::vector<RgbImage> pictures;
        for (int t = 0; t < 20; ++t) {
          const bool late = t >= c.change;
          const std::vector<Rgb>& colours = late ? c.late : c.early;
          // Late colours come in a few at a time, so the palette grows over several frames.
          const int used = late && &c.late == &more ? std::min(200, 30 + (t - c.change + 1) * 40)
                                                    : static_cast<int>(colours.size());
          pictures.push_back(BandedFrame(48, 40, t, colours, used));
        }
        test::TempDir dir;
        const Played played = EncodeAndPlay(pictures, version, b_frames, dir);
        ASSERT_EQ(played.rgb.size(), pictures.size());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
          ASSERT_EQ(played.rgb[i], pictures[i].pixels) << "frame " << i;
        }
        EXPECT_TRUE(std::isinf(played.summary.psnr_input));
        EXPECT_TRUE(played.summary.notes.empty());
        EXPECT_GE(played.summary.palettes, 2);    // the palette did change ...
        EXPECT_EQ(played.summary.frames[0], 1u);  // ... without another key frame
      }
    }
  }
}

TEST(PaletteAndGroupsTest, BFramesNeverMakeAFileLarger) {
  // A still picture of fine detail panned by `step` pixels a frame: with three B frames the
  // reference frames lie 4 × step apart, beyond the vectors' reach for a fast pan.
  const std::vector<Rgb> colours = SpreadColours(60, 0);
  RgbImage scene;
  scene.Resize(200, 120);
  for (int y = 0; y < scene.height; ++y) {
    for (int x = 0; x < scene.width; ++x) {
      const Rgb c = colours[static_cast<std::size_t>((x * x + 3 * y * y + x * y / 5) % 60)];
      std::uint8_t* p = scene.at(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
    }
  }
  for (int step : {1, 6}) {
    SCOPED_TRACE(testing::Message() << step << " px per frame");
    std::vector<RgbImage> pictures;
    for (int t = 0; t < 16; ++t) {
      RgbImage frame;
      frame.Resize(64, 48);
      for (int y = 0; y < 48; ++y) {
        for (int x = 0; x < 64; ++x) {
          const std::uint8_t* from = scene.at(x + step * t, y);
          std::copy(from, from + 3, frame.at(x, y));
        }
      }
      pictures.push_back(std::move(frame));
    }
    test::TempDir plain_dir;
    test::TempDir b_dir;
    const Played plain = EncodeAndPlay(pictures, 3, 0, plain_dir);
    const Played with_b = EncodeAndPlay(pictures, 3, 3, b_dir);
    ASSERT_EQ(with_b.rgb.size(), pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
      ASSERT_EQ(with_b.rgb[i], plain.rgb[i]) << "frame " << i;
    }
    EXPECT_LE(with_b.summary.video_bytes, plain.summary.video_bytes);
  }
}

// The mapper's answer is the nearest entry (the lowest index of equally near ones) for
// palettes of every size, for colours anywhere, at the corners of its cells and repeated
// after others took their place in its table.
TEST(PaletteAndGroupsTest, MappingFindsTheNearestEntry) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> channel(0, 255);
  for (int size : {1, 2, 17, 240, 254}) {
    SCOPED_TRACE(size);
    Palette palette;
    palette.size = size;
    for (int i = 0; i < size; ++i) {
      // Some entries repeat, so that ties occur.
      palette.colours[static_cast<std::size_t>(i)] =
          i > 0 && i % 5 == 0 ? palette.colours[static_cast<std::size_t>(i / 2)]
                              : Rgb{static_cast<std::uint8_t>(channel(random)),
                                    static_cast<std::uint8_t>(channel(random)),
                                    static_cast<std::uint8_t>(channel(random))};
    }
    PaletteMapper mapper;
    mapper.SetPalette(palette);
    std::vector<Rgb> colours;
    for (int i = 0; i < 3000; ++i) {
      colours.push_back({static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random)),
                         static_cast<std::uint8_t>(channel(random))});
    }
    for (int r : {0, 15, 16, 255}) {
      for (int g : {0, 127, 128, 255})
        colours.push_back({static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), 240});
    }
    for (int pass = 0; pass < 2; ++pass) {
      for (const Rgb& c : colours) {
        int best = 0;
        for (int i = 1; i < size; ++i) {
          if (ColourDistance2(palette.colours[static_cast<std::size_t>(i)], c) <
              ColourDistance2(palette.colours[static_cast<std::size_t>(best)], c)) {
            best = i;
          }
        }
        ASSERT_EQ(mapper.Nearest(c.r, c.g, c.b), best)
            << int{c.r} << "," << int{c.g} << "," << int{c.b};
      }
    }
  }
}

// Whole pictures map like single colours, with the error summed, also where the mapper
// takes the answers of the picture it mapped before for spans that stayed: after a few
// pixels change, after a new palette (nothing may be taken over then), at another picture
// size, and around the pictures it maps whole after one that changed everywhere.
TEST(PaletteAndGroupsTest, PicturesMapToTheNearestEntriesAcrossChanges) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> channel(0, 255);
  const auto random_colour = [&] {
    return Rgb{static_cast<std::uint8_t>(channel(random)),
               static_cast<std::uint8_t>(channel(random)),
               static_cast<std::uint8_t>(channel(random))};
  };
  const auto random_palette = [&](int size) {
    Palette palette;
    palette.size = size;
    for (int i = 0; i < size; ++i) palette.colours[static_cast<std::size_t>(i)] = random_colour();
    return palette;
  };
  const auto random_picture = [&](int width, int height) {
    RgbImage picture;
    picture.Resize(width, height);
    // Runs of one colour, as in real pictures, between single pixels.
    for (std::size_t i = 0; i < picture.pixel_count();) {
      const Rgb c = random_colour();
      const std::size_t run = std::min<std::size_t>(
          picture.pixel_count() - i, 1 + static_cast<std::size_t>(channel(random) % 5));
      for (std::size_t k = 0; k < run; ++k, ++i) {
        picture.pixels[3 * i] = c.r;
        picture.pixels[3 * i + 1] = c.g;
        picture.pixels[3 * i + 2] = c.b;
      }
    }
    return picture;
  };
  const Palette first = random_palette(17);
  const Palette second = random_palette(240);
  RgbImage picture = random_picture(37, 5);  // 185 pixels: spans of 32 and a short last one
  RgbImage touched = picture;
  for (const std::size_t i : {std::size_t{0}, std::size_t{40}, std::size_t{184}}) {
    touched.pixels[3 * i] = static_cast<std::uint8_t>(touched.pixels[3 * i] ^ 0x80);
  }
  const RgbImage other_size = random_picture(64, 3);
  const RgbImage unlike = random_picture(37, 5);
  struct Step {
    const Palette* palette;  // null: keep the palette set before
    const RgbImage* picture;
  };
  // After `unlike`, which shares no span with the picture before, a few pictures are
  // mapped whole; the comparison comes back after them.
  const Step steps[] = {
      {&first, &picture},  {nullptr, &picture}, {nullptr, &touched}, {nullptr, &picture},
      {&second, &picture}, {nullptr, &touched}, {&first, &touched},  {nullptr, &other_size},
      {nullptr, &picture}, {nullptr, &unlike},  {nullptr, &picture}, {nullptr, &touched},
      {nullptr, &picture}, {nullptr, &touched}, {nullptr, &picture}, {nullptr, &touched}};
  PaletteMapper mapper;
  const Palette* palette = nullptr;
  std::vector<std::uint8_t> indices;
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    SCOPED_TRACE(s);
    if (steps[s].palette != nullptr) {
      palette = steps[s].palette;
      mapper.SetPalette(*palette);
    }
    const RgbImage& image = *steps[s].picture;
    const std::uint64_t error = mapper.Map(image, Dither::kNone, indices);
    ASSERT_EQ(indices.size(), image.pixel_count());
    std::uint64_t expected_error = 0;
    for (std::size_t i = 0; i < image.pixel_count(); ++i) {
      const Rgb c{image.pixels[3 * i], image.pixels[3 * i + 1], image.pixels[3 * i + 2]};
      int best = 0;
      for (int k = 1; k < palette->size; ++k) {
        if (ColourDistance2(palette->colours[static_cast<std::size_t>(k)], c) <
            ColourDistance2(palette->colours[static_cast<std::size_t>(best)], c)) {
          best = k;
        }
      }
      ASSERT_EQ(indices[i], best) << "pixel " << i;
      expected_error += static_cast<std::uint64_t>(
          ColourDistance2(palette->colours[static_cast<std::size_t>(best)], c));
    }
    EXPECT_EQ(error, expected_error);
  }
}

TEST(PaletteAndGroupsTest, NewPalettesKeepTheIndicesOfNearColours) {
  Palette shown;
  shown.size = 4;
  shown.colours[0] = {0, 0, 0};
  shown.colours[1] = {255, 0, 0};
  shown.colours[2] = {0, 255, 0};
  shown.colours[3] = {0, 0, 255};
  Palette fresh;
  fresh.size = 4;
  fresh.colours[0] = {0, 0, 250};      // near old 3
  fresh.colours[1] = {255, 0, 0};      // old 1 exactly
  fresh.colours[2] = {128, 128, 128};  // near nothing: takes the index left over
  fresh.colours[3] = {10, 250, 0};     // near old 2
  Palette placed = ReorderOnto(shown, fresh, 240);
  EXPECT_EQ(placed.size, 4);
  EXPECT_EQ(placed.colours[1], (Rgb{255, 0, 0}));
  EXPECT_EQ(placed.colours[2], (Rgb{10, 250, 0}));
  EXPECT_EQ(placed.colours[3], (Rgb{0, 0, 250}));
  EXPECT_EQ(placed.colours[0], (Rgb{128, 128, 128}));

  // More colours than before: the extra ones take new indices; fewer: the old entries
  // that no colour takes keep their colours.
  fresh.size = 5;
  fresh.colours[4] = {255, 255, 255};
  placed = ReorderOnto(shown, fresh, 240);
  EXPECT_EQ(placed.size, 5);
  fresh.size = 1;
  fresh.colours[0] = {0, 250, 0};
  placed = ReorderOnto(shown, fresh, 240);
  EXPECT_EQ(placed.size, 4);
  EXPECT_EQ(placed.colours[2], (Rgb{0, 250, 0}));
  EXPECT_EQ(placed.colours[3], (Rgb{0, 0, 255}));
}

}  // namespace
}  // namespace velmora::encoder
