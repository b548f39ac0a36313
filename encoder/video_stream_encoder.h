#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/frame_encoder.h"
#include "encoder/near_colours.h"
#include "encoder/palette.h"
#include "encoder/rgb_image.h"

namespace velmora::encoder {

// One palette and the frames quantized with it (a scene, or part of one).
struct PaletteEpoch {
  int id = 0;
  Palette palette;
  NearColours near;    // which of its colours may stand in for which
  bool exact = false;  // holds every colour of its frames: they show the input exactly
};

// One frame, quantized, waiting to be coded.
struct PlannedFrame {
  std::size_t display_index = 0;
  std::vector<std::uint8_t> indices;
  std::shared_ptr<const PaletteEpoch> epoch;
  RgbImage original;         // the input picture, for the quality summary
  double mapping_error = 0;  // summed squared RGB error of `indices` against it
};

// A coded frame chunk.
struct FrameChunk {
  std::uint8_t chunk_type = 0;  // 5 key, 6 P, 19 B
  FrameKind kind = FrameKind::kKey;
  std::vector<std::uint8_t> payload;
  // Display index of the frame that the player shows when it has decoded this chunk; -1
  // for the first chunk of a stream with B frames, which shows nothing yet.
  long shown = -1;
  int copies = 0;
};

// Codes frames in file order while following the decoder's frame planes: the previous
// frame, or in streams with B frames the two newest reference frames, and the palette the
// stream has set so far.
class VideoStreamEncoder {
 public:
  VideoStreamEncoder(int width, int height, int format_version, bool b_stream);

  // `picture` receives what the decoder shows for this frame (width × height).
  void Encode(const PlannedFrame& frame, FrameKind kind, FrameChunk& chunk,
              std::vector<std::uint8_t>& picture);

  // Display index of the reference frame still held back at the end (streams with B
  // frames), shown by the player's final flush; -1 when nothing is held.
  long HeldBack() const { return b_stream_ ? last_anchor_ : -1; }

 private:
  int width_;
  int height_;
  bool b_stream_;
  FrameEncoder coder_;
  std::size_t frames_coded_ = 0;
  std::vector<std::uint8_t> newest_;  // previous frame, or newest reference frame
  std::vector<std::uint8_t> older_;   // the reference frame before it (B streams)
  bool have_newest_ = false;
  bool have_older_ = false;
  long last_anchor_ = -1;
  std::shared_ptr<const PaletteEpoch> written_epoch_;  // palette the stream has set
};

}  // namespace velmora::encoder
