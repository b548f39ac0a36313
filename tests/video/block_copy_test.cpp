#include "video/block_copy.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "container/writer/bit_writer.h"
#include "tests/video/support/payload_writer.h"
#include "tests/video/support/sub_chunk_harness.h"
#include "video/square_copy.h"

namespace velmora {
namespace {

using testing::CopyBlock;
using testing::Picture;
using testing::SubChunkHarness;
using Bytes = std::vector<std::uint8_t>;

// A tree that changes nothing: n = 0 with an uncoded leaf, or in a version-2 key frame,
// where every leaf is coded, a leaf of 255.
Bytes WithEmptyTree(Bytes sub_chunks, FrameKind kind = FrameKind::kP) {
  const Bytes tree = kind == FrameKind::kKey ? Bytes{0, 0, 0xFF, 0xC0} : Bytes{0, 0, 0x80};
  sub_chunks.insert(sub_chunks.end(), tree.begin(), tree.end());
  return sub_chunks;
}

// Each reference pixel holds its own linear address plus an offset, so copies are easy to
// follow.
void NumberPlane(Picture& picture, int offset) {
  for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
    picture.pixels[i] = static_cast<std::uint8_t>(i + static_cast<std::size_t>(offset));
  }
}

void Head(BitWriter& bits, std::uint16_t count, std::uint32_t s, std::uint32_t c0, std::uint32_t r0,
          std::uint32_t l, std::uint32_t m) {
  bits.PutByte(2);
  bits.PutByte(static_cast<std::uint8_t>(count >> 8));
  bits.PutByte(static_cast<std::uint8_t>(count & 255));
  bits.PutBits(s, 4);
  bits.PutBits(c0, 6);
  bits.PutBits(r0, 6);
  bits.PutBits(l, 4);
  bits.PutBits(m, 4);
}

void Vector(BitWriter& bits, int vx, int vy) {
  bits.PutBit(vx < 0);
  bits.PutBits(static_cast<std::uint32_t>(vx < 0 ? -vx : vx), 4);
  bits.PutBit(vy < 0);
  bits.PutBits(static_cast<std::uint32_t>(vy < 0 ? -vy : vy), 4);
}

TEST(BlockCopy, WorkedTwoBlockCopyInAPFrame) {
  BitWriter bits;
  Head(bits, 2, 2, 1, 0, 2, 2);  // S = 4, first block at (4, 0), L = M = 2
  Vector(bits, 1, 0);
  bits.PutBits(0, 2);  // dc = 0: no sign
  bits.PutBits(1, 2);  // dr = 1
  Vector(bits, -2, 1);
  const Bytes sub_chunk = bits.Take();
  ASSERT_EQ(sub_chunk, (Bytes{0x02, 0x00, 0x02, 0x20, 0x40, 0x22, 0x08, 0x06, 0x41}));

  SubChunkHarness h(10, 8, 200);
  NumberPlane(h.past, 0);
  EXPECT_EQ(h.Decode(WithEmptyTree(sub_chunk), FrameKind::kP, 2).damage, FrameDamage::kNone);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 10; ++x) {
      int expected = 200;
      if (x >= 4 && x < 8 && y < 4) expected = y * 10 + (x - 1);         // from (3, 0)
      if (x >= 4 && x < 8 && y >= 4) expected = (y - 1) * 10 + (x + 2);  // from (6, 3)
      EXPECT_EQ(h.current.at(x, y), expected) << x << "," << y;
    }
  }
  // A key frame reads no reference bit either: the same bytes copy the same blocks.
  SubChunkHarness key(10, 8, 200);
  NumberPlane(key.past, 0);
  EXPECT_EQ(key.Decode(WithEmptyTree(sub_chunk, FrameKind::kKey), FrameKind::kKey, 2).damage,
            FrameDamage::kNone);
  EXPECT_EQ(key.current, h.current);
}

