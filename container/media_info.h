#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The summary of one opened file: the numbers come from the pre-scan (ScanFile), the texts
// from the completion step (CompleteMediaInfo). Texts are UTF-8.
struct MediaInfo {
  std::int32_t file_kind = 0;  // always 0: this container
  std::uint8_t format_version = 0;
  std::uint8_t required_version = 0;
  std::uint32_t file_size = 0;  // bytes
  std::int32_t duration = 0;    // seconds
  std::uint32_t frame_count = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float frame_rate = 0.0f;  // frames per second
  std::int32_t colour_depth = 0;
  std::int32_t audio_channels = 0;  // 1 when the file has an audio stream header, else 0
  std::int32_t sample_rate = 0;     // Hz
  std::string file_name;
  std::string title;
  std::string author;
  std::uint16_t created_day = 0;
  std::uint16_t created_month = 0;
  std::uint16_t created_year = 0;
  std::string copyright;
  std::string rating;
};

// Seconds from the first to the last frame, rounded: 0 below two frames or without a frame
// rate. Absurd frame counts saturate at the largest duration instead of overflowing.
std::int32_t MediaDuration(std::uint32_t frame_count, float frame_rate);

}  // namespace velmora
