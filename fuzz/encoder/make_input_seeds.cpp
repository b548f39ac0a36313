// make_input_seeds DIR: small Y4M streams, a WAV file and a PNG picture, each behind the byte
// that sends it to its reader in the input readers' fuzzer.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "encoder/png_sequence_reader.h"
#include "encoder/rgb_image.h"
#include "fuzz/seed_files.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Append(Bytes& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

// `frames` pictures of a gradient; `chroma_samples` per plane of U and V (0: grey).
Bytes Y4m(const std::string& header, int width, int height, int chroma_samples, int frames) {
  // The leading byte is the fuzzer's choice of reader, taken modulo 3: 0 for Y4M, 1 for WAV, 2 for
  // PNG.
  Bytes out = {0};
  Append(out, "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F15:1 " +
                  header + "\n");
  for (int f = 0; f < frames; ++f) {
    Append(out, "FRAME\n");
    // Values wrap at 256: in frame 0, sample 35 is 16 + 245 = 261, stored as 5. Adding f makes the
    // frames differ.
    for (int i = 0; i < width * height; ++i)
      out.push_back(static_cast<std::uint8_t>(16 + i * 7 + f));
    // U and V lie one after the other, so one loop fills both planes; with 0 samples it writes
    // nothing.
    for (int i = 0; i < 2 * chroma_samples; ++i)
      out.push_back(static_cast<std::uint8_t>(128 + i * 5 - f));
  }
  return out;
}

// Lowest byte first, the order RIFF files use.
void Put32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes Wav() {
  Bytes out = {1};
  constexpr std::uint32_t kSamples = 64;
  Append(out, "RIFF");
  // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
  // data header make 36, and 64 x 4 bytes of sound bring it to 292.
  Put32(out, 36 + kSamples * 4);
  Append(out, "WAVEfmt ");
  Put32(out, 16);
  // Two 16-bit fields go out as one number, the low half first: the bytes are 01 00 02 00.
  Put32(out, 1 | (2u << 16));  // PCM, two channels
  Put32(out, 8000);
  Put32(out, 8000 * 4);
  Put32(out, 4 | (16u << 16));  // four bytes a frame, 16 bits a sample
  Append(out, "data");
  Put32(out, kSamples * 4);
  for (std::uint32_t i = 0; i < kSamples * 2; ++i) {
    const auto v = static_cast<std::uint16_t>(i * 997);
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  return out;
}

// The picture goes through a temporary file because the PNG writer takes a path; it is read back
// behind the reader byte and then removed.
bool Png(const std::string& folder, Bytes& out) {
  velmora::encoder::RgbImage image;
  image.Resize(7, 5);
  for (std::size_t i = 0; i < image.pixels.size(); ++i)
    image.pixels[i] = static_cast<std::uint8_t>(i * 11);
  const std::string path = folder + "/picture.tmp.png";
  if (!velmora::encoder::WritePngFile(path, image).ok()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  out = {2};
  // An int, so that a byte of 0xFF stays distinct from EOF.
  int c;
  while ((c = std::fgetc(file)) != EOF) out.push_back(static_cast<std::uint8_t>(c));
  std::fclose(file);
  std::remove(path.c_str());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 64;
  const std::string folder = argv[1];
  Bytes png;
  // The call with no seeds comes before Png, which puts its temporary file in the same folder; if
  // it fails, Png is not run.
  if (velmora::WriteSeedFiles(folder, {}) != 0 || !Png(folder, png)) return 1;
  // Chroma sizes round up for odd pictures: 5 x 3 in 4:2:0 has planes of 3 x 2.
  const velmora::SeedFile seeds[] = {
      {"gradient420.y4m", Y4m("Ip A1:1 C420jpeg", 16, 8, 8 * 4, 2)},
      {"odd420.y4m", Y4m("C420", 5, 3, 3 * 2, 2)},
      {"full444.y4m", Y4m("C444 XCOLORRANGE=FULL", 9, 4, 9 * 4, 2)},
      {"grey.y4m", Y4m("Cmono", 6, 6, 0, 2)},
      {"stereo.wav", Wav()},
      {"picture.png", png},
  };
  return velmora::WriteSeedFiles(folder, seeds);
}
