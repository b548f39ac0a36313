// A whole file decoded the way `vlm decode --rgb /dev/null` decodes it, inside one process:
// every chunk through MediaDecoder (pictures with B frames, sound into a device that keeps
// nothing), every ready frame converted to RGB24. Reported as the time per frame (frame_us),
// which bench/run.sh divides by one plane copy plus one palette-to-RGB24 conversion of the same
// size, measured in the same run (BM_Plane_memcpy_rgb24). The clips:
// bench/support/bench_clips.h.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/bench_clips.h"
#include "bench/support/plane_baselines.h"
#include "container/memory_media_source.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

void BM_WholeFile(benchmark::State& state, const std::string& name) {
  const bench::BenchClip& clip = bench::Clip(name);
  if (!clip.loaded) {
    state.SkipWithError(bench::MissingClip(clip).c_str());
    return;
  }
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);  // the desktop's true-colour screen
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});
  decoder.Attach(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, clip.bytes),
                 decoder.CreatePalette(), decoder.CreateAudioOutput());
  decoder.SetAudioRequested(true);

  std::vector<std::uint8_t> rgb(RgbFrameSize(clip.width, clip.height));
  const std::size_t pixels = rgb.size() / 3;
  std::int64_t frames = 0;
  const auto decode_file = [&] {
    decoder.source()->Rewind();
    DecodeError error = DecodeError::kNone;
    for (;;) {
      const DecodeResult result = decoder.DecodeNextChunk(error);
      if (result == DecodeResult::kStop) break;
      if (result != DecodeResult::kFrameReady) continue;
      ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
      benchmark::DoNotOptimize(rgb.data());
      ++frames;
    }
  };
  decode_file();  // the first pass allocates the planes and the sound buffers
  const std::int64_t frames_per_pass = frames;
  if (frames_per_pass == 0) {
    state.SkipWithError("no frame decoded");
    return;
  }
  const std::uint64_t samples_before = wave.total_samples();
  frames = 0;
  for (auto _ : state) decode_file();

  state.SetItemsProcessed(frames);
  state.counters["frames"] = static_cast<double>(frames_per_pass);
  state.counters["frame_us"] =
      benchmark::Counter(static_cast<double>(frames) * 1e-6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["samples_per_pass"] = static_cast<double>(wave.total_samples() - samples_before) /
                                       static_cast<double>(state.iterations());
}

// The floor of a frame that reaches the screen as RGB24: its plane copied once and converted.
void BM_Plane_memcpy_rgb24(benchmark::State& state) {
  const auto pixels = static_cast<std::size_t>(state.range(0) * state.range(1));
  bench::BaselinePlanes planes(pixels);
  const auto& palette = bench::TheBaselinePalette().rgb0;
  for (auto _ : state) {
    std::memcpy(planes.copy.data(), planes.indices.data(), pixels);
    bench::PaletteToRgb24(planes.copy.data(), pixels, palette.data(), planes.rgb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Plane_memcpy_rgb24)->Apply(bench::PlaneSizes);

const bool kRegistered = !bench::RegisterPerClip("BM_WholeFile", BM_WholeFile).empty();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
