#include "video/image_tree.h"

#include <gtest/gtest.h>

#include <vector>

#include "container/writer/bit_writer.h"
#include "tests/video/support/sub_chunk_harness.h"

namespace velmora {
namespace {

using testing::Rows;
using testing::SubChunkHarness;
using Bytes = std::vector<std::uint8_t>;
using Grid = std::vector<std::vector<int>>;

// Bit helpers for hand-made trees.
void Literal(BitWriter& bits, std::uint32_t value) {
  bits.PutBit(true);
  bits.PutBits(value, 8);
}
void Slot(BitWriter& bits, std::uint32_t slot) {
  bits.PutBit(false);
  bits.PutBits(slot, 2);
}
void TreeHead(BitWriter& bits, std::uint8_t size_byte) {
  bits.PutByte(0);
  bits.PutByte(size_byte);
}

TEST(ImageTree, WorkedFourByFourKeyFrame) {
  BitWriter bits;
  TreeHead(bits, 2);
  bits.PutBit(false);  // root splits
  bits.PutBit(true);   // top-left leaf (no coded bit in a version 2 key frame)
  Literal(bits, 5);
  bits.PutBit(false);  // top-right splits into its 2x2 pixels, mask 15 without bits
  Slot(bits, 0);
  Literal(bits, 7);
  Slot(bits, 1);
  Slot(bits, 0);
  bits.PutBit(true);  // bottom-left leaf: 254 paints 255
  Literal(bits, 254);
  bits.PutBit(true);  // bottom-right leaf: 255 leaves the pixels
  Literal(bits, 255);
  const Bytes payload = bits.Take();
  ASSERT_EQ(payload, (Bytes{0x00, 0x02, 0x60, 0xA1, 0x07, 0x23, 0xFE, 0xFF, 0xC0}));

  SubChunkHarness h(4, 4, 9);
  const SubChunkResult result = h.Decode(payload, FrameKind::kKey, 2);
  EXPECT_EQ(result.damage, FrameDamage::kNone);
  EXPECT_EQ(result.bytes_used, payload.size());
  EXPECT_EQ(Rows(h.current),
            (Grid{{5, 5, 5, 7}, {5, 5, 5, 7}, {255, 255, 9, 9}, {255, 255, 9, 9}}));
}

TEST(ImageTree, UncodedLeavesAndEmptyMasksKeepTheBase) {
  BitWriter bits;
  TreeHead(bits, 2);
  bits.PutBit(false);
  bits.PutBits(0b10, 2);  // top-left: leaf, not coded
  bits.PutBit(false);     // top-right: 2x2 with mask 0
  bits.PutBits(0, 4);
  bits.PutBits(0b11, 2);  // bottom-left: coded leaf
  Literal(bits, 3);
  bits.PutBits(0b10, 2);  // bottom-right: not coded
  SubChunkHarness h(4, 4, 9);
  EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 2).damage, FrameDamage::kNone);
  EXPECT_EQ(Rows(h.current), (Grid{{9, 9, 9, 9}, {9, 9, 9, 9}, {3, 3, 9, 9}, {3, 3, 9, 9}}));
}

TEST(ImageTree, PaintValuesByVersionAndPlace) {
  struct Case {
    const char* name;
    int version;
    std::uint32_t leaf_value_or_slot;  // literal for the top-left leaf
    bool leaf_from_slot;
    std::uint32_t pixel_literal;  // first pixel of the top-right 2x2
    Grid expected;
  };
  // The 2x2's second pixel always names slot 3, which no literal has filled yet.
  const Case cases[] = {
      {"version 2: 254 paints 255 everywhere",
       2,
       254,
       false,
       254,
       {{255, 255, 255, 255}, {255, 255, 9, 9}}},
      {"version 1: 2x2 pixels write 254 itself",
       1,
       254,
       false,
       254,
       {{255, 255, 254, 255}, {255, 255, 9, 9}}},
      {"an empty slot paints 255", 2, 2, true, 4, {{255, 255, 4, 255}, {255, 255, 9, 9}}},
      {"255 paints nothing", 1, 255, false, 255, {{9, 9, 9, 255}, {9, 9, 9, 9}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter bits;
    TreeHead(bits, 2);
    bits.PutBit(false);
    bits.PutBits(0b11, 2);  // top-left: coded leaf
    if (c.leaf_from_slot) {
      Slot(bits, c.leaf_value_or_slot);
    } else {
      Literal(bits, c.leaf_value_or_slot);
    }
    bits.PutBit(false);  // top-right 2x2: first two pixels coded
    if (c.version >= 2) {
      bits.PutBits(0b1100, 4);
      Literal(bits, c.pixel_literal);
      Slot(bits, 3);
    } else {
      bits.PutBit(true);
      Literal(bits, c.pixel_literal);
      bits.PutBit(true);
      Slot(bits, 3);
      bits.PutBits(0b00, 2);
    }
    bits.PutBits(0b10, 2);
    bits.PutBits(0b10, 2);
    SubChunkHarness h(4, 2, 9);
    EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, c.version).damage, FrameDamage::kNone);
    EXPECT_EQ(Rows(h.current), c.expected);
  }
}

