#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/g726_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

// The G.726 decoder for a run of code words, bit for bit the same as G726Decode. Where SSE2 is
// there (every x86-64), the six zeros of the predictor, their coefficients and the delay line
// of DQ are kept as 16-bit lanes 0-5, [DQ1 ... DQ6] against [B1 ... B6], and worked on
// together; the two poles and the rest of the coder stay scalar. The zeros and the whole
// adaptation hang on the code words only (while the signal stays inside its limit), so they
// run ahead of the one chain that each sample must wait for: SR, the first pole's product, the
// estimate and SR again. The poles' coefficients must stay out of the lanes: they adapt to
// DQ + SEZ, and a coefficient in a lane would make the next SEZ wait for that adaptation.
#if defined(__SSE2__)
class G726VectorCoder {
 public:
  explicit G726VectorCoder(const G726State& state) : s_(state) {
    alignas(16) std::int16_t coefficients[8];
    alignas(16) std::int16_t mantissas[8];
    alignas(16) std::int16_t exponents[8];
    alignas(16) std::int16_t signs[8];
    for (std::size_t lane = 0; lane < 8; ++lane) {
      const g726::Parts value = lane < 6 ? state.dq[lane] : g726::Parts{};
      coefficients[lane] = static_cast<std::int16_t>(lane < 6 ? state.b[lane] : 0);
      mantissas[lane] = static_cast<std::int16_t>(value.mantissa);
      exponents[lane] = static_cast<std::int16_t>(value.exponent);
      signs[lane] = static_cast<std::int16_t>(value.sign);
    }
    coefficients_ = Load(coefficients);
    mantissas_ = Load(mantissas);
    exponents_ = Load(exponents);
    signs_ = Load(signs);
  }

  VELMORA_G726_INLINE std::int16_t Decode(std::uint32_t code) {
    return Update(code & 7u, Estimate());
  }

  // Encodes one 16-bit linear sample as G726Encode does (for priming a decoder).
  VELMORA_G726_INLINE void Encode(std::int16_t sample) {
    const g726::Estimate estimate = Estimate();
    Update(g726::Quantize((sample >> 2) - estimate.se, g726::ScaleFactor(s_)), estimate);
  }

