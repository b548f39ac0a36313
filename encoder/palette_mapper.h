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
// in the processor's cache; a colour whose place another took is searched again. Spans of
// a picture that are as in the picture mapped before, with the same palette, take that
// picture's answers.
class PaletteMapper {
 public:
  PaletteMapper();
  void SetPalette(const Palette& palette);
  const Palette& palette() const { return palette_; }

  int Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<int>(Find(Key(r, g, b)));
  }
  // Writes width × height indices into `indices` (resized); returns the summed squared RGB
  // distance of the indices' colours to the picture's.
  std::uint64_t Map(const RgbImage& picture, Dither dither, std::vector<std::uint8_t>& indices);

 private:
  static std::uint32_t Key(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b;
  }
  // The remembered nearest index of a 24-bit colour: the colour in bits 8-31, the index in
  // bits 0-7 (kEmpty: none; white answered by index 255 is only searched again).
  std::uint32_t Find(std::uint32_t key) {
    std::uint32_t& slot = cache_[(key * 0x9E3779B1u) >> kCacheShift];
    if ((slot >> 8) != key || slot == kEmpty) slot = (key << 8) | Search(key);
    return slot & 0xFF;
  }
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  std::uint32_t Search(std::uint32_t key);
  std::uint64_t MapSpan(const std::uint8_t* p, std::size_t count, std::uint8_t* out);
  // The entries that can be nearest to some colour of the cell of `key` at `level` (2^level
  // values per channel; kFirstLevel to kLastLevel), by index: made from the list of the
  // enclosing cell when a colour of the cell is first searched.
  struct CellList {
    std::int32_t start = -1;  // into candidates_, -1 until made
    std::uint16_t count = 0;
  };
  CellList Candidates(int level, std::uint32_t key);
  static constexpr int kCacheBits = 17;
  static constexpr int kCacheShift = 32 - kCacheBits;

  Palette palette_;
  std::vector<std::uint32_t> cache_;  // see Find
  int ordered_amplitude_ = 0;         // dither strength, from the palette's spacing
  std::vector<int> errors_;           // two rows of diffusion error, three channels each
  static constexpr int kFirstLevel = 3;
  static constexpr int kLastLevel = 5;
  std::vector<CellList> cells_[kLastLevel - kFirstLevel + 1];
  std::vector<CellList>& Cells(int level) {
    return cells_[static_cast<std::size_t>(level - kFirstLevel)];
  }
  std::vector<std::uint8_t> candidates_;
  int channels_[3][256] = {};  // the palette's red, green and blue, for Candidates
  int closest_[256] = {};      // scratch of Candidates
  // The picture mapped last (with this palette and no dither), its indices, and the
  // summed error of each span of kSpan pixels.
  static constexpr std::size_t kSpan = 32;
  std::vector<std::uint8_t> last_pixels_;
  std::vector<std::uint8_t> last_indices_;
  std::vector<std::uint64_t> span_errors_;
};

}  // namespace velmora::encoder
