/*
 * Codes PCM by trial decoding: each code word is picked by running the real decode step on copies
 * of the channel state. One walk over the chunk serves both the size calculation, which only
 * counts words, and the coding pass, so the two agree on where words fall. The channel state
 * advances with the chosen codes, not the input samples, so coding error does not build up unseen.
 */
#include "audio/ima_encoder.h"

#include <algorithm>
#include <cstdlib>

#include "audio/ima_core.h"
#include "audio/msb_bit_writer.h"

namespace velmora {
namespace {

bool LayoutValid(std::int32_t count, const ImaChunkLayout& layout) {
  return count > 0 && layout.code_word_width >= ima::kMinWidth &&
         layout.code_word_width <= ima::kMaxWidth &&
         (layout.channel_count == 1 || layout.channel_count == 2);
}

// Walks a chunk as the decoder does: `silence(position, end)` for each silent quarter and
// `word(position)` for each position that decodes a code word.
template <typename Silence, typename Word>
void WalkChunk(std::int32_t count, const ImaChunkLayout& layout, Silence silence, Word word) {
  const std::int32_t quarter = count / 4;
  std::int32_t position = 0;
  while (position < count) {
    // The quarter > 0 test guards the division when count is below 4. The limit of 3 keeps the
    // shift from going negative: with count 10 a quarter is 2, and position 8 would give index 4.
    if (quarter > 0 && position % quarter == 0 && position / quarter <= 3 &&
        ((layout.silent_quarters >> (3 - position / quarter)) & 1) != 0) {
      const std::int32_t end = position / quarter == 3 ? count : position + quarter;
      silence(position, end);
      position = end;
      continue;
    }
    word(position);
    // Steps of 2 can pass over the start of an odd-length quarter, whose silent bit then has no
    // effect. With count 12 the positions run 0, 2, 4 and miss 3, just as in the decoder.
    position += layout.interpolate ? 2 : 1;
  }
}

// The code word whose decoded value lies nearest to `target`.
std::uint32_t NearestCode(const ImaChannel& channel, std::int32_t target, std::uint32_t width) {
  std::uint32_t best = 0;
  std::int32_t best_error = 0x7FFFFFFF;
  for (std::uint32_t code = 0; code < (1u << width); ++code) {
    // ImaDecode changes the state it is given, so each code is tried on a copy.
    ImaChannel trial = channel;
    const std::int32_t error = std::abs(ImaDecode(trial, code, width) - target);
    // The strict comparison keeps the lowest code on a tie. From a zero state at width 4, codes 0
    // and 8 both decode to 0, and 0 wins.
    if (error < best_error) {
      best_error = error;
      best = code;
    }
  }
  return best;
}

std::int32_t TargetAt(std::span<const std::int16_t> samples, std::int32_t position,
                      bool interpolate) {
  const auto at = static_cast<std::size_t>(position);
  // The shift rounds the mean down, so 3 and -4 give -1. The last position of an odd count has no
  // partner and uses its own sample.
  if (interpolate && at + 1 < samples.size()) return (samples[at] + samples[at + 1]) >> 1;
  return samples[at];
}

}  // namespace

std::size_t ImaChunkBytes(std::int32_t count, const ImaChunkLayout& layout) {
  if (!LayoutValid(count, layout)) return 0;
  std::size_t words = 0;
  WalkChunk(
      count, layout, [](std::int32_t, std::int32_t) {}, [&](std::int32_t) { ++words; });
  const std::size_t header = (layout.silent_quarters & 8) != 0 ? 0 : 15 * layout.channel_count;
  const std::size_t bits = 4 + header + words * layout.code_word_width * layout.channel_count;
  // Rounds up to whole bytes: 100 mono words of 4 bits with a start state take 4 + 15 + 400 = 419
  // bits, hence 53 bytes.
  return (bits + 7) / 8;
}

std::size_t ImaEncoder::EncodeChunk(std::span<const std::int16_t> channel0,
                                    std::span<const std::int16_t> channel1,
                                    const ImaChunkLayout& layout, std::span<std::uint8_t> out) {
  if (channel0.size() > 0x7FFFFFFF) return 0;
  const auto count = static_cast<std::int32_t>(channel0.size());
  if (!LayoutValid(count, layout)) return 0;
  if (!channel1.empty() && channel1.size() != channel0.size()) return 0;
  const std::size_t bytes = ImaChunkBytes(count, layout);
  if (out.size() < bytes) return 0;
  const std::uint32_t width = layout.code_word_width;
  const std::uint32_t channels = layout.channel_count;
  const std::array<std::span<const std::int16_t>, 2> inputs = {
      channel0, channel1.empty() ? channel0 : channel1};

  // The writer only sets one bits, so old contents would otherwise show through.
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(bytes), std::uint8_t{0});
  MsbBitWriter writer(out.first(bytes));
  writer.Put(layout.silent_quarters & 15u, 4);
  std::array<ImaChannel, 2> state{};
  if ((layout.silent_quarters & 8) == 0) {
    for (std::uint32_t c = 0; c < channels; ++c) {
      const std::int32_t first = TargetAt(inputs[c], 0, layout.interpolate);
      // Adding 128 rounds to the nearest 256: 200 gives 1, a predictor of 256. The clamp matters
      // at the top, where 32767 would give 128, too large for a signed byte.
      const std::int32_t high = std::clamp((first + 128) >> 8, -128, 127);
      state[c] = {high * 256, start_index_[c]};
      writer.Put(static_cast<std::uint32_t>(high) & 0xFFu, 8);
      writer.Put(static_cast<std::uint32_t>(start_index_[c]), 7);
    }
  }
  WalkChunk(
      count, layout, [&](std::int32_t, std::int32_t) { state = {}; },
      [&](std::int32_t position) {
        for (std::uint32_t c = 0; c < channels; ++c) {
          const std::int32_t target = TargetAt(inputs[c], position, layout.interpolate);
          const std::uint32_t code = NearestCode(state[c], target, width);
          ImaDecode(state[c], code, width);
          writer.Put(code, width);
        }
      });
  // A chunk ending in a silent quarter leaves 0 here. Failed calls return earlier and keep the old
  // indexes.
  for (std::uint32_t c = 0; c < channels; ++c) start_index_[c] = state[c].index;
  return bytes;
}

}  // namespace velmora
