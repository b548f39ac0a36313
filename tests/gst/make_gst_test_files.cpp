// Writes the clips the GStreamer checks decode, into the folder named by the one argument:
// one per sound coding (G.726 bare in versions 1 and 3, primed in version 2, IMA ADPCM of 2 to
// 5 bits in version 3, rate doubling), all with B frames, key frames every few frames and a
// scene cut with a new palette; a clip whose picture size changes between two video streams;
// a clip without a frame rate; and a clip cut inside a chunk.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "encoder/media_encoder.h"
#include "encoder/wav_reader.h"
#include "tests/encoder/synthetic_clip.h"
#include "tests/encoder/temp_dir.h"
#include "tests/engine/stream_builder.h"

namespace {

using velmora::encoder::AudioCoding;

struct Clip {
  const char* name;
  int format_version;
  AudioCoding audio;
  bool rate_doubling;
  int sample_rate;
};

constexpr Clip kClips[] = {
    {"v1_g726", 1, AudioCoding::kG726, false, 8000},
    {"v2_g726_primed_doubled", 2, AudioCoding::kG726, true, 0},
    {"v3_g726", 3, AudioCoding::kG726, false, 8000},
    {"v3_ima2", 3, AudioCoding::kIma2, false, 16000},
    {"v3_ima3", 3, AudioCoding::kIma3, false, 22050},
    {"v3_ima4_doubled", 3, AudioCoding::kIma4, true, 0},
    {"v3_ima5", 3, AudioCoding::kIma5, false, 11025},
};

bool Encode(const Clip& clip, const std::string& out) {
  velmora::test::TempDir dir;
  std::vector<short> pcm(22050 * 3);
  for (std::size_t i = 0; i < pcm.size(); ++i) {
    const double t = static_cast<double>(i);
    pcm[i] = static_cast<short>(7000 * std::sin(t * 0.023) + 2500 * std::sin(t * 0.21));
  }
  if (!velmora::encoder::WriteWavFile(dir.File("s.wav"), 22050, pcm).ok()) return false;
  velmora::encoder::EncodeOptions options;
  options.input = velmora::test::WriteSyntheticClip(dir.File("f%04d.png"), 48, 30, 24, 13);
  options.output = out;
  options.format_version = clip.format_version;
  options.b_frames = 2;
  options.key_interval = 6;
  options.fps = 12;
  options.audio_path = dir.File("s.wav");
  options.audio_coding = clip.audio;
  options.rate_doubling = clip.rate_doubling;
  options.sample_rate = clip.sample_rate;
  options.title = "Check clip";
  options.author = "Velmora checks";
  options.date = "24122026";
  options.copyright = "none";
  velmora::encoder::EncodeSummary summary;
  const auto status = velmora::encoder::EncodeMedia(options, nullptr, summary);
  if (!status.ok()) std::fprintf(stderr, "%s: %s\n", clip.name, status.message().c_str());
  return status.ok();
}

bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::vector<std::uint8_t> Read(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Two video streams of different sizes in one file, with sound; then one without a rate.
std::vector<std::uint8_t> SizeChange(std::uint8_t second_rate) {
  using namespace velmora;
  using namespace velmora::testing;
  StreamBuilder s;
  s.FileHeader();
  s.AudioHeader(AudioStreamFields{1, 2, 0, false, 400, 0});
  const std::pair<int, int> sizes[] = {{24, 16}, {40, 20}};
  std::uint8_t fill = 1;
  for (const auto& [width, height] : sizes) {
    s.VideoHeader(2, fill == 1 ? 60 : second_rate, width, height);
    const FrameKind kinds[] = {FrameKind::kKey, FrameKind::kP, FrameKind::kB,
                               FrameKind::kP,   FrameKind::kB, FrameKind::kKey};
    for (const FrameKind kind : kinds) {
      SolidFrame frame;
      frame.kind = kind;
      frame.fill = fill;
      frame.width = width;
      frame.height = height;
      frame.colours = {{fill, static_cast<std::uint8_t>(fill * 20), 90, 200}};
      s.AudioChunk(G726BareChunk(400, fill));
      s.Frame(frame);
      ++fill;
    }
  }
  return s.Take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::string folder = argv[1];
  for (const Clip& clip : kClips) {
    if (!Encode(clip, folder + "/" + clip.name + ".vlm")) return 1;
  }
  if (!Write(folder + "/size_change.vlm", SizeChange(75)) ||
      !Write(folder + "/no_rate.vlm", SizeChange(0))) {
    return 1;
  }
  std::vector<std::uint8_t> cut = Read(folder + "/v3_ima4_doubled.vlm");
  cut.resize(cut.size() * 3 / 5);
  return Write(folder + "/cut.vlm", cut) ? 0 : 1;
}