TEST(BlockCopy, SquaresCrossingTheSideEdgesWrapOntoTheNeighbouringRow) {
  // Width 8: a 4x4 block at (4, 0) read with vx = -2 takes columns 6, 7 of a row and then
  // columns 0, 1 of the next one.
  SubChunkHarness h(8, 8, 200);
  NumberPlane(h.past, 0);
  testing::FramePayloadWriter writer(2, FrameKind::kP);
  writer.BlockCopies(2, std::vector<CopyBlock>{{0, 4, 1, 0}, {4, 0, -2, 0}});
  Bytes payload = writer.Take();
  payload.erase(payload.begin());
  EXPECT_EQ(h.Decode(WithEmptyTree(payload), FrameKind::kP, 2).damage, FrameDamage::kNone);
  for (int y = 0; y < 4; ++y) {
    for (int x = 4; x < 8; ++x) EXPECT_EQ(h.current.at(x, y), y * 8 + x + 2) << x << "," << y;
  }
  // The other block reads column -1, which is the last column of the row above.
  for (int y = 4; y < 8; ++y) {
    for (int x = 0; x < 4; ++x) EXPECT_EQ(h.current.at(x, y), y * 8 + x - 1) << x << "," << y;
  }
}

TEST(BlockCopy, SquaresReachingOutsideTheBufferAreClippedToIt) {
  struct Case {
    const char* name;
    CopyBlock block;  // S = 4 in a 6 x 6 frame
  };
  const Case cases[] = {
      {"destination below the frame", {0, 4, 0, 0}},
      {"destination past the last byte", {4, 4, 0, 0}},
      {"source above the first row", {0, 0, 0, 2}},
      {"source before the first byte", {0, 0, 1, 0}},
      {"source below the last row", {0, 4, 0, -3}},
      {"both outside", {4, 4, -3, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubChunkHarness h(6, 6, 200);
    NumberPlane(h.past, 0);
    BitWriter bits;
    Head(bits, 1, 2, static_cast<std::uint32_t>(c.block.x / 4),
         static_cast<std::uint32_t>(c.block.y / 4), 0, 0);
    Vector(bits, c.block.vx, c.block.vy);
    EXPECT_EQ(h.Decode(WithEmptyTree(bits.Take()), FrameKind::kP, 2).damage, FrameDamage::kNone);
    // Every byte whose two linear addresses lie inside is copied; every other one is kept.
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) {
        const int dst = (c.block.y + i) * 6 + c.block.x + j;
        const int src = (c.block.y - c.block.vy + i) * 6 + c.block.x - c.block.vx + j;
        if (dst < 0 || dst >= 36) continue;
        const int expected = src >= 0 && src < 36 ? src : 200;
        EXPECT_EQ(h.current.pixels[static_cast<std::size_t>(dst)], expected) << dst;
      }
    }
  }
}

TEST(BlockCopy, BFramesPickTheReferenceByBlock) {
  SubChunkHarness h(8, 4, 200);
  NumberPlane(h.past, 0);
  NumberPlane(h.future, 100);
  testing::FramePayloadWriter writer(3, FrameKind::kB);
  writer.BlockCopies(2, std::vector<CopyBlock>{{0, 0, 0, 0, true}, {4, 0, 0, 0, false}});
  Bytes payload = writer.Take();
  payload.erase(payload.begin());
  EXPECT_EQ(h.Decode(WithEmptyTree(payload), FrameKind::kB, 3).damage, FrameDamage::kNone);
  EXPECT_EQ(h.current.at(0, 0), 100);
  EXPECT_EQ(h.current.at(3, 3), 100 + 27);
  EXPECT_EQ(h.current.at(4, 0), 4);
  EXPECT_EQ(h.current.at(7, 3), 31);

  // Without a future plane a block that names it is skipped.
  SubChunkHarness none(8, 4, 200);
  none.with_future = false;
  NumberPlane(none.past, 0);
  none.Decode(WithEmptyTree(payload), FrameKind::kB, 3);
  EXPECT_EQ(none.current.at(0, 0), 200);
  EXPECT_EQ(none.current.at(4, 0), 4);
}

TEST(BlockCopy, StepFieldsWiderThanTheLimitAreDamage) {
  struct Case {
    FrameKind kind;
    std::uint32_t l;
    std::uint32_t m;
    FrameDamage expected;
  };
  const Case cases[] = {
      {FrameKind::kP, 8, 7, FrameDamage::kNone},
      {FrameKind::kP, 15, 0, FrameDamage::kNone},
      {FrameKind::kP, 8, 8, FrameDamage::kCopyStepsTooWide},
      {FrameKind::kKey, 15, 15, FrameDamage::kCopyStepsTooWide},
      {FrameKind::kB, 7, 7, FrameDamage::kNone},
      {FrameKind::kB, 8, 7, FrameDamage::kCopyStepsTooWide},
  };
  for (const Case& c : cases) {
    SubChunkHarness h(4, 4, 200);
    NumberPlane(h.past, 0);
    BitWriter bits;
    Head(bits, 1, 1, 0, 0, c.l, c.m);
    if (c.kind == FrameKind::kB) bits.PutBit(false);
    Vector(bits, 0, 0);
    const SubChunkResult result = h.Decode(WithEmptyTree(bits.Take(), c.kind), c.kind, 2);
    EXPECT_EQ(result.damage, c.expected) << c.l << "+" << c.m;
    // A damaged head copies nothing and ends the frame.
    EXPECT_EQ(h.current.at(1, 1), c.expected == FrameDamage::kNone ? 5 : 200);
  }
}

