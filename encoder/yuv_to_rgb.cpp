#include "encoder/yuv_to_rgb.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// 256-bit lanes where the processor has them, chosen when the program runs (the build
// itself assumes no more than SSE2).
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_YUV_AVX2 1
#include <immintrin.h>
#endif

namespace velmora::encoder {
namespace {

// BT.601 in 16.16 fixed point: what one step of each sample adds to each channel.
struct Matrix {
  int black;  // luma sample of black
  int luma;
  int red_v;
  int green_u;
  int green_v;
  int blue_u;
};
constexpr Matrix kLimitedRange{16, 76309, 104597, -25675, -53279, 132201};
constexpr Matrix kFullRange{0, 65536, 91881, -22554, -46802, 116130};
constexpr int kRounding = 32768;

constexpr std::uint8_t Clamp8(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Clamp8 as a table over every sum the conversion tables can give (-300 to 560).
constexpr int kClampOffset = 384;
constexpr std::array<std::uint8_t, 1024> kClamp = [] {
  std::array<std::uint8_t, 1024> table{};
  for (int i = 0; i < 1024; ++i) table[static_cast<std::size_t>(i)] = Clamp8(i - kClampOffset);
  return table;
}();

struct ConversionTables {
  const int* luma;
  const int* red_v;
  const int* green_u;
  const int* green_v;
  const int* blue_u;
};

// The tables through local pointers that no output byte can alias, so that they stay in
// registers; each pixel's three bytes computed before any is stored.
struct Converter {
  explicit Converter(const ConversionTables& tables)
      : luma(tables.luma),
        red_v(tables.red_v),
        green_u(tables.green_u),
        green_v(tables.green_v),
        blue_u(tables.blue_u) {}
  void Put(int y, int red, int green, int blue, std::uint8_t* __restrict rgb) const {
    const int l = luma[y];
    const std::uint8_t r = clamp[(l + red) >> 16];
    const std::uint8_t g = clamp[(l + green) >> 16];
    const std::uint8_t b = clamp[(l + blue) >> 16];
    rgb[0] = r;
    rgb[1] = g;
    rgb[2] = b;
  }
  const int* __restrict luma;
  const int* __restrict red_v;
  const int* __restrict green_u;
  const int* __restrict green_v;
  const int* __restrict blue_u;
  const std::uint8_t* __restrict clamp = kClamp.data() + kClampOffset;
};

template <int kShift>
void ConvertRowWith(const std::uint8_t* __restrict luma_row, const std::uint8_t* __restrict u_row,
                    const std::uint8_t* __restrict v_row, int width, const ConversionTables& tables,
                    std::uint8_t* __restrict out) {
  const Converter convert(tables);
  for (int x = 0; x < width; ++x, out += 3) {
    const int cb = u_row[x >> kShift];
    const int cr = v_row[x >> kShift];
    convert.Put(luma_row[x], convert.red_v[cr], convert.green_u[cb] + convert.green_v[cr],
                convert.blue_u[cb], out);
  }
}

// 4:2:0 rows: each chroma sample's terms serve two pixels.
void ConvertHalvedRow(const std::uint8_t* __restrict luma_row, const std::uint8_t* __restrict u_row,
                      const std::uint8_t* __restrict v_row, int width,
                      const ConversionTables& tables, std::uint8_t* __restrict out) {
  const Converter convert(tables);
  int x = 0;
  for (; x + 1 < width; x += 2, out += 6) {
    const int cb = u_row[x >> 1];
    const int cr = v_row[x >> 1];
    const int red = convert.red_v[cr];
    const int green = convert.green_u[cb] + convert.green_v[cr];
    const int blue = convert.blue_u[cb];
    convert.Put(luma_row[x], red, green, blue, out);
    convert.Put(luma_row[x + 1], red, green, blue, out + 3);
  }
  if (x < width) {
    const int cb = u_row[x >> 1];
    const int cr = v_row[x >> 1];
    convert.Put(luma_row[x], convert.red_v[cr], convert.green_u[cb] + convert.green_v[cr],
                convert.blue_u[cb], out);
  }
}

#if defined(__SSE2__)
// A coefficient k as high * 65536 + low with low in 16 bits, so that a sample times k is
// its product with `high` (small) moved up 16 bits plus its product with `low`, both exact
// in 16-bit lanes and pairs of them.
constexpr int High(int k) {
  return (k + 32768) >> 16;
}
constexpr int Low(int k) {
  return k - High(k) * 65536;
}

// x times a small constant in 16-bit lanes.
template <int kFactor>
__m128i Times(__m128i x) {
  static_assert(kFactor >= -1 && kFactor <= 2);
  if constexpr (kFactor == 0) return _mm_setzero_si128();
  if constexpr (kFactor == 1) return x;
  if constexpr (kFactor == 2) return _mm_add_epi16(x, x);
  if constexpr (kFactor == -1) return _mm_sub_epi16(_mm_setzero_si128(), x);
}

// A pair of 16-bit coefficients in every 32-bit lane, for _mm_madd_epi16.
__m128i Pair(int first, int second) {
  return _mm_set1_epi32(static_cast<int>((static_cast<unsigned>(first) & 0xFFFFu) |
                                         (static_cast<unsigned>(second) << 16)));
}

// Eight pixels' values of one channel, clamped to 0-255 in 16-bit lanes: the same sum as
// the tables' (luma, chroma and rounding), as high parts in 16-bit lanes moved up and low
// parts multiplied and added in pairs.
template <int kLuma, int kU, int kV>
[[gnu::always_inline]] inline __m128i Channel(__m128i y, __m128i u, __m128i v, __m128i luma_low,
                                              __m128i luma_high, __m128i uv_low, __m128i uv_high) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i high =
      _mm_add_epi16(_mm_add_epi16(Times<High(kLuma)>(y), Times<High(kU)>(u)), Times<High(kV)>(v));
  const __m128i chroma = Pair(Low(kU), Low(kV));
  const __m128i first = _mm_add_epi32(_mm_add_epi32(_mm_unpacklo_epi16(zero, high), luma_low),
                                      _mm_madd_epi16(uv_low, chroma));
  const __m128i second = _mm_add_epi32(_mm_add_epi32(_mm_unpackhi_epi16(zero, high), luma_high),
                                       _mm_madd_epi16(uv_high, chroma));
  return _mm_packs_epi32(_mm_srai_epi32(first, 16), _mm_srai_epi32(second, 16));
}

// Four pixels of (r, g, b, 0) in 32-bit lanes as twelve bytes at the bottom.
[[gnu::always_inline]] inline __m128i PackPixels(__m128i quad) {
  const __m128i first3 = _mm_set1_epi64x(0xFFFFFF);
  const __m128i next3 = _mm_set1_epi64x(0xFFFFFF000000);
  const __m128i pairs =
      _mm_or_si128(_mm_and_si128(quad, first3), _mm_and_si128(_mm_srli_epi64(quad, 8), next3));
  const __m128i low_pair = _mm_move_epi64(pairs);
  const __m128i high_pair = _mm_slli_si128(_mm_srli_si128(pairs, 8), 6);
  return _mm_or_si128(low_pair, high_pair);
}

// Eight pixels' channels (16-bit lanes) from their samples (in 16-bit lanes, less black
// and the middle of the chroma range).
struct EightPixels {
  __m128i r;
  __m128i g;
  __m128i b;
};
template <bool kFull>
[[gnu::always_inline]] inline EightPixels Convert8(__m128i y, __m128i u, __m128i v) {
  constexpr Matrix m = kFull ? kFullRange : kLimitedRange;
  static_assert(High(m.luma) == 1 && Low(kRounding / 2) == kRounding / 2);
  // Luma's low part and the rounding (2 × 16384) in 32-bit lanes, pixels 0-3 and 4-7.
  const __m128i two = _mm_set1_epi16(2);
  const __m128i luma_and_rounding = Pair(Low(m.luma), kRounding / 2);
  const __m128i luma_low = _mm_madd_epi16(_mm_unpacklo_epi16(y, two), luma_and_rounding);
  const __m128i luma_high = _mm_madd_epi16(_mm_unpackhi_epi16(y, two), luma_and_rounding);
  const __m128i uv_low = _mm_unpacklo_epi16(u, v);
  const __m128i uv_high = _mm_unpackhi_epi16(u, v);
  return {Channel<m.luma, 0, m.red_v>(y, u, v, luma_low, luma_high, uv_low, uv_high),
          Channel<m.luma, m.green_u, m.green_v>(y, u, v, luma_low, luma_high, uv_low, uv_high),
          Channel<m.luma, m.blue_u, 0>(y, u, v, luma_low, luma_high, uv_low, uv_high)};
}

// Sixteen pixels from their samples (chroma one per pixel).
template <bool kFull>
[[gnu::always_inline]] inline void Convert16(__m128i y8, __m128i u8, __m128i v8,
                                             std::uint8_t* out) {
  constexpr Matrix m = kFull ? kFullRange : kLimitedRange;
  const __m128i zero = _mm_setzero_si128();
  const __m128i black = _mm_set1_epi16(static_cast<short>(m.black));
  const __m128i middle = _mm_set1_epi16(128);
  const EightPixels low = Convert8<kFull>(_mm_sub_epi16(_mm_unpacklo_epi8(y8, zero), black),
                                          _mm_sub_epi16(_mm_unpacklo_epi8(u8, zero), middle),
                                          _mm_sub_epi16(_mm_unpacklo_epi8(v8, zero), middle));
  const EightPixels high = Convert8<kFull>(_mm_sub_epi16(_mm_unpackhi_epi8(y8, zero), black),
                                           _mm_sub_epi16(_mm_unpackhi_epi8(u8, zero), middle),
                                           _mm_sub_epi16(_mm_unpackhi_epi8(v8, zero), middle));
  const __m128i r = _mm_packus_epi16(low.r, high.r);
  const __m128i g = _mm_packus_epi16(low.g, high.g);
  const __m128i b = _mm_packus_epi16(low.b, high.b);
  const __m128i rg_low = _mm_unpacklo_epi8(r, g);
  const __m128i rg_high = _mm_unpackhi_epi8(r, g);
  const __m128i b_low = _mm_unpacklo_epi8(b, zero);
  const __m128i b_high = _mm_unpackhi_epi8(b, zero);
  // Each store's last four bytes are written again by the next; the last writes twelve.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), PackPixels(_mm_unpacklo_epi16(rg_low, b_low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12),
                   PackPixels(_mm_unpackhi_epi16(rg_low, b_low)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24),
                   PackPixels(_mm_unpacklo_epi16(rg_high, b_high)));
  const __m128i last = PackPixels(_mm_unpackhi_epi16(rg_high, b_high));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 36), last);
  const int tail = _mm_cvtsi128_si32(_mm_srli_si128(last, 8));
  std::memcpy(out + 44, &tail, 4);
}

