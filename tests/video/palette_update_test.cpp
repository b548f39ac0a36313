/*
 * Feeds palette-update sub-chunks to the frame decoder through SubChunkHarness and checks where
 * the colours end up: in the palette when the update applies at once, in the pending list when it
 * is deferred. Except in the truncation test, an image tree follows the update, so an undamaged
 * decode also shows that the entries were read to their exact length. Expected ColourEntry values
 * run blue, green, red, the reverse of the stream and of ColourUpdate. Payloads from
 * FramePayloadWriter lose their first byte, because the harness takes sub-chunks without the flags
 * byte.
 */
#include "video/palette_update.h"

#include <gtest/gtest.h>

#include <vector>

#include "container/writer/bit_writer.h"
#include "tests/video/support/payload_writer.h"
#include "tests/video/support/sub_chunk_harness.h"

namespace velmora {
namespace {

using testing::ColourUpdate;
using testing::SubChunkHarness;
using Bytes = std::vector<std::uint8_t>;

// A version-2 P-frame tree for a 2x2 frame that paints index 3 everywhere.
void SolidTree(BitWriter& bits) {
  // Type 0 is the image tree, and the size exponent 1 gives a square of 2 pixels, just covering
  // the frame.
  bits.PutByte(0);
  bits.PutByte(1);
  // The first 1 ends the tree in a single leaf and the second says that it is painted. The 1 after
  // them announces an 8-bit literal instead of a recent slot.
  bits.PutBits(0b11, 2);
  bits.PutBit(true);
  bits.PutBits(3, 8);
}

TEST(PaletteUpdate, VersionOneNibbleColours) {
  BitWriter bits;
  bits.PutByte(1);
  bits.PutByte(1);
  bits.PutBits(7, 8);              // index
  bits.PutBits(0b1010'0, 5);       // red: 1010, no low nibble -> 160
  bits.PutBits(0b1010'1'0101, 9);  // green: 1010, low 0101 -> 165
  bits.PutBits(0b1111'1'1111, 9);  // blue: 255
  // The entry takes 8 + 5 + 9 + 9 = 31 bits, so one padding bit has to be skipped before the tree.
  SolidTree(bits);
  SubChunkHarness h(2, 2);
  EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 1).damage, FrameDamage::kNone);
  EXPECT_EQ(h.colour(7), (ColourEntry{255, 165, 160, 0}));
  EXPECT_EQ(h.current.at(1, 1), 3);  // the tree starts on the byte after the entries
}

TEST(PaletteUpdate, VersionTwoWidthBitsPickEightOrFourBitComponents) {
  struct Case {
    std::uint32_t widths;
    std::vector<std::pair<std::uint32_t, int>> fields;
    ColourEntry expected;
  };
  // The width bits stand for red, green, blue from the highest down: 1 means 8 bits, 0 means the
  // high 4 bits alone. For 0b100, red is 0xAB as written, green is 3 * 16 = 48 and blue is 12 * 16
  // = 192.
  const Case cases[] = {
      {0b100, {{0xAB, 8}, {0x3, 4}, {0xC, 4}}, {192, 48, 0xAB, 0}},
      {0b011, {{0xF, 4}, {0x12, 8}, {0x34, 8}}, {0x34, 0x12, 240, 0}},
      {0b000, {{0x1, 4}, {0x2, 4}, {0x3, 4}}, {48, 32, 16, 0}},
      {0b111, {{1, 8}, {2, 8}, {3, 8}}, {3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    BitWriter bits;
    bits.PutByte(1);
    bits.PutByte(1);
    bits.PutBits(200, 8);
    bits.PutBits(c.widths, 3);
    for (const auto& [value, width] : c.fields) bits.PutBits(value, width);
    SolidTree(bits);
    // Versions 2 and 3 share this coding, so the same bytes must give the same colours.
    for (const int version : {2, 3}) {
      SubChunkHarness h(2, 2);
      EXPECT_EQ(h.Decode(bits.bytes(), FrameKind::kP, version).damage, FrameDamage::kNone);
      EXPECT_EQ(h.colour(200), c.expected) << c.widths;
      EXPECT_EQ(h.current.at(0, 0), 3);
    }
  }
}

TEST(PaletteUpdate, WriterColoursComeBackInBothCodings) {
  // Components that are multiples of 16 take the short form and the others the long one; the last
  // entry mixes both, with 9 and 90 long and 144 short.
  const std::vector<ColourUpdate> entries = {
      {0, 0, 0, 0}, {1, 255, 255, 255}, {17, 16, 32, 48}, {239, 1, 128, 250}, {255, 9, 90, 144}};
  for (const int version : {1, 2, 3}) {
    testing::FramePayloadWriter writer(version, FrameKind::kP);
    writer.PaletteUpdate(entries);
    Bytes payload = writer.Take();
    payload.erase(payload.begin());                      // the flags byte
    payload.insert(payload.end(), {0, 0, 0b1000'0000});  // n = 0, uncoded leaf
    SubChunkHarness h(1, 1);
    EXPECT_EQ(h.Decode(payload, FrameKind::kP, version).damage, FrameDamage::kNone);
    for (const ColourUpdate& e : entries) {
      EXPECT_EQ(h.colour(e.index), (ColourEntry{e.blue, e.green, e.red, 0}))
          << "version " << version << " index " << int{e.index};
    }
  }
}

TEST(PaletteUpdate, DeferredUpdateReplacesThePendingList) {
  SubChunkHarness h(2, 2);
  // Indices 1 and 2 are absent from the update, so a count of 1 afterwards proves replacement, not
  // merging.
  h.pending.Add({1, 1, 1, 1});
  h.pending.Add({2, 2, 2, 2});
  testing::FramePayloadWriter writer(2, FrameKind::kP);
  writer.PaletteUpdate(std::vector<ColourUpdate>{{9, 16, 32, 48}});
  Bytes payload = writer.Take();
  payload.erase(payload.begin());
  // This tree covers one pixel of the 2x2 frame and paints nothing, which the decoder is expected
  // to accept as undamaged.
  payload.insert(payload.end(), {0, 0, 0b1000'0000});
  // A known colour at index 9 makes an update applied too early visible.
  h.palette.SetEntry(9, 5, 5, 5);
  EXPECT_EQ(h.Decode(payload, FrameKind::kP, 2, /*at_once=*/false).damage, FrameDamage::kNone);
  ASSERT_EQ(h.pending.count(), 1);
  EXPECT_EQ(h.pending.entries()[0].index, 9);
  EXPECT_EQ(h.pending.entries()[0].blue, 48);
  EXPECT_EQ(h.colour(9), (ColourEntry{5, 5, 5, 0}));  // not applied yet

  h.pending.ApplyTo(&h.palette);
  EXPECT_TRUE(h.pending.empty());
  EXPECT_EQ(h.colour(9), (ColourEntry{48, 32, 16, 0}));
}

TEST(PaletteUpdate, UpdateAppliedAtOnceDropsWaitingEntries) {
  SubChunkHarness h(2, 2);
  h.pending.Add({1, 100, 100, 100});
  testing::FramePayloadWriter writer(2, FrameKind::kP);
  writer.PaletteUpdate(std::vector<ColourUpdate>{{9, 16, 32, 48}});
  Bytes payload = writer.Take();
  payload.erase(payload.begin());
  payload.insert(payload.end(), {0, 0, 0b1000'0000});
  EXPECT_EQ(h.Decode(payload, FrameKind::kP, 2).damage, FrameDamage::kNone);
  EXPECT_TRUE(h.pending.empty());
  EXPECT_EQ(h.colour(9), (ColourEntry{48, 32, 16, 0}));
  EXPECT_EQ(h.colour(1), ColourEntry{});  // the dropped entry was never applied
}

TEST(PaletteUpdate, CountZeroHasNoBitFieldAndEmptiesTheListEitherWay) {
  for (const bool at_once : {true, false}) {
    SubChunkHarness h(2, 2);
    // Without a waiting entry, the check for an empty list would pass even if the count of zero
    // were ignored.
    h.pending.Add({1, 1, 1, 1});
    BitWriter bits;
    bits.PutByte(1);
    bits.PutByte(0);
    SolidTree(bits);  // its type byte follows the count directly
    EXPECT_EQ(h.Decode(bits.Take(), FrameKind::kP, 2, at_once).damage, FrameDamage::kNone);
    EXPECT_TRUE(h.pending.empty());
    EXPECT_EQ(h.current.at(0, 0), 3);
  }
}

TEST(PaletteUpdate, DeferredUpdateAboveTwoHundredFortyEntriesIsKeptWhole) {
  std::vector<ColourUpdate> entries;
  // Indices 0 to 254 make 255 entries, the most a one-byte count can announce. Red follows the
  // index, so the check on entry 254 shows that the tail of the list survived.
  for (int i = 0; i < 255; ++i) {
    entries.push_back({static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i), 0, 16});
  }
  testing::FramePayloadWriter writer(2, FrameKind::kP);
  writer.PaletteUpdate(entries);
  Bytes payload = writer.Take();
  payload.erase(payload.begin());
  payload.insert(payload.end(), {0, 0, 0b1000'0000});
  SubChunkHarness h(1, 1);
  EXPECT_EQ(h.Decode(payload, FrameKind::kP, 2, /*at_once=*/false).damage, FrameDamage::kNone);
  ASSERT_EQ(h.pending.count(), 255);
  h.pending.ApplyTo(&h.palette);
  EXPECT_EQ(h.colour(254), (ColourEntry{16, 0, 254, 0}));
}

TEST(PaletteUpdate, EntryCutByTheEndIsNotUsed) {
  for (const bool at_once : {true, false}) {
    SubChunkHarness h(1, 1);
    BitWriter bits;
    bits.PutByte(1);
    // The count promises three entries, but only 8 + 15 + 8 = 31 bits follow: one whole entry and
    // the index of the second.
    bits.PutByte(3);
    bits.PutBits(4, 8);  // one whole entry: index 4, 4-bit components 1, 2, 3
    bits.PutBits(0b000'0001'0010'0011, 15);
    bits.PutBits(5, 8);  // the second one loses its colour
    const SubChunkResult result = h.Decode(bits.Take(), FrameKind::kP, 2, at_once);
    EXPECT_EQ(result.damage, FrameDamage::kTruncated);
    if (at_once) {
      EXPECT_EQ(h.colour(4), (ColourEntry{48, 32, 16, 0}));
      EXPECT_EQ(h.colour(5), ColourEntry{});
    } else {
      // The whole entry read before the cut stays in the pending list although the result reports
      // damage.
      ASSERT_EQ(h.pending.count(), 1);
      EXPECT_EQ(h.pending.entries()[0].index, 4);
    }
  }
}

}  // namespace
}  // namespace velmora
