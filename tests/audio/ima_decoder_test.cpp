/*
 * Checks an IMA ADPCM chunk decoder by building chunks bit by bit, decoding them into guarded
 * buffers and comparing the samples with a plain loop that calls ImaDecode one code word at a
 * time. A chunk starts with four flag bits, then start states, then code words; its length in
 * samples is split into quarters that the flags can silence. Where the output rate is doubled, the
 * expected samples come from a separate InterpolationFilter fed in step with the plain loop. A
 * decoder needs SetStreamFormat before it can decode, and its filter history outlives a chunk, so
 * tests that compare doubled output must mind which decoder they reuse.
 */
#include "audio/ima_decoder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/ima_core.h"
#include "audio/interpolation_filter.h"
#include "tests/audio/test_signals.h"

namespace velmora {
namespace {

using test::PackMsbFirst;

// A chunk as fields: flags, optional start states, code words.
struct ChunkSpec {
  // Four bits, the highest for the first quarter: 8 silences quarter 0 and 1 silences quarter 3.
  // Bit 8 also means that no start state is stored, so starts must then stay empty or its bits
  // would be read as code words.
  std::uint32_t flags = 0;
  std::vector<std::pair<std::int8_t, std::uint8_t>> starts;  // per channel: high byte, index
  std::vector<std::uint32_t> codes;                          // interleaved per channel
  unsigned width = 4;
};

// Lays the fields end to end with no alignment between them: 4 bits of flags, 8 + 7 bits per start
// state, then the code words. A mono header thus ends at bit 19 and a stereo one at bit 34, both
// in the middle of a byte.
std::vector<std::uint8_t> Pack(const ChunkSpec& spec) {
  std::vector<std::uint32_t> fields = {spec.flags};
  std::vector<unsigned> widths = {4};
  for (const auto& [high, index] : spec.starts) {
    // The cast keeps a negative high byte within its 8-bit field: -2 becomes 0xFE instead of being
    // sign-extended to 32 bits.
    fields.insert(fields.end(), {static_cast<std::uint8_t>(high), index});
    widths.insert(widths.end(), {8, 7});
  }
  for (const std::uint32_t code : spec.codes) {
    fields.push_back(code);
    widths.push_back(spec.width);
  }
  return PackMsbFirst(fields, widths);
}

struct Decoded {
  // Counts samples, not bytes read: a successful call returns the requested count even if part of
  // the output is silence, and a refused call returns 0.
  std::int32_t result = 0;
  std::vector<std::int16_t> samples;
  bool guard_intact = true;
};

// Not zero, because the decoder writes zeros for silence and those have to be told apart from
// samples it never touched.
constexpr std::int16_t kUnwritten = 0x5A5A;

// Runs one chunk through the decoder with an output span cut from a larger marked buffer. By
// default the span holds exactly count samples; output_samples overrides that, so a test can offer
// too little room, or real room together with a count of zero or less.
Decoded Decode(ImaDecoder& decoder, const std::vector<std::uint8_t>& chunk, std::int32_t count,
               bool interpolate = false, std::int32_t sample_width = 16,
               std::size_t output_samples = SIZE_MAX) {
  // A negative count is turned into 0 before the cast, which would otherwise make it a huge size.
  const std::size_t size =
      output_samples != SIZE_MAX ? output_samples : static_cast<std::size_t>(count > 0 ? count : 0);
  // The 8 extra samples lie past the span given to the decoder, so an overrun of up to that many
  // changes a marker instead of going beyond the vector.
  std::vector<std::int16_t> buffer(size + 8, kUnwritten);
  Decoded d;
  d.result = decoder.DecodeImaChunk(chunk, std::span(buffer.data(), size), count, sample_width,
                                    interpolate);
  for (std::size_t i = size; i < buffer.size(); ++i) {
    if (buffer[i] != kUnwritten) d.guard_intact = false;
  }
  d.samples.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size));
  return d;
}

