// Feeds arbitrary chunk payloads, counts, widths and flags to the three audio chunk decoders,
// twice over the same decoder objects so that the filter history carries. The payload and the
// output sit in buffers of exactly their size, so any read or write past them trips the
// sanitizer; results are checked against what the decoders promise.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/ima_decoder.h"
#include "fuzz/audio/audio_fuzz_input.h"

namespace {

using velmora::fuzzing::kAudioHeaderBytes;
using velmora::fuzzing::kMaxFuzzCount;

constexpr std::uint8_t kUntouched = 0xA5;

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Untouched(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (bytes[i] != kUntouched) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kAudioHeaderBytes) return 0;
  const std::uint8_t setup = data[0];
  const auto raw_count = static_cast<std::int16_t>((data[1] << 8) | data[2]);
  const std::int32_t count = raw_count < 0 ? -(-raw_count % 65) : raw_count % (kMaxFuzzCount + 1);
  const std::int32_t sample_width = data[3] < 200 ? ((data[3] & 1) != 0 ? 8 : 16) : data[3] - 200;
  const bool interpolate = (setup & 4) != 0;
  const std::uint32_t width = (setup >> 3) & 7;
  const std::uint32_t channels =
      (setup & 0x80) != 0 ? ((setup & 0x40) != 0 ? 3 : 0) : ((setup & 0x40) != 0 ? 2 : 1);

  const std::size_t payload_size = size - kAudioHeaderBytes;
  const auto payload = std::make_unique<std::uint8_t[]>(payload_size);
  std::copy(data + kAudioHeaderBytes, data + size, payload.get());
  const std::span<const std::uint8_t> source(payload.get(), payload_size);

  const std::size_t bytes_per_sample = sample_width == 8 ? 1 : 2;
  const std::size_t wanted = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t short_by = data[4] & 3u;
  const std::size_t samples = wanted > short_by ? wanted - short_by : 0;
  const bool fits = samples >= wanted;

  velmora::G726Decoder g726;
  velmora::ImaDecoder ima;
  ima.SetStreamFormat(width, channels);
  const unsigned decoder = setup & 3u;
  const bool bare = decoder == velmora::fuzzing::kFuzzBare || decoder == velmora::fuzzing::kFuzzAll;
  const bool primed =
      decoder == velmora::fuzzing::kFuzzPrimed || decoder == velmora::fuzzing::kFuzzAll;
  const bool run_ima =
      decoder == velmora::fuzzing::kFuzzIma || decoder == velmora::fuzzing::kFuzzAll;
  for (int pass = 0; pass < 2; ++pass) {
    for (const bool layout_primed : {false, true}) {
      if (!(layout_primed ? primed : bare)) continue;
      const std::size_t bytes = samples * bytes_per_sample;
      std::vector<std::uint8_t> output(bytes, kUntouched);
      const std::span<std::byte> out(reinterpret_cast<std::byte*>(output.data()), bytes);
      const std::size_t used =
          layout_primed ? g726.DecodePrimedChunk(source, count, sample_width, out, interpolate)
                        : g726.DecodeBareChunk(source, count, sample_width, out, interpolate);
      Check(used <= payload_size);
      // Refused or empty calls write nothing; an output too small is always refused.
      if (used == 0 || count <= 0) Check(Untouched(output.data(), output.size()));
      if (used != 0 && count > 0) Check(fits);
    }
    if (run_ima) {
      const auto canary = static_cast<std::int16_t>(kUntouched * 257);
      std::vector<std::int16_t> output(samples, canary);
      const std::int32_t written =
          ima.DecodeImaChunk(source, output, count, sample_width, interpolate);
      Check(written == 0 || (written == count && fits));
      if (written == 0) {
        for (const std::int16_t s : output) Check(s == canary);
      }
    }
  }
  return 0;
}
