#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "encoder/block_copy_coder.h"
#include "encoder/global_motion.h"
#include "encoder/image_tree_coder.h"
#include "encoder/motion_search.h"
#include "encoder/near_colours.h"
#include "encoder/palette_update_coder.h"
#include "encoder/tree_cost_map.h"
#include "video/video_types.h"

namespace velmora::encoder {

// What the decoder will hold when it decodes one frame, and what the frame should show.
struct FrameJob {
  FrameKind kind = FrameKind::kKey;
  const std::uint8_t* target = nullptr;  // wanted indices, width × height
  // The base picture the decoder starts from: `base` (flags bit 7 clear) or, when given,
  // `alternative_base` (bit 7 set: the other reference). Null base: nothing defined yet.
  const std::uint8_t* base = nullptr;
  const std::uint8_t* alternative_base = nullptr;
  // Block-copy sources: the past reference, and in B frames the future one (null when the
  // future frame must not be used, e.g. it has another palette).
  const std::uint8_t* past = nullptr;
  const std::uint8_t* future = nullptr;
  std::span<const PaletteChange> palette_update;
};

struct FrameReport {
  std::size_t bytes = 0;
  int copies = 0;  // blocks copied
  bool used_alternative_base = false;
};

// Codes one video frame payload: flags, palette update, block copies found by motion
// search where they save bits, then the image tree.
class FrameEncoder {
 public:
  FrameEncoder(int width, int height, int format_version, bool b_stream);

  // `near` decides which colours may stand in for others (null or exact: lossless).
  void SetNearColours(const NearColours* near) { near_ = near; }

  // Writes the payload and leaves in `picture` (width × height, not aliasing any input)
  // exactly what the decoder shows after this frame.
  void Encode(const FrameJob& job, std::vector<std::uint8_t>& payload, std::uint8_t* picture,
              FrameReport& report);

 private:
  // The cost chosen for one block of at most 16 × 16 pixels, and how many copies it takes
  // (at most one per 4 × 4 block): the last `count` entries of `chosen_` when Decide
  // returns it.
  struct Choice {
    int cost = 0;
    int count = 0;
  };
  // What the block around a block found: the tree costs of its parts over the base, the
  // copy it chose and that copy's tree costs of its parts.
  struct Known {
    const SubBlockCosts* base = nullptr;
    const SubBlockCosts* copy = nullptr;
    MotionVector vector;
    bool from_future = false;
  };
  // The cheapest way to bring the aligned block to its target: the tree alone, a copy, or
  // its four quarters each decided alike. Leaves the copies it chose at the end of
  // `chosen_`, after what was there before.
  Choice Decide(const FrameJob& job, const std::uint8_t* base, int x, int y, int size_exponent,
                const Known& known);
  void ChooseCopies(const FrameJob& job, const std::uint8_t* base, BitPacker& out,
                    std::uint8_t* picture, FrameReport& report);
  TreeRules RulesFor(FrameKind kind) const;

  int width_;
  int height_;
  int format_version_;
  bool b_stream_;
  const NearColours* near_ = nullptr;
  ImageTreeCoder tree_;
  TreeCostMap base_costs_;  // of the frame over its base picture, in exact coding
  BitPacker packer_;        // keeps its storage from frame to frame
  // Vectors per 8 × 8 block: of the last predicted frame, and of this one so far. Motion
  // mostly goes on where it was and as it is next door, so these are the first guesses.
  std::vector<MotionVector> last_vectors_;
  std::vector<MotionVector> vectors_;
  std::vector<MotionVector> dominant_;  // the most used vectors of the last predicted frame
  // Scratch of ChooseCopies, kept so that no frame allocates: the copies by size exponent,
  // their sub-chunks, the uses of each vector and the vectors ranked by them.
  std::vector<std::pair<int, BlockCopy>> chosen_;  // size exponent, block; see Choice
  // Decide's sub-block costs per size exponent, over the base and for the two references.
  SubBlockCosts base_scratch_[5];
  SubBlockCosts copy_scratch_[5][2];
  std::vector<BlockCopy> by_size_[5];
  BlockCopyGroups groups_;
  std::vector<BlockCopy> dropped_;
  std::array<int, (2 * kMaxMotion + 1) * (2 * kMaxMotion + 1)> uses_{};
  std::vector<std::pair<int, MotionVector>> ranked_;
  GlobalMotion global_[2];  // of this frame, from the past and future references
  GlobalMotionEstimator global_motion_;
  std::vector<MotionVector> last_global_;  // of the last predicted frame, from its past
  double last_share_ = 1;                  // of the last frame that scanned every vector
  int frames_since_scan_ = 1 << 20;
};

}  // namespace velmora::encoder
