// The G.726 coder against spandsp, an established implementation of the standard, on streams
// whose reconstructed signal stays inside the 14-bit range (where our clamp never acts).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "audio/g711.h"
#include "audio/g726_core.h"
#include "audio/g726_decoder.h"
#include "audio/g726_encoder.h"
#include "tests/audio/spandsp_reference.h"
#include "tests/audio/test_signals.h"

namespace velmora {
namespace {

using test::MakeSpandspG726;

struct ReferenceDecode {
  std::vector<std::int16_t> samples;
  std::size_t in_range = 0;  // samples before the signal first left the 14-bit range
};

// spandsp decoding one code word per call, noting where SR first leaves the range.
ReferenceDecode SpandspDecode(const std::vector<std::uint8_t>& codes) {
  auto decoder = MakeSpandspG726(G726_PACKING_NONE);
  ReferenceDecode result;
  result.in_range = codes.size();
  for (std::size_t i = 0; i < codes.size(); ++i) {
    std::int16_t sample = 0;
    g726_decode(decoder.get(), &sample, &codes[i], 1);
    result.samples.push_back(sample);
    if (result.in_range == codes.size() && test::SpandspSignalLeftRange(*decoder)) {
      result.in_range = i;
    }
  }
  return result;
}

std::vector<std::uint8_t> SpandspEncode(const std::vector<std::int16_t>& samples) {
  auto encoder = MakeSpandspG726(G726_PACKING_NONE);
  std::vector<std::uint8_t> codes(samples.size());
  g726_encode(encoder.get(), codes.data(), samples.data(), static_cast<int>(samples.size()));
  return codes;
}

std::vector<std::int16_t> OurDecode(const std::vector<std::uint8_t>& codes) {
  G726State state;
  std::vector<std::int16_t> samples;
  for (const std::uint8_t code : codes) samples.push_back(G726Decode(state, code));
  return samples;
}

TEST(G726Reference, SpeechCodedBySpandspDecodesAlikeAndNeverReachesTheClamp) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const auto speech = test::SpeechLike(16000, seed, seed % 2 == 0 ? 20000.0 : 8000.0);
    const auto codes = SpandspEncode(speech);
    const ReferenceDecode reference = SpandspDecode(codes);
    ASSERT_EQ(reference.in_range, codes.size()) << "seed " << seed;
    EXPECT_EQ(OurDecode(codes), reference.samples) << "seed " << seed;
  }
}

// Random code words, each redrawn while it would take spandsp's reconstructed signal out of
// the 14-bit range: random streams, but ones our clamp never touches.
std::vector<std::uint8_t> RandomInRangeCodes(std::size_t count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<unsigned> pick(0, 7);
  auto decoder = MakeSpandspG726(G726_PACKING_NONE);
  std::vector<std::uint8_t> codes;
  while (codes.size() < count) {
    for (;;) {
      const auto code = static_cast<std::uint8_t>(pick(random));
      g726_state_t trial = *decoder;
      std::int16_t sample = 0;
      g726_decode(&trial, &sample, &code, 1);
      if (!test::SpandspSignalLeftRange(trial)) {
        *decoder = trial;
        codes.push_back(code);
        break;
      }
    }
  }
  return codes;
}

TEST(G726Reference, RandomCodeStreamsDecodeAlike) {
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    const auto codes = RandomInRangeCodes(4000, seed);
    const ReferenceDecode reference = SpandspDecode(codes);
    ASSERT_EQ(reference.in_range, codes.size());
    EXPECT_EQ(OurDecode(codes), reference.samples) << "seed " << seed;
  }
}

// Unrestricted random streams leave the range within a few hundred samples; up to there they
// decode alike, and from there on the clamp makes them differ.
TEST(G726Reference, UnrestrictedRandomStreamsAgreeUpToTheClamp) {
  int differed = 0;
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    const auto codes = test::RandomCodes(4000, 3, seed);
    const ReferenceDecode reference = SpandspDecode(codes);
    const auto ours = OurDecode(codes);
    for (std::size_t i = 0; i < reference.in_range; ++i) {
      ASSERT_EQ(ours[i], reference.samples[i]) << "seed " << seed << " sample " << i;
    }
    differed += ours != reference.samples ? 1 : 0;
  }
  EXPECT_GT(differed, 0);
}

TEST(G726Reference, EncoderMatchesSpandspOnSpeech) {
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const auto speech = test::SpeechLike(16000, seed, seed % 2 == 0 ? 20000.0 : 8000.0);
    const auto reference = SpandspEncode(speech);
    ASSERT_EQ(SpandspDecode(reference).in_range, reference.size());
    G726State state;
    std::vector<std::uint8_t> ours;
    for (const std::int16_t sample : speech) {
      ours.push_back(static_cast<std::uint8_t>(G726Encode(state, sample)));
    }
    EXPECT_EQ(ours, reference) << "seed " << seed;
  }
}

