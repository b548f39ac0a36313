#include "audio/ima_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "audio/ima_core.h"
#include "audio/msb_bit_reader.h"

namespace velmora {
namespace {

// The decoder's transitions for one code-word width, built at compile time from the rule in
// ima_core.h. A state is a row, the step index times the number of code words; entry
// [row + code] of the differences holds the signed predictor difference of a whole code word,
// the same entry of the next rows the row it leads to, already held to the table. The
// difference is then one load that does not wait for the previous sample, and the row moves
// by one load, without a clamp.
template <std::uint32_t kWidth>
struct ImaTables {
  static constexpr std::uint32_t kCodes = 1u << kWidth;

  std::array<std::int32_t, (ima::kMaxStepIndex + 1) * kCodes> differences{};
  std::array<std::uint16_t, (ima::kMaxStepIndex + 1) * kCodes> next_rows{};

  constexpr ImaTables() {
    constexpr std::uint32_t kSign = kCodes / 2;
    for (std::uint32_t code = 0; code < kCodes; ++code) {
      for (std::int32_t index = 0; index <= ima::kMaxStepIndex; ++index) {
        const std::int32_t difference = ima::Difference(kWidth, index, code & (kSign - 1));
        const auto at = static_cast<std::size_t>(index) * kCodes + code;
        differences[at] = (code & kSign) != 0 ? -difference : difference;
        next_rows[at] = static_cast<std::uint16_t>(
            static_cast<std::uint32_t>(ima::NextIndex(kWidth, index, code & (kSign - 1))) * kCodes);
      }
    }
  }
};

template <std::uint32_t kWidth>
constexpr ImaTables<kWidth> kTables{};

struct Channel0 {
  std::int32_t predictor = 0;
  std::int32_t row = 0;  // step index * code words per width
};

// The state of a run, copied into locals so that the loops keep it in registers.
template <std::uint32_t kWidth, bool kInterpolate>
struct RunState {
  std::int32_t predictor;
  std::int32_t row;
  InterpolationFilter filter;
  std::int16_t* out;

  // One code word at `position`. The predictor saturates only at the ends of its range, which
  // a signal seldom reaches: the clamp is a test the branch predictor gets right. With rate
  // doubling one test covers both the 16-bit range and the filter's input limit, which lies
  // inside it; the empty statement keeps it a branch rather than selects on the filter's chain.
  [[gnu::always_inline]] void Word(std::uint32_t code, std::int32_t position, bool whole_pair) {
    const auto& tables = kTables<kWidth>;
    const std::size_t at = static_cast<std::size_t>(row) + code;
    predictor += tables.differences[at];
    row = tables.next_rows[at];
    if constexpr (kInterpolate) {
      std::int32_t input = predictor;
      if (static_cast<std::uint32_t>(predictor + InterpolationFilter::kInputLimit) >
          static_cast<std::uint32_t>(2 * InterpolationFilter::kInputLimit)) [[unlikely]] {
        predictor = std::clamp(predictor, -32768, 32767);
        input = InterpolationFilter::Limit(predictor);
#if defined(__GNUC__) || defined(__clang__)
        asm volatile("");
#endif
      }
      if (whole_pair) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        filter.StepTwice(input, first, second);
        out[position] = static_cast<std::int16_t>(first);
        out[position + 1] = static_cast<std::int16_t>(second);
      } else {
        out[position] = static_cast<std::int16_t>(filter.Step(input));
      }
    } else {
      if (predictor > 32767) [[unlikely]] {
        predictor = 32767;
      } else if (predictor < -32768) [[unlikely]] {
        predictor = -32768;
      }
      out[position] = static_cast<std::int16_t>(predictor);
    }
  }
};

// Decodes code words from `position` while it is below `stop` and words remain; returns the
// position reached (with rate doubling it may pass count by one). Where eight bytes are left
// in the chunk one load serves a group of code words; the last few are read one by one.
template <std::uint32_t kWidth, std::uint32_t kChannels, bool kInterpolate>
std::int32_t DecodeRun(MsbBitReader& reader_state, std::int32_t position, std::int32_t stop,
                       std::int32_t count, std::size_t& words_left, Channel0& channel,
                       InterpolationFilter& filter_state, std::int16_t* out) {
  constexpr std::uint32_t kBits = kWidth * kChannels;  // one sample of every channel
  constexpr std::uint32_t kGroup = MsbBitReader::kPeekBits / kBits;
  constexpr std::int32_t kAdvance = kInterpolate ? 2 : 1;
  constexpr std::int32_t kGroupAdvance = static_cast<std::int32_t>(kGroup) * kAdvance;
  constexpr std::uint32_t kCodeMask = (1u << kWidth) - 1;
  MsbBitReader reader = reader_state;
  RunState<kWidth, kInterpolate> run{channel.predictor, channel.row, filter_state, out};
  std::size_t words = words_left;

  while (words >= kGroup && stop - position >= kGroupAdvance && reader.CanPeekFast()) {
    const std::uint64_t window = reader.Peek();
    // Unrolled, so that the filter's history moves by renaming instead of copies.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 28
#endif
    for (std::uint32_t k = 0; k < kGroup; ++k) {
      const auto code = static_cast<std::uint32_t>(window >> (64 - kWidth - k * kBits)) & kCodeMask;
      run.Word(code, position + static_cast<std::int32_t>(k) * kAdvance, true);
    }
    reader.Skip(kGroup * kBits);
    words -= kGroup;
    position += kGroupAdvance;
  }
  for (; position < stop && words > 0; position += kAdvance) {
    --words;
    const std::uint32_t code = reader.Read(kBits) >> (kBits - kWidth);
    run.Word(code, position, position + 1 < count);
  }
  reader_state = reader;
  filter_state = run.filter;
  words_left = words;
  channel.predictor = run.predictor;
  channel.row = run.row;
  return position;
}

using RunFunction = std::int32_t (*)(MsbBitReader&, std::int32_t, std::int32_t, std::int32_t,
                                     std::size_t&, Channel0&, InterpolationFilter&, std::int16_t*);

template <std::uint32_t kWidth>
RunFunction PickRunOf(std::uint32_t channels, bool interpolate) {
  if (channels == 2) {
    return interpolate ? DecodeRun<kWidth, 2, true> : DecodeRun<kWidth, 2, false>;
  }
  return interpolate ? DecodeRun<kWidth, 1, true> : DecodeRun<kWidth, 1, false>;
}

RunFunction PickRun(std::uint32_t width, std::uint32_t channels, bool interpolate) {
  switch (width) {
    case 2:
      return PickRunOf<2>(channels, interpolate);
    case 3:
      return PickRunOf<3>(channels, interpolate);
    case 4:
      return PickRunOf<4>(channels, interpolate);
    default:
      return PickRunOf<5>(channels, interpolate);
  }
}

}  // namespace

