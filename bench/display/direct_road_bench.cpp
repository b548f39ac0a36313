// The direct road against the bitmap road on emulated handheld screens: one frame presented
// at 4, 8 (palette) and 16 bits per pixel, 1x and 2x, by PresentFrame as the view draws a
// playing frame: paused it takes the bitmap road (the frame copied into the frame bitmap, then
// drawn into the display memory through the colour table), playing with DirectScreen on it is
// written straight into the display memory. Both in the same run, timed in interleaved blocks,
// medians of the blocks; `x_direct` is the bitmap road's time over the direct road's.
//
// And the probe on a device where nothing is found: both passes over their 64 KiB steps, on a
// model whose ROM and RAM answer but never follow the screen, and on a space with nothing
// mapped (the desktop).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/video/bench_scenes.h"
#include "container/memory_media_source.h"
#include "display/emulated/screen_memory_drawing_context.h"
#include "display/frame_buffer_probe.h"
#include "display/video_renderer.h"
#include "engine/media_decoder.h"
#include "platform/emulated/device_profiles.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "tests/engine/stream_builder.h"

namespace velmora {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kBlock = 20;  // frames per timed block

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

PixelFormat FormatOf(std::int64_t bits) {
  return bits == 4   ? PixelFormat::kGrey4
         : bits == 8 ? PixelFormat::kPalette8
                     : PixelFormat::kRgb565;
}

// A decoder holding the key frame of a bench scene, on an emulated screen of the frame's size
// at that zoom, with a palette of 240 distinct colours.
struct ScreenScene {
  ScreenScene(PixelFormat format, int width, int height, int zoom)
      : screen("", {zoom * width, zoom * height, format, RowBytesOf(format, zoom * width)},
               0x0A000000u) {
    const bench::SceneFrames scene = bench::MakeScene(width, height);
    testing::StreamBuilder s;
    s.FileHeader(3).VideoHeader(1, 75, width, height).Chunk(ChunkKeyFrame, scene.key);
    decoder.Attach(std::make_unique<MemoryMediaSource>(s.Take()), decoder.CreatePalette(),
                   decoder.CreateAudioOutput());
    MediaInfo info;
    decoder.ScanFile(info);
    decoder.RewindAndPrime();
    decoder.MarkOpen(info);
    VideoPalette* palette = const_cast<VideoPalette*>(decoder.palette());
    for (int i = 0; i < 240; ++i) {
      palette->SetEntry(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                        static_cast<std::uint8_t>(255 - i), static_cast<std::uint8_t>(i * 7));
    }
    DirectScreenInfo identified;
    identified.frame_buffer = 0x0A000000u;
    identified.line_stride = screen.geometry().line_stride;
    identified.bits_per_pixel = screen.BitsPerPixel();
    renderer.SetUpDirectScreen(screen, identified);
  }
  EmulatedScreen screen;
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder{PlaybackPorts{screen, wave, clock}};
  VideoRenderer renderer;
  ScreenMemoryResources resources;
};

void BM_DirectAgainstBitmap(benchmark::State& state) {
  const PixelFormat format = FormatOf(state.range(0));
  const int zoom = static_cast<int>(state.range(1));
  constexpr int kWidth = 320;
  constexpr int kHeight = 240;
  ScreenScene scene(format, kWidth, kHeight, zoom);
  if (scene.decoder.output_frame() == nullptr || !scene.renderer.DirectScreenAvailable()) {
    state.SkipWithError("the scene did not decode, or the screen has no direct road");
    return;
  }
  PresentationInputs inputs;
  inputs.decoder = &scene.decoder;
  inputs.zoom = zoom == 2;
  inputs.direct_screen = true;
  const Rect client{0, 0, zoom * kWidth, zoom * kHeight};
  const auto present = [&](PlaybackState road) {
    inputs.state = road;
    ScreenMemoryDrawingContext dc(scene.screen, scene.resources, client);
    scene.renderer.PresentFrame(dc, inputs, false);
    benchmark::ClobberMemory();
  };
  const auto time_block = [&](PlaybackState road) {
    const auto start = Clock::now();
    for (int i = 0; i < kBlock; ++i) present(road);
    const std::chrono::duration<double, std::nano> elapsed = Clock::now() - start;
    return elapsed.count() / kBlock;
  };
  present(PlaybackState::kPaused);  // the bitmap and the colour translation are made once
  present(PlaybackState::kPlaying);
  std::vector<double> bitmap_ns;
  std::vector<double> direct_ns;
  for (auto _ : state) {
    bitmap_ns.push_back(time_block(PlaybackState::kPaused));
    const double direct = time_block(PlaybackState::kPlaying);
    direct_ns.push_back(direct);
    state.SetIterationTime(direct * kBlock * 1e-9);
  }
  state.SetItemsProcessed(state.iterations() * kBlock);
  const double bitmap = Median(bitmap_ns);
  const double direct = Median(direct_ns);
  state.counters["direct_us"] = direct / 1000.0;
  state.counters["bitmap_us"] = bitmap / 1000.0;
  state.counters["x_direct"] = bitmap / direct;
  state.SetLabel(std::string(DepthName(format)));
}

BENCHMARK(BM_DirectAgainstBitmap)
    ->ArgNames({"bits", "zoom"})
    ->ArgsProduct({{4, 8, 16}, {1, 2}})
    ->UseManualTime()
    ->MinTime(0.3)
    ->Unit(benchmark::kMicrosecond);

// The probe where nothing is found: every candidate of both passes is asked for.
void BM_ProbeFindingNothing(benchmark::State& state) {
  const bool mapped = state.range(0) == 1;
  std::unique_ptr<EmulatedScreen> device;
  if (mapped) {
    device = MakeEmulatedDevice(*FindDeviceProfile("gryphon"));  // memory off the grid
  } else {
    device = std::make_unique<EmulatedScreen>(
        "", ScreenGeometry{240, 320, PixelFormat::kPalette8, 240}, 0x10008000u);
  }
  for (auto _ : state) {
    DirectScreenInfo info;
    if (ProbeFrameBuffer(*device, info)) {
      state.SkipWithError("the probe found something");
      return;
    }
  }
  state.SetLabel(mapped ? "gryphon: ROM, RAM, off-grid display memory" : "display memory only");
}

BENCHMARK(BM_ProbeFindingNothing)
    ->ArgName("rom_ram")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace velmora

BENCHMARK_MAIN();
