// make_engine_seeds DIR: small clips with every stream the decoding context knows, to start
// the fuzzer off on real structure.
#include <vector>

#include "fuzz/seed_files.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// Builds four short clips that differ in version, stream kind, codec and rate code, and writes
// them as seeds. Clip puts the stream headers first, then frames with sound chunks between them;
// Frame makes each picture one solid colour, taken from its index.
SolidFrame Frame(FrameKind kind, int version, std::uint8_t index, std::uint8_t flags = 0) {
  SolidFrame frame;
  frame.kind = kind;
  frame.format_version = version;
  frame.width = 24;
  frame.height = 20;
  frame.fill = index;
  // The second value stays within a byte up to index 6 (240); the clips go up to 5, which gives
  // 200.
  frame.colours = {{index, static_cast<std::uint8_t>(index * 40), 100, 7}};
  frame.flags = flags;
  return frame;
}

Bytes Clip(std::uint8_t version, std::uint8_t stream_kind, std::uint8_t codec_kind,
           std::uint8_t rate_code) {
  AudioStreamFields audio;
  audio.codec_kind = codec_kind;
  audio.rate_code = rate_code;
  audio.code_size_field = 2;
  audio.coded_samples_per_chunk = 40;
  const Bytes sound(24, 0x4B);
  StreamBuilder s;
  // The size must match the 24 x 20 that Frame gives its pictures.
  s.FileHeader(version).AudioHeader(audio).VideoHeader(stream_kind, 50, 24, 20);
  s.Frame(Frame(FrameKind::kKey, version, 1)).AudioChunk(sound);
  s.Frame(Frame(FrameKind::kP, version, 2)).AudioChunk(sound);
  // Only streams of kind 2 get a B frame; the others go from index 2 to 4.
  if (stream_kind == 2) s.Frame(Frame(FrameKind::kB, version, 3, 0x40)).AudioChunk(sound);
  s.Frame(Frame(FrameKind::kP, version, 4, 0x80));
  s.writer().Marker(7);
  // A second file header follows mid-stream without new stream headers, and the P frame after it
  // has no key frame of its own.
  s.FileHeader(version).Frame(Frame(FrameKind::kP, version, 5));
  return s.Take();
}

}  // namespace
}  // namespace velmora::testing

int main(int argc, char** argv) {
  using namespace velmora::testing;
  if (argc != 2) return 64;
  const velmora::SeedFile seeds[] = {
      {"v1_bare.vlm", Clip(1, 1, 1, 2)},
      {"v2_primed_b.vlm", Clip(2, 2, 2, 1)},
      {"v3_ima_b.vlm", Clip(3, 2, 2, 5)},
      {"v3_g726.vlm", Clip(3, 1, 1, 3)},
  };
  return velmora::WriteSeedFiles(argv[1], seeds);
}
