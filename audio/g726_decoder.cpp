/*
 * Turns packed 3-bit G.726 code words into 16-bit PCM or A-law bytes. The two chunk calls check
 * width, room and source, read the header where the layout has one, and hand the code bytes to
 * DecodeCodeWords, which picks one of four template versions. That version primes a new coder,
 * then sends its samples straight out or through the filter. Since filter_ carries over between
 * chunks, interpolated chunks of one stream must be decoded in playing order.
 */
#include "audio/g726_decoder.h"

#include <algorithm>
#include <cstring>

#include "audio/g711.h"
#include "audio/g726_vector_coder.h"

namespace velmora {
namespace {

bool WidthSupported(std::int32_t sample_width) {
  return sample_width == 8 || sample_width == 16;
}

// Dividing the room, rather than multiplying the count, cannot overflow: 9 bytes at 16 bits hold 4
// samples. The width must have passed WidthSupported first, since a width below 8 would divide by
// zero.
bool OutputFits(std::int32_t count, std::int32_t sample_width, std::size_t output_bytes) {
  if (count <= 0) return true;
  return static_cast<std::size_t>(count) <=
         output_bytes / static_cast<std::size_t>(sample_width / 8);
}

template <bool kAlaw>
void Put(std::byte* output, std::int32_t index, std::int16_t sample) {
  if constexpr (kAlaw) {
    output[index] = static_cast<std::byte>(LinearToAlaw(sample));
  } else {
    // The output is a byte buffer that may not be aligned for 16-bit access, hence the copy.
    std::memcpy(output + 2 * static_cast<std::size_t>(index), &sample, sizeof sample);
  }
}

// Code words a chunk of `count` output samples needs: one per sample, or one per pair.
std::size_t CodeWordsFor(std::int32_t count, bool interpolate) {
  const auto samples = static_cast<std::size_t>(count);
  return interpolate ? (samples + 1) / 2 : samples;
}

}  // namespace

template <bool kAlaw, bool kInterpolate>
std::size_t G726Decoder::DecodeCodeWordsAs(const Priming& priming,
                                           std::span<const std::uint8_t> codes, std::int32_t count,
                                           std::span<std::byte> output) {
  std::byte* out = output.data();
  const std::size_t wanted = CodeWordsFor(count, kInterpolate);
  // A short source limits the run: 4 bytes hold 32 bits, so 10 whole code words, and a count of 12
  // without interpolation leaves 2 samples to the silence fill.
  const std::size_t words = std::min(wanted, codes.size() * 8 / 3);
  // The coder works on a copy of its own, which the compiler can keep in registers.
  G726VectorCoder coder{G726State{}};
  for (int i = 0; i < priming.steps; ++i) coder.Encode(priming.value);
  InterpolationFilter filter = filter_;
  std::int32_t position = 0;
  const auto emit = [&](std::int16_t sample) {
    if constexpr (kInterpolate) {
      const std::int32_t input = InterpolationFilter::Limit(sample);
      // With an odd count the last code word has room for one sample: for count 5, the third word
      // arrives at position 4 and takes the single step.
      if (position + 1 < count) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        filter.StepTwice(input, first, second);
        Put<kAlaw>(out, position, static_cast<std::int16_t>(first));
        Put<kAlaw>(out, position + 1, static_cast<std::int16_t>(second));
      } else {
        Put<kAlaw>(out, position, static_cast<std::int16_t>(filter.Step(input)));
      }
      position += 2;
    } else {
      Put<kAlaw>(out, position, sample);
      ++position;
    }
  };
  // Eight code words fill three bytes exactly: whole groups are taken apart by constant shifts.
  const std::uint8_t* next = codes.data();
  std::size_t done = 0;
  for (; done + 8 <= words; done += 8, next += 3) {
    const std::uint32_t group =
        (std::uint32_t{next[0]} << 16) | (std::uint32_t{next[1]} << 8) | next[2];
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 8
#endif
    // The first code word sits in bits 23-21, so the shifts run 21, 18, down to 0. Earlier words
    // stay above the low three bits.
    for (std::uint32_t k = 0; k < 8; ++k) emit(coder.Decode(group >> (21 - 3 * k)));
  }
  // The last group may have fewer bytes.
  if (done < words) {
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      // Missing bytes read as zero only to fill the group. No decoded word takes bits from them,
      // because words was limited by the real size.
      group = (group << 8) | (next + i < codes.data() + codes.size() ? next[i] : 0u);
    }
    for (std::uint32_t k = 0; done < words; ++k, ++done) {
      emit(coder.Decode(group >> (21 - 3 * k)));
    }
  }
  filter_ = filter;

  // Whatever the chunk did not hold is silence.
  if (position < count) {
    const std::size_t width = kAlaw ? 1 : 2;
    // A zero byte is not silence in A-law, so the fill value comes from the converter.
    const std::byte silence = kAlaw ? std::byte{LinearToAlaw(0)} : std::byte{0};
    std::fill(out + static_cast<std::size_t>(position) * width,
              out + static_cast<std::size_t>(count) * width, silence);
  }
  // A partly used last byte counts as used: 10 words take 30 bits, so 4 bytes.
  return (words * 3 + 7) / 8;
}

