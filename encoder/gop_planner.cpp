#include "encoder/gop_planner.h"

namespace velmora::encoder {

std::vector<GopPlanner::Slot> GopPlanner::Release(Slot anchor) {
  std::vector<Slot> ready;
  ready.push_back(anchor);
  for (std::size_t index : waiting_) ready.push_back({index, FrameKind::kB});
  waiting_.clear();
  return ready;
}

std::vector<GopPlanner::Slot> GopPlanner::Push(std::size_t display_index, bool must_be_key,
                                               bool must_be_reference) {
  if (first_ || must_be_key) {
    first_ = false;
    return Release({display_index, FrameKind::kKey});
  }
  if (b_frames_ <= 0) return {{display_index, FrameKind::kP}};
  if (!must_be_reference && static_cast<int>(waiting_.size()) < b_frames_) {
    waiting_.push_back(display_index);
    return {};
  }
  return Release({display_index, FrameKind::kP});
}

std::vector<GopPlanner::Slot> GopPlanner::Finish() {
  if (waiting_.empty()) return {};
  const std::size_t last = waiting_.back();
  waiting_.pop_back();
  return Release({last, FrameKind::kP});
}

}  // namespace velmora::encoder
