#include "bench/support/plane_baselines.h"

#include <cstring>

namespace velmora::bench {

const BaselinePalette& TheBaselinePalette() {
  static const BaselinePalette palette = [] {
    BaselinePalette p;
    std::uint32_t s = 0x9E3779B9u;
    for (std::size_t i = 0; i < 256; ++i) {
      s = s * 1664525u + 1013904223u;
      const std::uint32_t r = s >> 24;
      const std::uint32_t g = (s >> 16) & 0xFFu;
      const std::uint32_t b = (s >> 8) & 0xFFu;
      p.xrgb[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
      p.rgb0[i] = r | (g << 8) | (b << 16);
    }
    return p;
  }();
  return palette;
}

// The baselines start on a 64-byte line of their own, so that their loops sit where they sit
// whatever the code linked before them: a loop that crossed a line when the image tree grew by
// a few bytes took 5-8 % longer, and with it every ratio moved.
[[gnu::noinline, gnu::aligned(64)]] void PaletteToXrgb32(const std::uint8_t* __restrict indices,
                                                         std::size_t count,
                                                         const std::uint32_t* __restrict palette,
                                                         std::uint32_t* __restrict out) {
  for (std::size_t i = 0; i < count; ++i) out[i] = palette[indices[i]];
}

[[gnu::noinline, gnu::aligned(64)]] void PaletteToRgb24(const std::uint8_t* __restrict indices,
                                                        std::size_t count,
                                                        const std::uint32_t* __restrict palette,
                                                        std::uint8_t* __restrict out) {
  if (count == 0) return;
  for (std::size_t i = 0; i + 1 < count; ++i) std::memcpy(out + 3 * i, &palette[indices[i]], 4);
  const std::uint32_t last = palette[indices[count - 1]];
  std::uint8_t bytes[4];
  std::memcpy(bytes, &last, 4);
  std::memcpy(out + 3 * (count - 1), bytes, 3);
}

BaselinePlanes::BaselinePlanes(std::size_t pixels)
    : indices(pixels), copy(pixels), xrgb(pixels), rgb(pixels * 3) {
  for (std::size_t i = 0; i < pixels; ++i) {
    indices[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 24);
  }
}

void PlaneSizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->ArgNames({"w", "h"})
      ->Args({320, 240})
      ->Args({176, 144})
      ->Unit(benchmark::kMicrosecond);
}

}  // namespace velmora::bench
