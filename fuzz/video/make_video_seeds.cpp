// Writes the video fuzzer's seed inputs: well-formed streams made by the test encoder, one
// file per stream, into the folder named on the command line.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "fuzz/video/video_fuzz_input.h"
#include "tests/video/support/payload_writer.h"

namespace {

using velmora::FrameKind;
using velmora::testing::CopyBlock;
using velmora::testing::FramePayloadWriter;
using velmora::testing::Picture;
using Bytes = std::vector<std::uint8_t>;

// Diagonal bands of twelve values, all multiples of 20 from 0 to 220, so each fits its byte;
// `shift` slides them sideways. At x 4, y 8 and shift 2 the sum is 6 / 3 + 8 / 4 = 4, which gives
// 80.
Picture Pattern(int width, int height, int shift) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      picture.at(x, y) = static_cast<std::uint8_t>(((x + shift) / 3 + y / 4) % 12 * 20);
    }
  }
  return picture;
}

// The length goes out high byte first in 16 bits, so a payload must stay below 65536 bytes or the
// reader would lose its place; 300 bytes are written as 1, 44.
void AddFrame(Bytes& out, FrameKind kind, const Bytes& payload) {
  out.push_back(static_cast<std::uint8_t>(kind));
  out.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
  out.push_back(static_cast<std::uint8_t>(payload.size() & 255));
  out.insert(out.end(), payload.begin(), payload.end());
}

// The fuzzer takes both sides modulo kMaxFuzzSide, so they must stay below 72 to be read back
// unchanged. Version 2 with B frames and a palette screen packs its setup byte as 2 | 8 | 16 = 26.
Bytes Stream(int version, bool b_frames, bool palette_screen, int width, int height) {
  Bytes out = {
      static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(height),
      static_cast<std::uint8_t>(version | (b_frames ? 2 : 1) << 2 | (palette_screen ? 0x10 : 0))};
  const Picture first = Pattern(width, height, 0);
  FramePayloadWriter key(version, FrameKind::kKey);
  key.PaletteUpdate(std::vector<velmora::testing::ColourUpdate>{{3, 16, 32, 200}, {250, 1, 2, 3}});
  key.ImageTree(first, Picture(width, height));
  AddFrame(out, FrameKind::kKey, key.Take());

  const std::vector<CopyBlock> blocks = {{0, 0, -1, 0}, {4, 4, 2, 1}};
  Picture predicted = first;
  FramePayloadWriter p(version, FrameKind::kP, 0x80);
  p.BlockCopies(2, blocks);
  // The image tree is written against the picture the copies leave behind, so the same copies are
  // applied to `predicted` first.
  velmora::testing::ApplyCopies(predicted, first, nullptr, 2, blocks);
  p.ImageTree(Pattern(width, height, 2), predicted);
  AddFrame(out, FrameKind::kP, p.Take());

  if (b_frames) {
    FramePayloadWriter b(version, FrameKind::kB, 0x40);
    std::vector<CopyBlock> b_blocks = blocks;
    b_blocks[1].from_future = true;
    b.BlockCopies(2, b_blocks);
    b.ImageTree(Pattern(width, height, 1), first);
    AddFrame(out, FrameKind::kB, b.Take());
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_video_seeds FOLDER\n";
    return 2;
  }
  int written = 0;
  // Each version gets a stream with a B frame and one without, in differing sizes: version 2 with
  // B frames is 18 by 12, in stream_v2_b.bin.
  for (const int version : {1, 2, 3}) {
    for (const bool b_frames : {false, true}) {
      const bool palette_screen = version == 2;
      const int width = 8 + version * 5;
      const int height = 9 + (b_frames ? 3 : 0);
      const Bytes seed = Stream(version, b_frames, palette_screen, width, height);
      const std::string name = std::string(argv[1]) + "/stream_v" + std::to_string(version) +
                               (b_frames ? "_b" : "_p") + ".bin";
      std::ofstream(name, std::ios::binary)
          .write(reinterpret_cast<const char*>(seed.data()),
                 static_cast<std::streamsize>(seed.size()));
      ++written;
    }
  }
  std::cout << written << " seeds\n";
  return 0;
}
