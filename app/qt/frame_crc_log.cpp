#include "app/qt/frame_crc_log.h"

#include <zlib.h>

namespace velmora {

void FrameCrcLog::Log(const MediaDecoder& decoder, std::uint32_t number) {
  const int width = decoder.frame_width();
  const int height = decoder.frame_height();
  if (width <= 0 || height <= 0 || decoder.output_frame() == nullptr) return;
  if (!canvas_ || canvas_->ClientRect().width() != width ||
      canvas_->ClientRect().height() != height) {
    canvas_ = std::make_unique<MemoryDrawingContext>(width, height);
  }
  // The frame as the view draws it, at its own size, with no info bar around it.
  PresentationInputs inputs;
  inputs.decoder = &decoder;
  inputs.state = PlaybackState::kPaused;
  renderer_.PresentFrame(*canvas_, inputs, false);
  rgb_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (!canvas_->ReadRgb24(canvas_->ClientRect(), rgb_)) return;
  const uLong crc = crc32(0L, rgb_.data(), static_cast<uInt>(rgb_.size()));
  std::fprintf(out_, "frame %u %dx%d crc32=%08lx\n", number, width, height, crc);
  std::fflush(out_);
}

}  // namespace velmora
