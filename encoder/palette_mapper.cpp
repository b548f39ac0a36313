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

constexpr int kUnused = 4000;  // a channel value that no colour is near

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

PaletteMapper::PaletteMapper()
    : cache_(std::size_t{1} << kCacheBits, 0), cell_start_(kCells, -1), cell_count_(kCells, 0) {}

void PaletteMapper::SetPalette(const Palette& palette) {
  palette_ = palette;
  std::fill(cache_.begin(), cache_.end(), 0);
  for (std::size_t i = 0; i < 256; ++i) {
    const bool used = static_cast<int>(i) < palette_.size;
    const Rgb& c = palette_.colours[i];
    channels_[0][i] = used ? c.r : kUnused;
    channels_[1][i] = used ? c.g : kUnused;
    channels_[2][i] = used ? c.b : kUnused;
  }
  cell_start_.assign(kCells, -1);
  cell_count_.assign(kCells, 0);
  candidates_.clear();
  // The typical distance between neighbouring palette colours sets how far the ordered
  // pattern may push a pixel.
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
}

std::span<const std::uint8_t> PaletteMapper::Candidates(std::uint32_t key) {
  constexpr int kShift = 8 - kCellBits;
  const int cell_r = static_cast<int>(key >> (16 + kShift));
  const int cell_g = static_cast<int>((key >> (8 + kShift)) & ((1 << kCellBits) - 1));
  const int cell_b = static_cast<int>((key & 0xFF) >> kShift);
  const std::size_t cell =
      static_cast<std::size_t>((cell_r << (2 * kCellBits)) | (cell_g << kCellBits) | cell_b);
  if (cell_start_[cell] < 0) {
    // Every colour of the cell lies within `bound` of some entry (the entry whose farthest
    // point of the cell is nearest); an entry that cannot come that close to any colour
    // of the cell is never the nearest.
    const int side = (1 << kShift) - 1;
    const int lows[3] = {cell_r << kShift, cell_g << kShift, cell_b << kShift};
    const int size = palette_.size;
    // Four entries at a time over all 256 (unused ones lie far outside the cube).
    Int4 bound4 = {1 << 30, 1 << 30, 1 << 30, 1 << 30};
    const Int4 zero = {0, 0, 0, 0};
    for (std::size_t i = 0; i < 256; i += 4) {
      Int4 nearest = zero;
      Int4 farthest = zero;
      for (int c = 0; c < 3; ++c) {
        Int4 v;
        std::memcpy(&v, &channels_[c][i], sizeof v);
        const Int4 below = lows[c] - v;
        const Int4 above = v - (lows[c] + side);
        const Int4 outside = Max(zero, Max(below, above));
        const Int4 far = Max(-below, -above);
        nearest += outside * outside;
        farthest += far * far;
      }
      std::memcpy(&closest_[i], &nearest, sizeof nearest);
      bound4 = Min(bound4, farthest);
    }
    const int bound = std::min(std::min(bound4[0], bound4[1]), std::min(bound4[2], bound4[3]));
    cell_start_[cell] = static_cast<std::int32_t>(candidates_.size());
    for (int i = 0; i < size; ++i) {
      if (closest_[i] <= bound) candidates_.push_back(static_cast<std::uint8_t>(i));
    }
    cell_count_[cell] = static_cast<std::uint16_t>(candidates_.size() -
                                                   static_cast<std::size_t>(cell_start_[cell]));
  }
  return {candidates_.data() + cell_start_[cell], cell_count_[cell]};
}

std::uint64_t PaletteMapper::Search(std::uint32_t key) {
  const int r = static_cast<int>(key >> 16);
  const int g = static_cast<int>((key >> 8) & 0xFF);
  const int b = static_cast<int>(key & 0xFF);
  int best = r * r + g * g + b * b;  // no colours: index 0, black
  int best_index = 0;
  bool first = true;
  // Candidates come by index, so of equally near entries the lowest index wins.
  for (const std::uint8_t i : Candidates(key)) {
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

std::uint64_t PaletteMapper::Map(const RgbImage& picture, Dither dither,
                                 std::vector<std::uint8_t>& indices) {
  const int w = picture.width;
  const int h = picture.height;
  indices.resize(picture.pixel_count());
  if (dither == Dither::kNone || palette_.size < 2) {
    // Runs of one colour are common: they need one look-up.
    const std::uint8_t* p = picture.pixels.data();
    std::uint32_t last_key = 0xFFFFFFFFu;
    std::uint64_t last = 0;
    std::uint64_t error = 0;
    for (std::size_t i = 0; i < indices.size(); ++i, p += 3) {
      const std::uint32_t key = Key(p[0], p[1], p[2]);
      if (key != last_key) {
        last_key = key;
        last = Find(key);
      }
      indices[i] = static_cast<std::uint8_t>(last);
      error += (last >> 8) & 0xFFFFFF;
    }
    return error;
  }
  if (dither == Dither::kOrdered) {
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const std::uint8_t* p = picture.at(x, y);
        const int offset = ((kBayer[y & 7][x & 7] * 2 - 63) * ordered_amplitude_) / 128;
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
