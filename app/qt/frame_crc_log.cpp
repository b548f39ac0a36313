/*
 * Draws each presented frame once more, away from the window, and prints a CRC-32 of its pixels.
 * Log takes one of two ways to fill rgb_: DrawOnModel when a model screen was given, else a memory
 * canvas. Screen and canvas are kept from frame to frame and replaced when the frame size changes.
 * A frame that cannot be drawn gets no line.
 */
#include "app/qt/frame_crc_log.h"

#include <zlib.h>

namespace velmora {
namespace {

// Where the model's screen keeps its display memory in its own address space.
constexpr std::uint32_t kModelDisplayAddress = 0x0A000000u;

}  // namespace

bool FrameCrcLog::DrawOnModel(const MediaDecoder& decoder, bool direct) {
  const int width = decoder.frame_width();
  const int height = decoder.frame_height();
  const PixelFormat format = model_->format();
  if (!model_screen_ || model_screen_->ScreenWidth() != width ||
      model_screen_->ScreenHeight() != height) {
    renderer_.ReleaseDirectScreen();  // it was set up on the screen that goes
    model_screen_ = std::make_unique<EmulatedScreen>(
        model_->OemInfo(), ScreenGeometry{width, height, format, RowBytesOf(format, width)},
        kModelDisplayAddress);
    // The new screen has no direct set-up yet, so a direct frame must go through the set-up below
    // again.
    model_direct_ = false;
    if (!model_screen_->ok()) return false;
  }
  // Direct drawing is set up or released only when the road changes; frames in between reuse what
  // the renderer holds.
  if (direct != model_direct_) {
    if (direct) {
      DirectScreenInfo identified;
      // The same address the screen was built with, so that the renderer's direct writes land in
      // this screen's memory.
      identified.frame_buffer = kModelDisplayAddress;
      identified.line_stride = model_screen_->geometry().line_stride;
      identified.bits_per_pixel = model_screen_->BitsPerPixel();
      renderer_.SetUpDirectScreen(*model_screen_, identified);
    } else {
      renderer_.ReleaseDirectScreen();
    }
    model_direct_ = direct;
  }
  PresentationInputs inputs;
  inputs.decoder = &decoder;
  inputs.direct_screen = direct;
  inputs.state = direct ? PlaybackState::kPlaying : PlaybackState::kPaused;
  ScreenMemoryDrawingContext dc(*model_screen_, model_resources_, {0, 0, width, height});
  renderer_.PresentFrame(dc, inputs, false);
  // Rows run from top to bottom with red, green and blue in turn: 0x112233 becomes 11 22 33. Log
  // has already sized rgb_ for width x height x 3 bytes, and nothing here checks that again.
  std::size_t out = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = model_screen_->ShownPixel(x, y);
      rgb_[out++] = static_cast<std::uint8_t>(colour >> 16);
      rgb_[out++] = static_cast<std::uint8_t>(colour >> 8);
      rgb_[out++] = static_cast<std::uint8_t>(colour);
    }
  }
  return true;
}

void FrameCrcLog::Log(const MediaDecoder& decoder, std::uint32_t number, bool direct) {
  const int width = decoder.frame_width();
  const int height = decoder.frame_height();
  if (width <= 0 || height <= 0 || decoder.output_frame() == nullptr) return;
  // Widened before multiplying, so the product is not formed in int; a 160x120 frame needs 57600
  // bytes. It must come before either way of drawing, as both write into this buffer.
  rgb_.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  if (model_ != nullptr) {
    if (!DrawOnModel(decoder, direct)) return;
  } else {
    if (!canvas_ || canvas_->ClientRect().width() != width ||
        canvas_->ClientRect().height() != height) {
      canvas_ = std::make_unique<MemoryDrawingContext>(width, height);
    }
    // The frame as the view draws it, at its own size, with no info bar around it.
    PresentationInputs inputs;
    inputs.decoder = &decoder;
    inputs.state = PlaybackState::kPaused;
    renderer_.PresentFrame(*canvas_, inputs, false);
    if (!canvas_->ReadRgb24(canvas_->ClientRect(), rgb_)) return;
  }
  const uLong crc = crc32(0L, rgb_.data(), static_cast<uInt>(rgb_.size()));
  std::fprintf(out_, "frame %u %dx%d crc32=%08lx\n", number, width, height, crc);
  // Flushed line by line, so the lines so far are handed on even if the program ends abruptly.
  std::fflush(out_);
}

}  // namespace velmora
