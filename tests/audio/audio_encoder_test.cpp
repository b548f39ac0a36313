// The encoders write chunks the decoders read back: sizes, layouts and the sound itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/g726_decoder.h"
#include "audio/g726_encoder.h"
#include "audio/ima_decoder.h"
#include "audio/ima_encoder.h"
#include "tests/audio/test_signals.h"

namespace velmora {
namespace {

// Mean absolute error relative to the mean absolute signal, over the positions given.
double RelativeError(const std::vector<std::int16_t>& original,
                     const std::vector<std::int16_t>& decoded, const std::vector<bool>& counted) {
  double error = 0;
  double signal = 0;
  for (std::size_t i = 0; i < original.size(); ++i) {
    if (!counted[i]) continue;
    error += std::abs(original[i] - decoded[i]);
    signal += std::abs(original[i]);
  }
  return signal == 0 ? 0 : error / signal;
}

std::vector<std::int16_t> DecodeG726(bool primed, const std::vector<std::uint8_t>& chunk,
                                     std::size_t count, std::size_t expected_result) {
  G726Decoder decoder;
  std::vector<std::int16_t> out(count);
  const auto n = static_cast<std::int32_t>(count);
  const auto bytes = std::as_writable_bytes(std::span(out));
  const std::size_t result = primed ? decoder.DecodePrimedChunk(chunk, n, 16, bytes, false)
                                    : decoder.DecodeBareChunk(chunk, n, 16, bytes, false);
  EXPECT_EQ(result, expected_result);
  return out;
}

TEST(G726Encoder, ChunksDecodeBackToTheSound) {
  const auto speech = test::SpeechLike(4000, 12, 16000.0);
  const std::vector<bool> all(speech.size(), true);

  std::vector<std::uint8_t> bare(G726CodeBytes(speech.size()));
  ASSERT_EQ(EncodeG726BareChunk(speech, bare), 1500u);
  EXPECT_LT(RelativeError(speech, DecodeG726(false, bare, speech.size(), 1500), all), 0.35);

  struct Case {
    std::int16_t initial;
    std::size_t header;  // the flag byte is dropped where the decoder can tell
  };
  for (const Case c : {Case{speech[0], 3}, Case{-20000, 2}, Case{-16385, 2}, Case{-16384, 3},
                       Case{32767, 3}, Case{-1, 3}}) {
    std::vector<std::uint8_t> primed(G726PrimedChunkBytes(speech.size(), c.initial));
    ASSERT_EQ(primed.size(), c.header + 1500) << c.initial;
    ASSERT_EQ(EncodeG726PrimedChunk(speech, c.initial, primed), primed.size());
    EXPECT_LT(RelativeError(speech, DecodeG726(true, primed, speech.size(), primed.size()), all),
              0.35)
        << c.initial;
  }
}

TEST(G726Encoder, RefusesWhatItCannotWrite) {
  const std::vector<std::int16_t> samples(16, 1000);
  std::vector<std::uint8_t> out(5, 0x77);
  EXPECT_EQ(EncodeG726BareChunk(samples, out), 0u);  // needs 6 bytes
  EXPECT_EQ(EncodeG726PrimedChunk(samples, 0, out), 0u);
  EXPECT_EQ(EncodeG726BareChunk({}, out), 0u);
  EXPECT_EQ(out, std::vector<std::uint8_t>(5, 0x77));
  EXPECT_EQ(EncodeG726SilentChunk({}), 0u);
  // A primed chunk with no samples is just its header; a silent chunk one byte.
  EXPECT_EQ(EncodeG726PrimedChunk({}, 100, out), 3u);
  EXPECT_EQ(EncodeG726SilentChunk(out), 1u);
  EXPECT_EQ(out[0], 0xC0);
}

struct ImaCase {
  std::uint32_t width;
  std::uint32_t channels;
  std::uint8_t flags;
  bool interpolate;
  std::int32_t count;
};

std::vector<ImaCase> ImaCases() {
  std::vector<ImaCase> cases;
  for (std::uint32_t width = 2; width <= 5; ++width) {
    for (std::uint32_t channels = 1; channels <= 2; ++channels) {
      for (const int flags : {0x0, 0x8, 0x5, 0x2, 0xF}) {
        for (const bool interpolate : {false, true}) {
          for (const std::int32_t count : {3, 10, 101, 1024}) {
            cases.push_back(
                {width, channels, static_cast<std::uint8_t>(flags), interpolate, count});
          }
        }
      }
    }
  }
  return cases;
}

// Which output positions a silent quarter covers.
std::vector<bool> Silent(const ImaCase& c) {
  std::vector<bool> silent(static_cast<std::size_t>(c.count), false);
  const std::int32_t q = c.count / 4;
  std::int32_t p = 0;
  while (p < c.count) {
    if (q > 0 && p % q == 0 && p / q <= 3 && ((c.flags >> (3 - p / q)) & 1) != 0) {
      const std::int32_t end = p / q == 3 ? c.count : p + q;
      for (std::int32_t i = p; i < end; ++i) silent[static_cast<std::size_t>(i)] = true;
      p = end;
    } else {
      p += c.interpolate ? 2 : 1;
    }
  }
  return silent;
}

std::vector<std::int16_t> EncodeAndDecodeIma(const ImaCase& c,
                                             const std::vector<std::int16_t>& input) {
  const ImaChunkLayout layout{c.width, c.channels, c.flags, c.interpolate};
  ImaEncoder encoder;
  std::vector<std::uint8_t> chunk(ImaChunkBytes(c.count, layout));
  EXPECT_EQ(encoder.EncodeChunk(input, {}, layout, chunk), chunk.size());
  ImaDecoder decoder;
  decoder.SetStreamFormat(c.width, c.channels);
  std::vector<std::int16_t> out(input.size());
  EXPECT_EQ(decoder.DecodeImaChunk(chunk, out, c.count, 16, c.interpolate), c.count);
  return out;
}

// Without rate doubling the decoded sound follows the input, the closer the wider the words.
TEST(ImaEncoder, ChunksDecodeBackToTheSound) {
  const double limit[] = {0, 0, 0.9, 0.45, 0.2, 0.1};
  for (const ImaCase& c : ImaCases()) {
    if (c.interpolate) continue;
    std::vector<std::int16_t> input(static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < input.size(); ++i) {
      const double t = static_cast<double>(i);
      input[i] =
          static_cast<std::int16_t>(9000 * std::sin(0.21 * t) + 4000 * std::sin(0.73 * t + 1));
    }
    const auto out = EncodeAndDecodeIma(c, input);
    const auto silent = Silent(c);
    std::vector<bool> counted(silent.size());
    for (std::size_t i = 0; i < silent.size(); ++i) {
      counted[i] = !silent[i];
      if (silent[i]) {
        EXPECT_EQ(out[i], 0);
      }
    }
    // Short chunks start from too small a step to follow a loud input; only long ones tell.
    if (c.count < 1000) continue;
    EXPECT_LT(RelativeError(input, out, counted), limit[c.width])
        << "width " << c.width << " channels " << c.channels << " flags " << int{c.flags}
        << " count " << c.count;
  }
}

// With rate doubling a steady input settles at the output wherever the decoder reaches the
// end of the chunk on code words, which it only does if it walks the chunk as the encoder did.
TEST(ImaEncoder, RateDoubledChunksWalkAlikeOnBothSides) {
  for (const ImaCase& c : ImaCases()) {
    if (!c.interpolate || c.count < 1024) continue;
    const std::vector<std::int16_t> input(static_cast<std::size_t>(c.count), 8000);
    const auto out = EncodeAndDecodeIma(c, input);
    if (Silent(c).back()) continue;
    EXPECT_NEAR(out.back(), 8000, 400) << "width " << c.width << " channels " << c.channels
                                       << " flags " << int{c.flags} << " count " << c.count;
  }
}

TEST(ImaEncoder, RefusesWhatItCannotWrite) {
  const std::vector<std::int16_t> samples(40, 500);
  std::vector<std::uint8_t> out(64, 0x33);
  EXPECT_EQ(ImaEncoder{}.EncodeChunk(samples, {}, {1, 1, 0, false}, out), 0u);
  EXPECT_EQ(ImaEncoder{}.EncodeChunk(samples, {}, {4, 3, 0, false}, out), 0u);
  EXPECT_EQ(ImaEncoder{}.EncodeChunk({}, {}, {4, 1, 0, false}, out), 0u);
  EXPECT_EQ(ImaEncoder{}.EncodeChunk(samples, std::span(samples).first(39), {4, 2, 0, false}, out),
            0u);
  // 4 + 15 + 40 * 4 bits = 23 bytes.
  EXPECT_EQ(ImaChunkBytes(40, {4, 1, 0, false}), 23u);
  EXPECT_EQ(ImaEncoder{}.EncodeChunk(samples, {}, {4, 1, 0, false}, std::span(out).first(22)), 0u);
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, 0x33));
}

// The step index a chunk ends with starts the next one, so a loud passage keeps its step.
TEST(ImaEncoder, StepIndexCarriesOverToTheNextChunk) {
  std::vector<std::int16_t> tone(256);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = static_cast<std::int16_t>(20000.0 * std::sin(static_cast<double>(i) * 0.3));
  }
  ImaEncoder encoder;
  const ImaChunkLayout layout{4, 1, 0, false};
  std::vector<std::uint8_t> first(ImaChunkBytes(256, layout));
  std::vector<std::uint8_t> second(first.size());
  encoder.EncodeChunk(tone, {}, layout, first);
  encoder.EncodeChunk(tone, {}, layout, second);
  const auto start_index = [](const std::vector<std::uint8_t>& chunk) {
    return ((chunk[1] & 0x0F) << 3) | (chunk[2] >> 5);  // bits 12-18
  };
  EXPECT_EQ(start_index(first), 0);
  EXPECT_GT(start_index(second), 40);
}

}  // namespace
}  // namespace velmora
