#pragma once

#include <cstdint>
#include <memory>

#include "display/drawing_context.h"
#include "display/frame_buffer_probe.h"
#include "display/presentation_inputs.h"
#include "platform/display_device.h"

namespace velmora {

// The view's direct-screen state: whether frames can be written straight into the display's
// frame buffer, and where it is. Made once when the view is made; availability does not
// change afterwards.
//
// An 8-bit screen counts only when it has a hardware palette: the road writes palette slots,
// and on a screen with fixed colours they would mean nothing, so such a screen is unavailable
// (the Options dialog greys its box) and every frame takes the bitmap road.
class DirectScreen {
 public:
  // The view's set-up: identifies the device (its table entry, or the probe) and decides.
  void SetUp(DisplayDevice& device);
  // The same from an identification already made.
  void SetUp(DisplayDevice& device, const DirectScreenInfo& identified);
  // The view goes: the identification is dropped and direct writing becomes unavailable.
  void Release();

  bool available() const { return available_; }
  // 0 for 4 bits per pixel, 1 for 8, 2 for 16.
  int bytes_per_pixel_code() const { return bytes_per_pixel_code_; }
  std::uint32_t frame_buffer() const { return frame_buffer_; }
  std::int32_t line_stride() const { return line_stride_; }
  std::int32_t bits_per_pixel() const { return bits_per_pixel_; }
  const DirectScreenInfo* info() const { return info_.get(); }

  // Writes the decoder's current frame into the frame buffer, placed by the view's rule in
  // screen coordinates (the client area on the screen, less the info bar's rows when it is
  // shown) and clipped to the screen, with the kernel mode raised for the write only. False,
  // with nothing written, when the road cannot show the frame (an 8-bit file palette without
  // its logical palette): the caller then takes the bitmap road.
  bool WriteFrameDirect(DrawingContext& dc, const PresentationInputs& inputs);

 private:
  DisplayDevice* device_ = nullptr;
  std::unique_ptr<DirectScreenInfo> info_;
  bool available_ = false;
  std::uint32_t frame_buffer_ = 0;
  std::int32_t line_stride_ = 0;
  std::int32_t bits_per_pixel_ = 0;
  int bytes_per_pixel_code_ = 0;
  int screen_width_ = 0;
  int screen_height_ = 0;
};

}  // namespace velmora
