// Seeks and backward steps on the demo clip (320 x 240, 12 frames per second, B frames, key
// frames at its five scenes), through FrameSeeker on an indexed file in memory: a seek to the
// middle from elsewhere, a backward step from the cache and by decoding again, and seeks to
// frames at growing distances from the key frame before them. Times are also given as a ratio
// to decoding one frame of the same clip in playback (x_frame), measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "container/memory_media_source.h"
#include "engine/file_index.h"
#include "engine/frame_seeker.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

using Steady = std::chrono::steady_clock;

const std::vector<std::uint8_t>& DemoClip() {
  static const std::vector<std::uint8_t> bytes = [] {
    std::ifstream in(VELMORA_DEMO_CLIP, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
  }();
  return bytes;
}

// A decoder on the demo clip with its index built, as the player has it after the open.
struct Player {
  Player() {
    screen.SetMode(32, false);
    decoder.Attach(std::make_unique<MemoryMediaSource>(MemoryMediaSource::kView, DemoClip()),
                   decoder.CreatePalette(), decoder.CreateAudioOutput());
    decoder.RewindAndPrime();
    index.IndexAll(*decoder.source(), UINT32_MAX);
  }
  MemoryPaletteScreen screen;
  DiscardingWaveOut wave;
  ManualClock clock{1000};
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
  FileIndex index;
  FrameSeeker seeker{decoder, index};
};

// Seconds to decode one frame in playback: the whole clip from the start, per frame shown.
double FrameDecodeSeconds() {
  static const double seconds = [] {
    Player player;
    MediaDecoder& decoder = player.decoder;
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
      decoder.source()->Rewind();
      int frames = 0;
      const auto start = Steady::now();
      DecodeError error = DecodeError::kNone;
      for (DecodeResult r = decoder.DecodeNextChunk(error); r != DecodeResult::kStop;
           r = decoder.DecodeNextChunk(error)) {
        if (r == DecodeResult::kFrameReady) ++frames;
      }
      const double s = std::chrono::duration<double>(Steady::now() - start).count() / frames;
      if (s < best) best = s;
    }
    return best;
  }();
  return seconds;
}

void Report(benchmark::State& state, double seconds, std::uint32_t frames_decoded) {
  state.counters["ms"] = seconds * 1000.0;
  state.counters["x_frame"] = seconds / FrameDecodeSeconds();
  state.counters["frames_decoded"] = frames_decoded;
}

void BM_IndexWholeDemo(benchmark::State& state) {
  MemoryMediaSource source(MemoryMediaSource::kView, DemoClip());
  double total = 0;
  for (auto _ : state) {
    FileIndex index;
    const auto start = Steady::now();
    index.IndexAll(source, UINT32_MAX);
    total += std::chrono::duration<double>(Steady::now() - start).count();
    benchmark::DoNotOptimize(index.frame_count());
  }
  Report(state, total / static_cast<double>(state.iterations()), 0);
}

void BM_SeekToTheMiddle(benchmark::State& state) {
  Player player;
  const std::uint32_t middle = player.index.frame_count() / 2;
  double total = 0;
  std::uint32_t decoded = 0;
  for (auto _ : state) {
    player.seeker.SeekToFrame(3);  // somewhere else first
    const auto start = Steady::now();
    player.seeker.SeekToFrame(middle);
    total += std::chrono::duration<double>(Steady::now() - start).count();
    decoded = player.seeker.frames_decoded_by_last_seek();
  }
  Report(state, total / static_cast<double>(state.iterations()), decoded);
}

// range(0): 1 with the cache, 0 without (every step decodes from the seek point again).
void BM_StepBackFromTheMiddle(benchmark::State& state) {
  Player player;
  if (state.range(0) == 0) player.seeker.SetCacheLimit(0);
  const std::uint32_t middle = player.index.frame_count() / 2;
  double total = 0;
  std::uint32_t decoded = 0;
  for (auto _ : state) {
    player.seeker.SeekToFrame(middle);
    const auto start = Steady::now();
    player.seeker.StepBack();
    total += std::chrono::duration<double>(Steady::now() - start).count();
    decoded = player.seeker.shown().from_cache ? 0 : player.seeker.frames_decoded_by_last_seek();
  }
  Report(state, total / static_cast<double>(state.iterations()), decoded);
}

// range(0): frames between the seek point (a key frame inside the clip) and the frame sought.
void BM_SeekAtDistanceFromTheKeyFrame(benchmark::State& state) {
  Player player;
  // The key frame seek point with the longest run of frames after it.
  std::uint32_t from = 0;
  std::uint32_t longest = 0;
  const auto points = player.index.seek_points();
  for (std::size_t i = 0; i < points.size(); ++i) {
    if (!points[i].key_frame) continue;
    const std::uint32_t end =
        i + 1 < points.size() ? points[i + 1].frame_number : player.index.frame_count();
    if (end - points[i].frame_number > longest) {
      longest = end - points[i].frame_number;
      from = points[i].frame_number;
    }
  }
  const auto distance = static_cast<std::uint32_t>(state.range(0));
  if (distance >= longest) {
    state.SkipWithError("the clip has no key frame that far back");
    return;
  }
  double total = 0;
  std::uint32_t decoded = 0;
  for (auto _ : state) {
    player.seeker.SeekToFrame(0);
    const auto start = Steady::now();
    player.seeker.SeekToFrame(from + distance);
    total += std::chrono::duration<double>(Steady::now() - start).count();
    decoded = player.seeker.frames_decoded_by_last_seek();
  }
  Report(state, total / static_cast<double>(state.iterations()), decoded);
}

BENCHMARK(BM_IndexWholeDemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekToTheMiddle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StepBackFromTheMiddle)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SeekAtDistanceFromTheKeyFrame)->DenseRange(0, 40, 8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
