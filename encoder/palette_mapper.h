#pragma once

#include <cstdint>
#include <vector>

#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder {

enum class Dither { kNone, kOrdered, kDiffusion };

// Maps RGB pictures to palette indices: the nearest colour by squared RGB distance,
// remembered per exact colour so each colour is searched once per palette.
class PaletteMapper {
 public:
  PaletteMapper();
  void SetPalette(const Palette& palette);
  const Palette& palette() const { return palette_; }

  int Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b);
  // Writes width × height indices into `indices` (resized).
  void Map(const RgbImage& picture, Dither dither, std::vector<std::uint8_t>& indices);

 private:
  int Search(int r, int g, int b) const;

  struct SortedEntry {
    int r = 0;
    int g = 0;
    int b = 0;
    int index = 0;
  };

  Palette palette_;
  std::vector<std::uint8_t> nearest_;  // by 24-bit colour
  std::vector<std::uint64_t> known_;   // one bit per 24-bit colour
  int ordered_amplitude_ = 0;          // dither strength, from the palette's spacing
  std::vector<int> errors_;            // two rows of diffusion error, three channels each
  std::vector<SortedEntry> by_green_;  // the palette's entries by green, for Search
};

}  // namespace velmora::encoder