// Converts the whole groups of sixteen pixels; returns how many pixels that was.
template <bool kFull>
int ConvertGroups(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                  ChromaLayout layout, int count, std::uint8_t* rgb) {
  int x = 0;
  const auto load16 = [](const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  };
  const auto load8 = [](const std::uint8_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
  };
  switch (layout) {
    case ChromaLayout::kEvery:
      for (; x + 16 <= count; x += 16) {
        Convert16<kFull>(load16(y + x), load16(u + x), load16(v + x), rgb + 3 * x);
      }
      break;
    case ChromaLayout::kPairs:
      for (; x + 16 <= count; x += 16) {
        const __m128i u8 = load8(u + x / 2);
        const __m128i v8 = load8(v + x / 2);
        Convert16<kFull>(load16(y + x), _mm_unpacklo_epi8(u8, u8), _mm_unpacklo_epi8(v8, v8),
                         rgb + 3 * x);
      }
      break;
    case ChromaLayout::kNone: {
      const __m128i grey = _mm_set1_epi8(static_cast<char>(-128));
      for (; x + 16 <= count; x += 16) Convert16<kFull>(load16(y + x), grey, grey, rgb + 3 * x);
      break;
    }
  }
  return x;
}
#endif

#if defined(VELMORA_YUV_AVX2)
// The same in 256-bit lanes: each 128-bit half converts sixteen pixels as Convert16 does.
#define VELMORA_AVX2 gnu::target("avx2"), gnu::always_inline
template <int kFactor>
[[VELMORA_AVX2]] inline __m256i Times32(__m256i x) {
  static_assert(kFactor >= -1 && kFactor <= 2);
  if constexpr (kFactor == 0) return _mm256_setzero_si256();
  if constexpr (kFactor == 1) return x;
  if constexpr (kFactor == 2) return _mm256_add_epi16(x, x);
  if constexpr (kFactor == -1) return _mm256_sub_epi16(_mm256_setzero_si256(), x);
}

