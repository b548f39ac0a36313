#include "display/video_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "display/frame_placement.h"
#include "display/info_bar_icons.h"

namespace velmora {
namespace {

constexpr Rgb kTrackShadow = 0x808080;
constexpr Rgb kTrackLight = 0xC0C0C0;
// The statistics overlay: its distance from the video area's corner, the space inside its box
// and its line height (the info-bar font's).
constexpr int kOverlayMargin = 4;
constexpr int kOverlayPadding = 3;
constexpr int kOverlayLineHeight = 14;

// Stream indices into the bitmap: through the slot map on a palette screen, unchanged
// otherwise (in one block when the rows need no padding).
void FillFrameBitmap(const FrameBitmap& bitmap, const std::uint8_t* frame, const SlotMap* slots) {
  const auto width = static_cast<std::size_t>(bitmap.width);
  const auto height = static_cast<std::size_t>(bitmap.height);
  const auto pitch = static_cast<std::size_t>(bitmap.pitch);
  if (slots != nullptr) {
    for (std::size_t y = 0; y < height; ++y) {
      const std::uint8_t* from = frame + y * width;
      std::uint8_t* to = bitmap.bits + y * pitch;
      for (std::size_t x = 0; x < width; ++x) to[x] = (*slots)[from[x]];
    }
    return;
  }
  if (pitch == width) {
    std::memcpy(bitmap.bits, frame, width * height);
    return;
  }
  for (std::size_t y = 0; y < height; ++y) {
    std::memcpy(bitmap.bits + y * pitch, frame + y * width, width);
  }
}

}  // namespace

void VideoRenderer::PresentFrame(DrawingContext& dc, PresentationInputs& inputs,
                                 bool force_info_bar) {
  const Rect client = dc.ClientRect();
  const int reserved = inputs.show_info ? kInfoBarHeight : 0;
  if (!inputs.show_info) track_ = Track{};  // no bar, no track to click
  if (inputs.show_info && (force_info_bar || inputs.info_bar_dirty)) {
    inputs.info_bar_dirty = false;
    DrawInfoBar(dc, inputs);
  }
  DrawFrame(dc, inputs, client, reserved);
  if (inputs.show_statistics) DrawStatistics(dc, inputs);
}

void VideoRenderer::DrawFrame(DrawingContext& dc, const PresentationInputs& inputs,
                              const Rect& client, int reserved) {
  const MediaDecoder* decoder = inputs.decoder;
  if (decoder == nullptr || !decoder->is_open() || decoder->output_frame() == nullptr) return;
  const VideoPalette* palette = decoder->palette();
  if (palette == nullptr || palette->bitmap_info() == nullptr) return;
  // A backward step shows a frame the seeker kept, in the colours it had.
  const ShownPicture* picture = inputs.picture;
  if (picture != nullptr && (picture->indices == nullptr || picture->colours == nullptr)) {
    picture = nullptr;
  }
  const int width = picture != nullptr ? picture->width : decoder->frame_width();
  const int height = picture != nullptr ? picture->height : decoder->frame_height();
  if (width <= 0 || height <= 0) return;

  FramePlacement placement =
      PlaceFrame(client.width(), client.height() - reserved, width, height, inputs.zoom);
  // A client too small to hold any of the video area shows no frame.
  if (placement.destination.empty() || placement.source.empty()) return;
  placement.destination.left += client.left;
  placement.destination.right += client.left;
  placement.destination.top += client.top;
  placement.destination.bottom += client.top;

  // The direct road places the frame by the same rule in screen coordinates. A frame it
  // cannot show takes the bitmap road.
  if (picture == nullptr && inputs.direct_screen && DirectScreenAvailable() &&
      inputs.state == PlaybackState::kPlaying && direct_.WriteFrameDirect(dc, inputs)) {
    return;
  }

  FrameBitmap bitmap;
  if (picture != nullptr) {
    // The kept colours are those the screen showed, so the indices go in as they are.
    for (std::size_t i = 0; i < picture_colours_.size(); ++i) {
      const auto& rgb = picture->colours->rgb[i];
      picture_colours_[i] = ColourEntry{rgb[2], rgb[1], rgb[0], 0};
    }
    if (!dc.PrepareFrameBitmap(width, height, picture_colours_, bitmap)) return;
    FillFrameBitmap(bitmap, picture->indices, nullptr);
  } else {
    if (!dc.PrepareFrameBitmap(width, height, palette->bitmap_info()->colours, bitmap)) return;
    const LogicalPalette* screen_palette = palette->palette();
    const SlotMap* slots = screen_palette != nullptr ? palette->slot_map() : nullptr;
    FillFrameBitmap(bitmap, decoder->output_frame(), slots);
    // On a palette screen the colour table holds the system palette, so the bitmap's values
    // are palette slots and the window must use that palette.
    if (slots != nullptr) dc.SelectAndRealisePalette(*screen_palette);
  }

  if (inputs.zoom) {
    dc.StretchFrameBitmap(placement.destination, placement.source);
  } else {
    dc.CopyFrameBitmap(placement.destination, placement.source.left, placement.source.top);
  }
}

std::uint32_t VideoRenderer::Track::PermilleAt(int x) const {
  if (width <= 0 || x <= left) return 0;
  if (x >= left + width) return 1000;
  return static_cast<std::uint32_t>(std::int64_t{x - left} * 1000 / width);
}

void VideoRenderer::DrawStatistics(DrawingContext& dc, const PresentationInputs& inputs) {
  const std::size_t count = std::min(inputs.statistics.count, StatisticsText::kMaxLines);
  if (count == 0) return;
  const Rect client = dc.ClientRect();
  const int reserved = inputs.show_info ? kInfoBarHeight : 0;
  const int room_width = client.width() - 2 * kOverlayMargin;
  const int room_height = client.height() - reserved - 2 * kOverlayMargin;
  if (room_width <= 0 || room_height <= 0) return;
  // The canvas spans the room the box may take, so its size changes only with the window's;
  // the box is measured with the canvas's own font and only the box is copied.
  StripCanvas* canvas = dc.BeginOverlay(room_width, room_height);
  if (canvas == nullptr) return;
  int text_width = 0;
  for (std::size_t i = 0; i < count; ++i) {
    text_width = std::max(text_width, canvas->TextWidth(inputs.statistics.lines[i]));
  }
  const int width = std::min(room_width, text_width + 2 * kOverlayPadding);
  const int height =
      std::min(room_height, static_cast<int>(count) * kOverlayLineHeight + 2 * kOverlayPadding);
  canvas->Rectangle({0, 0, width, height}, kBlack, kBlack);
  for (std::size_t i = 0; i < count; ++i) {
    const int top = kOverlayPadding + static_cast<int>(i) * kOverlayLineHeight;
    canvas->DrawText(inputs.statistics.lines[i],
                     {kOverlayPadding, top, width - kOverlayPadding, top + kOverlayLineHeight},
                     kWhite, kBlack);
  }
  dc.CopyOverlay(client.left + kOverlayMargin, client.top + kOverlayMargin, width, height);
}

void VideoRenderer::DrawInfoBar(DrawingContext& dc, const PresentationInputs& inputs) {
  if (!inputs.show_info) return;
  const Rect client = dc.ClientRect();
  if (client.empty()) return;
  StripCanvas* strip = dc.BeginStrip(client.width(), kInfoBarHeight);
  if (strip == nullptr) return;
  // Strip coordinates: the client's x, the strip's own rows.
  const int right = client.width();

  strip->Rectangle({0, 0, right, 32}, kBlack, kBlack);
  strip->Line(0, 0, right, 0, kWhite);

  if (inputs.state != PlaybackState::kNone) {
    const bool sound =
        inputs.decoder != nullptr && inputs.decoder->media_info().audio_channels != 0;
    strip->DrawIcon(sound ? InfoBarIcon::kSound : InfoBarIcon::kSilent,
                    right - kInfoBarIconWidth - 6, 21 - kInfoBarIconHeight);
  }

  const int text_width = strip->TextWidth(inputs.status_text);
  strip->DrawText(inputs.status_text, {0, 1, right, 23}, kWhite, kBlack);

  // The track fills what the text and the picture leave; a text too wide for it leaves no
  // track at all rather than one of a wrapped-around width.
  const std::int64_t room = std::int64_t{right} - text_width - kInfoBarIconWidth - 23;
  track_ = Track{};
  if (room > 0) {
    const std::int64_t left = std::int64_t{text_width} + 10;
    const std::int64_t permille = std::min<std::uint32_t>(inputs.progress_permille, 1000);
    const std::int64_t filled = room * permille / 1000;
    const int track_left = static_cast<int>(left);
    strip->Rectangle({track_left, 9, static_cast<int>(left + filled), 16}, kBlack, kWhite);
    strip->Draw3dRect({track_left, 9, static_cast<int>(left + room), 15}, kTrackShadow,
                      kTrackLight);
    const int bar_top = client.bottom - kInfoBarHeight;
    track_ = Track{client.left + track_left, static_cast<int>(room), bar_top + 9, bar_top + 16};
  }

  dc.CopyStrip(client.left, client.bottom - kInfoBarHeight);
}

}  // namespace velmora
