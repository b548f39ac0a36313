#pragma once

#include <cstdint>

#include "audio/g726_core.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {

// The G.726 decoder for a run of code words, bit for bit the same as G726Decode. Where SSE2 is
// there (every x86-64), the eight products of the predictor, its six zero coefficients and the
// delay lines of DQ and SR are kept as eight 16-bit lanes, [DQ1 ... DQ6, SR1, SR2] against
// [B1 ... B6, A1, A2], and worked on together; the rest of the coder stays scalar.
#if defined(__SSE2__)
class G726VectorCoder {
 public:
  explicit G726VectorCoder(const G726State& state) : s_(state) {
    alignas(16) std::int16_t coefficients[8];
    alignas(16) std::int16_t mantissas[8];
    alignas(16) std::int16_t exponents[8];
    alignas(16) std::int16_t signs[8];
    for (int i = 0; i < 8; ++i) {
      const auto lane = static_cast<std::size_t>(i);
      const g726::Parts& value = i < 6 ? state.dq[lane] : state.sr[lane - 6];
      coefficients[i] = static_cast<std::int16_t>(i < 6 ? state.b[lane] : state.a[lane - 6]);
      mantissas[i] = static_cast<std::int16_t>(value.mantissa);
      exponents[i] = static_cast<std::int16_t>(value.exponent);
      signs[i] = static_cast<std::int16_t>(value.sign);
    }
    coefficients_ = Load(coefficients);
    mantissas_ = Load(mantissas);
    exponents_ = Load(exponents);
    signs_ = Load(signs);
  }

  // The state as G726Decode would have left it.
  G726State state() const {
    G726State s = s_;
    alignas(16) std::int16_t coefficients[8];
    alignas(16) std::int16_t mantissas[8];
    alignas(16) std::int16_t exponents[8];
    alignas(16) std::int16_t signs[8];
    Store(coefficients, coefficients_);
    Store(mantissas, mantissas_);
    Store(exponents, exponents_);
    Store(signs, signs_);
    for (int i = 0; i < 8; ++i) {
      const auto lane = static_cast<std::size_t>(i);
      g726::Parts& value = i < 6 ? s.dq[lane] : s.sr[lane - 6];
      value = {mantissas[i], exponents[i], signs[i]};
      if (i < 6) s.b[lane] = coefficients[i];
    }
    return s;
  }

  VELMORA_G726_INLINE std::int16_t Decode(std::uint32_t code) {
    const __m128i products = Products();
    // All eight lanes summed in 16 bits; the zeros' sum is that less the two poles' products.
    __m128i sum = _mm_add_epi16(products, _mm_srli_si128(products, 8));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 4));
    sum = _mm_add_epi16(sum, _mm_srli_si128(sum, 2));
    // Only the low 16 bits count: the arithmetic is done unsigned, modulo 2^32.
    const auto total = static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum));
    const auto poles =
        static_cast<std::uint32_t>(_mm_extract_epi16(products, 6) + _mm_extract_epi16(products, 7));
    const auto sei = static_cast<std::int16_t>(total & 0xFFFFu);
    const auto sezi = static_cast<std::int16_t>((total - poles) & 0xFFFFu);
    const std::int32_t y = g726::ScaleFactor(s_);
    const g726::Adapted r = g726::Adapt(s_, code & 7u, {sei >> 1, sezi >> 1}, y);

    // Zeros, in lanes 0-5 against the signs of DQ1-DQ6; lanes 6 and 7 take the new poles.
    const __m128i sign = _mm_set1_epi16(static_cast<std::int16_t>(r.sign));
    const __m128i differ = _mm_xor_si128(sign, signs_);
    __m128i step = _mm_sub_epi16(_mm_xor_si128(_mm_set1_epi16(128), differ), differ);
    step = _mm_and_si128(step, _mm_set1_epi16(static_cast<std::int16_t>(r.dq_nonzero)));
    __m128i zeros = _mm_sub_epi16(coefficients_, _mm_srai_epi16(coefficients_, 8));
    zeros = _mm_and_si128(_mm_add_epi16(zeros, step),
                          _mm_set1_epi16(static_cast<std::int16_t>(r.keep)));
    zeros = _mm_insert_epi16(zeros, static_cast<std::int16_t>(s_.a[0]), 6);
    coefficients_ = _mm_insert_epi16(zeros, static_cast<std::int16_t>(s_.a[1]), 7);

    // Delay lines: every lane moves up one, which also moves SR1 to SR2; the newest DQ goes
    // into lane 0 and the newest SR over the old DQ6 in lane 6.
    const g726::Parts& dq = r.dq_parts;
    const g726::Parts sr = g726::SignalParts(r.sr);
    mantissas_ = Shift(mantissas_, dq.mantissa, sr.mantissa);
    exponents_ = Shift(exponents_, dq.exponent, sr.exponent);
    signs_ = Shift(signs_, dq.sign, sr.sign);
    return static_cast<std::int16_t>(r.sr * 4);
  }

 private:
  static __m128i Load(const std::int16_t* from) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(from));
  }
  static void Store(std::int16_t* to, __m128i value) {
    _mm_store_si128(reinterpret_cast<__m128i*>(to), value);
  }
  static __m128i Shift(__m128i lanes, std::int32_t dq, std::int32_t sr) {
    return _mm_insert_epi16(
        _mm_insert_epi16(_mm_slli_si128(lanes, 2), static_cast<std::int16_t>(dq), 0),
        static_cast<std::int16_t>(sr), 6);
  }

  // The standard's eight products of coefficient and value in floating form. Bit lengths and
  // leading bits come from converting the small integers to float, which is exact: the
  // exponent field is the bit length + 126, the top fraction bits the mantissa. The final
  // scaling by 2^(exponents - 19) is a float multiply, exact for an 8-bit product, truncated.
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
    const __m128i mask = _mm_set1_epi32(0x7FFF);
    const __m128i low = _mm_and_si128(
        _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(product, zero)), low_scale)),
        mask);
    const __m128i high =
        _mm_and_si128(_mm_cvttps_epi32(_mm_mul_ps(
                          _mm_cvtepi32_ps(_mm_unpackhi_epi16(product, zero)), high_scale)),
                      mask);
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
  G726State state() const { return s_; }
  VELMORA_G726_INLINE std::int16_t Decode(std::uint32_t code) { return G726Decode(s_, code); }

 private:
  G726State s_;
};
#endif

}  // namespace velmora
