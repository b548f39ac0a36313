#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder {

enum class Dither { kNone, kOrdered, kDiffusion };

// Maps RGB pictures to palette indices: the nearest colour by squared RGB distance. The
// answers are remembered in a table indexed by a hash of the colour (1 MB, about the size
// of the processor's second-level cache); a colour whose place another took is searched
// again. Spans of a picture that are as in the picture mapped before, with the same
// palette, take that picture's answers.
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
  std::uint64_t Find(std::uint32_t key) { return FindIn(cache_.data(), key); }
  // As Find, in the table at `cache` (a caller's local copy of the address, which stores
  // of indices cannot change for the compiler).
  std::uint64_t FindIn(std::uint64_t* cache, std::uint32_t key) {
    std::uint64_t& slot = cache[SlotOf(key)];
    if ((slot >> 32) != std::uint64_t{key} + 1) slot = Search(key);
    return slot;
  }
  // Where a colour's answer is kept in the table.
  static std::size_t SlotOf(std::uint32_t key) { return (key * 0x9E3779B1u) >> kCacheShift; }
  std::uint64_t Search(std::uint32_t key);
  // Maps `count` pixels; returns their summed squared error.
  std::uint64_t MapSpan(const std::uint8_t* p, std::size_t count, std::uint8_t* out);
  // The entries that can be nearest to some colour of the cell of `key` at `level` (2^level
  // values per channel; kFirstLevel to kLastLevel), by index: made from the list of the
  // enclosing cell when a colour of the cell is first searched.
  // A list in one word (the cells of 32 levels alone take 128 kB, searched at random): its
  // start in candidates_ above, its length (at most 254) in the low 8 bits. The lists of
  // all cells hold fewer than 2^24 entries.
  struct CellList {
    static constexpr std::uint32_t kUnmade = 0xFFFFFFFFu;
    std::uint32_t packed = kUnmade;
    bool made() const { return packed != kUnmade; }
    std::size_t start() const { return packed >> 8; }
    std::size_t count() const { return packed & 0xFF; }
  };
  CellList Candidates(int level, std::uint32_t key);
  static constexpr int kCacheBits = 17;
  static constexpr int kCacheShift = 32 - kCacheBits;

  Palette palette_;
  std::vector<std::uint64_t> cache_;  // see Find
  int OrderedAmplitude();
  int ordered_amplitude_ = -1;  // dither strength, from the palette's spacing; -1 unknown
  std::vector<int> errors_;     // two rows of diffusion error, three channels each
  static constexpr int kFirstLevel = 2;
  static constexpr int kLastLevel = 5;
  std::vector<CellList> cells_[kLastLevel - kFirstLevel + 1];
  std::vector<CellList>& Cells(int level) {
    return cells_[static_cast<std::size_t>(level - kFirstLevel)];
  }
  std::vector<std::uint8_t> candidates_;
  int channels_[3][256] = {};  // the palette's red, green and blue, for Candidates
  // Scratch of Candidates: the listed entries' channels, and how near each comes.
  alignas(16) std::int32_t gathered_[3][256] = {};
  alignas(16) std::int32_t closest_[256] = {};
  // A picture mapped with this palette and no dither (the last one compared), its
  // indices, and the summed error of each span of kSpan pixels.
  static constexpr std::size_t kSpan = 32;
  std::vector<std::uint8_t> last_pixels_;
  std::vector<std::uint8_t> last_indices_;
  std::vector<std::uint64_t> span_errors_;
  // After a picture that took over fewer than 1 / kFewSpans of its spans, kPlainMaps
  // pictures are mapped whole, without comparing or keeping a copy (the copy kept still
  // matches its indices, so comparing with it afterwards stays sound).
  static constexpr std::size_t kFewSpans = 16;
  static constexpr int kPlainMaps = 3;
  int plain_maps_left_ = 0;
  // Whether MapSpan asks for its pixels' slots before looking them up: while the last
  // picture mapped searched a colour at least once every kSpansPerSearch spans it mapped,
  // its colours are many and their slots mostly out of the processor's cache.
  static constexpr std::size_t kSpansPerSearch = 4;
  void NoteSearches(std::size_t searches_before, std::size_t spans_mapped);
  std::size_t searches_ = 0;  // colours searched, ever
  bool prefetch_ = true;
};

}  // namespace velmora::encoder
