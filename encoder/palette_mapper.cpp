#include "encoder/palette_mapper.h"

#include <algorithm>
#include <cmath>

namespace velmora::encoder {
namespace {

constexpr std::size_t kColours = 1u << 24;

// 8 × 8 Bayer matrix, values 0-63.
constexpr int kBayer[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                              {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                              {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                              {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};

std::uint8_t Clamp8(int v) {
  return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

}  // namespace

PaletteMapper::PaletteMapper() : nearest_(kColours), known_(kColours / 64) {}

void PaletteMapper::SetPalette(const Palette& palette) {
  palette_ = palette;
  std::fill(known_.begin(), known_.end(), 0);
  by_green_.clear();
  for (int i = 0; i < palette_.size; ++i) {
    const Rgb& c = palette_.colours[static_cast<std::size_t>(i)];
    by_green_.push_back({c.r, c.g, c.b, i});
  }
  std::stable_sort(by_green_.begin(), by_green_.end(),
                   [](const SortedEntry& a, const SortedEntry& b) { return a.g < b.g; });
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

int PaletteMapper::Search(int r, int g, int b) const {
  // Outwards from the entries of the nearest green: once the green difference alone
  // exceeds the best distance so far, no entry further out can be nearer.
  const auto start =
      std::lower_bound(by_green_.begin(), by_green_.end(), g,
                       [](const SortedEntry& entry, int green) { return entry.g < green; });
  int best = 1 << 30;
  int best_index = 0;
  const auto consider = [&](const SortedEntry& c) {
    const int dr = c.r - r;
    const int dg = c.g - g;
    const int db = c.b - b;
    const int d = dr * dr + dg * dg + db * db;
    if (d < best || (d == best && c.index < best_index)) {
      best = d;
      best_index = c.index;
    }
  };
  auto up = start;
  auto down = start;
  for (;;) {
    const bool up_open = up != by_green_.end() && (up->g - g) * (up->g - g) <= best;
    const bool down_open =
        down != by_green_.begin() && ((down - 1)->g - g) * ((down - 1)->g - g) <= best;
    if (!up_open && !down_open) break;
    if (up_open) consider(*up++);
    if (down_open) consider(*--down);
  }
  return best_index;
}

int PaletteMapper::Nearest(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const std::size_t key =
      (static_cast<std::size_t>(r) << 16) | (static_cast<std::size_t>(g) << 8) | b;
  const std::uint64_t bit = std::uint64_t{1} << (key & 63);
  if ((known_[key >> 6] & bit) == 0) {
    nearest_[key] = static_cast<std::uint8_t>(Search(r, g, b));
    known_[key >> 6] |= bit;
  }
  return nearest_[key];
}

void PaletteMapper::Map(const RgbImage& picture, Dither dither,
                        std::vector<std::uint8_t>& indices) {
  const int w = picture.width;
  const int h = picture.height;
  indices.resize(picture.pixel_count());
  if (dither == Dither::kNone || palette_.size < 2) {
    // Runs of one colour are common: they need one look-up in the big table.
    const std::uint8_t* p = picture.pixels.data();
    std::uint32_t last_key = 0xFFFFFFFFu;
    std::uint8_t last_index = 0;
    for (std::size_t i = 0; i < indices.size(); ++i, p += 3) {
      const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
      if (key != last_key) {
        last_key = key;
        last_index = static_cast<std::uint8_t>(Nearest(p[0], p[1], p[2]));
      }
      indices[i] = last_index;
    }
    return;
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
    return;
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
}

}  // namespace velmora::encoder