// Decoding from a start state, one code word after another, the plain way.
std::vector<std::int16_t> Plain(ImaChannel channel, const std::vector<std::uint32_t>& codes,
                                unsigned width) {
  // The channel came in by value, so predictor and step index advance in a local copy, and a
  // shared start state such as kStart can be used again by the next call.
  std::vector<std::int16_t> out;
  for (const std::uint32_t code : codes) {
    out.push_back(static_cast<std::int16_t>(ImaDecode(channel, code, width)));
  }
  return out;
}

std::vector<std::uint32_t> Codes(std::size_t count, unsigned width, std::uint32_t seed) {
  const auto random = test::RandomCodes(count, width, seed);
  return {random.begin(), random.end()};
}

std::vector<std::int16_t> Zeros(std::size_t n) {
  return std::vector<std::int16_t>(n, 0);
}

std::vector<std::int16_t> Join(std::vector<std::int16_t> a, const std::vector<std::int16_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Takes the half-open range from..to, so neighbouring slices such as 0-50 and 50-75 neither
// overlap nor leave a gap.
std::vector<std::uint32_t> Slice(const std::vector<std::uint32_t>& v, std::size_t from,
                                 std::size_t to) {
  return {v.begin() + static_cast<std::ptrdiff_t>(from),
          v.begin() + static_cast<std::ptrdiff_t>(to)};
}

TEST(ImaDecoder, RefusedCallsReturnZeroAndWriteNothing) {
  const auto mono = Pack({0, {{10, 20}}, Codes(40, 4, 1)});
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t channels;
    std::vector<std::uint8_t> chunk;
    std::int32_t count;
    std::int32_t sample_width;
    std::size_t output;
  };
  // The last two chunks stop inside their headers. 0x01 has flags 0, so a start state must follow,
  // but 8 bits are there where mono needs 19; three bytes give 24 bits, enough for the first start
  // state but not for the 34 bits stereo needs. The cases with a count of 0 or -3 still offer 40
  // samples, so that a stray write would show.
  const std::vector<Case> cases = {
      {"no stream header yet", 0, 0, mono, 40, 16, 40},
      {"width 1", 1, 1, mono, 40, 16, 40},
      {"width 6", 6, 1, mono, 40, 16, 40},
      {"three channels", 4, 3, mono, 40, 16, 40},
      {"sample width 8", 4, 1, mono, 40, 8, 40},
      {"count 0", 4, 1, mono, 0, 16, 40},
      {"count -3", 4, 1, mono, -3, 16, 40},
      {"output one short", 4, 1, mono, 40, 16, 39},
      {"empty chunk", 4, 1, {}, 40, 16, 40},
      {"start state cut", 4, 1, {0x01}, 40, 16, 40},
      {"second start state cut", 4, 2, {0x01, 0x02, 0x03}, 40, 16, 40},
  };
  for (const Case& c : cases) {
    ImaDecoder decoder;
    decoder.SetStreamFormat(c.width, c.channels);
    const Decoded d = Decode(decoder, c.chunk, c.count, false, c.sample_width, c.output);
    EXPECT_EQ(d.result, 0) << c.name;
    EXPECT_EQ(d.samples, std::vector<std::int16_t>(c.output, kUnwritten)) << c.name;
  }
}

// The first code word of a mono 4-bit chunk starts at bit 19, after 4 + 8 + 7 bits; from
// predictor 0 and step 7, code word 0111 adds 7 + 3 + 1.
TEST(ImaDecoder, FirstCodeWordFollowsTheStartState) {
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  const Decoded d = Decode(decoder, Pack({0, {{0, 0}}, {7}}), 1);
  EXPECT_EQ(d.result, 1);
  EXPECT_EQ(d.samples, std::vector<std::int16_t>{11});
  // Start predictor is the high byte times 256; code word 0 at step 16 adds 16 / 8.
  const Decoded shifted = Decode(decoder, Pack({0, {{-2, 8}}, {0}}), 1);
  // The high byte is signed: 0xFE has to come back as -2 and give -512, not 254 * 256.
  EXPECT_EQ(shifted.samples, std::vector<std::int16_t>{-512 + 2});
}

