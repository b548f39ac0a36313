/*
 * Turns a frame number counted from 1 into the info bar's time text and progress. The decoder
 * overload looks up the frame count and rate, and the other does the work. Between calls only the
 * last second is remembered, which lets frames within that second skip the formatting.
 */
#include "app/core/status_line.h"

#include <cstdio>

namespace velmora {
namespace {

constexpr char kNoTime[] = " 00:00 / 00:00";

}  // namespace

void StatusLine::Update(const MediaDecoder* decoder, std::uint32_t frame, PresentationInputs& out) {
  const bool open = decoder != nullptr && decoder->is_open();
  Update(open, open ? decoder->media_info().frame_count : 0,
         open ? decoder->media_info().frame_rate : 0.0f, frame, out);
}

void StatusLine::Update(bool open, std::uint32_t frame_count, float frame_rate, std::uint32_t frame,
                        PresentationInputs& out) {
  // Without a file, or without video timing, there is no time to show.
  if (!open || !(static_cast<double>(frame_rate) >= 0.1)) {
    out.status_text = kNoTime;
    out.progress_permille = 0;
    return;
  }
  const std::uint32_t count = frame_count;
  const std::uint32_t a = frame > count ? count : frame;
  std::int32_t seconds = 0;
  if (a >= 1) {
    // Frame 1 is time zero and the time is rounded to the nearest second: at 10 frames a second,
    // frame 26 gives 2.5 + 0.5, so 3.
    seconds = static_cast<std::int32_t>(static_cast<float>(a - 1) / frame_rate + 0.5f);
  }
  if (seconds == 0) last_shown_second_ = 0;

  if (a < 2 || seconds != last_shown_second_ || a == count) {
    char text[64];
    if (count != 0) {
      const auto total =
          static_cast<std::uint32_t>(static_cast<float>(count - 1) / frame_rate + 0.5f);
      std::snprintf(text, sizeof text, " %.2d:%.2d / %.2d:%.2d", seconds / 60, seconds % 60,
                    static_cast<int>(total / 60), static_cast<int>(total % 60));
    } else {
      std::snprintf(text, sizeof text, " %.2d:%.2d", seconds / 60, seconds % 60);
    }
    out.status_text = text;
    std::uint32_t permille = 0;
    // Frame 51 of 101 gives 50000 / 100 = 500. A count below 2 would divide by zero, or wrap, and
    // stays at 0.
    if (a >= 1 && count >= 2) permille = (a * 1000u - 1000u) / (count - 1);
    out.progress_permille = permille > 1000 ? 1000 : permille;
    out.info_bar_dirty = true;
  }
  last_shown_second_ = seconds;
}

}  // namespace velmora
