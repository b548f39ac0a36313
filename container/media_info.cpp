#include "container/media_info.h"

#include <limits>

namespace velmora {

std::int32_t MediaDuration(std::uint32_t frame_count, float frame_rate) {
  if (frame_count < 2 || frame_rate == 0.0f) return 0;
  const float seconds = static_cast<float>(frame_count - 1) / frame_rate + 0.5f;
  // A float beyond the int range would be undefined to convert; no real clip comes near it.
  if (!(seconds < 2147483648.0f)) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(seconds);
}

}  // namespace velmora
