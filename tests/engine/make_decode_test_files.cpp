// make_decode_test_files DIR: writes the clips the end-to-end tests of `vlm decode` run on,
// and next to each one what decoding it must give (frame checksums and RGB bytes), worked out
// here from the colours the clip paints, not by decoding it.
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "container/records.h"
#include "container/writer/payload_builders.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

struct Rgb {
  std::uint8_t red, green, blue;
};

bool Write(const std::string& path, const void* bytes, std::size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

bool Write(const std::string& path, const Bytes& bytes) {
  return Write(path, bytes.data(), bytes.size());
}

bool Write(const std::string& path, const std::string& text) {
  return Write(path, text.data(), text.size());
}

// The frames a clip shows, in display order, each one solid colour.
struct Expected {
  int width;
  int height;
  std::vector<Rgb> frames;
};

Bytes RgbOf(const Expected& expected) {
  Bytes rgb;
  for (const Rgb& colour : expected.frames) {
    for (int i = 0; i < expected.width * expected.height; ++i) {
      rgb.insert(rgb.end(), {colour.red, colour.green, colour.blue});
    }
  }
  return rgb;
}

std::string FrameCrcOf(const Expected& expected, std::size_t count) {
  const std::size_t frame_bytes = static_cast<std::size_t>(expected.width * expected.height * 3);
  const Bytes rgb = RgbOf(expected);
  std::string text;
  for (std::size_t n = 0; n < count; ++n) {
    const uLong crc = crc32(0L, rgb.data() + n * frame_bytes, static_cast<uInt>(frame_bytes));
    char line[64];
    std::snprintf(line, sizeof line, "frame %zu %dx%d crc32=%08lx\n", n + 1, expected.width,
                  expected.height, crc);
    text += line;
  }
  return text;
}

SolidFrame Frame(FrameKind kind, int version, std::uint8_t index, Rgb colour) {
  SolidFrame frame;
  frame.kind = kind;
  frame.format_version = version;
  frame.width = 32;
  frame.height = 24;
  frame.fill = index;
  frame.colours = {{index, colour.red, colour.green, colour.blue}};
  return frame;
}

constexpr Rgb kRed{200, 16, 32};
constexpr Rgb kGreen{20, 180, 40};
constexpr Rgb kBlue{10, 30, 250};
constexpr Rgb kWhite{255, 255, 255};

// A stream with B frames and sound. In file order I1 P2 B3 P4; shown I1 B3 P2 P4. The colours
// of P2 and P4 wait until their frames are shown, so each frame shows its own colour.
Bytes BFrameClip() {
  AudioStreamFields audio;
  audio.codec_kind = 1;
  audio.rate_code = 2;  // 8000 Hz
  audio.coded_samples_per_chunk = 800;
  StreamBuilder s;
  s.FileHeader(3).AudioHeader(audio).VideoHeader(2, 50, 32, 24);
  s.Frame(Frame(FrameKind::kKey, 3, 1, kRed)).AudioChunk(G726BareChunk(800));
  s.Frame(Frame(FrameKind::kP, 3, 2, kGreen)).AudioChunk(G726BareChunk(800));
  // The B frame's own colours apply at once, which drops the colours still waiting; its flag
  // 0x40 applies those first.
  SolidFrame b3 = Frame(FrameKind::kB, 3, 3, kBlue);
  b3.flags = 0x40;
  s.Frame(b3).AudioChunk(G726BareChunk(800));
  s.Frame(Frame(FrameKind::kP, 3, 4, kWhite));
  return s.Take();
}
const Expected kBFrameExpected{32, 24, {kRed, kBlue, kGreen, kWhite}};

// The first format version: colours in nibbles, no all-coded key frames, no sound.
Bytes Version1Clip() {
  StreamBuilder s;
  s.FileHeader(1).VideoHeader(1, 75, 32, 24);
  s.Frame(Frame(FrameKind::kKey, 1, 5, {160, 165, 10}));
  s.Frame(Frame(FrameKind::kP, 1, 6, {1, 2, 3}));
  return s.Take();
}
const Expected kVersion1Expected{32, 24, {{160, 165, 10}, {1, 2, 3}}};

// No frame-rate code, sides that are no multiple of 4, sound, and a second video header with
// another picture size after two frames (for `vlm decode --avi`).
Bytes ResizedClip() {
  AudioStreamFields audio;
  audio.codec_kind = 1;
  audio.rate_code = 2;  // 8000 Hz
  audio.coded_samples_per_chunk = 800;
  const auto sized = [](SolidFrame frame, int width, int height) {
    frame.width = width;
    frame.height = height;
    return frame;
  };
  StreamBuilder s;
  s.FileHeader(3).AudioHeader(audio).VideoHeader(1, 0, 30, 22);
  s.Frame(sized(Frame(FrameKind::kKey, 3, 1, kRed), 30, 22)).AudioChunk(G726BareChunk(800));
  s.Frame(sized(Frame(FrameKind::kP, 3, 2, kGreen), 30, 22)).AudioChunk(G726BareChunk(800));
  s.VideoHeader(1, 0, 18, 10);
  s.Frame(sized(Frame(FrameKind::kKey, 3, 3, kBlue), 18, 10)).AudioChunk(G726BareChunk(800));
  return s.Take();
}

AudioStreamFields G726At(std::uint8_t rate_code, std::uint8_t codec_kind = 1) {
  AudioStreamFields audio;
  audio.codec_kind = codec_kind;
  audio.rate_code = rate_code;
  audio.coded_samples_per_chunk = 800;
  return audio;
}

// Sound of every audio stream header in `rate_codes` (one chunk each, codec kind 0 for a code
// above 100 minus 100: sound switched off), between frames of 32 x 24.
Bytes SoundStreamsClip(std::initializer_list<int> rate_codes) {
  StreamBuilder s;
  s.FileHeader(3).VideoHeader(1, 50, 32, 24);
  std::uint8_t index = 1;
  for (const int code : rate_codes) {
    const bool off = code >= 100;
    s.AudioHeader(G726At(static_cast<std::uint8_t>(off ? code - 100 : code), off ? 0 : 1));
    s.Frame(Frame(index == 1 ? FrameKind::kKey : FrameKind::kP, 3, index, kRed));
    if (!off) s.AudioChunk(G726BareChunk(800));
    ++index;
  }
  return s.Take();
}

// A video stream header with a side of 0, and two frames of it.
Bytes ZeroSizedClip(int width, int height) {
  StreamBuilder s;
  s.FileHeader(3).VideoHeader(1, 50, width, height);
  SolidFrame key = Frame(FrameKind::kKey, 3, 1, kRed);
  key.width = width;
  key.height = height;
  SolidFrame p = key;
  p.kind = FrameKind::kP;
  s.Frame(key).Frame(p);
  return s.Take();
}

Bytes WithHeader(const FileHeader& header) {
  StreamBuilder s;
  s.writer().Chunk(ChunkFileHeader, BuildFileHeader(header));
  s.VideoHeader(1, 50, 32, 24);
  s.Frame(Frame(FrameKind::kKey, 3, 1, kRed));
  return s.Take();
}

}  // namespace
}  // namespace velmora::testing