[[VELMORA_AVX2]] inline __m256i Pair32(int first, int second) {
  return _mm256_set1_epi32(static_cast<int>((static_cast<unsigned>(first) & 0xFFFFu) |
                                            (static_cast<unsigned>(second) << 16)));
}

template <int kLuma, int kU, int kV>
[[VELMORA_AVX2]] inline __m256i Channel32(__m256i y, __m256i u, __m256i v, __m256i luma_low,
                                          __m256i luma_high, __m256i uv_low, __m256i uv_high) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i high = _mm256_add_epi16(
      _mm256_add_epi16(Times32<High(kLuma)>(y), Times32<High(kU)>(u)), Times32<High(kV)>(v));
  const __m256i chroma = Pair32(Low(kU), Low(kV));
  const __m256i first =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_unpacklo_epi16(zero, high), luma_low),
                       _mm256_madd_epi16(uv_low, chroma));
  const __m256i second =
      _mm256_add_epi32(_mm256_add_epi32(_mm256_unpackhi_epi16(zero, high), luma_high),
                       _mm256_madd_epi16(uv_high, chroma));
  return _mm256_packs_epi32(_mm256_srai_epi32(first, 16), _mm256_srai_epi32(second, 16));
}

struct SixteenPixels {
  __m256i r;
  __m256i g;
  __m256i b;
};
template <bool kFull>
[[VELMORA_AVX2]] inline SixteenPixels Convert16In32(__m256i y, __m256i u, __m256i v) {
  constexpr Matrix m = kFull ? kFullRange : kLimitedRange;
  const __m256i two = _mm256_set1_epi16(2);
  const __m256i luma_and_rounding = Pair32(Low(m.luma), kRounding / 2);
  const __m256i luma_low = _mm256_madd_epi16(_mm256_unpacklo_epi16(y, two), luma_and_rounding);
  const __m256i luma_high = _mm256_madd_epi16(_mm256_unpackhi_epi16(y, two), luma_and_rounding);
  const __m256i uv_low = _mm256_unpacklo_epi16(u, v);
  const __m256i uv_high = _mm256_unpackhi_epi16(u, v);
  return {Channel32<m.luma, 0, m.red_v>(y, u, v, luma_low, luma_high, uv_low, uv_high),
          Channel32<m.luma, m.green_u, m.green_v>(y, u, v, luma_low, luma_high, uv_low, uv_high),
          Channel32<m.luma, m.blue_u, 0>(y, u, v, luma_low, luma_high, uv_low, uv_high)};
}

