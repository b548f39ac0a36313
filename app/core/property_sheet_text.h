#pragma once

#include <functional>
#include <string>

#include "container/properties_text.h"
#include "engine/playback_loop.h"

namespace velmora {

// Everything the Properties sheet shows, prepared before it opens: the file's fields for the
// General and Details pages and the last run's statistics.
struct PropertySheetText {
  PropertiesFields file;           // `created` in the user's own short date format
  std::string total_time;          // "1234 ms", empty while no run has statistics
  std::string average_frame_rate;  // "9.8 fps", empty while no run has statistics
};

// Writes a real calendar date in the user's short date format; empty when it cannot.
using ShortDateFormat = std::function<std::string(const CreationDate&)>;

PropertySheetText PropertySheetTextOf(const MediaInfo& info, const PlaybackSession& session,
                                      const ShortDateFormat& short_date);

}  // namespace velmora