int main(int argc, char** argv) {
  using namespace velmora;
  using namespace velmora::testing;
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_decode_test_files DIR\n");
    return 64;
  }
  std::error_code error;
  std::filesystem::create_directories(argv[1], error);
  const std::string dir = std::string(argv[1]) + "/";
  const Bytes bframes = BFrameClip();
  FileHeader wrong_magic = MakeFileHeader(3);
  wrong_magic.magic = {'V', 'L', 'M', 'B'};
  const Expected newer{32, 24, {kRed}};

  const std::pair<std::string, Bytes> clips[] = {
      {"bframes.vlm", bframes},
      {"version1.vlm", Version1Clip()},
      {"resized.vlm", ResizedClip()},
      {"cut.vlm", Bytes(bframes.begin(), bframes.end() - 3)},
      // The held frame is flushed at the end of the data; the cut must still count.
      {"cut_in_header_after_flush.vlm",
       [&] {
         Bytes bytes = bframes;
         bytes.push_back(ChunkPFrame);
         return bytes;
       }()},
      {"rate0.vlm", SoundStreamsClip({0})},
      {"rate_change.vlm", SoundStreamsClip({2, 3})},                 // 8000, then 11025 Hz
      {"rate_change_after_off.vlm", SoundStreamsClip({2, 102, 4})},  // 8000, off, 16000 Hz
      {"zero_width.vlm", ZeroSizedClip(0, 16)},
      {"zero_height.vlm", ZeroSizedClip(16, 0)},
      {"no_frames.vlm", StreamBuilder().FileHeader(3).VideoHeader(1, 50, 32, 24).Take()},
      {"newer.vlm", WithHeader(MakeFileHeader(5))},
      {"obsolete.vlm", WithHeader(MakeFileHeader(0))},
      {"needs_newer.vlm", WithHeader(MakeFileHeader(3, 4))},
      {"wrong_magic.vlm", WithHeader(wrong_magic)},
  };
  bool ok = true;
  for (const auto& [name, bytes] : clips) ok = Write(dir + name, bytes) && ok;

  const std::string bframes_summary =
      "# decoded 4 frames of 32x24, 0.40 s; 2400 sound samples at 8000 Hz\n";
  ok = Write(dir + "bframes.framecrc", FrameCrcOf(kBFrameExpected, 4) + bframes_summary) && ok;
  ok = Write(dir + "bframes_2.framecrc",
             FrameCrcOf(kBFrameExpected, 2) +
                 "# decoded 2 frames of 32x24, 0.20 s; 1600 sound samples at 8000 Hz\n") &&
       ok;
  ok = Write(dir + "bframes.rgb", RgbOf(kBFrameExpected)) && ok;
  ok = Write(dir + "version1.framecrc",
             FrameCrcOf(kVersion1Expected, 2) +
                 "# decoded 2 frames of 32x24, 0.13 s; 0 sound samples\n") &&
       ok;
  ok = Write(dir + "newer.framecrc",
             FrameCrcOf(newer, 1) + "# decoded 1 frame of 32x24, 0.10 s; 0 sound samples\n") &&
       ok;
  // The cut clip loses the payload of P4, whose decoding would have shown P2: two frames
  // remain, and the flush never comes.
  ok = Write(dir + "cut.framecrc",
             FrameCrcOf(kBFrameExpected, 2) +
                 "# decoded 2 frames of 32x24, 0.20 s; 2400 sound samples at 8000 Hz\n") &&
       ok;
  if (!ok) {
    std::fprintf(stderr, "make_decode_test_files: cannot write into %s\n", argv[1]);
    return 73;
  }
  return 0;
}
