#pragma once

#include <array>
#include <cstdint>

namespace velmora::g726 {

// Tables of the 24 kbit/s coder, indexed by the magnitude of a 3-bit code word: bit 2 is the
// sign, and a negative code word holds the ones' complement of its magnitude (4 is -3).

// Quantizer decision levels, log2 of the normalised difference in units of 1/128 (encoder).
inline constexpr std::array<std::int32_t, 3> kDecisionLevels = {8, 218, 331};
// Reconstruction levels in the same units; -2048 stands for minus infinity (no difference).
inline constexpr std::array<std::int32_t, 4> kReconstructionLevels = {-2048, 135, 273, 373};
// Scale-factor multipliers WI, units of 1/512.
inline constexpr std::array<std::int32_t, 4> kScaleMultipliers = {-128, 960, 4384, 18624};
// Transition values FI, already shifted into the units of the speed-control filters (<< 9).
inline constexpr std::array<std::int32_t, 4> kTransitionValues = {0, 1 << 9, 2 << 9, 7 << 9};

}  // namespace velmora::g726
