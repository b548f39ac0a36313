/*
 * Packs 16-bit samples into the chunk layouts that G726Decoder reads. Both coded layouts work out
 * their size first and refuse a short buffer before writing, then run a new coder state through
 * EncodeCodeWords. The primed one also writes its initial value and warms the state up with it.
 */
#include "audio/g726_encoder.h"

#include <algorithm>

#include "audio/g726_core.h"
#include "audio/g726_decoder.h"
#include "audio/msb_bit_writer.h"

namespace velmora {
namespace {

bool NeedsFlagByte(std::int16_t initial_value) {
  const auto high = static_cast<std::uint8_t>(static_cast<std::uint16_t>(initial_value) >> 8);
  // 100 is 0x0064 and needs the flag. So does -1, whose 0xFF would read as a silent chunk; -20000
  // (0xB1E0) does not.
  return (high & 0xC0) != 0x80;
}

void EncodeCodeWords(G726State& state, std::span<const std::int16_t> samples,
                     std::span<std::uint8_t> out) {
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  MsbBitWriter writer(out);
  for (const std::int16_t sample : samples) writer.Put(G726Encode(state, sample), 3);
}

}  // namespace

std::size_t G726PrimedChunkBytes(std::size_t code_words, std::int16_t initial_value) {
  return (NeedsFlagByte(initial_value) ? 3u : 2u) + G726CodeBytes(code_words);
}

std::size_t EncodeG726BareChunk(std::span<const std::int16_t> samples,
                                std::span<std::uint8_t> out) {
  const std::size_t bytes = G726CodeBytes(samples.size());
  if (samples.empty() || out.size() < bytes) return 0;
  G726State state;
  EncodeCodeWords(state, samples, out.first(bytes));
  return bytes;
}

std::size_t EncodeG726PrimedChunk(std::span<const std::int16_t> samples, std::int16_t initial_value,
                                  std::span<std::uint8_t> out) {
  // No samples is valid here and gives the header alone.
  const std::size_t bytes = G726PrimedChunkBytes(samples.size(), initial_value);
  if (out.size() < bytes) return 0;
  std::size_t at = 0;
  if (NeedsFlagByte(initial_value)) out[at++] = 0x00;
  const auto value = static_cast<std::uint16_t>(initial_value);
  out[at++] = static_cast<std::uint8_t>(value >> 8);
  out[at++] = static_cast<std::uint8_t>(value);
  G726State state;
  // The codes are dropped; only the state matters. Sharing the decoder's step count keeps both
  // sides equal at the first code word.
  for (int i = 0; i < G726Decoder::kPrimingSteps; ++i) G726Encode(state, initial_value);
  EncodeCodeWords(state, samples, out.subspan(at, bytes - at));
  return bytes;
}

std::size_t EncodeG726SilentChunk(std::span<std::uint8_t> out) {
  if (out.empty()) return 0;
  // Bits 7 and 6 together mark silence; its length comes from the decoder's count.
  out[0] = 0xC0;
  return 1;
}

}  // namespace velmora
