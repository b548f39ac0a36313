#pragma once

#include <optional>
#include <string>

#include "container/media_info.h"
#include "container/media_info_completion.h"

namespace velmora {

// The fields of a file's Properties, as texts: the player's sheet and `vlm info` show the same.
// A field whose rule yields nothing is empty. Texts are UTF-8 and still raw (not yet made safe
// for a terminal or a label).
struct PropertiesFields {
  std::string file_name;
  std::string file_type;     // "VLM v3", the version as stored
  std::string file_size;     // "12 kBytes", whole kilobytes, truncated
  std::string media_length;  // "01:05", empty without a duration
  std::string picture_size;  // "176x144", empty unless both are above 0
  std::string total_frames;  // empty for 0
  std::string frame_rate;    // "10.0 frames/sec", empty for 0
  std::string colour_depth;  // "8 bpp" (the sheet keeps it hidden)
  std::string audio_format;  // "8 kHz, mono" or "none"
  std::string title;
  std::string author;
  std::string created;  // "YYYY-MM-DD", empty without a real date
  std::string copyright;
  std::string rating;
};

PropertiesFields FormatProperties(const MediaInfo& info);

// The creation date when day, month and year are all set and make a real date with a year of
// at most four digits; none otherwise.
std::optional<CreationDate> RealCreationDate(const MediaInfo& info);

// The creation date as "YYYY-MM-DD", empty without a real date.
std::string FormatCreationDate(const MediaInfo& info);

}  // namespace velmora
