#pragma once

#include <cstdint>

namespace velmora {

// Kinds of video frame chunk; the values are the ones the decoding context passes in.
enum class FrameKind : std::uint8_t {
  kKey = 0,
  kP = 1,
  kB = 2,
};

// Results of the video layer. Out of memory is the only failure the decoding context sees.
enum class VideoStatus : std::uint8_t {
  kOk = 0,
  kOutOfMemory = 1,
};

// Why a frame's payload was not decoded to its end. A damaged frame keeps whatever was
// painted before the damage and is shown like any other frame; the rest of its payload is
// not read.
enum class FrameDamage : std::uint8_t {
  kNone = 0,
  // The payload ended before its image tree was complete, or it has no image tree.
  kTruncated,
  // The image tree splits a block of one pixel, which would never end.
  kPixelSplit,
  // A block-copy head whose step fields are wider than a block's bit field allows.
  kCopyStepsTooWide,
  // The block copies of the frame would move more than two planes of bytes: the same bytes
  // copied over and over, which no stream needs. The square that passes the limit is not copied.
  kCopyBudgetSpent,
  // A B frame in a stream that declares none: there is no future reference, the frame is
  // ignored and nothing changes.
  kNoFutureReference,
};

// Stream kinds of the video stream header.
inline constexpr int kStreamWithoutBFrames = 1;
inline constexpr int kStreamWithBFrames = 2;

// The largest frame the planes are allocated for. A header above it is refused as out of
// memory instead of asking for three planes of up to 65535 x 65535 bytes.
inline constexpr std::uint64_t kMaxFramePixels = 4096ull * 4096ull;

}  // namespace velmora
