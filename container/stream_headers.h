#pragma once

#include <cstdint>
#include <span>

#include "container/records.h"

namespace velmora {

// Stream header payloads shorter than their layout are read as far as they go; the fields
// that are missing read as 0 (so an empty video header has stream kind 0 and is not played,
// an empty audio header has codec kind 0 and no sound). Longer payloads: the rest is ignored.
VideoStreamHeader ParseVideoStreamHeader(std::span<const std::uint8_t> payload);

// The rate-doubling flag of the result (rate code 1) also doubles its samples per chunk.
AudioStreamHeader ParseAudioStreamHeader(std::span<const std::uint8_t> payload);

// Frames per second of a frame-rate code, in 32-bit floating point as the player computes it.
inline float FrameRateOfCode(std::uint8_t code) {
  return static_cast<float>(code) / 5.0f;
}

}  // namespace velmora