// Where each byte of the `kPart`th sixteen of 48 interleaved bytes comes from in channel
// `kChannel`'s sixteen (-128: from none), in both halves.
template <int kPart, int kChannel>
[[VELMORA_AVX2]] inline __m256i Picks() {
  alignas(32) std::int8_t order[32];
  for (int i = 0; i < 16; ++i) {
    const int byte = kPart * 16 + i;
    order[i] = order[i + 16] = static_cast<std::int8_t>(byte % 3 == kChannel ? byte / 3 : -128);
  }
  return _mm256_load_si256(reinterpret_cast<const __m256i*>(order));
}

// Bytes of r, g and b (sixteen of each per half) interleaved: the `kPart`th sixteen bytes
// of each half's 48.
template <int kPart>
[[VELMORA_AVX2]] inline __m256i Interleave(__m256i r, __m256i g, __m256i b) {
  return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, Picks<kPart, 0>()),
                                         _mm256_shuffle_epi8(g, Picks<kPart, 1>())),
                         _mm256_shuffle_epi8(b, Picks<kPart, 2>()));
}

// Thirty-two pixels from their samples (chroma one per pixel, 128-bit halves of sixteen).
template <bool kFull>
[[VELMORA_AVX2]] inline void Convert32(__m256i y8, __m256i u8, __m256i v8, std::uint8_t* out) {
  constexpr Matrix m = kFull ? kFullRange : kLimitedRange;
  const __m256i zero = _mm256_setzero_si256();
  const __m256i black = _mm256_set1_epi16(static_cast<short>(m.black));
  const __m256i middle = _mm256_set1_epi16(128);
  const SixteenPixels low =
      Convert16In32<kFull>(_mm256_sub_epi16(_mm256_unpacklo_epi8(y8, zero), black),
                           _mm256_sub_epi16(_mm256_unpacklo_epi8(u8, zero), middle),
                           _mm256_sub_epi16(_mm256_unpacklo_epi8(v8, zero), middle));
  const SixteenPixels high =
      Convert16In32<kFull>(_mm256_sub_epi16(_mm256_unpackhi_epi8(y8, zero), black),
                           _mm256_sub_epi16(_mm256_unpackhi_epi8(u8, zero), middle),
                           _mm256_sub_epi16(_mm256_unpackhi_epi8(v8, zero), middle));
  const __m256i r = _mm256_packus_epi16(low.r, high.r);
  const __m256i g = _mm256_packus_epi16(low.g, high.g);
  const __m256i b = _mm256_packus_epi16(low.b, high.b);
  const __m256i parts[3] = {Interleave<0>(r, g, b), Interleave<1>(r, g, b), Interleave<2>(r, g, b)};
  for (int part = 0; part < 3; ++part) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * part),
                     _mm256_castsi256_si128(parts[part]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 48 + 16 * part),
                     _mm256_extracti128_si256(parts[part], 1));
  }
}

