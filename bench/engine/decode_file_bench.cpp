// A whole file decoded the way `vlm decode --rgb /dev/null` decodes it, inside one process:
// every chunk through MediaDecoder (pictures with B frames, sound into a device that keeps
// nothing), every ready frame converted to RGB. Reported as frames per second and as the
// ratio of the time per frame to one plane copy plus one palette conversion, measured in the
// same run just before.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/video/bench_scenes.h"
#include "container/memory_media_source.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tests/engine/stream_builder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
using testing::Bytes;

constexpr int kFrames = 150;      // ten seconds at 15 frames per second
constexpr int kKeyInterval = 30;  // frames from one key frame to the next
constexpr std::uint8_t kRateCode = 75;

struct BenchClip {
  Bytes bytes;
  int frames = 0;
};

// The sound of each size: G.726 at 8000 Hz for the small picture, 4-bit IMA at 22050 Hz for
// the larger one; a chunk is a tenth of a second.
AudioStreamFields SoundFor(int width) {
  AudioStreamFields fields;
  if (width <= 176) {
    fields.codec_kind = 1;
    fields.rate_code = 2;
    fields.coded_samples_per_chunk = 800;
  } else {
    fields.codec_kind = 2;
    fields.rate_code = 5;
    fields.code_size_field = 2;
    fields.coded_samples_per_chunk = 2205;
  }
  return fields;
}

Bytes SoundChunk(const AudioStreamFields& fields, std::mt19937& random) {
  const std::size_t bits = fields.codec_kind == 1 ? fields.coded_samples_per_chunk * 3u
                                                  : 4u + 15u + fields.coded_samples_per_chunk * 4u;
  Bytes chunk((bits + 7) / 8);
  for (std::uint8_t& byte : chunk) byte = static_cast<std::uint8_t>(random());
  if (fields.codec_kind == 2) chunk[0] &= 0x0F;  // every quarter audible
  return chunk;
}

// Key frames every 30 frames, then P and B frames taking turns; a sound chunk whenever the
// sound is behind the pictures, as a writer interleaves them.
BenchClip MakeClip(int width, int height) {
  const bench::SceneFrames scene = bench::MakeScene(width, height);
  const AudioStreamFields sound = SoundFor(width);
  std::mt19937 random(11);
  testing::StreamBuilder s;
  s.FileHeader(3).AudioHeader(sound).VideoHeader(2, kRateCode, width, height);
  const double chunk_seconds = 0.1;
  double sound_time = 0.0;
  for (int frame = 0; frame < kFrames; ++frame) {
    const double frame_time = frame / 15.0;
    while (sound_time <= frame_time + 0.2) {
      s.AudioChunk(SoundChunk(sound, random));
      sound_time += chunk_seconds;
    }
    const bool key = frame % kKeyInterval == 0;
    const bool b = !key && frame % 2 == 0;
    s.Chunk(key ? ChunkKeyFrame : (b ? ChunkBFrame : ChunkPFrame),
            key ? scene.key : (b ? scene.b : scene.p));
  }
  return {s.Take(), kFrames};
}

// Nanoseconds for one plane copy and one palette conversion of a W x H frame, best of five.
double BaselineNanoseconds(const VideoPalette& palette, std::size_t pixels) {
  std::vector<std::uint8_t> from(pixels, 3);
  std::vector<std::uint8_t> to(pixels, 0);
  std::vector<std::uint8_t> rgb(pixels * 3);
  constexpr int kRounds = 400;
  double best = 1e30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      from[static_cast<std::size_t>(i) % pixels] = static_cast<std::uint8_t>(i);
      std::memcpy(to.data(), from.data(), pixels);
      ConvertToRgb(RgbTableOf(palette), to, rgb);
      benchmark::DoNotOptimize(rgb.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / kRounds);
  }
  return best;
}

void BM_DecodeWholeFile(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const BenchClip clip = MakeClip(width, height);

  MemoryPaletteScreen screen;
  screen.SetMode(32, false);  // the desktop's true-colour screen
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});
  decoder.Attach(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, clip.bytes),
                 decoder.CreatePalette(), decoder.CreateAudioOutput());
  decoder.SetAudioRequested(true);

  std::vector<std::uint8_t> rgb(RgbFrameSize(width, height));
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
  if (frames != clip.frames) {
    state.SkipWithError("the clip did not decode to its end");
    return;
  }
  const double baseline_ns = BaselineNanoseconds(*decoder.palette(), pixels);

  frames = 0;
  const std::uint64_t samples_before = wave.total_samples();
  const auto start = Clock::now();
  for (auto _ : state) decode_file();
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  const double frame_ns = elapsed.count() / static_cast<double>(frames);

  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["frame_us"] = frame_ns / 1000.0;
  state.counters["baseline_ns"] = baseline_ns;
  state.counters["x_baseline"] = frame_ns / baseline_ns;
  state.counters["file_kB"] = static_cast<double>(clip.bytes.size()) / 1024.0;
  state.counters["samples_per_pass"] = static_cast<double>(wave.total_samples() - samples_before) /
                                       static_cast<double>(state.iterations());
}

BENCHMARK(BM_DecodeWholeFile)->Args({176, 144})->Args({320, 240})->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
