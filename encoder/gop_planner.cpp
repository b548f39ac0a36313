/*
 * Turns frames pushed in display order into coding order, holding B frames back until the key or P
 * frame that follows them has been put out.
 */
#include "encoder/gop_planner.h"

namespace velmora::encoder {

void GopPlanner::Release(Slot anchor, std::vector<Slot>& ready) {
  ready.push_back(anchor);
  for (std::size_t index : waiting_) ready.push_back({index, FrameKind::kB});
  waiting_.clear();
}

void GopPlanner::Push(std::size_t display_index, bool must_be_key, bool must_be_reference,
                      std::vector<Slot>& ready) {
  ready.clear();
  if (first_ || must_be_key) {
    first_ = false;
    Release({display_index, FrameKind::kKey}, ready);
    return;
  }
  if (b_frames_ <= 0) {
    ready.push_back({display_index, FrameKind::kP});
    return;
  }
  // With b_frames_ at 2, after key 0 frames 1 and 2 wait, then 3 arrives and the order is 3, 1, 2.
  if (!must_be_reference && static_cast<int>(waiting_.size()) < b_frames_) {
    waiting_.push_back(display_index);
    return;
  }
  Release({display_index, FrameKind::kP}, ready);
}

void GopPlanner::Finish(std::vector<Slot>& ready) {
  ready.clear();
  if (waiting_.empty()) return;
  const std::size_t last = waiting_.back();
  // Removed before Release, which would otherwise list this frame again as a B frame.
  waiting_.pop_back();
  Release({last, FrameKind::kP}, ready);
}

}  // namespace velmora::encoder
