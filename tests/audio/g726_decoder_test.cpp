#include "audio/g726_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "audio/g711.h"
#include "audio/g726_encoder.h"
#include "audio/interpolation_filter.h"
#include "tests/audio/test_signals.h"

namespace velmora {
namespace {

enum class Layout { kBare, kPrimed };

struct Decoded {
  std::size_t result = 0;
  std::vector<std::int16_t> samples;  // 16-bit output
  std::vector<std::uint8_t> bytes;    // the output bytes as written
  bool guard_intact = true;           // nothing written past the output span
};

constexpr std::uint8_t kUnwritten = 0xEE;

// Decodes into an output span of exactly count samples that sits inside a guarded buffer
// pre-filled with a marker, so that stray writes show.
Decoded Decode(G726Decoder& decoder, Layout layout, const std::vector<std::uint8_t>& source,
               std::int32_t count, std::int32_t width = 16, bool interpolate = false,
               std::size_t output_samples = SIZE_MAX) {
  const std::size_t samples =
      output_samples != SIZE_MAX ? output_samples : static_cast<std::size_t>(count > 0 ? count : 0);
  const std::size_t bytes = samples * static_cast<std::size_t>(width > 8 ? 2 : 1);
  std::vector<std::byte> buffer(bytes + 16, std::byte{kUnwritten});
  const std::span<std::byte> output(buffer.data(), bytes);
  Decoded d;
  d.result = layout == Layout::kBare
                 ? decoder.DecodeBareChunk(source, count, width, output, interpolate)
                 : decoder.DecodePrimedChunk(source, count, width, output, interpolate);
  for (std::size_t i = bytes; i < buffer.size(); ++i) {
    d.guard_intact = d.guard_intact && buffer[i] == std::byte{kUnwritten};
  }
  for (std::size_t i = 0; i < bytes; ++i) d.bytes.push_back(static_cast<std::uint8_t>(buffer[i]));
  if (width == 16 && samples > 0) {
    d.samples.resize(samples);
    std::memcpy(d.samples.data(), d.bytes.data(), samples * 2);
  }
  return d;
}

std::vector<std::uint8_t> BareChunk(std::size_t samples, std::uint32_t seed = 1) {
  const auto speech = test::SpeechLike(samples, seed, 14000.0);
  std::vector<std::uint8_t> chunk(G726CodeBytes(samples));
  EncodeG726BareChunk(speech, chunk);
  return chunk;
}

bool AllUnwritten(const std::vector<std::uint8_t>& bytes) {
  for (const std::uint8_t b : bytes) {
    if (b != kUnwritten) return false;
  }
  return true;
}

TEST(G726Decoder, RefusedCallsReturnZeroAndWriteNothing) {
  const auto chunk = BareChunk(64);
  struct Case {
    const char* name;
    Layout layout;
    std::vector<std::uint8_t> source;
    std::int32_t count;
    std::int32_t width;
    std::size_t output_samples;
  };
  const std::vector<Case> cases = {
      {"width 12", Layout::kBare, chunk, 64, 12, 64},
      {"width 24, primed", Layout::kPrimed, {0x00, 0x10, 0x00, 0x55}, 8, 24, 8},
      {"width 0, silent primed", Layout::kPrimed, {0xC0}, 8, 0, 8},
      {"count 0, bare", Layout::kBare, chunk, 0, 16, 64},
      {"count -5, bare", Layout::kBare, chunk, -5, 16, 64},
      {"output one sample short", Layout::kBare, chunk, 64, 16, 63},
      {"output short, silent primed", Layout::kPrimed, {0xC0}, 64, 16, 63},
      {"empty bare chunk", Layout::kBare, {}, 64, 16, 64},
      {"empty primed chunk", Layout::kPrimed, {}, 64, 16, 64},
      {"flag byte, initial value cut", Layout::kPrimed, {0x00, 0x12}, 64, 16, 64},
      {"no flag byte, initial value cut", Layout::kPrimed, {0x80}, 64, 16, 64},
  };
  for (const Case& c : cases) {
    G726Decoder decoder;
    const Decoded d =
        Decode(decoder, c.layout, c.source, c.count, c.width, false, c.output_samples);
    EXPECT_EQ(d.result, 0u) << c.name;
    EXPECT_TRUE(AllUnwritten(d.bytes) && d.guard_intact) << c.name;
  }
}

TEST(G726Decoder, PrimedHeaderForms) {
  const std::vector<std::uint8_t> codes = {0x5A, 0x3C, 0x96, 0x0F, 0xF0, 0x81};
  auto with = [&](const std::vector<std::uint8_t>& header) {
    std::vector<std::uint8_t> chunk = header;
    for (const std::uint8_t code : codes) chunk.push_back(code);
    return chunk;
  };
  G726Decoder decoder;
  // 16 code words take 6 bytes.
  const Decoded flagged = Decode(decoder, Layout::kPrimed, with({0x00, 0x80, 0x21}), 16);
  EXPECT_EQ(flagged.result, 9u);
  // Bit 7 set, bit 6 clear: no flag byte, that byte is the initial value's high byte.
  const Decoded bare_header = Decode(decoder, Layout::kPrimed, with({0x80, 0x21}), 16);
  EXPECT_EQ(bare_header.result, 8u);
  EXPECT_EQ(bare_header.samples, flagged.samples);
  // The flag byte's other bits mean nothing.
  EXPECT_EQ(Decode(decoder, Layout::kPrimed, with({0x7F, 0x80, 0x21}), 16).samples,
            flagged.samples);
  // The initial value matters: the same codes after another one decode otherwise.
  EXPECT_NE(Decode(decoder, Layout::kPrimed, with({0x00, 0x10, 0x00}), 16).samples,
            flagged.samples);
  // With count <= 0 only the header is read.
  EXPECT_EQ(Decode(decoder, Layout::kPrimed, with({0x00, 0x80, 0x21}), 0).result, 3u);
  EXPECT_EQ(Decode(decoder, Layout::kPrimed, {0x80, 0x21}, -1).result, 2u);
}

TEST(G726Decoder, SilentPrimedChunksTakeOneByteAndLeaveTheFilterAlone) {
  for (const std::uint8_t first : {std::uint8_t{0xC0}, std::uint8_t{0xC5}, std::uint8_t{0xFF}}) {
    for (const std::int32_t width : {16, 8}) {
      G726Decoder decoder;
      const Decoded d = Decode(decoder, Layout::kPrimed, {first, 0x12, 0x34}, 40, width, true);
      EXPECT_EQ(d.result, 1u);
      const std::uint8_t silence = width == 16 ? 0x00 : LinearToAlaw(0);
      EXPECT_EQ(d.bytes, std::vector<std::uint8_t>(d.bytes.size(), silence));
      EXPECT_TRUE(d.guard_intact);
    }
  }
  // A silent chunk between two chunks does not disturb the filter's history.
  const auto chunk = BareChunk(100, 3);
  G726Decoder with_silence;
  G726Decoder without;
  std::vector<std::uint8_t> primed = {0x00, 0x00, 0x00};
  for (const std::uint8_t code : chunk) primed.push_back(code);
  Decode(with_silence, Layout::kPrimed, primed, 200, 16, true);
  Decode(without, Layout::kPrimed, primed, 200, 16, true);
  Decode(with_silence, Layout::kPrimed, {0xC0}, 200, 16, true);
  EXPECT_EQ(Decode(with_silence, Layout::kPrimed, primed, 200, 16, true).samples,
            Decode(without, Layout::kPrimed, primed, 200, 16, true).samples);
}

// Code words run across byte boundaries; the bits left over in the last byte are ignored but
// the byte counts as used.
TEST(G726Decoder, CodeWordsPackMostSignificantBitFirst) {
  // 0b000'001'01 0b0'011'100'1 0b01'110'111: code words 0 1 2 3 4 5 6 7.
  const std::vector<std::uint8_t> packed = {0x05, 0x39, 0x77};
  G726State state;
  std::vector<std::int16_t> expected;
  for (std::uint32_t code = 0; code < 8; ++code) expected.push_back(G726Decode(state, code));
  G726Decoder decoder;
  EXPECT_EQ(Decode(decoder, Layout::kBare, packed, 8).samples, expected);

  struct Case {
    std::int32_t count;
    std::size_t bytes;
  };
  for (const Case c : {Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{8, 3}, Case{9, 4}, Case{21, 8}}) {
    auto chunk = BareChunk(static_cast<std::size_t>(c.count), 5);
    ASSERT_EQ(chunk.size(), c.bytes);
    const Decoded clean = Decode(decoder, Layout::kBare, chunk, c.count);
    EXPECT_EQ(clean.result, c.bytes) << c.count;
    chunk.back() = static_cast<std::uint8_t>(
        chunk.back() | (0xFFu >> ((3 * c.count) % 8 == 0 ? 8 : (3 * c.count) % 8)));
    chunk.push_back(0xAB);  // a byte beyond the code words is never used
    const Decoded noisy = Decode(decoder, Layout::kBare, chunk, c.count);
    EXPECT_EQ(noisy.result, c.bytes) << c.count;
    EXPECT_EQ(noisy.samples, clean.samples) << c.count;
  }
}

// The chunk decoder runs its own form of the coder (lanes, a branch for the tone detector, one
// for the signal's limit); it must give what the one-word coder gives on every path: random
// streams that hit the limit, and a tone that sets the tone detector and then breaks off, so
// that a transition resets the predictor.
TEST(G726Decoder, ChunksDecodeAsTheOneWordCoder) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> codes;
  };
  std::vector<Case> cases;
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    cases.push_back({"random", test::RandomCodes(3001, 3, seed)});
  }
  for (const double step : {0.55, 1.3, 2.4}) {
    std::vector<std::int16_t> tone(3000);
    for (std::size_t i = 0; i < tone.size(); ++i) {
      const double level = i < 2000 ? 6000.0 : 24000.0;
      tone[i] = static_cast<std::int16_t>(
          std::lround(level * std::sin(step * static_cast<double>(i) * (i < 2000 ? 1.0 : 0.3))));
    }
    G726State encoder;
    std::vector<std::uint8_t> codes;
    for (const std::int16_t sample : tone) {
      codes.push_back(static_cast<std::uint8_t>(G726Encode(encoder, sample)));
    }
    cases.push_back({"tone", codes});
  }

  int clamped = 0;
  int tone_seen = 0;
  int transitions = 0;
  for (const Case& c : cases) {
    G726State state;
    std::vector<std::int16_t> expected;
    for (const std::uint8_t code : c.codes) {
      const bool tone_before = state.td != 0;
      const bool predictor_before = state.a[0] != 0 || state.a[1] != 0;
      expected.push_back(G726Decode(state, code));
      clamped += std::abs(expected.back()) == 32764 ? 1 : 0;
      tone_seen += tone_before ? 1 : 0;
      transitions += tone_before && predictor_before && state.a[0] == 0 && state.a[1] == 0;
    }
    std::vector<std::uint32_t> fields(c.codes.begin(), c.codes.end());
    const auto chunk = test::PackMsbFirst(fields, std::vector<unsigned>(fields.size(), 3));
    G726Decoder decoder;
    const auto count = static_cast<std::int32_t>(c.codes.size());
    EXPECT_EQ(Decode(decoder, Layout::kBare, chunk, count).samples, expected) << c.name;
  }
  EXPECT_GT(clamped, 0);
  EXPECT_GT(tone_seen, 0);
  EXPECT_GT(transitions, 0);
}

