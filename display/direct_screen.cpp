/*
 * Decides once whether frames can go straight into display memory, then converts and copies them
 * there. SetUp turns available_ on only for a device with a buffer address, a positive stride, a
 * depth it can write and a real screen size; until then WriteFrameDirect returns false at its
 * first test. Each frame is placed in the window, moved to screen coordinates, clipped and turned
 * into one address range, which the address space must grant before the writer for the depth runs.
 */
#include "display/direct_screen.h"

#include <new>

#include "display/direct_frame_writer.h"
#include "display/frame_placement.h"

namespace velmora {
namespace {

constexpr int kInfoBarRows = 24;

// The code for a depth the road writes, or none.
std::optional<int> BytesPerPixelCode(std::int32_t bits) {
  switch (bits) {
    case 4:
      return 0;
    case 8:
      return 1;
    case 16:
      return 2;
    default:
      return std::nullopt;
  }
}

}  // namespace

void DirectScreen::SetUp(DisplayDevice& device) {
  SetUp(device, IdentifyDevice(device));
}

void DirectScreen::SetUp(DisplayDevice& device, const DirectScreenInfo& identified) {
  // Starting from the released state means that an early return below, for a failed allocation or
  // an unsuitable device, leaves direct writing unavailable.
  Release();
  info_.reset(new (std::nothrow) DirectScreenInfo(identified));
  if (!info_) return;
  const std::optional<int> code = BytesPerPixelCode(info_->bits_per_pixel);
  const bool palette_ok = info_->bits_per_pixel != 8 || device.HasHardwarePalette();
  if (info_->frame_buffer && info_->line_stride > 0 && code && palette_ok &&
      device.ScreenWidth() > 0 && device.ScreenHeight() > 0) {
    // Only the pointer is kept, so the device has to stay alive until Release or the next SetUp.
    device_ = &device;
    frame_buffer_ = *info_->frame_buffer;
    line_stride_ = info_->line_stride;
    bits_per_pixel_ = info_->bits_per_pixel;
    bytes_per_pixel_code_ = *code;
    screen_width_ = device.ScreenWidth();
    screen_height_ = device.ScreenHeight();
    available_ = true;
    return;
  }
  info_.reset();
}

// The address, stride and depth keep their last values, so they count only while available() is
// true.
void DirectScreen::Release() {
  info_.reset();
  device_ = nullptr;
  available_ = false;
}

bool DirectScreen::WriteFrameDirect(DrawingContext& dc, const PresentationInputs& inputs) {
  if (!available_ || inputs.decoder == nullptr) return false;
  const MediaDecoder& decoder = *inputs.decoder;
  const VideoPalette* palette = decoder.palette();
  if (palette == nullptr || palette->bitmap_info() == nullptr ||
      decoder.output_frame() == nullptr) {
    return false;
  }
  const LogicalPalette* screen_palette = palette->palette();
  const SlotMap* slots = palette->slot_map();
  // Both are dereferenced further down on an 8-bit screen, so they are checked before the kernel
  // mode is touched.
  if (bits_per_pixel_ == 8 && (screen_palette == nullptr || slots == nullptr)) return false;

  AddressSpace& space = device_->address_space();
  // The earlier mode is put back at the end; a return added in between would leave the mode
  // raised.
  info_->saved_kernel_mode = space.SetKernelMode(true);

  Rect target = dc.ClientRectOnScreen();
  if (inputs.show_info) target.bottom -= kInfoBarRows;
  const FramePlane frame{decoder.output_frame(), decoder.frame_width(), decoder.frame_height()};
  const FramePlacement placed =
      PlaceFrame(target.width(), target.height(), frame.width, frame.height, inputs.zoom);
  DirectPlacement placement{placed.destination, placed.source.left, placed.source.top, inputs.zoom};
  placement.destination.left += target.left;
  placement.destination.right += target.left;
  placement.destination.top += target.top;
  placement.destination.bottom += target.top;
  // Clipped to the screen before anything is written: a window partly off the screen never
  // has its frame written outside the display memory.
  const DirectSpan span =
      ClipDirectPlacement(placement, bits_per_pixel_, screen_width_, screen_height_, frame);

  if (bits_per_pixel_ == 8) dc.SelectAndRealisePalette(*screen_palette);
  if (!span.empty()) {
    // 64-bit sums cannot wrap here. With a stride of 480, top 10 and first_byte 20, the write
    // starts 4820 bytes into the buffer.
    const std::uint64_t first = std::uint64_t{frame_buffer_} +
                                std::uint64_t{static_cast<std::uint32_t>(span.screen.top)} *
                                    static_cast<std::uint32_t>(line_stride_) +
                                static_cast<std::uint32_t>(span.first_byte);
    // The range stops at the last byte written in the last row, not at the end of its stride.
    const std::uint64_t end = std::uint64_t{frame_buffer_} +
                              std::uint64_t{static_cast<std::uint32_t>(span.screen.bottom - 1)} *
                                  static_cast<std::uint32_t>(line_stride_) +
                              static_cast<std::uint32_t>(span.end_byte);
    // The memory must be there and writable; otherwise nothing is written.
    const std::span<std::uint8_t> memory =
        end <= 0xFFFFFFFFu ? space.WritableBytes(static_cast<std::uint32_t>(first),
                                                 static_cast<std::uint32_t>(end - first))
                           : std::span<std::uint8_t>{};
    if (!memory.empty()) {
      const DisplayRows rows{memory.data(), line_stride_};
      const auto& colours = palette->bitmap_info()->colours;
      if (bits_per_pixel_ == 16) {
        DirectTable16 values;
        for (std::size_t i = 0; i < values.size(); ++i) {
          // For example, red 255, green 128, blue 0 gives 0xF800 | 0x0400 | 0 = 0xFC00.
          values[i] =
              static_cast<std::uint16_t>(((colours[i].red >> 3) << 11) |
                                         ((colours[i].green >> 2) << 5) | (colours[i].blue >> 3));
        }
        WriteFrame16(frame, span, rows, values);
      } else if (bits_per_pixel_ == 8) {
        WriteFrame8(frame, span, rows, *slots);
      } else {
        DirectTable8 greens;
        // Green alone stands for brightness; the writer uses its high nibble, so 0xB7 becomes
        // level 11.
        for (std::size_t i = 0; i < greens.size(); ++i) greens[i] = colours[i].green;
        WriteFrame4(frame, span, rows, greens);
      }
    }
  }
  space.SetKernelMode(info_->saved_kernel_mode);
  return true;
}

}  // namespace velmora