TEST(ImaDecoder, TwoBitCodeWords) {
  struct Case {
    std::uint32_t code;
    std::int16_t sample;  // from predictor 0 at step 50 (index 20)
  };
  // The high bit is the sign and the low bit adds a whole step to the half step that is always
  // there: 01 gives 50 + 25 = 75, 00 gives 25, and 10 gives -25.
  for (const Case c : {Case{0b01, 75}, Case{0b11, -75}, Case{0b00, 25}, Case{0b10, -25}}) {
    ImaDecoder decoder;
    decoder.SetStreamFormat(2, 1);
    EXPECT_EQ(Decode(decoder, Pack({0, {{0, 20}}, {c.code}, 2}), 1).samples,
              std::vector<std::int16_t>{c.sample})
        << c.code;
  }
}

TEST(ImaDecoder, SilentQuarters) {
  struct Case {
    const char* name;
    std::uint32_t flags;
    std::int32_t count;
    // Expected output from the code words: decoded stretches and zero stretches.
    std::vector<std::int16_t> (*expected)(const std::vector<std::uint32_t>& codes);
    // Code words stored in the chunk. A silent quarter has none, so 100 samples with one silent
    // quarter take 75.
    std::size_t codes_used;
  };
  // Has to match the {10, 30} packed into the chunk below. Being static, it can be used by the
  // lambdas without a capture, which they need to convert to plain function pointers.
  static constexpr ImaChannel kStart{10 * 256, 30};
  const std::vector<Case> cases = {
      {"all four silent, no state read", 0xF, 12,
       [](const std::vector<std::uint32_t>&) { return Zeros(12); }, 0},
      {"quarter 0: codes follow the flags, from predictor 0 and step index 0", 0x8, 8,
       [](const std::vector<std::uint32_t>& c) {
         return Join(Zeros(2), Plain({}, Slice(c, 0, 6), 4));
       },
       6},
      {"quarter 2 of 100: 50-74 silent, 75 on from a fresh state", 0x2, 100,
       [](const std::vector<std::uint32_t>& c) {
         // Words 50 to 74 of the stream belong to positions 75 to 99, because the silent quarter
         // consumed none. Decoding does not carry on from the state reached at position 49 but
         // restarts from predictor 0 and step index 0.
         return Join(Join(Plain(kStart, Slice(c, 0, 50), 4), Zeros(25)),
                     Plain({}, Slice(c, 50, 75), 4));
       },
       75},
      {"quarter 3 of 10 runs to the end", 0x1, 10,
       [](const std::vector<std::uint32_t>& c) {
         // A quarter is count / 4 rounded down, here 2, so quarter 3 starts at 6. It also takes
         // the remainder of the division, which makes it 4 samples long instead of 2.
         return Join(Plain(kStart, Slice(c, 0, 6), 4), Zeros(4));
       },
       6},
      {"count 3: quarters of length 0, nothing silent", 0x7, 3,
       [](const std::vector<std::uint32_t>& c) { return Plain(kStart, Slice(c, 0, 3), 4); }, 3},
      {"count 3, no start state: predictor 0, step index 0", 0xF, 3,
       [](const std::vector<std::uint32_t>& c) { return Plain({}, Slice(c, 0, 3), 4); }, 3},
  };
  for (const Case& c : cases) {
    const auto codes = Codes(static_cast<std::size_t>(c.count), 4, 11);
    ChunkSpec spec{c.flags, {}, Slice(codes, 0, c.codes_used)};
    if ((c.flags & 8) == 0) spec.starts = {{10, 30}};
    ImaDecoder decoder;
    decoder.SetStreamFormat(4, 1);
    const Decoded d = Decode(decoder, Pack(spec), c.count);
    EXPECT_EQ(d.result, c.count) << c.name;
    EXPECT_EQ(d.samples, c.expected(codes)) << c.name;
  }
}