TEST(BlockCopy, PositionsFarOutsideTheFrameNeitherOverflowNorWrite) {
  struct Case {
    const char* name;
    std::uint32_t l;
    std::uint32_t m;
    std::uint32_t column_step;
    bool up;
    std::uint32_t row_step;
  };
  // 65535 blocks of 2^15 pixels with the widest steps: positions end near 2^46.
  const Case cases[] = {
      {"right", 15, 0, 32767, false, 0},
      {"down", 0, 15, 0, false, 32767},
      {"up", 1, 14, 1, true, 16383},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SubChunkHarness h(16, 16, 200);
    NumberPlane(h.past, 0);
    BitWriter bits;
    Head(bits, 65535, 15, 63, 63, c.l, c.m);
    Vector(bits, 15, -15);
    for (int i = 1; i < 65535; ++i) {
      bits.PutBits(c.column_step, static_cast<int>(c.l));
      if (c.column_step != 0) bits.PutBit(c.up);
      bits.PutBits(c.row_step, static_cast<int>(c.m));
      Vector(bits, -15, 15);
    }
    EXPECT_EQ(h.Decode(WithEmptyTree(bits.Take()), FrameKind::kP, 2).damage, FrameDamage::kNone);
    EXPECT_EQ(h.current, Picture(16, 16, 200));
  }
}

TEST(BlockCopy, PayloadEndingInsideABlockCopiesTheBlocksBeforeIt) {
  SubChunkHarness h(8, 4, 200);
  NumberPlane(h.past, 0);
  BitWriter bits;
  Head(bits, 2, 2, 0, 0, 1, 0);
  Vector(bits, 0, 0);
  bits.PutBits(1, 1);  // dc = 1, then the sign, and the payload ends
  const SubChunkResult result = h.Decode(bits.Take(), FrameKind::kP, 2);
  EXPECT_EQ(result.damage, FrameDamage::kTruncated);
  EXPECT_EQ(h.current.at(3, 3), 27);
  EXPECT_EQ(h.current.at(4, 0), 200);
}

// The square copy the plain way, byte by byte over all S x S bytes: what the bounded copy must
// give for every square.
void CopyEveryByte(Picture& current, const Picture& reference, const CopySquare& square) {
  const std::int64_t w = current.width;
  const std::int64_t total = w * current.height;
  for (std::int64_t i = 0; i < square.size; ++i) {
    for (std::int64_t j = 0; j < square.size; ++j) {
      const std::int64_t dst = (square.y + i) * w + square.x + j;
      const std::int64_t src = (square.y - square.vy + i) * w + square.x - square.vx + j;
      if (dst < 0 || dst >= total || src < 0 || src >= total) continue;
      current.pixels[static_cast<std::size_t>(dst)] =
          reference.pixels[static_cast<std::size_t>(src)];
    }
  }
}