std::int32_t ImaDecoder::DecodeImaChunk(std::span<const std::uint8_t> source,
                                        std::span<std::int16_t> output, std::int32_t count,
                                        std::int32_t sample_width, bool interpolate) {
  if (width_ < ima::kMinWidth || width_ > ima::kMaxWidth) return 0;
  if (channels_ != 1 && channels_ != 2) return 0;
  if (sample_width != 16 || count <= 0 || source.empty()) return 0;
  if (output.size() < static_cast<std::size_t>(count)) return 0;

  MsbBitReader reader(source);
  const std::uint32_t flags = reader.Read(4);
  Channel0 channel;
  if ((flags & 8u) == 0) {
    if (reader.bits_left() < 15u * channels_) return 0;
    const auto high = static_cast<std::int8_t>(static_cast<std::uint8_t>(reader.Read(8)));
    const auto index = std::min<std::uint32_t>(reader.Read(7), ima::kMaxStepIndex);
    channel.predictor = high * 256;
    channel.row = static_cast<std::int32_t>(index << width_);
    if (channels_ == 2) reader.Skip(15);  // the second channel's start state
  }

  const RunFunction run = PickRun(width_, channels_, interpolate);
  std::int16_t* out = output.data();
  std::size_t words_left = reader.bits_left() / (width_ * channels_);
  const std::int32_t quarter = count / 4;
  std::int32_t position = 0;
  while (position < count) {
    const std::int32_t quarter_index = quarter > 0 ? position / quarter : 4;
    if (quarter > 0 && position % quarter == 0 && quarter_index <= 3 &&
        ((flags >> (3 - quarter_index)) & 1u) != 0) {
      const std::int32_t end = quarter_index == 3 ? count : position + quarter;
      std::fill(out + position, out + end, std::int16_t{0});
      filter_.Reset();
      channel = {};
      position = end;
      continue;
    }
    // Run up to the next place a quarter may begin; from the last quarter on, to the end.
    const std::int32_t stop = quarter_index >= 3 ? count : (quarter_index + 1) * quarter;
    position = run(reader, position, stop, count, words_left, channel, filter_, out);
    if (words_left == 0 && position < stop) {
      std::fill(out + position, out + count, std::int16_t{0});
      break;
    }
  }
  return count;
}

}  // namespace velmora
