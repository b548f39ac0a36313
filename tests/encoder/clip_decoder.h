#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "container/media_info.h"

namespace velmora::test {

struct ShownColour {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const ShownColour&, const ShownColour&) = default;
};

// One picture as the player shows it: its indices and the colour table at that moment.
struct ShownFrame {
  std::vector<std::uint8_t> indices;
  std::array<ShownColour, 256> colours{};
  std::size_t audio_chunks_before = 0;  // audio chunks the player had met when it showed this
  ShownColour At(std::size_t pixel) const { return colours[indices[pixel]]; }
};

struct DecodedClip {
  int format_version = 0;
  int width = 0;
  int height = 0;
  int stream_kind = 0;
  std::vector<ShownFrame> frames;  // in display order
  int damaged_frames = 0;
  std::vector<std::vector<std::uint8_t>> audio_chunks;  // payloads, in file order
  std::vector<std::uint8_t> audio_header;
};

// Plays a .vlm file through the real video decoder the way the player's chunk dispatch
// does, collecting every shown frame. False when the file is not readable to the end.
bool DecodeClip(std::span<const std::uint8_t> file, DecodedClip& clip, std::string& error);

// Plays a .vlm file the way `vlm decode --rgb` does: the open sequence, then DecodeNextChunk
// of the player's decoding context from the start to the end of the data, every ready frame
// converted to RGB24 through the palette as it stands then. False (with `error`) when the
// file does not open or stops before its end.
bool PlayClipToRgb(std::span<const std::uint8_t> file, std::vector<std::vector<std::uint8_t>>& rgb,
                   std::string& error);

// The pre-scan's summary of a file, texts completed as the open step completes them.
bool ScanClip(std::span<const std::uint8_t> file, MediaInfo& info);

std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

}  // namespace velmora::test