TEST(SquareCopy, GivesEveryByteOfTheFullCopyForAtMostAPlaneOfWork) {
  struct Case {
    int width;
    int height;
    CopySquare square;
  };
  // Squares narrower than the plane, as wide, and far wider; inside, across the edges and
  // hanging over the first or last byte.
  const Case cases[] = {
      {16, 16, {4, 4, 4, 1, -2}},    {16, 16, {0, 0, 16, 0, 0}},   {16, 16, {8, 8, 16, 3, 5}},
      {16, 16, {0, 0, 64, -15, 15}}, {16, 16, {-32, 0, 32, 0, 0}}, {1, 64, {0, 0, 32, 0, 0}},
      {1, 64, {0, 32, 32, 0, 7}},    {1, 64, {0, 0, 1024, 1, -1}}, {3, 40, {2, 5, 8, -3, 2}},
      {3, 40, {0, 0, 4, 2, -9}},     {40, 3, {32, 0, 8, -15, 1}},  {40, 3, {0, 2, 2, 0, 0}},
      {5, 7, {0, -4, 8, 0, -4}},     {5, 7, {4, 4, 4, 4, 4}},      {7, 5, {0, 0, 2048, 15, 15}},
      {64, 1, {16, 0, 16, 15, 0}},   {64, 1, {0, 0, 128, -15, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " S=" << c.square.size << " at (" << c.square.x
                 << ", " << c.square.y << ") v (" << c.square.vx << ", " << c.square.vy << ")");
    Picture reference(c.width, c.height);
    NumberPlane(reference, 7);
    Picture expected(c.width, c.height, 200);
    CopyEveryByte(expected, reference, c.square);
    Picture current(c.width, c.height, 200);
    std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(CopySquareClipped(current.pixels.data(), reference.pixels.data(), c.width, c.height,
                                  c.square, budget));
    EXPECT_EQ(current, expected);
    // The work is bounded by the plane and one row, not by S x S.
    const std::uint64_t work = std::numeric_limits<std::uint64_t>::max() - budget;
    EXPECT_LE(work, static_cast<std::uint64_t>(c.width * c.height + c.width));
  }
}

TEST(SquareCopy, HugeSquaresOnANarrowPlaneCostOnePlane) {
  // The attack: on a 1 x 65535 plane a 32768 x 32768 square stays inside by linear address;
  // copied row by row it moved 1 GiB, for 65535 bytes it can change.
  Picture reference(1, 65535);
  NumberPlane(reference, 0);
  Picture current(1, 65535, 200);
  std::uint64_t budget = std::numeric_limits<std::uint64_t>::max();
  ASSERT_TRUE(CopySquareClipped(current.pixels.data(), reference.pixels.data(), 1, 65535,
                                {0, 0, 32768, 0, 0}, budget));
  EXPECT_EQ(std::numeric_limits<std::uint64_t>::max() - budget, 65535u);
  EXPECT_EQ(current, reference);
  // A budget too small for the square copies nothing.
  Picture untouched(1, 65535, 200);
  std::uint64_t small = 65534;
  EXPECT_FALSE(CopySquareClipped(untouched.pixels.data(), reference.pixels.data(), 1, 65535,
                                 {0, 0, 32768, 0, 0}, small));
  EXPECT_EQ(small, 65534u);
  EXPECT_EQ(untouched, Picture(1, 65535, 200));
}

// `count` whole-plane copies of a 16 x 16 plane in one sub-chunk (S = 16 at (0, 0)).
Bytes WholePlaneCopies(std::uint16_t count) {
  BitWriter bits;
  Head(bits, count, 4, 0, 0, 0, 0);
  for (int i = 0; i < count; ++i) Vector(bits, 0, 0);
  bits.AlignToByte();
  return bits.Take();
}

TEST(BlockCopy, AFrameCopiesAtMostTwoPlanesOfBytes) {
  struct Case {
    std::vector<std::uint16_t> sub_chunks;  // squares in each block-copy sub-chunk
    FrameDamage expected;
  };
  const Case cases[] = {
      {{2}, FrameDamage::kNone},
      {{3}, FrameDamage::kCopyBudgetSpent},
      {{1, 1}, FrameDamage::kNone},
      {{2, 1}, FrameDamage::kCopyBudgetSpent},  // the budget is the frame's, not a sub-chunk's
      {{790}, FrameDamage::kCopyBudgetSpent},
  };
  for (const Case& c : cases) {
    SubChunkHarness h(16, 16, 200);
    NumberPlane(h.past, 0);
    Bytes sub_chunks;
    for (const std::uint16_t count : c.sub_chunks) {
      const Bytes part = WholePlaneCopies(count);
      sub_chunks.insert(sub_chunks.end(), part.begin(), part.end());
    }
    // A tree that paints the whole frame 9: it is reached only when the copies stay within
    // the budget.
    BitWriter tree;
    tree.PutByte(0);
    tree.PutByte(4);
    tree.PutBits(0b111, 3);  // a coded leaf with a literal colour
    tree.PutBits(9, 8);
    tree.AlignToByte();
    const Bytes tree_bytes = tree.Take();
    sub_chunks.insert(sub_chunks.end(), tree_bytes.begin(), tree_bytes.end());
    EXPECT_EQ(h.Decode(sub_chunks, FrameKind::kP, 2).damage, c.expected) << c.sub_chunks.size();
    // The copies before the limit are kept; the tree after it is not decoded.
    EXPECT_EQ(h.current.at(5, 5), c.expected == FrameDamage::kNone ? 9 : 5 * 16 + 5);
  }
}

}  // namespace
}  // namespace velmora
