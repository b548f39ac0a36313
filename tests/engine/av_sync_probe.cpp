// av_sync_probe CLIP: plays a clip through the playback loop at x1 with sound, on a clock that
// moves only when the loop sleeps and a sound device that plays in step with that clock, and
// prints how far each frame's presentation is from the moment its sound is heard (the sound
// position against the frame's media time). Exit 1 when any frame is further than one frame
// interval off, 2 when the clip does not play.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "container/memory_media_source.h"
#include "engine/open_media.h"
#include "engine/playback_loop.h"
#include "platform/memory/manual_clock.h"
#include "platform/memory/memory_palette_screen.h"
#include "platform/memory/scripted_wave_out.h"

namespace velmora {
namespace {

struct ProbeHost final : PlaybackHost {
  ProbeHost(ManualClock& c, ScriptedWaveOut& w, MediaDecoder& d)
      : clock(c), wave(w), decoder(d), last_tick(c.Ticks()) {}

  void PresentFrame() override {
    ++frames;
    const double rate = decoder.sample_rate();
    if (rate <= 0 || decoder.frame_rate() <= 0.0f) return;
    const double heard = wave.PlayedSamples().value_or(0) * 1000.0 / rate;
    const double media = (frames - 1) * 1000.0 / decoder.frame_rate();
    const double offset = heard - media;
    // The sound of the last frames may have ended: only frames with sound still queued count.
    if (decoder.audio_output() == nullptr || decoder.audio_output()->QueuedSamples() == 0) return;
    worst = std::fmax(worst, std::fabs(offset));
    sum += offset;
    ++measured;
  }
  void PumpMessages() override {
    const std::uint32_t now = clock.Ticks();
    const double rate = decoder.sample_rate();
    owed += (now - last_tick) * rate / 1000.0;
    const auto whole = static_cast<std::uint32_t>(owed);
    wave.Play(whole);
    owed -= whole;
    last_tick = now;
  }
  void SetCommandState(PlaybackState) override {}
  void UpdateStatusLine(std::uint32_t) override {}
  void DrawInfoBar() override {}
  void PresentFrameAndInfoBar() override {}
  void UpdateMainWindow() override {}
  void InvalidateView() override {}
  void KeepAwake() override {}

  ManualClock& clock;
  ScriptedWaveOut& wave;
  MediaDecoder& decoder;
  std::uint32_t last_tick;
  double owed = 0;
  int frames = 0;
  int measured = 0;
  double worst = 0;
  double sum = 0;
};

}  // namespace
}  // namespace velmora

int main(int argc, char** argv) {
  using namespace velmora;
  if (argc != 2) {
    std::fprintf(stderr, "usage: av_sync_probe CLIP\n");
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(file)), {});
  MemoryPaletteScreen screen;
  screen.SetMode(32, false);
  ScriptedWaveOut wave;
  ManualClock clock(1000);
  MediaDecoder decoder(PlaybackPorts{screen, wave, clock});
  if (OpenMediaSource(decoder, std::make_unique<MemoryMediaSource>(std::move(bytes)), argv[1],
                      nullptr) != OpenOutcome::kOpened) {
    std::fprintf(stderr, "av_sync_probe: %s does not open\n", argv[1]);
    return 2;
  }
  decoder.SetAudioRequested(true);
  PlaybackOptions options;
  PlaybackSession session;
  session.state = PlaybackState::kReady;
  ProbeHost host(clock, wave, decoder);
  PlaybackLoop loop(session, options, host, clock);
  loop.RunPlayback(&decoder);
  if (host.measured == 0 || decoder.frame_rate() <= 0.0f) {
    std::fprintf(stderr, "av_sync_probe: no frame was shown with sound\n");
    return 2;
  }
  const double interval = 1000.0 / decoder.frame_rate();
  std::printf(
      "%d frames, %d with sound at %d Hz: sound minus picture %.1f ms on average, %.1f ms "
      "at worst (one frame: %.1f ms)\n",
      host.frames, host.measured, decoder.sample_rate(), host.sum / host.measured, host.worst,
      interval);
  return host.worst <= interval ? 0 : 1;
}
