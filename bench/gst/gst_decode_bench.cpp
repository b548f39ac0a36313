// The demo clip decoded through GStreamer (filesrc ! vlmdemux ! RGB ! fakesink, one pipeline a
// run, set-up included) against the decoding core as `vlm decode --rgb /dev/null` runs it (open,
// every chunk, every frame converted to RGB and written to /dev/null), both in this process.
// x_vlm_decode is the pipeline's time over the core's, measured in the same run just before.
#include <benchmark/benchmark.h>
#include <gst/gst.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/frame_rgb.h"
#include "engine/media_decoder.h"
#include "engine/open_media.h"
#include "platform/memory/discarding_wave_out.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"

namespace velmora {
namespace {

using Steady = std::chrono::steady_clock;

// The stopwatch covers opening the file through writing the last frame; building the decoder and
// opening and closing the sink stay outside it.
double DecodeLikeVlm() {
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  DiscardingWaveOut wave;
  ManualClock clock;
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});
  std::FILE* sink = std::fopen("/dev/null", "wb");
  const auto start = Steady::now();
  OpenMediaFile(decoder, VELMORA_DEMO_CLIP, [](std::string_view) { return true; });
  decoder.SetAudioRequested(true);
  std::vector<std::uint8_t> rgb;
  DecodeError error = DecodeError::kNone;
  for (DecodeResult r = decoder.DecodeNextChunk(error); r != DecodeResult::kStop;
       r = decoder.DecodeNextChunk(error)) {
    // Chunks that complete no frame still count towards the time, but there is nothing to convert
    // or write for them.
    if (r != DecodeResult::kFrameReady) continue;
    // The byte size divided by three gives the pixel count, which is also the length of the
    // one-byte-per-pixel index span handed to the conversion.
    const std::size_t pixels = RgbFrameSize(decoder.frame_width(), decoder.frame_height()) / 3;
    rgb.resize(pixels * 3);
    ConvertToRgb(RgbTableOf(*decoder.palette()), {decoder.output_frame(), pixels}, rgb);
    std::fwrite(rgb.data(), 1, rgb.size(), sink);
  }
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  std::fclose(sink);
  return seconds;
}

double DecodeThroughGstreamer() {
  const std::string description = std::string("filesrc location=") + VELMORA_DEMO_CLIP +
                                  " ! vlmdemux ! video/x-raw,format=RGB ! fakesink";
  // Started before the pipeline is parsed, so that building it and bringing it to PLAYING are part
  // of the measured time.
  const auto start = Steady::now();
  GstElement* pipeline = gst_parse_launch(description.c_str(), nullptr);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  // Decoding runs on the pipeline's own threads; this thread sleeps here, with no time limit,
  // until the stream ends or an element reports an error.
  GstMessage* message = gst_bus_timed_pop_filtered(
      bus, GST_CLOCK_TIME_NONE, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  const double seconds = std::chrono::duration<double>(Steady::now() - start).count();
  // A failed run would end early and pass for a fast one, so it stops the whole program instead of
  // entering the totals.
  if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) std::abort();
  gst_message_unref(message);
  gst_object_unref(bus);
  // GStreamer requires an element to be back in the NULL state before its last reference is
  // dropped.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return seconds;
}

void BM_VlmDecodeRgb(benchmark::State& state) {
  double total = 0;
  for (auto _ : state) total += DecodeLikeVlm();
  state.counters["ms"] = 1000.0 * total / static_cast<double>(state.iterations());
}

void BM_GstreamerToFakesink(benchmark::State& state) {
  double total = 0;
  double baseline = 0;
  for (auto _ : state) {
    // Both decoders run once per iteration, so the iteration count cancels out of the ratio:
    // totals of 60 ms here and 90 ms for the pipeline give 1.5. The library's own time column
    // covers the two together, while the ms counter holds the pipeline alone.
    baseline += DecodeLikeVlm();
    total += DecodeThroughGstreamer();
  }
  state.counters["ms"] = 1000.0 * total / static_cast<double>(state.iterations());
  state.counters["x_vlm_decode"] = total / baseline;
}

// Wall time is used because CPU time of the calling thread would miss work done on GStreamer's
// threads.
BENCHMARK(BM_VlmDecodeRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GstreamerToFakesink)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  // Both variables must be set before gst_init, which reads them while it looks for plugins. The
  // separate registry file keeps this run out of the user's plugin cache.
  setenv("GST_PLUGIN_PATH", VELMORA_GST_PLUGIN_DIR, 1);
  setenv("GST_REGISTRY", VELMORA_GST_PLUGIN_DIR "/registry.bin", 1);
  // gst_init removes the options it recognises from argv, leaving the rest for the benchmark
  // library.
  gst_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
