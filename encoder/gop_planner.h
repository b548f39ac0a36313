#pragma once

#include <cstddef>
#include <vector>

#include "encoder/frame_encoder.h"

namespace velmora::encoder {

// Puts frames that arrive in display order into file order and gives each its kind. With B
// frames, every (b + 1)-th frame is a reference frame (key or P) and is written before the b
// B frames that are shown ahead of it; a frame that must be a key frame (scene cut, key
// interval) or a reference frame (one that sets new palette entries, which a B frame cannot
// carry) ends the group early.
class GopPlanner {
 public:
  struct Slot {
    std::size_t display_index = 0;
    FrameKind kind = FrameKind::kKey;
  };

  // b_frames: B frames between reference frames (0: none).
  explicit GopPlanner(int b_frames) : b_frames_(b_frames) {
    waiting_.reserve(static_cast<std::size_t>(b_frames > 0 ? b_frames : 0));
  }

  // Adds the next frame in display order; `ready` becomes the frames now ready, in file
  // order (the caller's vector, so that its storage serves every frame).
  void Push(std::size_t display_index, bool must_be_key, bool must_be_reference,
            std::vector<Slot>& ready);
  // At the end of the input: the last held frames (the last one becomes a P frame).
  void Finish(std::vector<Slot>& ready);

 private:
  void Release(Slot anchor, std::vector<Slot>& ready);

  int b_frames_;
  bool first_ = true;
  std::vector<std::size_t> waiting_;  // frames after the last reference frame
};

}  // namespace velmora::encoder
