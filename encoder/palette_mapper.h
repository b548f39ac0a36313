#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder {

enum class Dither { kNone, kOrdered, kDiffusion };

// Maps RGB pictures to palette indices: the nearest colour by squared RGB distance. The
// answers are remembered in a table indexed by a hash of the colour, small enough to stay
// in the processor's cache; a colour whose place another took is searched again.
class PaletteMapper {
 public:
  PaletteMapper();
  void SetPalette(const Palette& palette);
  const Palette& palette() const { return palette_; }

  int Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<int>(Find(Key(r, g, b)) & 0xFF);
  }
  // Writes width × height indices into `indices` (resized); returns the summed squared RGB
  // distance of the indices' colours to the picture's.
  std::uint64_t Map(const RgbImage& picture, Dither dither, std::vector<std::uint8_t>& indices);

 private:
  static std::uint32_t Key(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }
  // The remembered answer for a 24-bit colour: its index in bits 0-7, the squared distance
  // to that entry's colour in bits 8-31, the colour plus one in bits 32-63 (0: empty).
  std::uint64_t Find(std::uint32_t key) {
    std::uint64_t& slot = cache_[(key * 0x9E3779B1u) >> kCacheShift];
    if ((slot >> 32) != std::uint64_t{key} + 1) slot = Search(key);
    return slot;
  }
  std::uint64_t Search(std::uint32_t key);
  // The entries that can be nearest to some colour of one cell of the colour cube (16
  // levels per channel): made when a colour of the cell is first searched.
  std::span<const std::uint8_t> Candidates(std::uint32_t key);
  static constexpr int kCacheBits = 17;
  static constexpr int kCacheShift = 32 - kCacheBits;

  Palette palette_;
  std::vector<std::uint64_t> cache_;   // see Find
  int ordered_amplitude_ = 0;          // dither strength, from the palette's spacing
  std::vector<int> errors_;            // two rows of diffusion error, three channels each
  static constexpr int kCellBits = 4;  // per channel
  static constexpr std::size_t kCells = std::size_t{1} << (3 * kCellBits);
  std::vector<std::int32_t> cell_start_;  // into candidates_, -1 until made
  std::vector<std::uint16_t> cell_count_;
  std::vector<std::uint8_t> candidates_;
  int channels_[3][256] = {};  // the palette's red, green and blue, for Candidates
  int closest_[256] = {};      // scratch of Candidates
};

}  // namespace velmora::encoder
