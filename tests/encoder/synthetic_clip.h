#pragma once

#include <cstdint>
#include <string>

#include "encoder/png_sequence_reader.h"
#include "encoder/rgb_image.h"

namespace velmora::test {

// A picture of a small moving scene: striped background that scrolls by one pixel a frame,
// a checkered square that moves by (2, 1), and a colour scheme per scene, so that coding
// finds block copies, repaints and, at the scene change, a new palette.
inline encoder::RgbImage SyntheticFrame(int width, int height, int time, int scene) {
  encoder::RgbImage image;
  image.Resize(width, height);
  const int hue = scene * 97;
  const int square_x = 3 + 2 * time;
  const int square_y = 2 + time;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = image.at(x, y);
      const int stripe = ((x + y + time) / 3) % 5;
      p[0] = static_cast<std::uint8_t>((stripe * 50 + hue) % 256);
      p[1] = static_cast<std::uint8_t>((stripe * 30 + y * 2 + hue / 2) % 256);
      p[2] = static_cast<std::uint8_t>((200 - stripe * 40 + scene * 60) % 256);
      if (x >= square_x && x < square_x + 12 && y >= square_y && y < square_y + 10) {
        const bool dark = ((x - square_x) / 2 + (y - square_y) / 2) % 2 == 0;
        p[0] = dark ? 20 : 240;
        p[1] = static_cast<std::uint8_t>(dark ? 30 : 200 - scene * 50);
        p[2] = dark ? 40 : 10;
      }
    }
  }
  return image;
}

// Writes frames/0000.png ... of `frames` pictures with a scene change at `cut` (or none
// when cut >= frames); returns the pattern.
inline std::string WriteSyntheticClip(const std::string& directory_pattern, int width, int height,
                                      int frames, int cut) {
  encoder::NumberedPattern pattern;
  encoder::NumberedPattern::Parse(directory_pattern, pattern);
  for (int t = 0; t < frames; ++t) {
    const int scene = t >= cut ? 1 : 0;
    encoder::WritePngFile(pattern.Format(t), SyntheticFrame(width, height, t, scene));
  }
  return directory_pattern;
}

}  // namespace velmora::test
