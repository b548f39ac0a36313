// Time to decode the frames of real clips, each frame timed on its own as the clip is decoded
// in file order, and a key frame of random indices (the image tree's worst case), beside the
// palette-to-XRGB32 conversion of one plane of the same size, measured in the same run: the
// cheapest thing a player does with every frame. The clips: bench/support/bench_clips.h.
//
// BM_ClipFrames reports, per frame kind, the median over the clip's frames of the time per
// frame (key_us, p_us, b_us); bench/run.sh divides them by BM_Plane_xrgb32.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_clips.h"
#include "bench/support/plane_baselines.h"
#include "platform/memory/memory_palette_screen.h"
#include "tests/video/support/payload_writer.h"
#include "video/video_decoder.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// A decoder set up for one stream, with the palette on a true-colour screen.
struct DecoderRig {
  MemoryPaletteScreen screen;
  VideoPalette palette{screen};
  VideoDecoder decoder;

  bool Start(int format_version, int stream_kind, int width, int height) {
    screen.SetMode(32, false);
    decoder.SetPalette(&palette);
    decoder.SetFormatVersion(format_version);
    return decoder.SetupVideoStream(stream_kind, width, height) == VideoStatus::kOk;
  }
};

void BM_ClipFrames(benchmark::State& state, const std::string& name) {
  const bench::BenchClip& clip = bench::Clip(name);
  if (!clip.loaded) {
    state.SkipWithError(bench::MissingClip(clip).c_str());
    return;
  }
  DecoderRig rig;
  std::vector<double> seconds(clip.frames.size(), 0.0);
  for (auto _ : state) {
    if (!rig.Start(clip.format_version, clip.stream_kind, clip.width, clip.height)) {
      state.SkipWithError("stream set-up failed");
      return;
    }
    double pass = 0;
    auto before = Clock::now();
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
      const FrameResult result =
          rig.decoder.DecodeVideoFrame(clip.frames[i].kind, clip.frames[i].payload);
      benchmark::DoNotOptimize(result);
      const auto after = Clock::now();
      const double frame = std::chrono::duration<double>(after - before).count();
      seconds[i] += frame;
      pass += frame;
      before = after;
    }
    state.SetIterationTime(pass);
  }
  const auto iterations = static_cast<double>(state.iterations());
  for (const auto& [kind, counter] :
       {std::pair{FrameKind::kKey, "key_us"}, std::pair{FrameKind::kP, "p_us"},
        std::pair{FrameKind::kB, "b_us"}}) {
    std::vector<double> us;
    for (std::size_t i = 0; i < clip.frames.size(); ++i) {
      if (clip.frames[i].kind == kind) us.push_back(seconds[i] / iterations * 1e6);
    }
    state.counters[counter] = Median(us);
  }
  state.counters["frames"] = static_cast<double>(clip.frames.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(clip.frames.size()));
}

// A key frame whose every pixel is a random index: every 2x2 block splits, every colour is
// a literal or a lucky recent one.
void BM_KeyFrameRandom(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  testing::Picture picture(width, height);
  std::mt19937 random(5);
  for (std::uint8_t& pixel : picture.pixels) pixel = static_cast<std::uint8_t>(random() % 240);
  testing::FramePayloadWriter writer(3, FrameKind::kKey);
  writer.ImageTree(picture, testing::Picture(width, height));
  const std::vector<std::uint8_t> payload = writer.Take();
  DecoderRig rig;
  if (!rig.Start(3, kStreamWithoutBFrames, width, height)) {
    state.SkipWithError("stream set-up failed");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(rig.decoder.DecodeVideoFrame(FrameKind::kKey, payload));
    benchmark::ClobberMemory();
  }
  state.counters["payload_bytes"] = static_cast<double>(payload.size());
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_KeyFrameRandom)->ArgNames({"w", "h"})->Args({320, 240})->Unit(benchmark::kMicrosecond);

void BM_Plane_xrgb32(benchmark::State& state) {
  const auto pixels = static_cast<std::size_t>(state.range(0) * state.range(1));
  bench::BaselinePlanes planes(pixels);
  const auto& palette = bench::TheBaselinePalette().xrgb;
  for (auto _ : state) {
    bench::PaletteToXrgb32(planes.indices.data(), pixels, palette.data(), planes.xrgb.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_Plane_xrgb32)->Apply(bench::PlaneSizes);

const bool kRegistered = [] {
  for (benchmark::internal::Benchmark* b : bench::RegisterPerClip("BM_ClipFrames", BM_ClipFrames)) {
    b->UseManualTime();
  }
  return true;
}();

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
