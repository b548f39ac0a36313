/*
 * Builds synthetic clips in memory, opens them through a decoder and checks drawn pixels against
 * that decoder's output. ClipOf turns pictures and colours into file bytes, and either rig's Open
 * hands those bytes to its own decoder. Inputs then packages that decoder for the renderer, so
 * Open comes first. PictureMismatches works out each expected colour from the decoded frame and
 * the palette, not from the pictures the clip was built with.
 */
#include "tests/display/display_rig.h"

#include <memory>
#include <sstream>

#include "container/memory_media_source.h"
#include "display/nearest_pixel.h"
#include "engine/frame_rgb.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {

Picture PatternPicture(int width, int height, int index_limit) {
  Picture picture(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The product term breaks up the linear pattern: without it, moving 31 right and 7 up would
      // give the same index. With the limit 240, pixel (10, 6) is 70 + 186 + 4 = 260, which wraps
      // to 20. A limit above 256 would lose bits in the cast.
      picture.at(x, y) =
          static_cast<std::uint8_t>((x * 7 + y * 31 + (x / 5) * (y / 3)) % index_limit);
    }
  }
  return picture;
}

std::vector<ColourUpdate> PatternColours(int count) {
  std::vector<ColourUpdate> colours;
  for (int i = 0; i < count; ++i) {
    // Red equals the index, which keeps the colours distinct up to 256 entries; index 7 becomes 7,
    // 248, 14.
    colours.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i),
                       static_cast<std::uint8_t>(255 - i),
                       static_cast<std::uint8_t>((i * 37 + 11) & 255)});
  }
  return colours;
}

Bytes ClipOf(const std::vector<Picture>& pictures, const std::vector<ColourUpdate>& colours,
             bool with_sound) {
  StreamBuilder s;
  s.FileHeader(3);
  if (with_sound) {
    AudioStreamFields sound;
    sound.coded_samples_per_chunk = 800;
    s.AudioHeader(sound);
  }
  // The first picture sets the size for the whole clip, so the others must match it. With no
  // pictures the clip is headers only, at 16 by 16.
  const int width = pictures.empty() ? 16 : pictures.front().width;
  const int height = pictures.empty() ? 16 : pictures.front().height;
  s.VideoHeader(1, 50, width, height);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    FramePayloadWriter writer(3, FrameKind::kKey);
    if (i == 0 && !colours.empty()) writer.PaletteUpdate(colours);
    writer.ImageTree(pictures[i], Picture(width, height));
    s.Chunk(ChunkKeyFrame, writer.Take());
  }
  return s.Take();
}

namespace {

OpenOutcome OpenBytes(MediaDecoder& decoder, Bytes bytes) {
  return OpenMediaSource(decoder, std::make_unique<MemoryMediaSource>(std::move(bytes)), "clip.vlm",
                         {});
}

PresentationInputs InputsOf(const MediaDecoder& decoder, bool show_info, bool zoom,
                            PlaybackState state) {
  PresentationInputs inputs;
  // The inputs keep a pointer to the rig's decoder, so they must not outlive the rig.
  inputs.decoder = &decoder;
  inputs.show_info = show_info;
  inputs.zoom = zoom;
  inputs.state = state;
  return inputs;
}

}  // namespace

OpenOutcome DisplayRig::Open(Bytes bytes) {
  return OpenBytes(decoder, std::move(bytes));
}

PresentationInputs DisplayRig::Inputs(bool show_info, bool zoom, PlaybackState state) {
  return InputsOf(decoder, show_info, zoom, state);
}

EmulatedRig::EmulatedRig(PixelFormat format, int width, int height, std::int32_t stride,
                         std::uint32_t address)
    : screen("", {width, height, format, stride != 0 ? stride : RowBytesOf(format, width)},
             address) {}

OpenOutcome EmulatedRig::Open(Bytes bytes) {
  return OpenBytes(decoder, std::move(bytes));
}

PresentationInputs EmulatedRig::Inputs(bool show_info, bool zoom, PlaybackState state) {
  PresentationInputs inputs = InputsOf(decoder, show_info, zoom, state);
  // This only permits the direct road: a paused frame still takes the bitmap road.
  inputs.direct_screen = true;
  return inputs;
}

Rgb DisplayRig::Shown(std::uint8_t index) const {
  // The palette is dereferenced unchecked, so a file must be open.
  const RgbTable table = RgbTableOf(*decoder.palette());
  const auto& rgb = table.rgb[index];
  return (Rgb{rgb[0]} << 16) | (Rgb{rgb[1]} << 8) | Rgb{rgb[2]};
}

int PictureMismatches(const MemoryDrawingContext& dc, const Rect& area, const Rect& destination,
                      const Rect& source, const DisplayRig& rig, Rgb outside, std::string& first) {
  const int width = rig.decoder.frame_width();
  const std::uint8_t* frame = rig.decoder.output_frame();
  int mismatches = 0;
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      Rgb expected = outside;
      const bool inside = x >= destination.left && x < destination.right && y >= destination.top &&
                          y < destination.bottom;
      if (inside) {
        const int from_x =
            source.left + NearestSource(x - destination.left, destination.width(), source.width());
        const int from_y =
            source.top + NearestSource(y - destination.top, destination.height(), source.height());
        // Frame rows are packed without padding: column 3 of row 2 in a 64-wide frame is byte 131.
        expected = rig.Shown(frame[from_y * width + from_x]);
      }
      const Rgb got = dc.Pixel(x, y);
      if (got == expected) continue;
      // Only the first mismatch writes the text; with none, `first` keeps what the caller had in
      // it.
      if (mismatches++ == 0) {
        std::ostringstream text;
        text << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", expected "
             << expected;
        first = text.str();
      }
    }
  }
  return mismatches;
}

}  // namespace velmora::testing
