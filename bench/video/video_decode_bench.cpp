// Time to decode one frame at 176 x 144 and 320 x 240, for key, P and B frames, and how many
// plain W x H memcpy calls that is (the memcpy is measured in the same run, just before).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench/video/bench_scenes.h"
#include "platform/memory/memory_palette_screen.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

// Nanoseconds for one memcpy of `size` bytes between two cache-warm buffers.
double MemcpyNanoseconds(std::size_t size) {
  std::vector<std::uint8_t> from(size, 1);
  std::vector<std::uint8_t> to(size, 0);
  constexpr int kRounds = 4000;
  double best = 1e30;
  for (int attempt = 0; attempt < 5; ++attempt) {
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      from[static_cast<std::size_t>(i) % size] = static_cast<std::uint8_t>(i);
      std::memcpy(to.data(), from.data(), size);
      benchmark::DoNotOptimize(to.data());
      benchmark::ClobberMemory();
    }
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    best = std::min(best, elapsed.count() / kRounds);
  }
  return best;
}

void DecodeFrames(benchmark::State& state, FrameKind kind) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bench::SceneFrames scene = bench::MakeScene(width, height);
  const std::vector<std::uint8_t>& payload = kind == FrameKind::kKey ? scene.key
                                             : kind == FrameKind::kP ? scene.p
                                                                     : scene.b;

  MemoryPaletteScreen screen;
  VideoPalette palette(screen);
  VideoDecoder decoder;
  decoder.SetPalette(&palette);
  decoder.SetFormatVersion(3);
  const int stream = kind == FrameKind::kB ? kStreamWithBFrames : kStreamWithoutBFrames;
  if (decoder.SetupVideoStream(stream, width, height) != VideoStatus::kOk) {
    state.SkipWithError("stream set-up failed");
    return;
  }
  // Steady state: a P frame follows a key frame; B frames sit between a key and a P frame.
  decoder.DecodeVideoFrame(FrameKind::kKey, scene.key);
  if (kind == FrameKind::kB) decoder.DecodeVideoFrame(FrameKind::kP, scene.p);

  const std::size_t frame_bytes =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  const double memcpy_ns = MemcpyNanoseconds(frame_bytes);

  std::int64_t frames = 0;
  const auto start = Clock::now();
  for (auto _ : state) {
    const FrameResult result = decoder.DecodeVideoFrame(kind, payload);
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(decoder.output_frame());
    ++frames;
  }
  const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
  const double frame_ns = elapsed.count() / static_cast<double>(frames);

  state.SetBytesProcessed(frames * static_cast<std::int64_t>(frame_bytes));
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  state.counters["frame_us"] = frame_ns / 1000.0;
  state.counters["memcpy_ns"] = memcpy_ns;
  state.counters["x_memcpy"] = frame_ns / memcpy_ns;
}

void BM_KeyFrame(benchmark::State& state) {
  DecodeFrames(state, FrameKind::kKey);
}
void BM_PFrame(benchmark::State& state) {
  DecodeFrames(state, FrameKind::kP);
}
void BM_BFrame(benchmark::State& state) {
  DecodeFrames(state, FrameKind::kB);
}

// The baseline on its own: one W x H memcpy.
void BM_FrameMemcpy(benchmark::State& state) {
  const auto size = static_cast<std::size_t>(state.range(0) * state.range(1));
  std::vector<std::uint8_t> from(size, 1);
  std::vector<std::uint8_t> to(size, 0);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(size));
}

void FrameSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Args({176, 144})->Args({320, 240});
}
BENCHMARK(BM_KeyFrame)->Apply(FrameSizes);
BENCHMARK(BM_PFrame)->Apply(FrameSizes);
BENCHMARK(BM_BFrame)->Apply(FrameSizes);
BENCHMARK(BM_FrameMemcpy)->Apply(FrameSizes);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
