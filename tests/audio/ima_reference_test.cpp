// The IMA decoder against decoders that use the same shift-and-add step arithmetic: spandsp's
// DVI4 and libavcodec's QuickTime IMA (4-bit) and Flash ADPCM (2 to 5 bits, mono and stereo).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/ima_decoder.h"
#include "audio/ima_encoder.h"
#include "tests/audio/libav_reference.h"
#include "tests/audio/spandsp_reference.h"
#include "tests/audio/test_signals.h"

namespace velmora {
namespace {

using test::PackMsbFirst;

struct StartState {
  std::int8_t high;    // predictor = high * 256
  std::uint8_t index;  // 0 ... 63 fits every reference's header
};

// Our chunk: flags 0, the start state of each channel, then the code words interleaved.
std::vector<std::uint8_t> OurChunk(const std::vector<std::vector<std::uint8_t>>& codes,
                                   unsigned width, const std::vector<StartState>& starts) {
  std::vector<std::uint32_t> fields = {0};
  std::vector<unsigned> widths = {4};
  for (const StartState& s : starts) {
    fields.insert(fields.end(), {static_cast<std::uint8_t>(s.high), s.index});
    widths.insert(widths.end(), {8, 7});
  }
  for (std::size_t i = 0; i < codes[0].size(); ++i) {
    for (const auto& channel : codes) {
      fields.push_back(channel[i]);
      widths.push_back(width);
    }
  }
  return PackMsbFirst(fields, widths);
}

std::vector<std::int16_t> OurDecode(const std::vector<std::uint8_t>& chunk, unsigned width,
                                    unsigned channels, std::size_t count) {
  ImaDecoder decoder;
  decoder.SetStreamFormat(width, channels);
  std::vector<std::int16_t> out(count);
  EXPECT_EQ(decoder.DecodeImaChunk(chunk, out, static_cast<std::int32_t>(count), 16, false),
            static_cast<std::int32_t>(count));
  return out;
}

// Code streams to compare on: random ones and ones our encoder makes from speech.
std::vector<std::vector<std::uint8_t>> CodeStreams(unsigned width, std::size_t count) {
  std::vector<std::vector<std::uint8_t>> streams;
  for (std::uint32_t seed = 1; seed <= 4; ++seed)
    streams.push_back(test::RandomCodes(count, width, seed));
  // Codes of speech: encode, then read the code words back out of the chunk.
  const auto speech = test::SpeechLike(count, 3, 16000.0);
  ImaEncoder encoder;
  ImaChunkLayout layout{width, 1, 0, false};  // codes begin after the start state, at bit 19
  std::vector<std::uint8_t> chunk(ImaChunkBytes(static_cast<std::int32_t>(count), layout));
  encoder.EncodeChunk(speech, {}, layout, chunk);
  std::vector<std::uint8_t> codes(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t value = 0;
    for (unsigned b = 0; b < width; ++b) {
      const std::size_t bit = 19 + i * width + b;
      value = (value << 1) | ((chunk[bit / 8] >> (7 - bit % 8)) & 1u);
    }
    codes[i] = static_cast<std::uint8_t>(value);
  }
  streams.push_back(codes);
  return streams;
}

TEST(ImaReference, MatchesSpandspDvi4) {
  constexpr std::size_t kCount = 2000;
  for (const StartState start : {StartState{0, 0}, StartState{17, 40}, StartState{-100, 63}}) {
    for (const auto& codes : CodeStreams(4, kCount)) {
      std::vector<std::uint8_t> dvi4 = {static_cast<std::uint8_t>(start.high), 0, start.index, 0};
      for (std::size_t i = 0; i < kCount; i += 2) {
        dvi4.push_back(static_cast<std::uint8_t>((codes[i] << 4) | codes[i + 1]));
      }
      ima_adpcm_state_t* reference = ima_adpcm_init(nullptr, IMA_ADPCM_DVI4, 0);
      std::vector<std::int16_t> expected(kCount);
      ASSERT_EQ(
          ima_adpcm_decode(reference, expected.data(), dvi4.data(), static_cast<int>(dvi4.size())),
          static_cast<int>(kCount));
      ima_adpcm_free(reference);
      EXPECT_EQ(OurDecode(OurChunk({codes}, 4, {start}), 4, 1, kCount), expected);
    }
  }
}

TEST(ImaReference, MatchesLibavQuickTimeIma) {
  // A QuickTime block: 9 predictor bits and a 7-bit index, then 64 code words, low nibble first.
  for (const StartState start : {StartState{0, 0}, StartState{-3, 88 - 25}, StartState{90, 12}}) {
    for (const auto& stream : CodeStreams(4, 64)) {
      const auto header = static_cast<std::uint16_t>(
          (static_cast<std::uint16_t>(start.high * 256) & 0xFF80u) | start.index);
      std::vector<std::uint8_t> block = {static_cast<std::uint8_t>(header >> 8),
                                         static_cast<std::uint8_t>(header)};
      for (std::size_t i = 0; i < 64; i += 2) {
        block.push_back(static_cast<std::uint8_t>(stream[i] | (stream[i + 1] << 4)));
      }
      const auto expected = test::LibavDecode(AV_CODEC_ID_ADPCM_IMA_QT, 1, block);
      ASSERT_EQ(expected.size(), 64u);
      EXPECT_EQ(OurDecode(OurChunk({stream}, 4, {start}), 4, 1, 64), expected);
    }
  }
}

// A Flash ADPCM packet: 2 bits of width - 2, per channel a 16-bit predictor and a 6-bit index,
// then the code words interleaved. Its first output sample is the predictor itself.
TEST(ImaReference, MatchesLibavFlashAdpcmForEveryWidthMonoAndStereo) {
  constexpr std::size_t kCount = 1500;
  for (unsigned width = 2; width <= 5; ++width) {
    for (unsigned channels = 1; channels <= 2; ++channels) {
      const auto streams = CodeStreams(width, kCount);
      for (std::size_t s = 0; s + 1 < streams.size(); ++s) {
        std::vector<std::vector<std::uint8_t>> codes = {streams[s]};
        if (channels == 2) codes.push_back(streams[s + 1]);
        const std::vector<StartState> starts =
            channels == 1 ? std::vector{StartState{12, 30}}
                          : std::vector{StartState{12, 30}, StartState{-7, 5}};
        std::vector<std::uint32_t> fields = {width - 2};
        std::vector<unsigned> widths = {2};
        for (const StartState& start : starts) {
          fields.insert(fields.end(), {static_cast<std::uint16_t>(start.high * 256), start.index});
          widths.insert(widths.end(), {16, 6});
        }
        for (std::size_t i = 0; i < kCount; ++i) {
          for (const auto& channel : codes) {
            fields.push_back(channel[i]);
            widths.push_back(width);
          }
        }
        const auto expected = test::LibavDecode(AV_CODEC_ID_ADPCM_SWF, static_cast<int>(channels),
                                                PackMsbFirst(fields, widths));
        // Padding bits in the last byte may make it decode one code word more.
        ASSERT_GE(expected.size(), kCount + 1) << "width " << width;
        const std::vector<std::int16_t> reference(expected.begin() + 1,
                                                  expected.begin() + 1 + kCount);
        EXPECT_EQ(OurDecode(OurChunk(codes, width, starts), width, channels, kCount), reference)
            << "width " << width << " channels " << channels << " stream " << s;
      }
    }
  }
}

}  // namespace
}  // namespace velmora
