#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio_capture.h"
#include "engine/frame_rgb.h"
#include "tests/engine/decoder_rig.h"

namespace velmora::testing {

// Every audio chunk decoded, kept in order.
class CollectingCapture final : public AudioCapture {
 public:
  std::span<std::int16_t> CaptureBuffer(std::int32_t samples) override {
    scratch.assign(static_cast<std::size_t>(samples > 0 ? samples : 0), 0);
    return scratch;
  }
  void Captured(std::span<const std::int16_t> samples) override {
    chunks.emplace_back(samples.begin(), samples.end());
  }
  std::vector<std::int16_t> scratch;
  std::vector<std::vector<std::int16_t>> chunks;
};

// One frame as a play from the start shows it.
struct ReferenceFrame {
  std::vector<std::uint8_t> indices;
  RgbTable colours;
  std::uint32_t ready_end = 0;  // where the chunk that showed it ends
};

// A play from the start as `vlm decode` makes it: every chunk decoded in order, every frame
// and every audio chunk kept.
struct ReferencePlay {
  std::vector<ReferenceFrame> frames;
  std::vector<std::vector<std::int16_t>> audio_chunks;  // in file order, per audio stream
  bool complete = false;                                // ended after a whole chunk
};

inline ReferencePlay PlayFromStart(const std::vector<std::uint8_t>& bytes) {
  ReferencePlay play;
  DecoderRig rig;
  TrackingSource& source = rig.Attach(bytes);
  CollectingCapture capture;
  rig.decoder.SetAudioCapture(&capture);
  for (int i = 0; i < 1000000; ++i) {
    const Step step = rig.Next();
    if (step.result == DecodeResult::kStop) {
      play.complete =
          step.error == DecodeError::kReadFailed && rig.decoder.ended_at_chunk_boundary();
      break;
    }
    if (step.result == DecodeResult::kFrameReady) {
      play.frames.push_back(
          {rig.OutputFrame(), RgbTableOf(*rig.decoder.palette()), source.Position()});
    }
  }
  play.audio_chunks = std::move(capture.chunks);
  return play;
}

// Whether a picture shows the frame's colours at every pixel.
inline bool SamePicture(const ReferenceFrame& frame, const std::uint8_t* indices, std::size_t size,
                        const RgbTable& colours) {
  if (indices == nullptr || frame.indices.size() != size) return false;
  for (std::size_t i = 0; i < size; ++i) {
    if (frame.colours.rgb[frame.indices[i]] != colours.rgb[indices[i]]) return false;
  }
  return true;
}

}  // namespace velmora::testing
