#include "audio/ima_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "audio/ima_core.h"
#include "audio/msb_bit_reader.h"

namespace velmora {
namespace {

// The decoder's transitions for one code-word width, built at compile time from the rule in
// ima_core.h: entry [index * M + magnitude] holds the predictor difference in its low 16 bits
// and the next row (next index * M) above them, so a code word costs one table load.
template <std::uint32_t kWidth>
constexpr auto BuildTransitions() {
  constexpr std::uint32_t kMagnitudes = 1u << (kWidth - 1);
  std::array<std::uint32_t, (ima::kMaxStepIndex + 1) * kMagnitudes> table{};
  for (std::int32_t index = 0; index <= ima::kMaxStepIndex; ++index) {
    for (std::uint32_t magnitude = 0; magnitude < kMagnitudes; ++magnitude) {
      const auto difference = static_cast<std::uint32_t>(ima::Difference(kWidth, index, magnitude));
      const auto next = static_cast<std::uint32_t>(ima::NextIndex(kWidth, index, magnitude));
      table[static_cast<std::size_t>(index) * kMagnitudes + magnitude] =
          difference | ((next * kMagnitudes) << 16);
    }
  }
  return table;
}

template <std::uint32_t kWidth>
constexpr auto kTransitions = BuildTransitions<kWidth>();

static_assert(ima::Difference(5, ima::kMaxStepIndex, 15) < 65536, "differences fit 16 bits");

struct Channel0 {
  std::int32_t predictor = 0;
  std::uint32_t row = 0;  // step index * magnitudes per width
};

// Decodes code words from `position` while it is below `stop` and words remain; returns the
// position reached (with rate doubling it may pass count by one). Reader, filter and counters
// are copied in and out so that the loop keeps them in registers, and the sign is applied
// without a branch: it follows the signal, which no predictor can guess.
template <std::uint32_t kWidth, bool kInterpolate>
std::int32_t DecodeRun(MsbBitReader& reader_state, std::uint32_t channels, std::int32_t position,
                       std::int32_t stop, std::int32_t count, std::size_t& words_left,
                       Channel0& channel, InterpolationFilter& filter_state, std::int16_t* out) {
  constexpr std::uint32_t kMagnitude = (1u << (kWidth - 1)) - 1;
  const std::uint32_t bits = kWidth * channels;
  const std::uint32_t skip = kWidth * (channels - 1);
  const auto& transitions = kTransitions<kWidth>;
  MsbBitReader reader = reader_state;
  InterpolationFilter filter = filter_state;
  std::size_t words = words_left;
  std::int32_t predictor = channel.predictor;
  std::uint32_t row = channel.row;
  while (position < stop && words > 0) {
    --words;
    const std::uint32_t code = reader.Read(bits) >> skip;
    const std::uint32_t entry = transitions[row + (code & kMagnitude)];
    const auto negative = -static_cast<std::int32_t>(code >> (kWidth - 1));
    const auto difference = static_cast<std::int32_t>(entry & 0xFFFFu);
    predictor = std::clamp(predictor + ((difference ^ negative) - negative), -32768, 32767);
    row = entry >> 16;
    if constexpr (kInterpolate) {
      const std::int32_t input = InterpolationFilter::Limit(predictor);
      if (position + 1 < count) {
        std::int32_t first = 0;
        std::int32_t second = 0;
        filter.StepTwice(input, first, second);
        out[position] = static_cast<std::int16_t>(first);
        out[position + 1] = static_cast<std::int16_t>(second);
      } else {
        out[position] = static_cast<std::int16_t>(filter.Step(input));
      }
      position += 2;
    } else {
      out[position] = static_cast<std::int16_t>(predictor);
      ++position;
    }
  }
  reader_state = reader;
  filter_state = filter;
  words_left = words;
  channel.predictor = predictor;
  channel.row = row;
  return position;
}

using RunFunction = std::int32_t (*)(MsbBitReader&, std::uint32_t, std::int32_t, std::int32_t,
                                     std::int32_t, std::size_t&, Channel0&, InterpolationFilter&,
                                     std::int16_t*);

RunFunction PickRun(std::uint32_t width, bool interpolate) {
  switch (width) {
    case 2:
      return interpolate ? DecodeRun<2, true> : DecodeRun<2, false>;
    case 3:
      return interpolate ? DecodeRun<3, true> : DecodeRun<3, false>;
    case 4:
      return interpolate ? DecodeRun<4, true> : DecodeRun<4, false>;
    default:
      return interpolate ? DecodeRun<5, true> : DecodeRun<5, false>;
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
    channel.row = index << (width_ - 1);
    if (channels_ == 2) reader.Skip(15);  // the second channel's start state
  }

  const RunFunction run = PickRun(width_, interpolate);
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
    position = run(reader, channels_, position, stop, count, words_left, channel, filter_, out);
    if (words_left == 0 && position < stop) {
      std::fill(out + position, out + count, std::int16_t{0});
      break;
    }
  }
  return count;
}

}  // namespace velmora
