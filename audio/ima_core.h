#pragma once

#include <array>
#include <cstdint>

namespace velmora {

// IMA ADPCM with code words of 2 to 5 bits: the top bit of a code word is its sign, the others
// its magnitude, weighted step, step/2, step/4 ... with half the last halving always added.
namespace ima {

inline constexpr std::uint32_t kMinWidth = 2;
inline constexpr std::uint32_t kMaxWidth = 5;
inline constexpr std::int32_t kMaxStepIndex = 88;

inline constexpr std::array<std::int32_t, 89> kStepSizes = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// Step-index change for each magnitude, per code-word width.
inline constexpr std::array<std::int8_t, 2> kIndexChange2 = {-1, 2};
inline constexpr std::array<std::int8_t, 4> kIndexChange3 = {-1, -1, 2, 4};
inline constexpr std::array<std::int8_t, 8> kIndexChange4 = {-1, -1, -1, -1, 2, 4, 6, 8};
inline constexpr std::array<std::int8_t, 16> kIndexChange5 = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                              1,  2,  4,  6,  8,  10, 13, 16};

constexpr std::int32_t IndexChange(std::uint32_t width, std::uint32_t magnitude) {
  switch (width) {
    case 2:
      return kIndexChange2[magnitude];
    case 3:
      return kIndexChange3[magnitude];
    case 4:
      return kIndexChange4[magnitude];
    default:
      return kIndexChange5[magnitude];
  }
}

// Predictor difference of a magnitude at a step index: the shift-and-add form.
constexpr std::int32_t Difference(std::uint32_t width, std::int32_t index,
                                  std::uint32_t magnitude) {
  std::int32_t step = kStepSizes[static_cast<std::size_t>(index)];
  std::int32_t difference = 0;
  for (std::uint32_t bit = 1u << (width - 2); bit != 0; bit >>= 1) {
    if ((magnitude & bit) != 0) difference += step;
    step >>= 1;
  }
  return difference + step;
}

constexpr std::int32_t NextIndex(std::uint32_t width, std::int32_t index, std::uint32_t magnitude) {
  const std::int32_t next = index + IndexChange(width, magnitude);
  return next < 0 ? 0 : (next > kMaxStepIndex ? kMaxStepIndex : next);
}

}  // namespace ima

// One channel's decoder state.
struct ImaChannel {
  std::int32_t predictor = 0;
  std::int32_t index = 0;  // 0 ... 88
};

// Decodes one code word of `width` bits; returns the new predictor.
constexpr std::int32_t ImaDecode(ImaChannel& channel, std::uint32_t code, std::uint32_t width) {
  const std::uint32_t sign = 1u << (width - 1);
  const std::uint32_t magnitude = code & (sign - 1);
  const std::int32_t difference = ima::Difference(width, channel.index, magnitude);
  std::int32_t predictor =
      (code & sign) != 0 ? channel.predictor - difference : channel.predictor + difference;
  predictor = predictor < -32768 ? -32768 : (predictor > 32767 ? 32767 : predictor);
  channel.index = ima::NextIndex(width, channel.index, magnitude);
  channel.predictor = predictor;
  return predictor;
}

}  // namespace velmora