TEST(G726Decoder, EveryChunkStartsFromAFreshCoder) {
  const auto chunk = BareChunk(300, 8);
  G726Decoder decoder;
  const Decoded first = Decode(decoder, Layout::kBare, chunk, 300);
  EXPECT_EQ(Decode(decoder, Layout::kBare, chunk, 300).samples, first.samples);
}

// The reconstructed signal is held to 14 bits, so outputs never pass +-32764.
TEST(G726Decoder, OutputIsHeldToTheClampedRange) {
  struct Case {
    std::uint32_t code;  // the largest positive (3) or negative (4) step, over and over
    std::int16_t extreme;
  };
  for (const Case c : {Case{3, 32764}, Case{4, -32764}}) {
    const std::vector<std::uint8_t> chunk =
        test::PackMsbFirst(std::vector<std::uint32_t>(800, c.code), std::vector<unsigned>(800, 3));
    G726Decoder decoder;
    const Decoded d = Decode(decoder, Layout::kBare, chunk, 800);
    const auto [low, high] = std::minmax_element(d.samples.begin(), d.samples.end());
    EXPECT_GE(*low, -32764);
    EXPECT_LE(*high, 32764);
    EXPECT_TRUE(*high == c.extreme || *low == c.extreme) << c.code;
  }
}

