#pragma once

#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::bench {

// The memory-bound floors a decoded frame is measured against, written as the simplest fast
// loops (the ones the performance anchors time), kept out of line so that each is measured as
// it stands. They do not change when the decoders do.

// A palette of 256 colours, as 32-bit XRGB and as R, G, B, 0 in memory order.
struct BaselinePalette {
  std::array<std::uint32_t, 256> xrgb{};
  std::array<std::uint32_t, 256> rgb0{};
};
const BaselinePalette& TheBaselinePalette();

// One index per pixel to one 32-bit XRGB value per pixel.
void PaletteToXrgb32(const std::uint8_t* indices, std::size_t count, const std::uint32_t* palette,
                     std::uint32_t* out);
// One index per pixel to R, G, B bytes: one 4-byte store per pixel, each overlapping the next
// pixel's, and three bytes for the last one.
void PaletteToRgb24(const std::uint8_t* indices, std::size_t count, const std::uint32_t* palette,
                    std::uint8_t* out);

// The planes one baseline works on: indices in a pattern, and room for the output.
struct BaselinePlanes {
  explicit BaselinePlanes(std::size_t pixels);
  std::vector<std::uint8_t> indices;
  std::vector<std::uint8_t> copy;
  std::vector<std::uint32_t> xrgb;
  std::vector<std::uint8_t> rgb;
};

// The frame sizes the baselines are measured at: 320 x 240 and 176 x 144, in microseconds.
void PlaneSizes(benchmark::internal::Benchmark* benchmark);

}  // namespace velmora::bench
