#pragma once

#include <string>

#include "container/media_info.h"

namespace velmora::vlm {

// The fields of a file's Properties sheet, as texts; a field whose rule yields nothing is
// empty. Texts are UTF-8 and still raw (not yet made safe for a terminal).
struct PropertiesFields {
  std::string file_name;
  std::string file_type;     // "VLM v3"
  std::string file_size;     // "12 kBytes"
  std::string media_length;  // "01:05", empty without a duration
  std::string picture_size;  // "176x144", empty unless both are above 0
  std::string total_frames;  // empty for 0
  std::string frame_rate;    // "10.0 frames/sec", empty for 0
  std::string audio_format;  // "8 kHz, mono" or "none"
  std::string title;
  std::string author;
  std::string created;  // "YYYY-MM-DD", empty without a valid date
  std::string copyright;
  std::string rating;
};

PropertiesFields FormatProperties(const MediaInfo& info);

// The creation date as "YYYY-MM-DD", empty unless day, month and year make a real date.
std::string FormatCreationDate(const MediaInfo& info);

}  // namespace velmora::vlm
