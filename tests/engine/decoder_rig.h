#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <ostream>
#include <span>
#include <utility>
#include <vector>

#include "container/memory_media_source.h"
#include "engine/media_decoder.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "platform/memory/scripted_wave_out.h"

namespace velmora {

inline std::ostream& operator<<(std::ostream& out, DecodeResult result) {
  return out << "result " << static_cast<int>(result);
}
inline std::ostream& operator<<(std::ostream& out, DecodeError error) {
  return out << "error " << static_cast<int>(error);
}

namespace testing {

// One DecodeNextChunk outcome.
struct Step {
  DecodeResult result = DecodeResult::kHandled;
  DecodeError error = DecodeError::kNone;
  friend bool operator==(const Step&, const Step&) = default;
};
inline std::ostream& operator<<(std::ostream& out, const Step& step) {
  return out << "{" << static_cast<int>(step.result) << ", " << static_cast<int>(step.error) << "}";
}
inline Step Ok(DecodeResult result) {
  return {result, DecodeError::kNone};
}
inline Step Stop(DecodeError error) {
  return {DecodeResult::kStop, error};
}

// A source over bytes in memory that remembers how far it was read.
class TrackingSource final : public MediaSource {
 public:
  explicit TrackingSource(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
  std::uint32_t Read(std::span<std::uint8_t> buffer) override {
    const std::uint32_t got = inner_.Read(buffer);
    furthest_ = std::max(furthest_, inner_.Position());
    return got;
  }
  std::uint32_t Skip(std::uint32_t count) override {
    const std::uint32_t moved = inner_.Skip(count);
    furthest_ = std::max(furthest_, inner_.Position());
    return moved;
  }
  std::uint32_t Length() override { return inner_.Length(); }
  std::uint32_t Rewind() override { return inner_.Rewind(); }
  std::uint32_t Position() override { return inner_.Position(); }
  void FailFrom(std::uint32_t offset) { inner_.FailFrom(offset); }
  std::uint32_t furthest() const { return furthest_; }

 private:
  MemoryMediaSource inner_;
  std::uint32_t furthest_ = 0;
};

// A decoder on in-memory ports: a true-colour screen (or an 8-bit palette screen), a scripted
// sound device that plays only when told, and a clock that moves only when told.
struct DecoderRig {
  explicit DecoderRig(bool true_colour = true) {
    if (true_colour) screen.SetMode(32, false);
  }

  // Attaches the bytes as a file, without the probe, so that any chunk can come first.
  TrackingSource& Attach(std::vector<std::uint8_t> bytes) {
    auto source = std::make_unique<TrackingSource>(std::move(bytes));
    TrackingSource& tracking = *source;
    decoder.Attach(std::move(source), decoder.CreatePalette(), decoder.CreateAudioOutput());
    return tracking;
  }

  Step Next() {
    Step step;
    step.result = decoder.DecodeNextChunk(step.error);
    return step;
  }

  // Steps up to and including the first stop, at most `bound` calls.
  std::vector<Step> RunToStop(int bound = 10000) {
    std::vector<Step> steps;
    for (int i = 0; i < bound; ++i) {
      steps.push_back(Next());
      if (steps.back().result == DecodeResult::kStop) break;
    }
    return steps;
  }

  // The output frame as a vector (empty when there is none).
  std::vector<std::uint8_t> OutputFrame() const {
    const std::uint8_t* frame = decoder.output_frame();
    if (frame == nullptr) return {};
    const auto size = static_cast<std::size_t>(decoder.frame_width()) *
                      static_cast<std::size_t>(decoder.frame_height());
    return {frame, frame + size};
  }

  MemoryPaletteScreen screen;
  ScriptedWaveOut wave;
  ManualClock clock{1000};
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
};

}  // namespace testing
}  // namespace velmora
