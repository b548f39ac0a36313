#pragma once

#include <cstdint>
#include <vector>

namespace velmora {

// The bundled demo clip: a small synthetic file with everything a player reads first (file
// header, statistics and text metadata, audio and video stream headers) and two seconds of
// frames and sound. Its frame and audio payloads are placeholders of the right sizes.
std::vector<std::uint8_t> BuildDemoClip();

// What BuildDemoClip puts in the file, for checks of the tools that read it.
inline constexpr std::uint16_t kDemoWidth = 176;
inline constexpr std::uint16_t kDemoHeight = 144;
inline constexpr std::uint8_t kDemoFrameRateCode = 50;  // 10 frames per second
inline constexpr std::uint16_t kDemoFrameCount = 20;
inline constexpr std::uint16_t kDemoSamplesPerChunk = 800;  // 8000 Hz, a tenth of a second

}  // namespace velmora
