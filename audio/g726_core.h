#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "audio/g726_tables.h"

// The coder runs once per sample in a tight loop; it must be inlined into it.
#if defined(__GNUC__) || defined(__clang__)
#define VELMORA_G726_INLINE [[gnu::always_inline]] inline
#else
#define VELMORA_G726_INLINE inline
#endif

namespace velmora {
namespace g726 {

// A value in the standard's floating form, taken apart.
struct Parts {
  std::int32_t mantissa = 32;  // 32 ... 63 (32 for zero)
  std::int32_t exponent = 0;   // bit length of the magnitude
  std::int32_t sign = 0;       // 0 or -1
};

}  // namespace g726

// The state variables of the ITU-T G.726 coder at 24 kbit/s, at their reset values, with the
// standard's ranges (the predictor coefficients wrap at 16 bits as the standard's do). DQ1-DQ6
// and SR1-SR2 are kept in the standard's floating form, taken apart so that the predictor does
// not take them apart again each time it reads them. Every index is a constant once the loops
// are unrolled, so a decoder's local copy of the state can live in registers.
struct G726State {
  std::int32_t yl = 34816;  // slow (locked) scale factor, 19 bits
  std::int32_t yu = 544;    // fast (unlocked) scale factor
  std::int32_t dms = 0;     // short-term mean of the transition values
  std::int32_t dml = 0;     // long-term mean
  std::int32_t ap = 0;      // speed control
  std::array<std::int32_t, 2> a{};
  std::array<std::int32_t, 6> b{};
  std::array<std::int32_t, 2> pk{};  // signs (-1 negative) of the last two DQ + SEZ values
  std::array<g726::Parts, 6> dq{};   // DQ1 ... DQ6
  std::array<g726::Parts, 2> sr{};   // SR1, SR2
  std::int32_t td = 0;               // tone detected
};

namespace g726 {

// The reconstructed signal is held to this range before it updates the state; plain G.726
// has no such limit, so streams that reach it decode differently from the standard coder.
inline constexpr std::int32_t kSignalLimit = 8191;

// The tables by whole code word (sign in bit 2, ones' complement magnitude).
template <typename Table>
constexpr std::array<std::int32_t, 8> ByCodeWord(const Table& by_magnitude) {
  std::array<std::int32_t, 8> table{};
  for (std::size_t code = 0; code < 8; ++code) {
    table[code] = by_magnitude[(code & 4) != 0 ? (~code & 3) : code];
  }
  return table;
}
inline constexpr auto kReconstructionByCode = ByCodeWord(kReconstructionLevels);
inline constexpr auto kScaleMultiplierByCode = ByCodeWord(kScaleMultipliers);
inline constexpr auto kTransitionByCode = ByCodeWord(kTransitionValues);

// Bit length of a value below 2^16, without a branch for zero: the count is taken of the value
// with its lowest bit set and the one it gains for zero is taken off again.
inline std::uint32_t BitLength(std::uint32_t value) {
  const auto zero = static_cast<std::uint32_t>(value == 0);
  return static_cast<std::uint32_t>(std::bit_width(value | 1u)) - zero;
}

// Floating form of every magnitude below 2^13 (a coefficient's, the clamped signal's): the
// mantissa in the low byte, the exponent in the high one, so that taking a value apart is one
// load instead of a bit count and a shift.
inline constexpr std::uint32_t kPartsMagnitudes = 1u << 13;
inline constexpr auto kMagnitudeParts = [] {
  std::array<std::uint16_t, kPartsMagnitudes> table{};
  for (std::uint32_t magnitude = 0; magnitude < table.size(); ++magnitude) {
    const auto exponent = static_cast<std::uint32_t>(std::bit_width(magnitude));
    const std::uint32_t mantissa = magnitude == 0 ? 32u : (magnitude << 6) >> exponent;
    table[magnitude] = static_cast<std::uint16_t>(mantissa | (exponent << 8));
  }
  return table;
}();

// Floating form of a magnitude (below 2^13) and a sign; zero has the mantissa 32.
inline Parts ToParts(std::uint32_t magnitude, std::int32_t sign) {
  const std::uint32_t entry = kMagnitudeParts[magnitude];
  return {static_cast<std::int32_t>(entry & 0xFFu), static_cast<std::int32_t>(entry >> 8), sign};
}

// A predictor coefficient (16 bits, 2^14 = 1.0) as the multiplier takes it: 14 bits, then a
// 13-bit magnitude in floating form (-8192 loses its top bit, as the standard's does).
inline Parts CoefficientParts(std::int32_t coefficient) {
  const std::int32_t an = coefficient >> 2;
  const std::int32_t sign = an >> 31;
  return ToParts(static_cast<std::uint32_t>((an ^ sign) - sign) & 0x1FFFu, sign);
}

// The standard's product of a coefficient and a value in floating form: the two 6-bit
// mantissas multiplied and rounded, then scaled back to a 15-bit magnitude.
inline std::int32_t FloatMultiply(const Parts& coefficient, const Parts& value) {
  const auto product =
      static_cast<std::uint64_t>((coefficient.mantissa * value.mantissa + 48) >> 4);
  const auto shift = static_cast<std::uint32_t>(coefficient.exponent + value.exponent);
  const auto magnitude = static_cast<std::int32_t>((product << shift) >> 19) & 0x7FFF;
  const std::int32_t product_sign = coefficient.sign ^ value.sign;
  return (magnitude ^ product_sign) - product_sign;
}

struct Estimate {
  std::int32_t se;   // signal estimate
  std::int32_t sez;  // its zero-predictor part
};

VELMORA_G726_INLINE Estimate Predict(const G726State& s) {
  std::int32_t zeros = 0;
  for (std::size_t i = 0; i < 6; ++i) zeros += FloatMultiply(CoefficientParts(s.b[i]), s.dq[i]);
  const std::int32_t poles = FloatMultiply(CoefficientParts(s.a[0]), s.sr[0]) +
                             FloatMultiply(CoefficientParts(s.a[1]), s.sr[1]);
  // The standard adds in 16 bits; the sums wrap as it does.
  const auto sezi = static_cast<std::int16_t>(zeros);
  const auto sei = static_cast<std::int16_t>(sezi + poles);
  return {sei >> 1, sezi >> 1};
}

// Quantizer scale factor: the slow and fast factors mixed by the speed control, the product
// rounded toward zero (the standard multiplies sign and magnitude).
inline std::int32_t ScaleFactor(const G726State& s) {
  const std::int32_t slow = s.yl >> 6;
  const std::int32_t product = (s.yu - slow) * std::min(s.ap >> 2, 64);
  return slow + ((product + ((product >> 31) & 63)) >> 6);
}

// The largest log of a quantized difference: level 373 at the largest scale factor, 5120 / 4.
inline constexpr std::int32_t kMaxDifferenceLog = 373 + (5120 >> 2);

// The standard's antilog of a non-negative log (4-bit exponent, 7-bit fraction), for every log
// a difference can have, packed with the floating form of the result: magnitude in bits 0-15,
// mantissa in bits 16-21, exponent from bit 24.
inline constexpr auto kAntilog = [] {
  std::array<std::uint32_t, kMaxDifferenceLog + 1> table{};
  for (std::uint32_t log = 0; log < table.size(); ++log) {
    const std::uint32_t magnitude = ((128u + (log & 127u)) << 7) >> (14u - ((log >> 7) & 15u));
    const auto exponent = static_cast<std::uint32_t>(std::bit_width(magnitude));
    const std::uint32_t mantissa = magnitude == 0 ? 32u : (magnitude << 6) >> exponent;
    table[log] = magnitude | (mantissa << 16) | (exponent << 24);
  }
  return table;
}();
// No difference at all: magnitude 0, mantissa 32, exponent 0.
inline constexpr std::uint32_t kNoDifference = 32u << 16;

// The quantized difference for a code word at scale factor y, packed as in kAntilog; a
// negative log (the level for no difference) gives kNoDifference.
inline std::uint32_t ReconstructDifference(std::uint32_t code, std::int32_t y) {
  const std::int32_t log = kReconstructionByCode[code] + (y >> 2);
  const auto negative = static_cast<std::uint32_t>(log >> 31);
  const std::uint32_t entry = kAntilog[static_cast<std::size_t>(log & ~(log >> 31))];
  return (entry & ~negative) | (kNoDifference & negative);
}

// The transition detector's threshold on DQ for a slow scale factor YL, 3/4 of
// (32 + fraction) << integer part, the integer part above 9 taken as 31 << 10; it depends on
// YL >> 10 only. YL stays below 5120 << 6 + 64.
inline constexpr auto kTransitionThreshold = [] {
  std::array<std::int32_t, 512> table{};
  for (std::int32_t index = 0; index < 512; ++index) {
    const std::int32_t integer = index >> 5;
    const std::int32_t fraction = index & 31;
    const std::int32_t threshold = integer > 9 ? 31 << 10 : (32 + fraction) << integer;
    table[static_cast<std::size_t>(index)] = (threshold + (threshold >> 1)) >> 1;
  }
  return table;
}();

inline void Assign(Parts& to, const Parts& from) {
  to.mantissa = from.mantissa;
  to.exponent = from.exponent;
  to.sign = from.sign;
}

// x when the mask is 0, -x when it is -1.
inline std::int32_t Negate(std::int32_t x, std::int32_t mask) {
  return (x ^ mask) - mask;
}

// Mask of all ones when the condition holds, else 0.
inline std::int32_t Mask(bool condition) {
  return -static_cast<std::int32_t>(condition);
}

// What the adaptation hands on to the parts that keep the zeros and the delay lines.
struct Adapted {
  std::int32_t sr;          // reconstructed signal, clamped
  std::int32_t sign;        // of the quantized difference: 0 or -1
  std::uint32_t dq;         // its magnitude
  std::int32_t keep;        // 0 after a transition (the predictor is reset), else -1
  std::int32_t dq_nonzero;  // -1 when dq is not zero
  Parts dq_parts;           // the difference in floating form
};

// Adapts everything except the zeros' coefficients and the delay lines of DQ and SR, which
// the caller updates from the result, once the signal for `code` is known: `difference` as
// ReconstructDifference gives it, its sign (0 or -1), the clamped signal `sr` and DQ + SEZ.
// The selections are written as mask arithmetic: they follow the signal's signs, which no
// branch predictor can guess. `kToneSeen` says whether the tone detector was set (TD); without
// it no transition can be detected, and a caller that knows TD is 0 drops that part.
template <bool kToneSeen = true>
VELMORA_G726_INLINE Adapted AdaptTo(G726State& s, std::uint32_t code, std::int32_t sign,
                                    std::uint32_t difference, std::int32_t sr, std::int32_t dqsez,
                                    std::int32_t y) {
  const std::uint32_t dq = difference & 0xFFFFu;
  const std::int32_t pk0 = dqsez >> 31;  // -1 when negative
  const std::int32_t changed = Mask(dqsez != 0);

  // Transition detector: a large difference while a tone was seen means a modem signal.
  std::int32_t transition = 0;
  if constexpr (kToneSeen) {
    const std::int32_t dq_threshold =
        kTransitionThreshold[static_cast<std::size_t>(s.yl >> 10) & 511];
    transition = Mask(s.td != 0) & Mask(static_cast<std::int32_t>(dq) > dq_threshold);
  }
  const std::int32_t keep = ~transition;  // a transition resets the predictor

  // Scale factor adaptation.
  const std::int32_t yu = std::clamp(y + ((kScaleMultiplierByCode[code] - y) >> 5), 544, 5120);
  s.yu = yu;
  s.yl += yu + ((-s.yl) >> 6);

  // Second pole: leaks 1/128, then moves with the signs of DQ + SEZ now and one and two back.
  const std::int32_t pks1 = pk0 ^ s.pk[0];  // -1 when the signs differ
  const std::int32_t pks2 = pk0 ^ s.pk[1];
  const std::int32_t a1 = s.a[0];
  const std::int32_t fa1 = std::clamp(Negate(a1, ~pks1), -8192, 8191) >> 5;
  const std::int32_t a2_step = (fa1 + Negate(128, pks2)) & changed;
  const std::int32_t a2p = std::clamp(s.a[1] - (s.a[1] >> 7) + a2_step, -12288, 12288);
  // First pole: leaks 1/256, moves by 3/256, limited by the second so the filter stays stable.
  const std::int32_t a1_step = Negate(192, pks1) & changed;
  const std::int32_t a1_limit = 15360 - a2p;
  s.a[0] = std::clamp(a1 - (a1 >> 8) + a1_step, -a1_limit, a1_limit) & keep;
  s.a[1] = a2p & keep;
  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  // Tone detector: a strongly negative second pole means a narrow-band signal.
  s.td = (keep & Mask(a2p < -11776)) & 1;

  // Adaptation speed control: towards 2 (512) while the signal changes, else towards 0.
  const std::int32_t fi = kTransitionByCode[code];
  s.dms += (fi - s.dms) >> 5;
  s.dml += ((fi << 2) - s.dml) >> 7;
  const std::int32_t spread = std::abs((s.dms << 2) - s.dml);
  const std::int32_t fast = Mask(y < 1536) | Mask(s.td != 0) | Mask(spread >= (s.dml >> 3));
  const std::int32_t ap = s.ap + (((0x200 & fast) - s.ap) >> 4);
  s.ap = (ap & keep) | (256 & transition);
  const Parts dq_parts = {static_cast<std::int32_t>((difference >> 16) & 63u),
                          static_cast<std::int32_t>(difference >> 24), sign};
  return {sr, sign, dq, keep, Mask(dq != 0), dq_parts};
}

// The sign of a code word: negative code words are the ones' complement of their magnitude,
// 4 is -3 and 7 is -0.
constexpr std::int32_t CodeSign(std::uint32_t code) {
  return -static_cast<std::int32_t>((code >> 2) & 1u);
}

// Reconstructs the signal for `code` from the estimate and adapts the state (see AdaptTo).
VELMORA_G726_INLINE Adapted Adapt(G726State& s, std::uint32_t code, const Estimate& estimate,
                                  std::int32_t y) {
  const std::int32_t sign = CodeSign(code);
  const std::uint32_t difference = ReconstructDifference(code, y);
  const auto dq = static_cast<std::int32_t>(difference & 0xFFFFu);
  const std::int32_t sr = std::clamp(estimate.se + Negate(dq, sign), -kSignalLimit, kSignalLimit);
  return AdaptTo(s, code, sign, difference, sr, sr - estimate.se + estimate.sez, y);
}

// Floating form of the reconstructed signal.
inline Parts SignalParts(std::int32_t sr) {
  const std::int32_t sign = sr >> 31;
  return ToParts(static_cast<std::uint32_t>(Negate(sr, sign)), sign);
}

// Zeros: leak 1/256, move by 1/128 towards the sign agreement of DQ with its history.
inline std::int32_t UpdateZero(std::int32_t b, std::int32_t history_sign, const Adapted& r) {
  const std::int32_t step = Negate(128, r.sign ^ history_sign) & r.dq_nonzero;
  return static_cast<std::int16_t>((b - (b >> 8) + step) & r.keep);
}

// Everything after the estimate: reconstructs the signal for `code`, clamps it and adapts the
// whole state. Returns the reconstructed signal SR.
VELMORA_G726_INLINE std::int32_t Reconstruct(G726State& s, std::uint32_t code,
                                             const Estimate& estimate, std::int32_t y) {
  const Adapted r = Adapt(s, code, estimate, y);
  for (std::size_t i = 0; i < 6; ++i) s.b[i] = UpdateZero(s.b[i], s.dq[i].sign, r);
  // Field by field, so that no wide copy reads back what was just written in narrow pieces.
  for (std::size_t i = 5; i > 0; --i) Assign(s.dq[i], s.dq[i - 1]);
  Assign(s.dq[0], r.dq_parts);
  Assign(s.sr[1], s.sr[0]);
  Assign(s.sr[0], SignalParts(r.sr));
  return r.sr;
}

// Code word for the difference d at scale factor y. The quantizer has seven levels, so a
// non-negative difference below the first level is sent as "minus zero" (7).
inline std::uint32_t Quantize(std::int32_t d, std::int32_t y) {
  const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
  const std::uint32_t exponent = BitLength(magnitude >> 1);
  const std::uint32_t mantissa = ((magnitude << 7) >> exponent) & 0x7Fu;
  const std::int32_t log = static_cast<std::int32_t>((exponent << 7) + mantissa) - (y >> 2);
  // Binary search over the three decision levels.
  std::uint32_t index = 0;
  if (log >= kDecisionLevels[1]) {
    index = log >= kDecisionLevels[2] ? 3u : 2u;
  } else {
    index = log >= kDecisionLevels[0] ? 1u : 0u;
  }
  if (d < 0) return 7u - index;
  return index == 0 ? 7u : index;
}

}  // namespace g726

// Decodes one 3-bit code word; returns the 16-bit output sample (SR << 2).
VELMORA_G726_INLINE std::int16_t G726Decode(G726State& state, std::uint32_t code) {
  const g726::Estimate estimate = g726::Predict(state);
  const std::int32_t y = g726::ScaleFactor(state);
  return static_cast<std::int16_t>(g726::Reconstruct(state, code & 7u, estimate, y) * 4);
}

// Encodes one 16-bit linear sample (taken as 14 bits) and returns its 3-bit code word. The
// state evolves exactly as a decoder's does on that code word.
inline std::uint32_t G726Encode(G726State& state, std::int16_t sample) {
  const g726::Estimate estimate = g726::Predict(state);
  const std::int32_t y = g726::ScaleFactor(state);
  const std::uint32_t code = g726::Quantize((sample >> 2) - estimate.se, y);
  g726::Reconstruct(state, code, estimate, y);
  return code;
}

}  // namespace velmora
