#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmora {

using SeedFile = std::pair<const char*, std::vector<std::uint8_t>>;

// Writes each seed as a file of that name into `folder`, making the folder first. The exit
// status of a seed maker: 0, or 1 when a file cannot be written.
inline int WriteSeedFiles(const std::string& folder, std::span<const SeedFile> seeds) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  for (const auto& [name, bytes] : seeds) {
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 1;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    if (std::fclose(file) != 0) return 1;
  }
  return 0;
}

}  // namespace velmora
