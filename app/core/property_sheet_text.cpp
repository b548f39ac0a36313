#include "app/core/property_sheet_text.h"

#include <cstdio>
#include <optional>

namespace velmora {

PropertySheetText PropertySheetTextOf(const MediaInfo& info, const PlaybackSession& session,
                                      const ShortDateFormat& short_date) {
  PropertySheetText text;
  text.file = FormatProperties(info);
  const std::optional<CreationDate> created = RealCreationDate(info);
  text.file.created = created && short_date ? short_date(*created) : std::string();
  // A run too short to measure, or one resumed from a pause, leaves no statistics.
  if (session.last_playing_time > 0) {
    char number[48];
    std::snprintf(number, sizeof number, "%d ms", session.last_playing_time);
    text.total_time = number;
    std::snprintf(number, sizeof number, "%.1f fps",
                  static_cast<double>(session.average_frame_rate));
    text.average_frame_rate = number;
  }
  return text;
}

}  // namespace velmora