// A silent quarter clears the filter; all four silent leaves it all zero.
TEST(ImaDecoder, SilentQuartersClearTheFilter) {
  ImaDecoder decoder;
  decoder.SetStreamFormat(3, 1);
  Decode(decoder, Pack({0, {{40, 50}}, Codes(20, 3, 2), 3}), 40, true);
  // Without history in the filter at this point, the at-rest check at the end would pass even if
  // silence cleared nothing.
  ASSERT_FALSE(decoder.filter().at_rest());
  // One byte is a whole chunk here: the upper four bits silence all the quarters, so neither start
  // states nor code words are needed.
  const Decoded d = Decode(decoder, {0xF0}, 40, true);
  EXPECT_EQ(d.samples, Zeros(40));
  EXPECT_TRUE(decoder.filter().at_rest());
}

// The mono decoder gets the left channel's start state and words alone and must give the same
// samples. The right channel has a different start state and other words, so mixing up the
// channels would show.
TEST(ImaDecoder, StereoReadsBothChannelsAndPlaysTheFirst) {
  for (unsigned width = 2; width <= 5; ++width) {
    const auto left = Codes(64, width, 3);
    const auto right = Codes(64, width, 4);
    std::vector<std::uint32_t> interleaved;
    for (std::size_t i = 0; i < left.size(); ++i)
      interleaved.insert(interleaved.end(), {left[i], right[i]});
    ImaDecoder stereo;
    stereo.SetStreamFormat(width, 2);
    ImaDecoder mono;
    mono.SetStreamFormat(width, 1);
    // A silent quarter in the middle: both channels restart, the right one's words still skip.
    for (const std::uint32_t flags : {0u, 2u}) {
      // With flags 2 a quarter is 16 samples, so positions 32 to 47 are silent and position 48
      // takes pair 32. The 16 pairs left at the end of the chunk are not used.
      const Decoded both =
          Decode(stereo, Pack({flags, {{5, 9}, {-5, 80}}, interleaved, width}), 64);
      const Decoded one = Decode(mono, Pack({flags, {{5, 9}}, left, width}), 64);
      EXPECT_EQ(both.samples, one.samples) << "width " << width << " flags " << flags;
    }
  }
}

// Code words are read in groups while eight bytes are left and one by one after that: for
// every width and channel count, with and without rate doubling, a chunk cut at every byte
// decodes what it holds exactly as one code word after another, then silence.
TEST(ImaDecoder, GroupedReadsMatchOneWordAtATimeAtEveryCut) {
  constexpr std::size_t kWords = 240;  // quarters long enough for a group of every width
  for (unsigned width = 2; width <= 5; ++width) {
    for (unsigned channels = 1; channels <= 2; ++channels) {
      const auto left = Codes(kWords, width, 20 + width);
      std::vector<std::uint32_t> codes;
      for (const std::uint32_t code : left) {
        codes.push_back(code);
        // Flipping the lowest bit makes the right word differ from the left one in each pair, so
        // taking a word from the wrong channel gives a wrong value.
        if (channels == 2) codes.push_back(code ^ 1u);
      }
      ChunkSpec spec{0, {{-30, 60}}, codes, width};
      if (channels == 2) spec.starts.push_back({7, 7});
      const auto whole = Pack(spec);
      const std::size_t header_bits = 4 + 15 * channels;
      // Starts at the smallest size that holds the whole header, 3 bytes for mono and 5 for
      // stereo, since a shorter chunk would be refused instead of ending in silence.
      for (std::size_t size = (header_bits + 7) / 8; size <= whole.size(); ++size) {
        const std::vector<std::uint8_t> cut(whole.begin(),
                                            whole.begin() + static_cast<std::ptrdiff_t>(size));
        // A stereo sample counts only if both of its words fit. The cap is needed because padding
        // can look like words: at width 2, mono, the full chunk is 499 bits in 63 bytes, and (504
        // - 19) / 2 would give 242 words instead of 240.
        const std::size_t held = std::min(kWords, (size * 8 - header_bits) / (width * channels));
        const auto plain = Plain({-30 * 256, 60}, Slice(left, 0, held), width);
        for (const bool doubled : {false, true}) {
          // The odd count, 479, makes the last doubled pair stop after its first sample, which
          // also tests the limit in the middle of a pair.
          const auto count = static_cast<std::int32_t>(doubled ? 2 * kWords - 1 : kWords);
          ImaDecoder decoder;
          decoder.SetStreamFormat(width, channels);
          std::vector<std::int16_t> expected;
          InterpolationFilter filter;
          for (const std::int16_t p : plain) {
            const std::int32_t input = InterpolationFilter::Limit(p);
            expected.push_back(static_cast<std::int16_t>(doubled ? filter.Step(input) : p));
            if (doubled) expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
          }
          // Does two jobs: it drops the 480th sample of a full doubled chunk, and it fills a cut
          // chunk up with zeros. The missing part is plain zeros even with rate doubling, not the
          // filter dying away.
          expected.resize(static_cast<std::size_t>(count), 0);
          const Decoded d = Decode(decoder, cut, count, doubled);
          ASSERT_EQ(d.samples, expected) << "width " << width << " channels " << channels
                                         << " bytes " << size << " doubled " << doubled;
          ASSERT_TRUE(d.guard_intact);
        }
      }
    }
  }
}