[[VELMORA_AVX2]] inline __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Sixteen chroma samples, each twice: the first eight in the low half.
[[VELMORA_AVX2]] inline __m256i Doubled(const std::uint8_t* p) {
  const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return _mm256_set_m128i(_mm_unpackhi_epi8(samples, samples), _mm_unpacklo_epi8(samples, samples));
}

// Converts the whole groups of thirty-two pixels; returns how many pixels that was.
template <bool kFull>
[[gnu::target("avx2")]] int ConvertWideGroups(const std::uint8_t* y, const std::uint8_t* u,
                                              const std::uint8_t* v, ChromaLayout layout, int count,
                                              std::uint8_t* rgb) {
  int x = 0;
  switch (layout) {
    case ChromaLayout::kEvery:
      for (; x + 32 <= count; x += 32) {
        Convert32<kFull>(Load32(y + x), Load32(u + x), Load32(v + x), rgb + 3 * x);
      }
      break;
    case ChromaLayout::kPairs:
      for (; x + 32 <= count; x += 32) {
        Convert32<kFull>(Load32(y + x), Doubled(u + x / 2), Doubled(v + x / 2), rgb + 3 * x);
      }
      break;
    case ChromaLayout::kNone: {
      const __m256i grey = _mm256_set1_epi8(static_cast<char>(-128));
      for (; x + 32 <= count; x += 32) Convert32<kFull>(Load32(y + x), grey, grey, rgb + 3 * x);
      break;
    }
  }
  return x;
}
#undef VELMORA_AVX2

