#pragma once

#include <cstdint>

namespace velmora {

// What one DecodeNextChunk call did; the playback loop acts on it.
enum class DecodeResult : std::int32_t {
  kHandled = 0,      // a chunk was handled or skipped and there is nothing to act on
  kStop = 1,         // no further chunk, or a failure: see the error code
  kStreamStart = 2,  // a file header chunk: the stream starts (again)
  kFrameReady = 3,   // the output frame is to be shown now
  kAudioChunk = 4,   // an audio chunk was queued, or dropped for want of a free buffer
  kVideoHeader = 5,  // a video stream header was handled
  kAudioHeader = 6,  // an audio stream header was handled
};

// Why a call stopped, or (with kStreamStart) that the file is newer than this decoder. Codes
// 1-4 are those of the file header check.
enum class DecodeError : std::int32_t {
  kNone = 0,
  kWrongMagic = 1,
  kNeedsNewerReader = 2,
  kFormatVersionZero = 3,
  kNewerFormatVersion = 4,  // decoding goes on as the newest known version
  kOutOfMemory = 5,         // chunk buffer, frame planes or palette; or an audio decoder failed
  kReadFailed = 6,          // a payload not read or skipped in full, or the end of the data
};

}  // namespace velmora