std::size_t G726Decoder::DecodeCodeWords(const Priming& priming,
                                         std::span<const std::uint8_t> codes, std::int32_t count,
                                         std::int32_t sample_width, std::span<std::byte> output,
                                         bool interpolate) {
  // Width and interpolation are settled here once per chunk, which keeps both tests out of the
  // sample loop. Anything but 8 is handled as 16, so callers check the width first.
  if (sample_width == 8) {
    return interpolate ? DecodeCodeWordsAs<true, true>(priming, codes, count, output)
                       : DecodeCodeWordsAs<true, false>(priming, codes, count, output);
  }
  return interpolate ? DecodeCodeWordsAs<false, true>(priming, codes, count, output)
                     : DecodeCodeWordsAs<false, false>(priming, codes, count, output);
}

std::size_t G726Decoder::DecodeBareChunk(std::span<const std::uint8_t> source, std::int32_t count,
                                         std::int32_t sample_width, std::span<std::byte> output,
                                         bool interpolate) {
  if (!WidthSupported(sample_width) || count <= 0 || source.empty()) return 0;
  if (!OutputFits(count, sample_width, output.size())) return 0;
  return DecodeCodeWords({}, source, count, sample_width, output, interpolate);
}

std::size_t G726Decoder::DecodePrimedChunk(std::span<const std::uint8_t> source, std::int32_t count,
                                           std::int32_t sample_width, std::span<std::byte> output,
                                           bool interpolate) {
  if (!WidthSupported(sample_width) || source.empty()) return 0;
  if (!OutputFits(count, sample_width, output.size())) return 0;
  const std::uint8_t first = source[0];
  // Tested before the header length, because a silent chunk may be a single byte.
  if ((first & 0xC0) == 0xC0) {
    if (count > 0) {
      const std::byte silence = sample_width == 8 ? std::byte{LinearToAlaw(0)} : std::byte{0};
      const auto bytes =
          static_cast<std::size_t>(count) * static_cast<std::size_t>(sample_width / 8);
      std::fill(output.begin(), output.begin() + static_cast<std::ptrdiff_t>(bytes), silence);
    }
    return 1;
  }
  // Top bits 10 mean the byte is already the value's high half: 0x80 0x10 gives -32752 with a
  // 2-byte header. With bit 7 clear the header is 3 bytes.
  const std::size_t value_at = (first & 0x80) != 0 ? 0 : 1;
  const std::size_t header = value_at + 2;
  if (source.size() < header) return 0;
  if (count <= 0) return header;
  const auto initial =
      static_cast<std::int16_t>((std::uint32_t{source[value_at]} << 8) | source[value_at + 1]);
  return header + DecodeCodeWords({kPrimingSteps, initial}, source.subspan(header), count,
                                  sample_width, output, interpolate);
}

}  // namespace velmora