// Asked once, on first use (the processor's features are read before then).
bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

}  // namespace

void YuvToRgb(int y, int cb, int cr, bool full_range, std::uint8_t* rgb) {
  const Matrix& m = full_range ? kFullRange : kLimitedRange;
  const int u = cb - 128;
  const int v = cr - 128;
  const int c = (y - m.black) * m.luma;
  const int r = c + m.red_v * v;
  const int g = c + m.green_u * u + m.green_v * v;
  const int b = c + m.blue_u * u;
  rgb[0] = Clamp8((r + kRounding) >> 16);
  rgb[1] = Clamp8((g + kRounding) >> 16);
  rgb[2] = Clamp8((b + kRounding) >> 16);
}

YuvRowConverter::YuvRowConverter(bool full_range) : full_range_(full_range) {
  const Matrix& m = full_range ? kFullRange : kLimitedRange;
  for (int i = 0; i < 256; ++i) {
    const int c = i - 128;
    luma_[i] = (i - m.black) * m.luma + kRounding;
    red_v_[i] = m.red_v * c;
    green_u_[i] = m.green_u * c;
    green_v_[i] = m.green_v * c;
    blue_u_[i] = m.blue_u * c;
  }
}

void YuvRowConverter::ConvertByTable(const std::uint8_t* y, const std::uint8_t* u,
                                     const std::uint8_t* v, ChromaLayout layout, int count,
                                     std::uint8_t* rgb) const {
  const ConversionTables tables{luma_, red_v_, green_u_, green_v_, blue_u_};
  switch (layout) {
    case ChromaLayout::kEvery:
      ConvertRowWith<0>(y, u, v, count, tables, rgb);
      break;
    case ChromaLayout::kPairs:
      ConvertHalvedRow(y, u, v, count, tables, rgb);
      break;
    case ChromaLayout::kNone: {
      // One neutral sample read for every pixel.
      const std::uint8_t grey[1] = {128};
      ConvertRowWith<30>(y, grey, grey, count, tables, rgb);
      break;
    }
  }
}

void YuvRowConverter::Convert(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                              ChromaLayout layout, int count, std::uint8_t* rgb) const {
  int done = 0;
#if defined(VELMORA_YUV_AVX2)
  if (HasAvx2()) {
    done = full_range_ ? ConvertWideGroups<true>(y, u, v, layout, count, rgb)
                       : ConvertWideGroups<false>(y, u, v, layout, count, rgb);
  }
#endif
#if defined(__SSE2__)
  if (done + 16 <= count) {
    const std::size_t at = static_cast<std::size_t>(done);
    const std::size_t chroma_at = layout == ChromaLayout::kPairs ? at / 2 : at;
    const bool grey = layout == ChromaLayout::kNone;
    done += full_range_
                ? ConvertGroups<true>(y + at, grey ? u : u + chroma_at, grey ? v : v + chroma_at,
                                      layout, count - done, rgb + 3 * at)
                : ConvertGroups<false>(y + at, grey ? u : u + chroma_at, grey ? v : v + chroma_at,
                                       layout, count - done, rgb + 3 * at);
  }
#endif
  if (done == count) return;
  const std::size_t at = static_cast<std::size_t>(done);
  const std::size_t chroma_at = layout == ChromaLayout::kPairs ? at / 2 : at;
  if (layout == ChromaLayout::kNone) {
    ConvertByTable(y + at, nullptr, nullptr, layout, count - done, rgb + 3 * at);
  } else {
    ConvertByTable(y + at, u + chroma_at, v + chroma_at, layout, count - done, rgb + 3 * at);
  }
}

}  // namespace velmora::encoder