// Bare chunks are packed most significant bit first, as spandsp's left packing is.
TEST(G726Reference, BareChunksMatchSpandspLeftPacking) {
  const auto speech = test::SpeechLike(8 * 1024, 9, 15000.0);
  G726Decoder decoder;
  for (std::size_t at = 0; at < speech.size(); at += 1024) {
    const std::span<const std::int16_t> chunk(speech.data() + at, 1024);
    auto encoder = MakeSpandspG726(G726_PACKING_LEFT);
    std::vector<std::uint8_t> packed(G726CodeBytes(chunk.size()));
    ASSERT_EQ(g726_encode(encoder.get(), packed.data(), chunk.data(), 1024), 384);

    std::vector<std::uint8_t> ours(packed.size());
    ASSERT_EQ(EncodeG726BareChunk(chunk, ours), packed.size());
    EXPECT_EQ(ours, packed);

    auto reference_decoder = MakeSpandspG726(G726_PACKING_LEFT);
    std::vector<std::int16_t> expected(1024);
    ASSERT_EQ(g726_decode(reference_decoder.get(), expected.data(), packed.data(), 384), 1024);
    std::vector<std::int16_t> decoded(1024);
    ASSERT_EQ(decoder.DecodeBareChunk(packed, 1024, 16, std::as_writable_bytes(std::span(decoded)),
                                      false),
              384u);
    EXPECT_EQ(decoded, expected);
  }
}

// Priming encodes the initial value 20 times; spandsp's encoder state after the same 20
// samples, handed to its decoder, must decode the chunk's code words alike.
TEST(G726Reference, PrimedChunksMatchSpandspPrimedByItsEncoder) {
  const auto speech = test::SpeechLike(1024, 4, 12000.0);
  int compared = 0;
  for (const std::int16_t initial :
       {std::int16_t{0}, std::int16_t{1234}, std::int16_t{-20000}, std::int16_t{-1},
        std::int16_t{16000}, std::int16_t{-32768}, std::int16_t{32767}}) {
    std::vector<std::uint8_t> chunk(G726PrimedChunkBytes(speech.size(), initial));
    ASSERT_EQ(EncodeG726PrimedChunk(speech, initial, chunk), chunk.size());

    auto primer = MakeSpandspG726(G726_PACKING_NONE);
    bool left_range = false;
    for (int i = 0; i < G726Decoder::kPrimingSteps; ++i) {
      std::uint8_t discarded = 0;
      g726_encode(primer.get(), &discarded, &initial, 1);
      left_range = left_range || test::SpandspSignalLeftRange(*primer);
    }
    // A step to full scale overshoots the range while priming; there the clamp decides.
    if (left_range) continue;
    ++compared;
    auto reference = MakeSpandspG726(G726_PACKING_LEFT);
    test::CopySpandspCoderState(*primer, *reference);
    const std::size_t header = chunk.size() - G726CodeBytes(speech.size());
    std::vector<std::int16_t> expected(speech.size());
    g726_decode(reference.get(), expected.data(), chunk.data() + header,
                static_cast<int>(chunk.size() - header));

    G726Decoder decoder;
    std::vector<std::int16_t> decoded(speech.size());
    ASSERT_EQ(decoder.DecodePrimedChunk(chunk, static_cast<std::int32_t>(decoded.size()), 16,
                                        std::as_writable_bytes(std::span(decoded)), false),
              chunk.size());
    EXPECT_EQ(decoded, expected) << "initial value " << initial;
  }
  EXPECT_GE(compared, 5);
}

TEST(G711Reference, AlawMatchesSpandspForEverySample) {
  for (std::int32_t value = -32768; value <= 32767; ++value) {
    ASSERT_EQ(LinearToAlaw(static_cast<std::int16_t>(value)), linear_to_alaw(value)) << value;
  }
}

// A few points of the standard's table, derived by hand: segment boundaries and both ends.
TEST(G711Reference, AlawKnownCodes) {
  struct Case {
    std::int16_t sample;
    std::uint8_t code;
  };
  for (const Case c : {Case{0, 0xD5}, Case{-1, 0x55}, Case{7, 0xD5}, Case{16, 0xD4},
                       Case{255, 0xDA}, Case{256, 0xC5}, Case{32767, 0xAA}, Case{-32768, 0x2A}}) {
    EXPECT_EQ(LinearToAlaw(c.sample), c.code) << c.sample;
  }
}

}  // namespace
}  // namespace velmora
