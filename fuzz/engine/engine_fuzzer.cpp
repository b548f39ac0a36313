// A whole file through the decoding context, over arbitrary bytes: the open sequence, then
// playback chunk by chunk with the clock and the drop decision, each ready frame converted to
// RGB, then a rewind and a second pass. Every call must end within the bound that the chunk
// headers set: each chunk costs at least six bytes of the input.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "container/memory_media_source.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

// Frames up to this size are converted in full; larger ones would make single inputs slow.
constexpr std::size_t kConvertedPixels = 1u << 20;

void PlayThrough(MediaDecoder& decoder, std::size_t input_size, ManualClock& clock) {
  const std::size_t bound = input_size / 6 + 3;
  std::vector<std::uint8_t> rgb;
  for (std::size_t call = 0; call < bound; ++call) {
    DecodeError error = DecodeError::kNone;
    const DecodeResult result = decoder.PlayNextChunk(error);
    if (result == DecodeResult::kStop) return;
    if (result == DecodeResult::kFrameReady && decoder.output_frame() != nullptr) {
      const std::size_t pixels = RgbFrameSize(decoder.frame_width(), decoder.frame_height()) / 3;
      if (pixels <= kConvertedPixels) {
        // Reads every pixel of the output frame, as the renderer does.
        rgb.resize(pixels * 3);
        ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
      } else if (pixels > 0) {
        // Huge frames only at their ends, which is where a plane too small would show.
        volatile std::uint8_t ends = decoder.output_frame()[0] ^ decoder.output_frame()[pixels - 1];
        static_cast<void>(ends);
      }
    }
    decoder.WaitTime();
    clock.Advance(7);
  }
  __builtin_trap();  // more calls than the input has chunks: an endless loop
}

}  // namespace
}  // namespace velmora

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::span<const std::uint8_t> bytes(data, size);
  MemoryPaletteScreen screen;
  // The last byte picks the screen: the colour table is filled differently on each.
  if (size > 0 && (data[size - 1] & 1) != 0) screen.SetMode(32, false);
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});

  auto source = std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, bytes);
  const OpenOutcome outcome = OpenMediaSource(decoder, std::move(source), "fuzz.vlm",
                                              [](std::string_view) { return true; });
  if (outcome != OpenOutcome::kOpened) {
    // Files the probe refuses still go through the dispatch, so that every chunk order is met.
    decoder.Attach(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, bytes),
                   decoder.CreatePalette(), decoder.CreateAudioOutput());
  }
  decoder.SetAudioRequested(true);
  decoder.SetSpeedFactor(1.0f);
  PlayThrough(decoder, size, clock);

  // Again from the top, as Stop or Loop would, with the stream state of the first pass.
  decoder.Halt();
  decoder.RewindAndPrime();
  decoder.SetAudioRequested(true);
  PlayThrough(decoder, size, clock);
  return 0;
}