// With rate doubling each code word is decoded, limited to +-25000 and run through the
// filter twice; the filter's history then runs on into the next chunk.
TEST(G726Decoder, RateDoublingFiltersEachDecodedSampleTwice) {
  // A tone loud enough that decoded samples pass 25000.
  std::vector<std::int16_t> loud(400);
  for (std::size_t i = 0; i < loud.size(); ++i) {
    loud[i] = static_cast<std::int16_t>(31000.0 * std::sin(static_cast<double>(i) * 0.2));
  }
  std::vector<std::uint8_t> chunk(G726CodeBytes(loud.size()));
  EncodeG726BareChunk(loud, chunk);
  G726Decoder plain;
  const Decoded coded = Decode(plain, Layout::kBare, chunk, 400);
  ASSERT_GT(*std::max_element(coded.samples.begin(), coded.samples.end()), 25000);

  InterpolationFilter filter;
  std::vector<std::int16_t> expected;
  for (int pass = 0; pass < 2; ++pass) {
    for (const std::int16_t s : coded.samples) {
      const std::int32_t input = InterpolationFilter::Limit(s);
      expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
      expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
    }
  }
  G726Decoder decoder;
  const Decoded first = Decode(decoder, Layout::kBare, chunk, 800, 16, true);
  EXPECT_EQ(first.result, chunk.size());
  const Decoded second = Decode(decoder, Layout::kBare, chunk, 800, 16, true);
  std::vector<std::int16_t> both = first.samples;
  both.insert(both.end(), second.samples.begin(), second.samples.end());
  EXPECT_EQ(both, expected);
  // A fresh decoder has no history, so the second chunk alone starts differently.
  G726Decoder fresh;
  EXPECT_NE(Decode(fresh, Layout::kBare, chunk, 800, 16, true).samples, second.samples);
}

