#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

// A handheld model the player knows: the start of its OEM information string, and where its
// frame buffer is, when that is known.
struct DeviceTableEntry {
  std::string_view model_prefix;
  std::optional<std::uint32_t> frame_buffer;
  std::int32_t line_stride = 0;  // bytes; meaningful only with a frame buffer
};

// Searched in this order; the first prefix the OEM string begins with wins.
inline constexpr std::array<DeviceTableEntry, 13> kDeviceTable = {{
    {"UnknownHPC", std::nullopt, 0},
    {"UnknownPSPC", std::nullopt, 0},
    {"CASIO CASSIOPEIA E-10", 0xAA000000u, 256},
    {"CASIO CASSIOPEIA E-11J", 0xAA000000u, 256},
    {"Palm-size PC J520", 0xAA000000u, 256},
    {"Palm-size PC J53", std::nullopt, 0},
    {"HTC PP2010", 0xAA000000u, 320},
    {"NEC MobilePro 700 Series", 0xAA000000u, 1600},
    {"GenericPSPC", std::nullopt, 0},
    {"HP,Jornada 420,,9015,USEnglish,SH3", 0x06110000u, 240},
    {"Philips Velo", std::nullopt, 0},
    {"Philips Gryphon Device", std::nullopt, 0},
    {"CLIO", std::nullopt, 0},
}};

// The entry an OEM information string takes: the first whose prefix the string begins with,
// letters compared without regard to case, over the prefix's length; entry 0 for an empty
// string or one that matches none.
int DeviceTableEntryOf(std::string_view oem_info);

}  // namespace velmora