TEST(ImageTree, VersionOneKeyFramesStillCarryCodedBits) {
  // Root leaf, coded bit, literal: in version 1 a key frame reads like a P frame.
  BitWriter bits;
  TreeHead(bits, 1);
  bits.PutBits(0b11, 2);
  Literal(bits, 6);
  const Bytes payload = bits.Take();
  SubChunkHarness v1(2, 2, 9);
  EXPECT_EQ(v1.Decode(payload, FrameKind::kKey, 1).damage, FrameDamage::kNone);
  EXPECT_EQ(Rows(v1.current), (Grid{{6, 6}, {6, 6}}));
  // In version 2 the same bits have no coded bit: literal 0b1000'0011 is read instead.
  SubChunkHarness v2(2, 2, 9);
  v2.Decode(payload, FrameKind::kKey, 2);
  EXPECT_EQ(Rows(v2.current), (Grid{{131, 131}, {131, 131}}));
}

TEST(ImageTree, FiveByThreeFrameClipsButReadsEveryQuadrant) {
  {
    SubChunkHarness h(5, 3, 9);
    BitWriter bits;
    TreeHead(bits, 3);
    bits.PutBits(0b11, 2);
    Literal(bits, 7);
    EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 2).damage, FrameDamage::kNone);
    EXPECT_EQ(Rows(h.current), (Grid(3, std::vector<int>(5, 7))));
  }
  SubChunkHarness h(5, 3, 9);
  BitWriter bits;
  TreeHead(bits, 3);
  bits.PutBit(false);
  bits.PutBits(0b11, 2);  // top-left 4x4
  Literal(bits, 1);
  bits.PutBits(0b11, 2);  // top-right 4x4: only column 4 is in the frame
  Literal(bits, 2);
  bits.PutBit(false);  // bottom-left lies below the frame, and still splits
  for (std::uint32_t v = 3; v < 7; ++v) {
    bits.PutBits(0b11, 2);
    Literal(bits, v);
  }
  bits.PutBits(0b11, 2);  // bottom-right
  Slot(bits, 0);
  bits.PutByte(0xEE);  // not part of the frame: must stay unread
  const Bytes payload = bits.Take();
  const SubChunkResult result = h.Decode(payload, FrameKind::kP, 2);
  EXPECT_EQ(result.damage, FrameDamage::kNone);
  EXPECT_EQ(result.bytes_used, payload.size() - 1);
  EXPECT_EQ(Rows(h.current), (Grid{{1, 1, 1, 1, 2}, {1, 1, 1, 1, 2}, {1, 1, 1, 1, 2}}));
}

TEST(ImageTree, SizeExponentUsesTheLowFiveBits) {
  SubChunkHarness h(2, 2, 9);
  BitWriter bits;
  TreeHead(bits, 0xE1);  // n = 1
  bits.PutBit(false);
  bits.PutBits(0b1001, 4);
  Literal(bits, 4);
  Literal(bits, 5);
  EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 2).damage, FrameDamage::kNone);
  EXPECT_EQ(Rows(h.current), (Grid{{4, 9}, {9, 5}}));
}

