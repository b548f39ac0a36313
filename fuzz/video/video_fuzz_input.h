#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velmora::fuzzing {

// How the video fuzzer reads its input, so that seeds can be written in the same layout:
//
//   byte 0   frame width  (value % 72)
//   byte 1   frame height (value % 72)
//   byte 2   bits 0-1 format version (0-3), bits 2-3 stream kind (0-3), bit 4 palette screen
//   then records, until the input ends:
//     kind byte: low two bits 0 key, 1 P, 2 B frame, then a 16-bit big-endian length and
//                that many payload bytes (cut at the end of the input);
//                low two bits 3: a new stream header, three bytes: kind, width, height
//                (each as above).
inline constexpr int kMaxFuzzSide = 72;
inline constexpr std::uint8_t kRecordStreamHeader = 3;

}  // namespace velmora::fuzzing
