// Writes the audio fuzzer's seed inputs: chunks made by our encoders in every layout, one file
// per input, into the folder named on the command line.
#include <cmath>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio/g726_encoder.h"
#include "audio/ima_encoder.h"
#include "fuzz/audio/audio_fuzz_input.h"

namespace {

using velmora::fuzzing::AudioFuzzInput;
using Bytes = std::vector<std::uint8_t>;

// Both sines together stay within 12000 either way, so the cast to 16 bits cannot overflow. The
// values depend on the index alone, so each run encodes the same sound.
std::vector<std::int16_t> Tone(std::size_t count) {
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    const double t = static_cast<double>(i);
    samples[i] = static_cast<std::int16_t>(9000 * std::sin(t * 0.19) + 3000 * std::sin(t * 0.71));
  }
  return samples;
}

// The folder must exist, since ofstream creates files but no directories. A failed open leaves the
// stream in a failed state, so the write does nothing and the result is false.
bool Write(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_audio_seeds <folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  // Gathered with &= rather than &&, so one failed file does not keep the later ones from being
  // written; the exit code is 1 if one of them failed.
  bool ok = true;
  const auto tone = Tone(200);

  Bytes bare(velmora::G726CodeBytes(tone.size()));
  velmora::EncodeG726BareChunk(tone, bare);
  ok &= Write(folder, "g726_bare.bin",
              AudioFuzzInput(velmora::fuzzing::kFuzzBare, false, 0, 1, 200, bare));
  // The same coded bytes as above, but the count is of output samples: 200 coded samples at a
  // doubled rate make 400.
  ok &= Write(folder, "g726_bare_doubled.bin",
              AudioFuzzInput(velmora::fuzzing::kFuzzBare, true, 0, 1, 400, bare));
  for (const std::int16_t initial : {std::int16_t{1200}, std::int16_t{-20000}}) {
    Bytes primed(velmora::G726PrimedChunkBytes(tone.size(), initial));
    velmora::EncodeG726PrimedChunk(tone, initial, primed);
    // The name carries the number of bytes the priming adds to the bare chunk. Two initial values
    // that added equally many would share a name, and the second file would replace the first.
    ok &= Write(folder, "g726_primed_" + std::to_string(primed.size() - bare.size()) + ".bin",
                AudioFuzzInput(velmora::fuzzing::kFuzzPrimed, false, 0, 1, 200, primed));
  }
  ok &= Write(folder, "g726_silent.bin",
              AudioFuzzInput(velmora::fuzzing::kFuzzPrimed, false, 0, 1, 200, {0xC0}));

  velmora::ImaEncoder encoder;
  // 4 widths x 2 channel counts x 3 flag values x 2 rates give 48 files. All four values go into
  // the name, which keeps the files apart.
  for (unsigned width = 2; width <= 5; ++width) {
    for (unsigned channels = 1; channels <= 2; ++channels) {
      for (const std::uint8_t flags : {std::uint8_t{0}, std::uint8_t{0x8}, std::uint8_t{0x5}}) {
        for (const bool interpolate : {false, true}) {
          const velmora::ImaChunkLayout layout{width, channels, flags, interpolate};
          Bytes chunk(velmora::ImaChunkBytes(static_cast<std::int32_t>(tone.size()), layout));
          encoder.EncodeChunk(tone, {}, layout, chunk);
          const std::string name = "ima_w" + std::to_string(width) + "_c" +
                                   std::to_string(channels) + "_f" + std::to_string(flags) +
                                   (interpolate ? "_doubled" : "") + ".bin";
          // The header repeats the width, channels and doubling the chunk was encoded with, since
          // the fuzzer sets up its decoder from them; the flags travel only in the chunk. Width 5,
          // two channels, doubled gives 2 | 4 | 5 << 3 | 0x40 = 0x6E.
          ok &= Write(
              folder, name,
              AudioFuzzInput(velmora::fuzzing::kFuzzIma, interpolate, width, channels, 200, chunk));
        }
      }
    }
  }
  return ok ? 0 : 1;
}
