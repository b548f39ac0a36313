#pragma once

#include <cstdint>

namespace velmora::encoder {

// Converts one pixel from Y'CbCr to RGB (BT.601, 16.16 fixed point): limited range (luma
// 16-235) unless `full_range`.
void YuvToRgb(int y, int cb, int cr, bool full_range, std::uint8_t* rgb);

// Where a row's pixels find their chroma samples.
enum class ChromaLayout {
  kEvery,  // sample x (4:4:4)
  kPairs,  // sample x / 2 (4:2:0)
  kNone,   // none: grey pictures, every pixel neutral
};

// Converts rows of samples to RGB exactly as YuvToRgb does pixel by pixel: 32 pixels at a
// time in AVX2 lanes where the processor has them (asked when first used), sixteen in SSE2
// lanes, the rest through tables of each sample value's terms.
class YuvRowConverter {
 public:
  explicit YuvRowConverter(bool full_range);

  // Converts `count` pixels of luma `y` and chroma `u`, `v` (per `layout`; not read for
  // kNone) to three bytes each at `rgb`, writing nothing beyond the last pixel.
  void Convert(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
               ChromaLayout layout, int count, std::uint8_t* rgb) const;

  // The same through the tables alone.
  void ConvertByTable(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                      ChromaLayout layout, int count, std::uint8_t* rgb) const;

 private:
  bool full_range_;
  // YuvToRgb's terms by sample value (16.16 fixed point, rounding included in luma_).
  int luma_[256] = {};
  int red_v_[256] = {};
  int green_u_[256] = {};
  int green_v_[256] = {};
  int blue_u_[256] = {};
};

}  // namespace velmora::encoder
