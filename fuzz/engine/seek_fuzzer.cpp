// The file index and the seeker over arbitrary bytes: indexing a chunk at a time between the
// chunks of playback from the same source, then seeks to the first, a middle, the last and a
// frame past the end, steps both ways and a play on from there. Every decoding loop is bounded
// by the input: each chunk costs at least six of its bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "container/memory_media_source.h"
#include "engine/file_index.h"
#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  const std::span<const std::uint8_t> bytes(data, size);
  MemoryPaletteScreen screen;
  if (size > 0 && (data[size - 1] & 1) != 0) screen.SetMode(32, false);
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});
  decoder.Attach(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, bytes),
                 decoder.CreatePalette(), decoder.CreateAudioOutput());
  FileIndex index;
  FrameSeeker seeker(decoder, index);
  seeker.SetCacheLimit(1u << 20);

  const std::size_t bound = size / 6 + 3;
  for (std::size_t call = 0; call < bound; ++call) {
    index.IndexSome(*decoder.source(), IndexBudget{1});
    DecodeError error = DecodeError::kNone;
    const DecodeResult result = decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) break;
    if (result == DecodeResult::kFrameReady) seeker.NoteFramePresented();
  }
  while (!index.finished()) index.IndexSome(*decoder.source(), IndexBudget{64});

  const std::uint32_t frames = index.frame_count();
  for (const std::uint32_t n : {0u, frames / 2, frames > 0 ? frames - 1 : 0u, frames}) {
    seeker.SeekToFrame(n);
    seeker.StepBack();
    seeker.StepBack();
    seeker.StepForward();
    seeker.SyncDecoder();
    decoder.SetAudioRequested(true);
    seeker.QueueSeekSound();
  }
  seeker.SeekToTime(index.MediaTimeOf(frames / 3));
  for (std::size_t call = 0; call < bound; ++call) {
    DecodeError error = DecodeError::kNone;
    const DecodeResult result = decoder.DecodeNextChunk(error);
    if (result == DecodeResult::kStop) return 0;
    if (result == DecodeResult::kFrameReady) seeker.NoteFramePresented();
  }
  __builtin_trap();  // more calls than the input has chunks: an endless loop
}