 private:
  VELMORA_G726_INLINE g726::Estimate Estimate() const {
    // The zeros' estimate: lanes 0-5 summed in 16 bits. It depends only on what the code words
    // and the scale factor gave before, not on the signal, so it is worked out while the
    // previous sample's signal is still being reconstructed.
    const __m128i products = _mm_and_si128(Products(), ZeroLanes());
    __m128i sum = _mm_add_epi16(products, _mm_srli_si128(products, 8));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 2));
    // Only the low 16 bits count: the arithmetic is done unsigned, modulo 2^32.
    const auto zeros = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
    // The second pole's SR2 was known a sample ago; the first pole is on the signal's chain.
    const std::int32_t poles = g726::FloatMultiply(g726::CoefficientParts(s_.a[1]), s_.sr[1]) +
                               g726::FloatMultiply(g726::CoefficientParts(s_.a[0]), s_.sr[0]);
    const auto sezi = static_cast<std::int16_t>(zeros & 0xFFFFu);
    const auto sei =
        static_cast<std::int16_t>((zeros + static_cast<std::uint32_t>(poles)) & 0xFFFFu);
    return {sei >> 1, sezi >> 1};
  }

  // The tone detector is seldom set, and it is known long before it is needed: a branch on it
  // lets the usual case drop the transition detector and the predictor reset.
  VELMORA_G726_INLINE std::int16_t Update(std::uint32_t code, const g726::Estimate& estimate) {
    if (s_.td != 0) [[unlikely]]
      return UpdateAs<true>(code, estimate);
    return UpdateAs<false>(code, estimate);
  }

  template <bool kToneSeen>
  VELMORA_G726_INLINE std::int16_t UpdateAs(std::uint32_t code, const g726::Estimate& estimate) {
    const std::int32_t se = estimate.se;
    const std::int32_t sez = estimate.sez;
    const std::int32_t y = g726::ScaleFactor(s_);
    const std::int32_t sign = g726::CodeSign(code);
    const std::uint32_t difference = g726::ReconstructDifference(code, y);
    const std::int32_t signed_dq =
        g726::Negate(static_cast<std::int32_t>(difference & 0xFFFFu), sign);
    // Unless the signal reaches its limit, DQ + SEZ is known without the estimate, and so is
    // everything the adaptation does: it runs ahead of the signal's chain. The limit is almost
    // never reached; the empty statement keeps the test a branch that is predicted, not a
    // select that would put the adaptation on the chain.
    std::int32_t sr = se + signed_dq;
    std::int32_t dqsez = signed_dq + sez;
    if (sr < -g726::kSignalLimit || sr > g726::kSignalLimit) [[unlikely]] {
      sr = std::clamp(sr, -g726::kSignalLimit, g726::kSignalLimit);
      dqsez = sr - se + sez;
#if defined(__GNUC__) || defined(__clang__)
      asm volatile("");
#endif
    }
    const g726::Adapted r = g726::AdaptTo<kToneSeen>(s_, code, sign, difference, sr, dqsez, y);

    // Zeros, in lanes 0-5 against the signs of DQ1-DQ6. The sign of DQ and whether it is zero
    // follow from the code word alone (the scale factor never falls below 544, where every
    // level but the lowest gives a non-zero difference), so their lanes come from a table.
    const __m128i differ = _mm_xor_si128(Load(kZeroSigns[code].lanes), signs_);
    const __m128i step = _mm_sub_epi16(_mm_xor_si128(Load(kZeroSteps[code].lanes), differ), differ);
    __m128i zeros =
        _mm_add_epi16(_mm_sub_epi16(coefficients_, _mm_srai_epi16(coefficients_, 8)), step);
    if constexpr (kToneSeen) {
      zeros = _mm_and_si128(zeros, _mm_set1_epi16(static_cast<std::int16_t>(r.keep)));
    }
    coefficients_ = zeros;

    // Delay lines: every lane moves up one and the newest DQ goes into lane 0.
    const g726::Parts& dq = r.dq_parts;
    mantissas_ = Shift(mantissas_, dq.mantissa);
    exponents_ = Shift(exponents_, dq.exponent);
    signs_ = Shift(signs_, dq.sign);
    g726::Assign(s_.sr[1], s_.sr[0]);
    g726::Assign(s_.sr[0], g726::SignalParts(r.sr));
    return static_cast<std::int16_t>(r.sr * 4);
  }

  // Eight 16-bit lanes, as a table entry.
  struct alignas(16) Lanes {
    std::int16_t lanes[8];
  };
  // For each code word: its sign in lanes 0-5, and the zeros' step before the sign agreement,
  // 128 where DQ is not zero (every code word but 0 and 7), in lanes 0-5.
  static constexpr auto kZeroSigns = [] {
    std::array<Lanes, 8> table{};
    for (std::uint32_t code = 0; code < 8; ++code) {
      for (std::size_t lane = 0; lane < 6; ++lane) {
        table[code].lanes[lane] = static_cast<std::int16_t>(g726::CodeSign(code));
      }
    }
    return table;
  }();
  static constexpr auto kZeroSteps = [] {
    std::array<Lanes, 8> table{};
    for (std::uint32_t code = 0; code < 8; ++code) {
      for (std::size_t lane = 0; lane < 6; ++lane) {
        table[code].lanes[lane] = static_cast<std::int16_t>(code == 0 || code == 7 ? 0 : 128);
      }
    }
    return table;
  }();

  static __m128i Load(const std::int16_t* from) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(from));
  }
  // Every lane moves up one; the newest DQ goes into lane 0.
  static __m128i Shift(__m128i lanes, std::int32_t dq) {
    return _mm_insert_epi16(_mm_slli_si128(lanes, 2), static_cast<std::int16_t>(dq), 0);
  }
  static __m128i ZeroLanes() {
    return _mm_set_epi16(0, 0, -1, -1, -1, -1, -1, -1);
  }

  // The standard's products of coefficient and value in floating form, in every lane. Bit lengths
  // and leading bits come from converting the small integers to float, which is exact: the exponent
  // field is the bit length + 126, the top fraction bits the mantissa. The final scaling by
  // 2^(exponents - 19) is a float multiply, exact for an 8-bit product, truncated.
  __m128i Products() const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i an = _mm_srai_epi16(coefficients_, 2);
    const __m128i an_sign = _mm_srai_epi16(coefficients_, 15);
    const __m128i magnitude =
        _mm_and_si128(_mm_sub_epi16(_mm_xor_si128(an, an_sign), an_sign), _mm_set1_epi16(0x1FFF));
    const __m128i low_bits = _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpacklo_epi16(magnitude, zero)));
    const __m128i high_bits =
        _mm_castps_si128(_mm_cvtepi32_ps(_mm_unpackhi_epi16(magnitude, zero)));
    // Bits 18 and up of each float: biased exponent above five fraction bits.
    const __m128i top =
        _mm_packs_epi32(_mm_srli_epi32(low_bits, 18), _mm_srli_epi32(high_bits, 18));
    const __m128i an_mantissa =
        _mm_or_si128(_mm_and_si128(top, _mm_set1_epi16(31)), _mm_set1_epi16(32));
    const __m128i an_exponent =
        _mm_max_epi16(_mm_sub_epi16(_mm_srli_epi16(top, 5), _mm_set1_epi16(126)), zero);

    const __m128i product = _mm_srli_epi16(
        _mm_add_epi16(_mm_mullo_epi16(an_mantissa, mantissas_), _mm_set1_epi16(48)), 4);
    // 2^(shift - 19) as float bits: (shift - 19 + 127) << 23.
    const __m128i biased =
        _mm_add_epi16(_mm_add_epi16(an_exponent, exponents_), _mm_set1_epi16(108));
    const __m128 low_scale = _mm_castsi128_ps(_mm_slli_epi32(_mm_unpacklo_epi16(biased, zero), 23));
    const __m128 high_scale =
        _mm_castsi128_ps(_mm_slli_epi32(_mm_unpackhi_epi16(biased, zero), 23));
    // The standard keeps 15 bits of the product; these never have more. The exponents are
    // at most 13 (coefficients of 13 bits, DQ below 8192, SR clamped to 8191) and the rounded
    // mantissa product at most 251, so the largest product is 251 << 7.
    const __m128i low =
        _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(product, zero)), low_scale));
    const __m128i high = _mm_cvttps_epi32(
        _mm_mul_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(product, zero)), high_scale));
    const __m128i result = _mm_packs_epi32(low, high);
    const __m128i sign = _mm_xor_si128(an_sign, signs_);
    return _mm_sub_epi16(_mm_xor_si128(result, sign), sign);
  }

  G726State s_;
  __m128i coefficients_;
  __m128i mantissas_;
  __m128i exponents_;
  __m128i signs_;
};
#else
class G726VectorCoder {
 public:
  explicit G726VectorCoder(const G726State& state) : s_(state) {}
  VELMORA_G726_INLINE std::int16_t Decode(std::uint32_t code) { return G726Decode(s_, code); }
  void Encode(std::int16_t sample) { G726Encode(s_, sample); }

 private:
  G726State s_;
};
#endif

}  // namespace velmora
