#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "audio/g726_tables.h"

namespace velmora {

// The state variables of the ITU-T G.726 coder at 24 kbit/s, at their reset values. DQ1-DQ6
// and SR1-SR2 are kept in the coder's floating form: sign << 10 | exponent << 6 | mantissa.
struct G726State {
  std::int32_t yl = 34816;  // slow (locked) scale factor
  std::int16_t yu = 544;    // fast (unlocked) scale factor
  std::int16_t dms = 0;     // short-term mean of the transition values
  std::int16_t dml = 0;     // long-term mean
  std::int16_t ap = 0;      // speed control
  std::array<std::int16_t, 2> a{};
  std::array<std::int16_t, 6> b{};
  std::array<std::uint8_t, 2> pk{};  // signs of the last two DQ + SEZ values
  std::array<std::uint16_t, 6> dq = {32, 32, 32, 32, 32, 32};
  std::array<std::uint16_t, 2> sr = {32, 32};
  std::uint8_t td = 0;  // tone detected
};

namespace g726 {

// The reconstructed signal is held to this range before it updates the state; plain G.726
// has no such limit, so streams that reach it decode differently from the standard coder.
inline constexpr std::int32_t kSignalLimit = 8191;

// Floating form of a magnitude (0 ... 32767) with its sign.
inline std::uint16_t ToFloatForm(std::uint32_t magnitude, bool negative) {
  const std::uint32_t exponent = std::bit_width(magnitude);
  const std::uint32_t mantissa = magnitude == 0 ? 32u : (magnitude << 6) >> exponent;
  return static_cast<std::uint16_t>((negative ? 1u << 10 : 0u) | (exponent << 6) | mantissa);
}

// Product of a predictor coefficient (16-bit, 2^14 = 1.0) and a value in floating form, as the
// standard forms it: both as 6-bit mantissas, rounded, and back to a 15-bit magnitude.
inline std::int32_t FloatMultiply(std::int32_t coefficient, std::uint32_t value) {
  const std::int32_t an = coefficient >> 2;
  const std::uint32_t magnitude =
      an >= 0 ? static_cast<std::uint32_t>(an) : static_cast<std::uint32_t>(-an) & 0x1FFFu;
  const std::uint32_t exponent = std::bit_width(magnitude);
  const std::uint32_t mantissa = magnitude == 0 ? 32u : (magnitude << 6) >> exponent;
  const std::uint32_t product = (mantissa * (value & 63u) + 48u) >> 4;
  const std::uint32_t shift = exponent + ((value >> 6) & 15u);
  const auto result =
      static_cast<std::int32_t>((static_cast<std::uint64_t>(product) << shift) >> 19) & 0x7FFF;
  const bool negative = (an < 0) != (((value >> 10) & 1u) != 0);
  return negative ? -result : result;
}

struct Estimate {
  std::int32_t se;   // signal estimate
  std::int32_t sez;  // its zero-predictor part
};

inline Estimate Predict(const G726State& s) {
  std::int32_t zeros = 0;
  for (std::size_t i = 0; i < 6; ++i) zeros += FloatMultiply(s.b[i], s.dq[i]);
  // The standard adds in 16 bits; the sums wrap as it does.
  const auto sezi = static_cast<std::int16_t>(zeros);
  const auto sei = static_cast<std::int16_t>(sezi + FloatMultiply(s.a[1], s.sr[1]) +
                                             FloatMultiply(s.a[0], s.sr[0]));
  return {sei >> 1, sezi >> 1};
}

// Quantizer scale factor, mixing the fast and slow factors by the speed control.
inline std::int32_t ScaleFactor(const G726State& s) {
  if (s.ap >= 256) return s.yu;
  std::int32_t y = s.yl >> 6;
  const std::int32_t difference = s.yu - y;
  const std::int32_t weight = s.ap >> 2;
  if (difference > 0) {
    y += (difference * weight) >> 6;
  } else if (difference < 0) {
    y += (difference * weight + 63) >> 6;  // the standard multiplies sign and magnitude
  }
  return y;
}

// Magnitude of the quantized difference for a code word's magnitude at scale factor y.
inline std::uint32_t ReconstructMagnitude(std::uint32_t magnitude, std::int32_t y) {
  const std::int32_t log = kReconstructionLevels[magnitude] + (y >> 2);
  if (log < 0) return 0;
  const auto exponent = static_cast<std::uint32_t>(log >> 7) & 15u;
  const auto mantissa = 128u + (static_cast<std::uint32_t>(log) & 127u);
  return (mantissa << 7) >> (14u - exponent);
}

// Everything after the estimate: reconstructs the signal for `code`, clamps it and adapts the
// state. Returns the reconstructed signal SR.
inline std::int32_t Reconstruct(G726State& s, std::uint32_t code, const Estimate& estimate,
                                std::int32_t y) {
  // Negative code words are the ones' complement of their magnitude: 4 is -3, 7 is -0.
  const bool negative = (code & 4u) != 0;
  const std::uint32_t magnitude_index = (negative ? ~code : code) & 3u;
  const std::uint32_t dq = ReconstructMagnitude(magnitude_index, y);
  std::int32_t sr = negative ? estimate.se - static_cast<std::int32_t>(dq)
                             : estimate.se + static_cast<std::int32_t>(dq);
  sr = sr < -kSignalLimit ? -kSignalLimit : (sr > kSignalLimit ? kSignalLimit : sr);
  const std::int32_t dqsez = sr - estimate.se + estimate.sez;
  const auto pk0 = static_cast<std::uint8_t>(dqsez < 0 ? 1 : 0);

  // Transition detector: a large difference while a tone was seen means a modem signal.
  const std::int32_t yl_int = s.yl >> 15;
  const std::int32_t yl_frac = (s.yl >> 10) & 31;
  const std::int32_t threshold = yl_int > 9 ? 31 << 10 : (32 + yl_frac) << yl_int;
  const std::int32_t dq_threshold = (threshold + (threshold >> 1)) >> 1;
  const bool transition = s.td != 0 && static_cast<std::int32_t>(dq) > dq_threshold;

  // Scale factor adaptation.
  std::int32_t yu = y + ((kScaleMultipliers[magnitude_index] - y) >> 5);
  yu = yu < 544 ? 544 : (yu > 5120 ? 5120 : yu);
  s.yu = static_cast<std::int16_t>(yu);
  s.yl += yu + ((-s.yl) >> 6);

  std::int32_t a2p = 0;
  if (transition) {
    s.a = {};
    s.b = {};
  } else {
    const auto pks1 = static_cast<std::uint8_t>(pk0 ^ s.pk[0]);
    a2p = s.a[1] - (s.a[1] >> 7);
    if (dqsez != 0) {
      const std::int32_t fa1 = pks1 != 0 ? s.a[0] : -s.a[0];
      if (fa1 < -8191) {
        a2p -= 0x100;
      } else if (fa1 > 8191) {
        a2p += 0xFF;
      } else {
        a2p += fa1 >> 5;
      }
      if ((pk0 ^ s.pk[1]) != 0) {
        a2p = a2p <= -12160 ? -12288 : (a2p >= 12416 ? 12288 : a2p - 0x80);
      } else {
        a2p = a2p <= -12416 ? -12288 : (a2p >= 12160 ? 12288 : a2p + 0x80);
      }
    }
    s.a[1] = static_cast<std::int16_t>(a2p);

    std::int32_t a1 = s.a[0] - (s.a[0] >> 8);
    if (dqsez != 0) a1 += pks1 == 0 ? 192 : -192;
    const std::int32_t a1_limit = 15360 - a2p;
    a1 = a1 < -a1_limit ? -a1_limit : (a1 > a1_limit ? a1_limit : a1);
    s.a[0] = static_cast<std::int16_t>(a1);

    for (std::size_t i = 0; i < 6; ++i) {
      std::int32_t bi = s.b[i] - (s.b[i] >> 8);
      if (dq != 0) {
        const bool same_sign = negative == (((s.dq[i] >> 10) & 1u) != 0);
        bi += same_sign ? 128 : -128;
      }
      s.b[i] = static_cast<std::int16_t>(bi);
    }
  }

  for (std::size_t i = 5; i > 0; --i) s.dq[i] = s.dq[i - 1];
  s.dq[0] = ToFloatForm(dq, negative);
  s.sr[1] = s.sr[0];
  s.sr[0] = ToFloatForm(static_cast<std::uint32_t>(sr < 0 ? -sr : sr), sr < 0);
  s.pk[1] = s.pk[0];
  s.pk[0] = pk0;

  // Tone detector: a strongly negative second pole means a narrow-band signal.
  s.td = transition ? 0 : (a2p < -11776 ? 1 : 0);

  // Adaptation speed control.
  const std::int32_t fi = kTransitionValues[magnitude_index];
  s.dms = static_cast<std::int16_t>(s.dms + ((fi - s.dms) >> 5));
  s.dml = static_cast<std::int16_t>(s.dml + (((fi << 2) - s.dml) >> 7));
  std::int32_t ap = s.ap;
  if (transition) {
    ap = 256;
  } else {
    const std::int32_t spread = (s.dms << 2) - s.dml;
    const bool fast = y < 1536 || s.td != 0 || (spread < 0 ? -spread : spread) >= (s.dml >> 3);
    ap += fast ? ((0x200 - ap) >> 4) : ((-ap) >> 4);
  }
  s.ap = static_cast<std::int16_t>(ap);
  return sr;
}

// Code word for the difference d at scale factor y. The quantizer has seven levels, so a
// non-negative difference below the first level is sent as "minus zero" (7).
inline std::uint32_t Quantize(std::int32_t d, std::int32_t y) {
  const auto magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
  const std::uint32_t exponent = std::bit_width(magnitude >> 1);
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
inline std::int16_t G726Decode(G726State& state, std::uint32_t code) {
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
