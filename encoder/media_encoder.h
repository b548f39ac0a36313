#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "encoder/encode_options.h"
#include "encoder/palette.h"
#include "encoder/status.h"

namespace velmora::encoder {

struct EncodeProgress {
  std::size_t frames_coded = 0;
  std::size_t frames_expected = 0;  // 0: unknown
  double seconds_coded = 0;         // of the video
};

// What `vlm encode` reports when it is done.
struct EncodeSummary {
  int width = 0;
  int height = 0;
  double frame_rate = 0;       // as stored: a multiple of 0.2
  std::size_t frames[3] = {};  // key, P, B
  std::size_t block_copies = 0;
  int palettes = 0;  // palettes the stream sets (the first one included)
  std::size_t video_bytes = 0;
  std::size_t audio_bytes = 0;
  std::size_t audio_chunks = 0;
  std::size_t file_bytes = 0;
  double bits_per_pixel = 0;  // of the video chunks
  double psnr_quantized = 0;  // dB against the quantized frames (infinite when exact)
  double psnr_input = 0;      // dB against the input pictures
  bool exact = false;         // every frame decodes to its quantized picture
  double audio_seconds = 0;
  // What the user should know about the result, one sentence each: an input that ended
  // early, a frame rate stored other than asked, a lossless coding that could not show the
  // input exactly.
  std::vector<std::string> notes;
};

using ProgressCallback = std::function<void(const EncodeProgress&)>;

// Sees every frame as it is coded (in file order), for tests and benchmarks.
class EncodeObserver {
 public:
  virtual ~EncodeObserver() = default;
  // `quantized` is the frame as the palette mapping made it, `shown` what the decoder will
  // show for it (the same in lossless coding); both width × height indices into `palette`.
  virtual void OnFrame(std::size_t display_index, std::span<const std::uint8_t> quantized,
                       std::span<const std::uint8_t> shown, const Palette& palette) = 0;
};

// Reads the inputs, codes them and writes the .vlm file that the options name.
Status EncodeMedia(const EncodeOptions& options, const ProgressCallback& progress,
                   EncodeSummary& summary, EncodeObserver* observer = nullptr);

}  // namespace velmora::encoder
