#include "encoder/palette_mapper.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "encoder/vector4.h"

namespace velmora::encoder {
namespace {

// 8 × 8 Bayer matrix, values 0-63.
constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

std::uint8_t Clamp8(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

std::uint64_t ErrorOf(const RgbImage& picture, const std::vector<std::uint8_t>& indices,
                      const Palette& palette) {
  std::uint64_t error = 0;
  const std::uint8_t* p = picture.pixels.data();
  for (std::size_t i = 0; i < indices.size(); ++i, p += 3) {
    error += static_cast<std::uint64_t>(
        ColourDistance2(palette.colours[indices[i]], {p[0], p[1], p[2]}));
  }
  return error;
}

}  // namespace

PaletteMapper::PaletteMapper() : cache_(std::size_t{1} << kCacheBits, 0) {
  for (int level = kFirstLevel; level <= kLastLevel; ++level) {
    Cells(level).resize(std::size_t{1} << (3 * level));
  }
}

void PaletteMapper::SetPalette(const Palette& palette) {
  palette_ = palette;
  std::fill(cache_.begin(), cache_.end(), 0);
  for (std::size_t i = 0; i < 256; ++i) {
    const Rgb& c = palette_.colours[i];
    channels_[0][i] = c.r;
    channels_[1][i] = c.g;
    channels_[2][i] = c.b;
  }
  for (int level = kFirstLevel; level <= kLastLevel; ++level) {
    std::fill(Cells(level).begin(), Cells(level).end(), CellList{});
  }
  candidates_.clear();
  last_pixels_.clear();
  prefetch_ = true;  // the table starts empty: every slot is cold
  plain_maps_left_ = 0;
  ordered_amplitude_ = -1;  // measured when a picture is first dithered
}

// The typical distance between neighbouring palette colours sets how far the ordered
// pattern may push a pixel.
int PaletteMapper::OrderedAmplitude() {
  if (ordered_amplitude_ >= 0) return ordered_amplitude_;
  double sum = 0;
  for (int i = 0; i < palette_.size; ++i) {
    int best = 1 << 30;
    for (int j = 0; j < palette_.size; ++j) {
      if (i == j) continue;
      best = std::min(best, ColourDistance2(palette_.colours[static_cast<std::size_t>(i)],
                                            palette_.colours[static_cast<std::size_t>(j)]));
    }
    if (best < (1 << 30)) sum += std::sqrt(static_cast<double>(best));
  }
  ordered_amplitude_ = palette_.size > 1 ? static_cast<int>(sum / palette_.size) : 0;
  return ordered_amplitude_;
}

namespace {

// The cell of `key` at `level`, and its lowest value of each channel.
std::size_t CellOf(int level, std::uint32_t key, int lows[3]) {
  const int shift = 8 - level;
  const std::uint32_t mask = (1u << level) - 1;
  const std::uint32_t r = key >> (16 + shift);
  const std::uint32_t g = (key >> (8 + shift)) & mask;
  const std::uint32_t b = (key & 0xFF) >> shift;
  lows[0] = static_cast<int>(r) << shift;
  lows[1] = static_cast<int>(g) << shift;
  lows[2] = static_cast<int>(b) << shift;
  return (r << (2 * level)) | (g << level) | b;
}

}  // namespace

PaletteMapper::CellList PaletteMapper::Candidates(int level, std::uint32_t key) {
  int lows[3];
  CellList& list = Cells(level)[CellOf(level, key, lows)];
  if (list.made()) return list;
  // Every colour of the cell lies within `bound` of some entry (the entry whose farthest
  // point of the cell is nearest); an entry that cannot come that close to any colour of
  // the cell is never the nearest. That entry and every other that can be nearest here are
  // in the enclosing cell's list too, so only those are measured.
  std::size_t from = 0;
  std::size_t count = static_cast<std::size_t>(palette_.size);
  if (level > kFirstLevel) {
    const CellList outer = Candidates(level - 1, key);
    from = outer.start();
    count = outer.count();
  }
  // The entries' channels side by side, four entries measured at once.
  const std::size_t padded = (count + 3) / 4 * 4;
  for (std::size_t k = 0; k < padded; ++k) {
    const std::size_t e = k < count ? k : 0;
    const std::size_t i = level > kFirstLevel ? candidates_[from + e] : e;
    for (std::size_t c = 0; c < 3; ++c) gathered_[c][k] = channels_[c][i];
  }
  const int side = (1 << (8 - level)) - 1;
  const Int4 zero = {0, 0, 0, 0};
  Int4 bound4 = {1 << 30, 1 << 30, 1 << 30, 1 << 30};
  for (std::size_t k = 0; k < padded; k += 4) {
    Int4 nearest = zero;
    Int4 farthest = zero;
    for (std::size_t c = 0; c < 3; ++c) {
      Int4 value;
      std::memcpy(&value, &gathered_[c][k], sizeof value);
      const Int4 below = lows[c] - value;
      const Int4 above = value - (lows[c] + side);
      const Int4 outside = Max(zero, Max(below, above));
      const Int4 far = Max(-below, -above);
      nearest += outside * outside;
      farthest += far * far;
    }
    std::memcpy(&closest_[k], &nearest, sizeof nearest);
    bound4 = Min(bound4, farthest);
  }
  // Every colour of the cell lies within `bound` of some entry; the padding repeats an
  // entry, so it neither lowers the bound nor is listed.
  const int bound = std::min(std::min(bound4[0], bound4[1]), std::min(bound4[2], bound4[3]));
  std::uint8_t kept[256];
  std::size_t kept_count = 0;
  for (std::size_t k = 0; k < count; ++k) {
    kept[kept_count] = level > kFirstLevel ? candidates_[from + k] : static_cast<std::uint8_t>(k);
    kept_count += closest_[k] <= bound ? 1 : 0;
  }
  const std::size_t start = candidates_.size();
  candidates_.insert(candidates_.end(), kept, kept + kept_count);
  list.packed = static_cast<std::uint32_t>(start << 8 | kept_count);
  return list;
}

std::uint64_t PaletteMapper::Search(std::uint32_t key) {
  ++searches_;
  const int r = static_cast<int>(key >> 16);
  const int g = static_cast<int>((key >> 8) & 0xFF);
  const int b = static_cast<int>(key & 0xFF);
  int best = r * r + g * g + b * b;  // no colours: index 0, black
  int best_index = 0;
  bool first = true;
  // Candidates come by index, so of equally near entries the lowest index wins.
  const CellList list = Candidates(kLastLevel, key);
  for (std::size_t k = 0; k < list.count(); ++k) {
    const std::uint8_t i = candidates_[list.start() + k];
    const Rgb& c = palette_.colours[i];
    const int dr = c.r - r;
    const int dg = c.g - g;
    const int db = c.b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (first || d < best) {
      best = d;
      best_index = i;
      first = false;
    }
  }
  return ((std::uint64_t{key} + 1) << 32) | (static_cast<std::uint64_t>(best) << 8) |
         static_cast<std::uint64_t>(best_index);
}

// Every pixel is looked up, runs of one colour too: the look-up of a colour just seen is a
// hit in the first-level cache, while a test for "same as the last pixel" is a branch that
// mispredicts wherever colours mix. The table's address is held in a local, since the stores
// of indices could otherwise change it for the compiler.
std::uint64_t PaletteMapper::MapSpan(const std::uint8_t* p, std::size_t count, std::uint8_t* out) {
  std::uint64_t* const cache = cache_.data();
  // The table is larger than the second-level cache: where colours are many, every pixel's
  // slot is asked for first, so that the misses overlap instead of waiting one after another
  // behind the branches. Where they are few the slots stay in the cache and asking costs more
  // than it saves.
  if (prefetch_) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* q = p + 3 * i;
      __builtin_prefetch(&cache[SlotOf(Key(q[0], q[1], q[2]))]);
    }
  }
  std::uint64_t error = 0;
  for (std::size_t i = 0; i < count; ++i, p += 3) {
    const std::uint64_t answer = FindIn(cache, Key(p[0], p[1], p[2]));
    out[i] = static_cast<std::uint8_t>(answer);
    error += (answer >> 8) & 0xFFFFFF;
  }
  return error;
}

