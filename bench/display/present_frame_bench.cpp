// One PresentFrame on the bitmap road, as the view draws a frame while playing: the frame
// copied into the frame bitmap and drawn (doubled with zoom) into a client area that fits
// the picture at that zoom above the info bar, through the Qt drawing context onto a QImage
// (the painter stays open, a context is made per frame as a repaint makes one) and through
// the memory context. Reported against one palette conversion of the same plane to RGB24
// (ConvertToRgb), timed in blocks interleaved with the frames, medians of the blocks; and the
// allocations each frame makes.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/video/bench_scenes.h"
#include "container/memory_media_source.h"
#include "display/memory/memory_drawing_context.h"
#include "display/qt/qt_drawing_context.h"
#include "display/video_renderer.h"
#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "tests/engine/stream_builder.h"
#include "tests/video/support/counting_allocator.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 40;  // operations per timed block

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A decoder holding the key frame of a bench scene, as after an open.
struct SceneDecoder {
  SceneDecoder(int width, int height) {
    screen.SetMode(32, false);
    const bench::SceneFrames scene = bench::MakeScene(width, height);
    testing::StreamBuilder s;
    s.FileHeader(3).VideoHeader(1, 75, width, height).Chunk(ChunkKeyFrame, scene.key);
    decoder.Attach(std::make_unique<MemoryMediaSource>(s.Take()), decoder.CreatePalette(),
                   decoder.CreateAudioOutput());
    MediaInfo info;
    decoder.ScanFile(info);
    decoder.RewindAndPrime();
    decoder.MarkOpen(info);
  }
  MemoryPaletteScreen screen;
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
};

enum class Road { kQt, kMemory };

void BM_PresentFrame(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  const bool zoom = state.range(2) == 2;
  const Road road = state.range(3) == 0 ? Road::kQt : Road::kMemory;
  SceneDecoder scene(width, height);
  if (scene.decoder.output_frame() == nullptr) {
    state.SkipWithError("the scene did not decode");
    return;
  }
  const int factor = zoom ? 2 : 1;
  const int client_width = factor * width;
  const int client_height = factor * height + VideoRenderer::kInfoBarHeight;

  PresentationInputs inputs;
  inputs.decoder = &scene.decoder;
  inputs.show_info = true;
  inputs.zoom = zoom;
  inputs.state = PlaybackState::kPlaying;
  inputs.status_text = "0:05 / 0:30";
  VideoRenderer renderer;

  QImage image(client_width, client_height, QImage::Format_RGB32);
  image.fill(Qt::black);
  QPainter painter(&image);
  QtDrawingResources resources;
  MemoryDrawingContext memory(client_width, client_height);
  const auto present = [&] {
    if (road == Road::kQt) {
      QtDrawingContext dc(painter, QSize(client_width, client_height), resources);
      renderer.PresentFrame(dc, inputs, false);
    } else {
      renderer.PresentFrame(memory, inputs, false);
    }
  };

  const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> rgb(RgbFrameSize(width, height));
  const auto convert = [&] {
    ConvertToRgb(RgbTableOf(*scene.decoder.palette()), {scene.decoder.output_frame(), pixels}, rgb);
    benchmark::DoNotOptimize(rgb.data());
    benchmark::ClobberMemory();
  };

  // The first frame makes the bitmaps (and the bar's strip).
  inputs.info_bar_dirty = true;
  present();
  const std::uint64_t allocations_before = testing::AllocationCount();
  present();
  const std::uint64_t allocations = testing::AllocationCount() - allocations_before;

  std::vector<double> frame_ns;
  std::vector<double> baseline_ns;
  const auto time_block = [](const auto& operation) {
    const auto start = Clock::now();
    for (int i = 0; i < kBlock; ++i) operation();
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    return elapsed.count();
  };
  for (auto _ : state) {
    const double frames = time_block(present);
    baseline_ns.push_back(time_block(convert) / kBlock);
    frame_ns.push_back(frames / kBlock);
    state.SetIterationTime(frames * 1e-9);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  const double frame = Median(frame_ns);
  const double baseline = Median(baseline_ns);
  state.counters["frame_us"] = frame / 1000.0;
  state.counters["convert_us"] = baseline / 1000.0;
  state.counters["x_convert"] = frame / baseline;
  state.counters["allocs_per_frame"] = static_cast<double>(allocations);
  state.SetLabel(road == Road::kQt ? "qt" : "memory");
}

BENCHMARK(BM_PresentFrame)
    ->ArgNames({"w", "h", "zoom", "memory"})
    ->ArgsProduct({{176}, {144}, {1, 2}, {0, 1}})
    ->ArgsProduct({{320}, {240}, {1, 2}, {0, 1}})
    ->UseManualTime()
    ->MinTime(0.5)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
