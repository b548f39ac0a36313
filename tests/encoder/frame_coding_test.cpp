// The frame coders one at a time against the real frame payload decoder: image trees of
// every small size in every coding mode, block copies anywhere in a large frame, and
// palette updates in both colour codings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "encoder/block_copy_coder.h"
#include "encoder/frame_encoder.h"
#include "encoder/image_tree_coder.h"
#include "encoder/palette_update_coder.h"
#include "encoder/tree_cost_map.h"
#include "platform/memory/memory_palette_screen.h"
#include "video/frame_decoder.h"
#include "video/pending_palette.h"
#include "video/video_palette.h"

namespace velmora::encoder {
namespace {

std::vector<std::uint8_t> RandomPlane(std::mt19937& random, int w, int h, int colours) {
  std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  std::uniform_int_distribution<int> pick(0, colours - 1);
  // Runs of one colour, so that trees find solid blocks as well as single pixels.
  int colour = pick(random);
  for (auto& p : plane) {
    if (random() % 4 == 0) colour = pick(random);
    p = static_cast<std::uint8_t>(colour);
  }
  return plane;
}

// Decodes a payload (flags byte first) into `current` with the frame payload decoder.
FrameDamage Decode(const std::vector<std::uint8_t>& payload, int w, int h, int version,
                   FrameKind kind, std::uint8_t* current, const std::uint8_t* past,
                   const std::uint8_t* future) {
  FrameDecoder decoder;
  FrameBuffers buffers{current, past, future, w, h};
  FrameCoding coding{kind, version};
  PaletteTarget palette;
  const std::span<const std::uint8_t> sub_chunks(payload.data() + 1, payload.size() - 1);
  const SubChunkResult result = decoder.DecodeSubChunks(sub_chunks, buffers, coding, palette);
  EXPECT_EQ(result.bytes_used, sub_chunks.size());
  return result.damage;
}

TEST(FrameCodingTest, ImageTreesOfEverySmallSizeRepaintExactlyWhatChanged) {
  std::mt19937 random(7);
  for (int version = 1; version <= 3; ++version) {
    for (FrameKind kind : {FrameKind::kKey, FrameKind::kP, FrameKind::kB}) {
      for (int h = 1; h <= 9; ++h) {
        for (int w = 1; w <= 9; ++w) {
          SCOPED_TRACE(testing::Message() << "v" << version << " kind " << static_cast<int>(kind)
                                          << " " << w << "x" << h);
          const auto target = RandomPlane(random, w, h, 6);
          // The base shows the wanted picture in some places already.
          auto base = RandomPlane(random, w, h, 6);
          for (std::size_t i = 0; i < base.size(); i += 3) base[i] = target[i];
          FrameEncoder coder(w, h, version, kind == FrameKind::kB);
          FrameJob job;
          job.kind = kind;
          job.target = target.data();
          job.base = base.data();
          job.past = base.data();
          job.future = base.data();
          std::vector<std::uint8_t> payload;
          std::vector<std::uint8_t> planned(target.size());
          FrameReport report;
          coder.Encode(job, payload, planned.data(), report);
          ASSERT_EQ(planned, target);
          std::vector<std::uint8_t> current = base;
          ASSERT_EQ(Decode(payload, w, h, version, kind, current.data(), base.data(), base.data()),
                    FrameDamage::kNone);
          ASSERT_EQ(current, target);
        }
      }
    }
  }
}

// The estimated bits of an aligned block inside the frame in exact coding, counted from
// the rules one pixel at a time: left alone, one colour, four pixels, or four quarters.
int PlainEstimate(const std::vector<std::uint8_t>& target, const std::vector<std::uint8_t>& shown,
                  int w, int x0, int y0, int side, const TreeRules& rules) {
  const bool may_leave = !rules.all_coded && !rules.paint_everything;
  bool fits = true;
  bool one = true;
  const int first = target[static_cast<std::size_t>(y0 * w + x0)];
  for (int y = y0; y < y0 + side; ++y) {
    for (int x = x0; x < x0 + side; ++x) {
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      fits = fits && target[i] == shown[i];
      one = one && target[i] == first;
    }
  }
  if (may_leave && fits) return 2;
  if (one) return (rules.all_coded ? 1 : 2) + kEstimatedColourBits;
  const int half = side / 2;
  if (side == 2) {
    int bits = 1 + (rules.format_version >= 2 && !rules.all_coded ? 4 : 0);
    for (int i = 0; i < 4; ++i) {
      const std::size_t at = static_cast<std::size_t>((y0 + i / 2) * w + x0 + i % 2);
      if (rules.format_version < 2) bits += 1;
      if (!may_leave || target[at] != shown[at]) bits += kEstimatedColourBits;
    }
    return bits;
  }
  return 1 + PlainEstimate(target, shown, w, x0, y0, half, rules) +
         PlainEstimate(target, shown, w, x0 + half, y0, half, rules) +
         PlainEstimate(target, shown, w, x0, y0 + half, half, rules) +
         PlainEstimate(target, shown, w, x0 + half, y0 + half, half, rules);
}

// The least a copy decision can give for an aligned block inside the frame: its cost, a
// perfect copy's `copy_floor`, or (above 4 × 4) one bit and its quarters' floors.
int PlainFloor(const std::vector<std::uint8_t>& target, const std::vector<std::uint8_t>& shown,
               int w, int x0, int y0, int side, const TreeRules& rules, int copy_floor) {
  const int cost = PlainEstimate(target, shown, w, x0, y0, side, rules);
  if (cost <= 2) return cost;
  int floor = std::min(cost, copy_floor);
  if (side > 4) {
    const int half = side / 2;
    int split = 1;
    for (int i = 0; i < 4; ++i) {
      split += PlainFloor(target, shown, w, x0 + i % 2 * half, y0 + i / 2 * half, half, rules,
                          copy_floor);
    }
    floor = std::min(floor, split);
  }
  return floor;
}

// The copy decisions take block costs and floors from the region map and costs from
// EstimateBits (with its record of quarters and sixteenths), all counted several blocks at a
// time: each must be what the rules give, block by block, in every coding mode, in regions
// wholly inside the frame and in those the frame's edge cuts.
TEST(FrameCodingTest, TreeCostEstimatesOfEveryBlockFollowTheRules) {
  std::mt19937 random(11);
  constexpr int kCopyFloor = 22;
  for (const auto& [kW, kH] : {std::pair{48, 32}, std::pair{44, 29}}) {
    for (int version : {1, 3}) {
      for (FrameKind kind : {FrameKind::kKey, FrameKind::kP}) {
        SCOPED_TRACE(testing::Message()
                     << kW << "x" << kH << " v" << version << " kind " << static_cast<int>(kind));
        TreeRules rules;
        rules.format_version = version;
        rules.all_coded = kind == FrameKind::kKey && version >= 2;
        rules.paint_everything = kind == FrameKind::kKey && version < 2;
        // Few colours in runs, and a picture that already shows the wanted one in most places:
        // blocks of one colour, unchanged blocks and mixed ones of every share of fits.
        const auto target = RandomPlane(random, kW, kH, 3);
        auto shown = RandomPlane(random, kW, kH, 3);
        for (std::size_t i = 0; i < shown.size(); ++i) {
          if (random() % 3 != 0) shown[i] = target[i];
        }
        ImageTreeCoder tree(kW, kH);
        TreeCostMap map(kW, kH);
        map.Build(target.data(), shown.data(), rules, kCopyFloor);
        for (int side = 2; side <= 16; side *= 2) {
          for (int y = 0; y + side <= kH; y += side) {
            for (int x = 0; x + side <= kW; x += side) {
              SCOPED_TRACE(testing::Message() << side << " at " << x << "," << y);
              const int plain = PlainEstimate(target, shown, kW, x, y, side, rules);
              ASSERT_EQ(map.Cost(x, y, side), plain);
              if (side >= 4) {
                ASSERT_EQ(map.Floor(x, y, side),
                          PlainFloor(target, shown, kW, x, y, side, rules, kCopyFloor));
              }
              SubBlockCosts memo;
              ASSERT_EQ(tree.EstimateBits(target.data(), shown.data(), 0, x, y, side, rules, &memo),
                        plain);
              for (int part = side / 2; part >= 2 && part >= side / 4; part /= 2) {
                for (int i = 0; i < side / part * (side / part); ++i) {
                  const int px = x + i % (side / part) * part;
                  const int py = y + i / (side / part) * part;
                  ASSERT_EQ(memo.Find(px, py, part),
                            PlainEstimate(target, shown, kW, px, py, part, rules));
                }
              }
            }
          }
        }
      }
    }
  }
}

TEST(FrameCodingTest, KeyFramesPaintEveryPixelWhateverThePlaneHeld) {
  std::mt19937 random(11);
  for (int version = 1; version <= 3; ++version) {
    const int w = 23;
    const int h = 17;
    const auto target = RandomPlane(random, w, h, 30);
    FrameEncoder coder(w, h, version, false);
    FrameJob job;
    job.kind = FrameKind::kKey;
    job.target = target.data();
    std::vector<std::uint8_t> payload;
    std::vector<std::uint8_t> planned(target.size());
    FrameReport report;
    coder.Encode(job, payload, planned.data(), report);
    // Whatever the plane held before (new planes are not cleared), the frame is complete.
    for (int fill : {0, 77, 255}) {
      std::vector<std::uint8_t> current(target.size(), static_cast<std::uint8_t>(fill));
      ASSERT_EQ(
          Decode(payload, w, h, version, FrameKind::kKey, current.data(), current.data(), nullptr),
          FrameDamage::kNone);
      EXPECT_EQ(current, target) << "version " << version << " fill " << fill;
    }
  }
}

TEST(FrameCodingTest, BlockCopiesReachEveryPartOfALargeFrame) {
  const int w = 1024;
  const int h = 600;
  std::mt19937 random(3);
  const auto past = RandomPlane(random, w, h, 200);
  const auto future = RandomPlane(random, w, h, 200);
  struct Case {
    const char* name;
    int exponent;
    bool b_frame;
    bool only_far;  // every block more than 63 blocks from the corner
  };
  for (const Case& c : {Case{"4x4 P", 2, false, false}, Case{"4x4 B", 2, true, false},
                        Case{"8x8 B", 3, true, false}, Case{"far only", 2, false, true}}) {
    SCOPED_TRACE(c.name);
    const int side = 1 << c.exponent;
    std::vector<BlockCopy> blocks;
    std::uniform_int_distribution<int> motion(-kMaxMotion, kMaxMotion);
    for (int y = 16; y + side + 16 <= h; y += side) {
      for (int x = 16; x + side + 16 <= w; x += side) {
        // Two bands far apart: the step between them does not fit one head, and the blocks
        // of the right band lie beyond what a head can name first.
        if (x > 60 && x < w - 60) continue;
        if (random() % 5 != 0) continue;
        if (c.only_far && (x / side <= kMaxFirstPosition || y / side <= kMaxFirstPosition))
          continue;
        blocks.push_back({x, y, motion(random), motion(random), c.b_frame && random() % 2 == 0});
      }
    }
    std::vector<BlockCopy> dropped;
    BlockCopyGroups groups;
    GroupBlockCopies(blocks, c.exponent, c.b_frame, groups, dropped);
    if (c.only_far) {
      EXPECT_TRUE(groups.empty());  // no block the head could name first
      EXPECT_EQ(dropped.size(), blocks.size());
      continue;
    }
    EXPECT_TRUE(dropped.empty());
    if (c.exponent == 2) {
      EXPECT_GT(groups.size(), 1u);  // the steps do not fit one head
    }
    BitPacker out;
    out.PutByte(0);
    std::vector<std::uint8_t> expected = past;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      WriteBlockCopies(out, c.exponent, groups[g], c.b_frame);
      for (const BlockCopy& b : groups[g]) {
        const auto& source = b.from_future ? future : past;
        for (int row = 0; row < side; ++row) {
          std::memcpy(expected.data() + (b.y + row) * w + b.x,
                      source.data() + (b.y + row - b.vy) * w + b.x - b.vx,
                      static_cast<std::size_t>(side));
        }
      }
    }
    // An image tree that leaves everything as it is ends the frame.
    ImageTreeCoder tree(w, h);
    std::vector<std::uint8_t> picture = expected;
    TreeRules rules;
    tree.Write(out, expected.data(), picture.data(), rules);
    const std::vector<std::uint8_t> payload = out.Take();
    std::vector<std::uint8_t> current = past;
    const FrameKind kind = c.b_frame ? FrameKind::kB : FrameKind::kP;
    ASSERT_EQ(Decode(payload, w, h, 3, kind, current.data(), past.data(), future.data()),
              FrameDamage::kNone);
    EXPECT_EQ(current, expected);
  }
}

TEST(FrameCodingTest, PaletteUpdatesCarryEveryColourInBothCodings) {
  std::vector<PaletteChange> changes;
  for (int i = 0; i < 240; ++i) {
    // Components with and without a low nibble, and the extremes.
    changes.push_back({i,
                       {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>((i % 16) * 16),
                        static_cast<std::uint8_t>(255 - i)}});
  }
  for (int version = 1; version <= 3; ++version) {
    SCOPED_TRACE(version);
    BitPacker out;
    out.PutByte(0);
    WritePaletteUpdate(out, version, changes);
    std::vector<std::uint8_t> target(4, 1);
    std::vector<std::uint8_t> picture(4, 1);
    ImageTreeCoder tree(2, 2);
    tree.Write(out, target.data(), picture.data(), TreeRules{version, false, false, nullptr});
    const auto payload = out.Take();

    MemoryPaletteScreen screen;
    screen.SetMode(24, false);
    VideoPalette palette(screen);
    ASSERT_TRUE(palette.Prepare(2, 2));
    PendingPalette pending;
    FrameDecoder decoder;
    std::vector<std::uint8_t> current(4, 1);
    FrameBuffers buffers{current.data(), current.data(), nullptr, 2, 2};
    const std::span<const std::uint8_t> sub_chunks(payload.data() + 1, payload.size() - 1);
    decoder.DecodeSubChunks(sub_chunks, buffers, FrameCoding{FrameKind::kP, version},
                            PaletteTarget{&palette, &pending, true});
    for (const PaletteChange& change : changes) {
      const ColourEntry& got =
          palette.bitmap_info()->colours[static_cast<std::size_t>(change.index)];
      ASSERT_EQ(got, (ColourEntry{change.colour.b, change.colour.g, change.colour.r, 0}))
          << "entry " << change.index;
    }
  }
  // Only entries that differ from what the stream shows go into an update.
  Palette shown;
  shown.size = 3;
  shown.colours[0] = {1, 2, 3};
  shown.colours[1] = {4, 5, 6};
  Palette next = shown;
  next.size = 4;
  next.colours[1] = {9, 9, 9};
  next.colours[3] = {7, 7, 7};
  const auto update = PaletteChanges(&shown, next);
  ASSERT_EQ(update.size(), 2u);
  EXPECT_EQ(update[0].index, 1);
  EXPECT_EQ(update[1].index, 3);
  EXPECT_EQ(PaletteChanges(nullptr, next).size(), 4u);
}

}  // namespace
}  // namespace velmora::encoder