TEST(ImaDecoder, StartStepIndexAbove88IsTakenAs88) {
  ImaDecoder decoder;
  decoder.SetStreamFormat(5, 1);
  const auto codes = Codes(30, 5, 6);
  // The 7-bit field can hold up to 127, but the step table ends at index 88, so larger values must
  // be limited before they are used to look up a step.
  const Decoded high = Decode(decoder, Pack({0, {{0, 127}}, codes, 5}), 30);
  const Decoded top = Decode(decoder, Pack({0, {{0, 88}}, codes, 5}), 30);
  EXPECT_EQ(high.samples, top.samples);
  EXPECT_EQ(top.samples, Plain({0, 88}, codes, 5));
}

// The predictor saturates at 16 bits and stays there; with rate doubling the filter is fed the
// saturated predictor limited to +-25000, and the predictor keeps its full value.
TEST(ImaDecoder, PredictorSaturates) {
  struct Case {
    std::int8_t high;
    std::uint32_t code;  // the largest step up (7) or down (15)
    std::int16_t extreme;
  };
  for (const Case c : {Case{127, 7, 32767}, Case{-128, 15, -32768}}) {
    ImaDecoder decoder;
    decoder.SetStreamFormat(4, 1);
    // Four steps to the extreme, then one down (up) from it.
    std::vector<std::uint32_t> codes(4, c.code);
    // Flipping bit 3 reverses the sign and keeps the size of the step. At index 88 the change is
    // 32767 + 16383 + 8191 + 4095 = 61436, so from 32767 the predictor falls to -28669. Had the
    // predictor itself been limited to 25000, it would have ended at -32768 instead.
    codes.push_back(c.code ^ 8u);
    const auto chunk = Pack({0, {{c.high, 88}}, codes});
    const Decoded plain = Decode(decoder, chunk, 5);
    EXPECT_EQ(std::vector<std::int16_t>(plain.samples.begin(), plain.samples.begin() + 4),
              std::vector<std::int16_t>(4, c.extreme));
    EXPECT_EQ(plain.samples, Plain({c.high * 256, 88}, codes, 4));

    InterpolationFilter filter;
    std::vector<std::int16_t> expected;
    for (const std::int16_t p : plain.samples) {
      const std::int32_t input = InterpolationFilter::Limit(p);
      expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
      expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
    }
    // The same decoder can be used again because the first pass ran without rate doubling and left
    // the filter at rest, as the fresh filter above assumes.
    EXPECT_EQ(Decode(decoder, chunk, 10, true).samples, expected) << int{c.high};
  }
}

// With rate doubling each predictor, limited to +-25000, feeds the filter twice.
TEST(ImaDecoder, RateDoublingFiltersEachPredictorTwice) {
  const auto codes = Codes(50, 4, 8);
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  // The start predictor is 100 * 256 = 25600, already past the filter's input limit, and 50 code
  // words make 100 samples.
  const Decoded d = Decode(decoder, Pack({0, {{100, 70}}, codes}), 100, true);
  EXPECT_EQ(d.result, 100);
  InterpolationFilter filter;
  std::vector<std::int16_t> expected;
  for (const std::int16_t p : Plain({100 * 256, 70}, codes, 4)) {
    const std::int32_t input = InterpolationFilter::Limit(p);
    expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
    expected.push_back(static_cast<std::int16_t>(filter.Step(input)));
  }
  EXPECT_EQ(d.samples, expected);
}