TEST(G726Decoder, OddCountWithRateDoublingEndsAtCount) {
  const auto chunk = BareChunk(50, 6);
  G726Decoder even;
  const Decoded full = Decode(even, Layout::kBare, chunk, 100, 16, true);
  G726Decoder odd;
  const Decoded cut = Decode(odd, Layout::kBare, chunk, 99, 16, true);
  EXPECT_TRUE(cut.guard_intact);
  EXPECT_EQ(cut.result, chunk.size());
  EXPECT_EQ(cut.samples, std::vector<std::int16_t>(full.samples.begin(), full.samples.end() - 1));
}

TEST(G726Decoder, ShortChunksEndInSilence) {
  const auto chunk = BareChunk(64, 4);  // 24 bytes
  G726Decoder decoder;
  const Decoded full = Decode(decoder, Layout::kBare, chunk, 64);
  struct Case {
    std::size_t bytes;
    std::size_t decoded;  // whole code words in that many bytes
  };
  for (const Case c : {Case{3, 8}, Case{4, 10}, Case{1, 2}, Case{23, 61}}) {
    const std::vector<std::uint8_t> part(chunk.begin(),
                                         chunk.begin() + static_cast<std::ptrdiff_t>(c.bytes));
    const Decoded d = Decode(decoder, Layout::kBare, part, 64);
    EXPECT_EQ(d.result, (c.decoded * 3 + 7) / 8) << c.bytes;
    std::vector<std::int16_t> expected(
        full.samples.begin(), full.samples.begin() + static_cast<std::ptrdiff_t>(c.decoded));
    expected.resize(64, 0);
    EXPECT_EQ(d.samples, expected) << c.bytes;
  }
  // A primed chunk whose code bytes are missing entirely is all silence after its header.
  const Decoded header_only = Decode(decoder, Layout::kPrimed, {0x00, 0x12, 0x34}, 10);
  EXPECT_EQ(header_only.result, 3u);
  EXPECT_EQ(header_only.samples, std::vector<std::int16_t>(10, 0));
}

TEST(G726Decoder, SampleWidthEightWritesAlawOfTheSixteenBitSamples) {
  const auto chunk = BareChunk(120, 7);
  for (const bool interpolate : {false, true}) {
    G726Decoder wide;
    G726Decoder narrow;
    const Decoded pcm = Decode(wide, Layout::kBare, chunk, 240, 16, interpolate);
    const Decoded alaw = Decode(narrow, Layout::kBare, chunk, 240, 8, interpolate);
    EXPECT_EQ(alaw.result, pcm.result);
    EXPECT_TRUE(alaw.guard_intact);
    std::vector<std::uint8_t> expected;
    for (std::size_t i = 0; i < 240; ++i) {
      // Without rate doubling only 120 code words exist: the rest is A-law silence.
      expected.push_back(LinearToAlaw(pcm.samples[i]));
    }
    EXPECT_EQ(alaw.bytes, expected) << interpolate;
  }
}

}  // namespace
}  // namespace velmora