TEST(ImageTree, LargestSquareDecodesWithoutOverflow) {
  // n = 31: a leaf for the root, then a tree that splits the top-left corner at every level.
  {
    SubChunkHarness h(3, 2, 9);
    BitWriter bits;
    TreeHead(bits, 31);
    bits.PutBit(true);
    Literal(bits, 8);
    EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kKey, 3).damage, FrameDamage::kNone);
    EXPECT_EQ(Rows(h.current), (Grid{{8, 8, 8}, {8, 8, 8}}));
  }
  for (const FrameKind kind : {FrameKind::kP, FrameKind::kKey}) {
    SubChunkHarness h(3, 2, 9);
    BitWriter bits;
    TreeHead(bits, 31);
    for (int level = 31; level >= 2; --level) bits.PutBit(false);
    bits.PutBit(false);  // the top-left 2x2
    if (kind == FrameKind::kP) bits.PutBits(0b1000, 4);
    Literal(bits, 6);
    if (kind == FrameKind::kKey) {
      for (int i = 0; i < 3; ++i) Literal(bits, 255);
    }
    // Three siblings per level, from the smallest up: each a leaf that paints nothing.
    for (int i = 0; i < 3 * 30; ++i) {
      bits.PutBit(true);
      if (kind == FrameKind::kP) {
        bits.PutBit(false);
      } else {
        Slot(bits, 1);  // 255: paints nothing
      }
    }
    const Bytes payload = bits.Take();
    const SubChunkResult result = h.Decode(payload, kind, 3);
    EXPECT_EQ(result.damage, FrameDamage::kNone);
    EXPECT_EQ(result.bytes_used, payload.size());
    EXPECT_EQ(Rows(h.current), (Grid{{6, 9, 9}, {9, 9, 9}}));
  }
}

TEST(ImageTree, SplittingOnePixelIsDamageAndStopsTheFrame) {
  SubChunkHarness h(1, 1, 9);
  BitWriter bits;
  TreeHead(bits, 0);
  for (int i = 0; i < 4000; ++i) bits.PutBit(false);  // splits for ever
  EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 2).damage, FrameDamage::kPixelSplit);
  EXPECT_EQ(h.current.at(0, 0), 9);

  BitWriter leaf;
  TreeHead(leaf, 0);
  leaf.PutBits(0b11, 2);
  Literal(leaf, 4);
  EXPECT_EQ(h.Decode(leaf.Take(), FrameKind::kP, 2).damage, FrameDamage::kNone);
  EXPECT_EQ(h.current.at(0, 0), 4);
}

TEST(ImageTree, PayloadThatEndsEarlyKeepsWhatWasPainted) {
  BitWriter bits;
  TreeHead(bits, 2);
  bits.PutBit(false);
  bits.PutBits(0b11, 2);
  Literal(bits, 5);       // top-left: complete
  bits.PutBits(0b11, 2);  // top-right: its literal is cut after one bit
  bits.PutBits(0b1'0, 2);
  const Bytes payload = bits.Take();
  ASSERT_EQ(payload.size(), 4u);
  SubChunkHarness h(4, 4, 9);
  const SubChunkResult result = h.Decode(payload, FrameKind::kP, 2);
  EXPECT_EQ(result.damage, FrameDamage::kTruncated);
  EXPECT_EQ(result.bytes_used, payload.size());
  EXPECT_EQ(Rows(h.current), (Grid{{5, 5, 9, 9}, {5, 5, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}}));
}

TEST(SubChunks, PayloadWithoutImageTreeIsTruncated) {
  const Bytes cases[] = {{}, {7}, {2, 0, 0}, {1, 0}, {0}, {2, 0}};
  for (const Bytes& payload : cases) {
    SubChunkHarness h(2, 2, 9);
    EXPECT_EQ(h.Decode(payload, FrameKind::kP, 2).damage, FrameDamage::kTruncated);
    EXPECT_EQ(Rows(h.current), (Grid{{9, 9}, {9, 9}}));
  }
}

TEST(SubChunks, UnknownTypesAndEmptyCopiesTakeTheirBytesOnly) {
  // 7 alone, an empty block copy of exactly three bytes, 200 alone, then the tree.
  BitWriter bits;
  bits.PutByte(7);
  bits.PutBytes(Bytes{2, 0, 0});
  bits.PutByte(200);
  TreeHead(bits, 1);
  bits.PutBits(0b11, 2);
  Literal(bits, 3);
  const Bytes payload = bits.Take();
  SubChunkHarness h(2, 2, 9);
  const SubChunkResult result = h.Decode(payload, FrameKind::kP, 2);
  EXPECT_EQ(result.damage, FrameDamage::kNone);
  EXPECT_EQ(result.bytes_used, payload.size());
  EXPECT_EQ(Rows(h.current), (Grid{{3, 3}, {3, 3}}));
}

}  // namespace
}  // namespace velmora