// count 6, Q = 1: positions 0, 2, 4 are reached, so F = 0x4 (position 1) never applies; with
// F = 0x2 position 2 is silent, decoding resumes at 3 and the pair begun at 5 stops at count.
TEST(ImaDecoder, RateDoublingTestsQuartersOnlyAtPositionsReached) {
  const std::vector<std::uint32_t> codes = {7, 3, 12, 5};
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  // Three words are enough for six samples, one each for positions 0, 2 and 4.
  const Decoded untouched = Decode(decoder, Pack({0x4, {{0, 40}}, Slice(codes, 0, 3)}), 6, true);
  ImaDecoder fresh;
  fresh.SetStreamFormat(4, 1);
  EXPECT_EQ(untouched.samples,
            Decode(fresh, Pack({0x0, {{0, 40}}, Slice(codes, 0, 3)}), 6, true).samples);

  ImaDecoder odd;
  odd.SetStreamFormat(4, 1);
  const Decoded d = Decode(odd, Pack({0x2, {{0, 40}}, Slice(codes, 0, 3)}), 6, true);
  EXPECT_TRUE(d.guard_intact);
  InterpolationFilter filter;
  // Limit is left out because these predictors stay far below 25000: code word 7 at index 40, a
  // step of 337, gives 337 + 168 + 84 + 42 = 631.
  const auto first = static_cast<std::int16_t>(Plain({0, 40}, {codes[0]}, 4)[0]);
  const std::int16_t a = static_cast<std::int16_t>(filter.Step(first));
  const std::int16_t b = static_cast<std::int16_t>(filter.Step(first));
  // The silent position clears the filter as well as the channel state, so the samples from
  // position 3 on must not depend on the first pair.
  filter.Reset();
  const auto after = Plain({}, {codes[1], codes[2]}, 4);
  const std::int16_t c = static_cast<std::int16_t>(filter.Step(after[0]));
  const std::int16_t e = static_cast<std::int16_t>(filter.Step(after[0]));
  // One step only: the second half of this pair would be position 6, past the end of the output.
  const std::int16_t f = static_cast<std::int16_t>(filter.Step(after[1]));
  EXPECT_EQ(d.samples, (std::vector<std::int16_t>{a, b, 0, c, e, f}));
}

TEST(ImaDecoder, FilterHistoryRunsOnAcrossChunks) {
  const auto chunk = Pack({0, {{20, 30}}, Codes(32, 4, 9)});
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  Decode(decoder, chunk, 64, true);
  // The chunk brings its own start state, so the decoded predictors are the same both times and
  // only the filter's history can make this output differ from that of a fresh decoder.
  const Decoded second = Decode(decoder, chunk, 64, true);
  ImaDecoder fresh;
  fresh.SetStreamFormat(4, 1);
  EXPECT_NE(Decode(fresh, chunk, 64, true).samples, second.samples);
  // Without rate doubling chunks do not depend on each other.
  EXPECT_EQ(Decode(decoder, chunk, 32).samples, Decode(fresh, chunk, 32).samples);
}

TEST(ImaDecoder, ShortChunksEndInSilence) {
  const auto codes = Codes(40, 4, 10);
  ImaDecoder decoder;
  decoder.SetStreamFormat(4, 1);
  // 8 bytes hold 19 bits of header and 11 whole code words (19 + 44 + 1 bits).
  auto chunk = Pack({0, {{3, 33}}, codes});
  chunk.resize(8);
  const Decoded d = Decode(decoder, chunk, 40);
  // Running out of code words is not an error: the call still reports all 40 samples, 11 decoded
  // and 29 silent.
  EXPECT_EQ(d.result, 40);
  EXPECT_EQ(d.samples, Join(Plain({3 * 256, 33}, Slice(codes, 0, 11), 4), Zeros(29)));
}

}  // namespace
}  // namespace velmora