void PaletteMapper::NoteSearches(std::size_t searches_before, std::size_t spans_mapped) {
  if (spans_mapped == 0) return;
  prefetch_ = (searches_ - searches_before) * kSpansPerSearch >= spans_mapped;
}

std::uint64_t PaletteMapper::Map(const RgbImage& picture, Dither dither,
                                 std::vector<std::uint8_t>& indices) {
  const int w = picture.width;
  const int h = picture.height;
  indices.resize(picture.pixel_count());
  if (dither == Dither::kNone || palette_.size < 2) {
    const std::size_t count = indices.size();
    const std::uint8_t* pixels = picture.pixels.data();
    const std::size_t searches_before = searches_;
    // Pictures that change almost everywhere gain nothing from the comparison: after one
    // that took over few spans, the next ones are mapped whole.
    if (plain_maps_left_ > 0) {
      --plain_maps_left_;
      // Span by span, so that the slots MapSpan asks for are still in the cache when used.
      std::uint64_t error = 0;
      for (std::size_t start = 0; start < count; start += kSpan) {
        error +=
            MapSpan(pixels + 3 * start, std::min(kSpan, count - start), indices.data() + start);
      }
      NoteSearches(searches_before, (count + kSpan - 1) / kSpan);
      return error;
    }
    const bool reuse = last_pixels_.size() == 3 * count;
    if (!reuse) {
      last_pixels_.resize(3 * count);
      last_indices_.resize(count);
      span_errors_.resize((count + kSpan - 1) / kSpan);
    }
    std::uint64_t error = 0;
    std::size_t taken = 0;
    std::size_t spans = 0;
    std::size_t mapped = 0;
    for (std::size_t start = 0; start < count; start += kSpan, ++spans) {
      const std::size_t n = std::min(kSpan, count - start);
      const std::uint8_t* p = pixels + 3 * start;
      std::uint8_t* last = last_pixels_.data() + 3 * start;
      if (!reuse || std::memcmp(p, last, 3 * n) != 0) {
        ++mapped;
        span_errors_[spans] = MapSpan(p, n, last_indices_.data() + start);
        std::memcpy(last, p, 3 * n);
      } else {
        ++taken;
      }
      error += span_errors_[spans];
    }
    std::memcpy(indices.data(), last_indices_.data(), count);
    if (reuse && taken * kFewSpans < spans) plain_maps_left_ = kPlainMaps;
    NoteSearches(searches_before, mapped);
    return error;
  }
  if (dither == Dither::kOrdered) {
    const int amplitude = OrderedAmplitude();
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = picture.at(x, y);
        const int offset = ((kBayer[y & 7][x & 7] * 2 - 63) * amplitude) / 128;
        indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                static_cast<std::size_t>(x)] =
            static_cast<std::uint8_t>(
                Nearest(Clamp8(p[0] + offset), Clamp8(p[1] + offset), Clamp8(p[2] + offset)));
      }
    }
    return ErrorOf(picture, indices, palette_);
  }
  // Floyd-Steinberg, alternating direction per row; errors are in 1/16 units.
  const std::size_t row = static_cast<std::size_t>(w + 2) * 3;
  errors_.assign(row * 2, 0);
  for (int y = 0; y < h; ++y) {
    int* current = errors_.data() + (y & 1) * row;
    int* next = errors_.data() + ((y + 1) & 1) * row;
    std::fill(next, next + row, 0);
    const bool forward = (y & 1) == 0;
    for (int step = 0; step < w; ++step) {
      const int x = forward ? step : w - 1 - step;
      const int dir = forward ? 1 : -1;
      const std::uint8_t* p = picture.at(x, y);
      int want[3];
      for (int c = 0; c < 3; ++c) {
        const int e =
            std::clamp(current[static_cast<std::size_t>(x + 1) * 3 + static_cast<std::size_t>(c)],
                       -16 * 48, 16 * 48);
        want[c] = std::clamp(p[c] + (e + 8) / 16, 0, 255);
      }
      const int index =
          Nearest(static_cast<std::uint8_t>(want[0]), static_cast<std::uint8_t>(want[1]),
                  static_cast<std::uint8_t>(want[2]));
      indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
              static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(index);
      const Rgb& got = palette_.colours[static_cast<std::size_t>(index)];
      const int error[3] = {want[0] - got.r, want[1] - got.g, want[2] - got.b};
      for (int c = 0; c < 3; ++c) {
        const std::size_t cc = static_cast<std::size_t>(c);
        current[static_cast<std::size_t>(x + 1 + dir) * 3 + cc] += error[c] * 7;
        next[static_cast<std::size_t>(x + 1 - dir) * 3 + cc] += error[c] * 3;
        next[static_cast<std::size_t>(x + 1) * 3 + cc] += error[c] * 5;
        next[static_cast<std::size_t>(x + 1 + dir) * 3 + cc] += error[c] * 1;
      }
    }
  }
  return ErrorOf(picture, indices, palette_);
}

}  // namespace velmora::encoder
