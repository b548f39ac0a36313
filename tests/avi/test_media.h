#pragma once

// Frames and sound for the AVI tests, made so that a swapped channel, row, frame or byte shows.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace velmora::testing {

// Frame `n` of a clip as RGB24, rows top to bottom: every pixel different from its neighbours.
inline std::vector<std::uint8_t> TestFrame(int width, int height, int n) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      rgb.push_back(static_cast<std::uint8_t>(x * 7 + n * 13));
      rgb.push_back(static_cast<std::uint8_t>(y * 11 + n));
      rgb.push_back(static_cast<std::uint8_t>(x + y * 3 + n * 5 + 128));
    }
  }
  return rgb;
}

// `count` native-order samples from sample `first` on, negative ones included; each is also
// appended to `all`.
inline std::vector<std::uint8_t> TestSound(std::size_t first, std::size_t count,
                                           std::vector<std::int16_t>& all) {
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    const auto sample =
        static_cast<std::int16_t>(static_cast<int>((first + i) * 37 % 60000) - 30000);
    std::memcpy(bytes.data() + i * 2, &sample, 2);
    all.push_back(sample);
  }
  return bytes;
}

}  // namespace velmora::testing
