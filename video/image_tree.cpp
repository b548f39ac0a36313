#include "video/image_tree.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <span>

namespace velmora {
namespace {

constexpr std::uint32_t kNoLiteral = 0x101;

// What a paint value does, by value (0-255 as read, kNoLiteral for a slot never filled): the
// byte to write, or for 255, which paints nothing, kKeep. 254 and an empty slot paint 255,
// except that the 2x2 pixels of version 1 write 254 as it is.
constexpr std::uint32_t kKeep = 0x100;
constexpr std::array<std::uint32_t, kNoLiteral + 1> PaintTable(bool writes_254) {
  std::array<std::uint32_t, kNoLiteral + 1> table{};
  for (std::uint32_t value = 0; value < table.size(); ++value) {
    if (value == 255) {
      table[value] = kKeep;
    } else if ((value == 254 && !writes_254) || value == kNoLiteral) {
      table[value] = 255;
    } else {
      table[value] = value;
    }
  }
  return table;
}
constexpr auto kPaint = PaintTable(false);
constexpr auto kVersion1PixelPaint = PaintTable(true);

// The longest block code: a split bit, then a 4-bit mask (or version 1's four coded bits) and
// four 9-bit colour codes. A filled cursor holds at least 56 bits.
constexpr std::uint32_t kLongestBlockCode = 41;
static_assert(kLongestBlockCode <= 56);

// The tree's bits, most significant first: the unread ones at the top of `cache`. Filled from
// the payload with one 8-byte load while eight bytes are left; the last few bytes are copied
// into the source's tail, followed by zeros, and read from there. Whether the tree ran past
// the payload is checked once per block, from the tail on. Only what every block uses is
// here, so that it all stays in registers.
struct TreeCursor {
  std::uint64_t cache = 0;
  std::uint32_t bits = 0;               // unread bits in the cache
  const std::uint8_t* next = nullptr;   // first byte not yet in the cache
  const std::uint8_t* limit = nullptr;  // the end of what `next` walks through
};

constexpr std::size_t kTailBytes = 32;  // up to 7 bytes, then one block code and a fill of zeros

// Where the cursor reads from.
struct TreeSource {
  std::span<const std::uint8_t> payload;
  std::size_t tail_offset = 0;  // payload offset of tail[0], once reading the tail
  std::uint8_t tail[kTailBytes] = {};

  bool in_tail(const TreeCursor& c) const { return c.limit == tail + kTailBytes; }
};

// Bits taken from the payload so far.
std::size_t Position(const TreeCursor& c, const TreeSource& source) {
  const bool tail = source.in_tail(c);
  const std::uint8_t* base = tail ? source.tail : source.payload.data();
  const std::size_t offset = tail ? source.tail_offset : 0;
  return (offset + static_cast<std::size_t>(c.next - base)) * 8 - c.bits;
}

// Returns the cursor moved onto the tail copy (taken and given by value, so that the walk keeps
// its own in registers), or one with no bytes left to load once even the tail is used up,
// which only a tree that ran past its payload's end and on for another block gets to.
[[gnu::noinline]] TreeCursor EnterTail(TreeCursor c, TreeSource& source) {
  if (source.in_tail(c)) {
    c.limit = c.next;
    return c;
  }
  const std::size_t offset = static_cast<std::size_t>(c.next - source.payload.data());
  std::copy(c.next, source.payload.data() + source.payload.size(), source.tail);
  c.next = source.tail;
  c.limit = source.tail + kTailBytes;
  source.tail_offset = offset;
  return c;
}

// At least 56 unread bits in the cache (zeros past the payload's end). The bits below the
// valid ones then hold the top of the next byte, which the next fill writes with the same
// values.
[[gnu::always_inline]] inline bool Fill(TreeCursor& c, TreeSource& source) {
  if (c.limit - c.next < 8) [[unlikely]] {
    c = EnterTail(c, source);
    if (c.limit - c.next < 8) return false;
  }
  c.cache |= LoadBigEndian64(c.next) >> c.bits;
  c.next += (63 - c.bits) >> 3;
  c.bits |= 56;
  return true;
}

// A 4x4 square's code is at most 1 + 4 x 41 bits. With more than this many bytes left before
// `limit` when it starts, it neither reaches the tail copy nor loads past `limit`, so its 2x2
// blocks can be read with FillFar and need no check of the position. Never true in the tail.
constexpr std::ptrdiff_t kSquareMargin = kTailBytes;
static_assert(kSquareMargin * 8 >= 8 * 8 + 3 * kLongestBlockCode + 8);

[[gnu::always_inline]] inline void FillFar(TreeCursor& c) {
  c.cache |= LoadBigEndian64(c.next) >> c.bits;
  c.next += (63 - c.bits) >> 3;
  c.bits |= 56;
}

// True when the block just read took bits the payload does not have.
[[gnu::always_inline]] inline bool Overran(const TreeCursor& c, const TreeSource& source) {
  return source.in_tail(c) && Position(c, source) > source.payload.size() * 8;
}

[[gnu::always_inline]] inline std::uint32_t Take(TreeCursor& c, std::uint32_t count) {
  const auto value = static_cast<std::uint32_t>(c.cache >> (64 - count));
  c.cache <<= count;
  c.bits -= count;
  return value;
}

// The four recent colours in one register, slot k in bits 16k up: the value as read (0-255), or
// kNoLiteral for a slot that no literal has filled. A literal shifts in at slot 0.
using RecentSlots = std::uint64_t;
constexpr RecentSlots kNoRecentSlots = 0x0101'0101'0101'0101;
static_assert(kNoLiteral == 0x101);

// A colour code whose presence bit is `present` (0 or 1): a literal (1, then 8 bits) or a slot
// (0, then 2 bits). Nothing is read for an absent one, which gives `absent` (by default 255,
// which paints nothing). The choices are masks, not branches: which kind comes next follows the
// picture, and no branch predictor can guess it.
[[gnu::always_inline]] inline std::uint32_t Colour(TreeCursor& c, RecentSlots& recent,
                                                   std::uint32_t present,
                                                   std::uint32_t absent = 255) {
  const std::uint64_t cache = c.cache;
  const auto code = static_cast<std::uint32_t>(cache >> 55);  // the next 9 bits
  const std::uint32_t value = code & 0xFFu;
  const auto from_slot = static_cast<std::uint32_t>(recent >> ((code >> 2) & 0x30u)) & 0x1FFu;
  const std::uint64_t if_present = 0u - std::uint64_t{present};
  // All ones for a literal, from the code's top bit.
  const std::uint64_t if_literal =
      static_cast<std::uint64_t>(static_cast<std::int64_t>(cache) >> 63) & if_present;
  // A literal shifts in at slot 0; a shift by 0 and an or of 0 leave the slots as they are.
  recent = (recent << (16 & if_literal)) | (value & if_literal);
  const auto length = static_cast<std::uint32_t>((3u + (6u & if_literal)) & if_present);
  c.cache = cache << length;
  c.bits -= length;
  const auto literal = static_cast<std::uint32_t>(if_literal);
  const auto chosen = (value & literal) | (from_slot & ~literal);
  return (chosen & static_cast<std::uint32_t>(if_present)) |
         (absent & ~static_cast<std::uint32_t>(if_present));
}

// Four literals in a row, as pictures full of detail have: their values lie at fixed places.
// FourLiterals reads them from a cursor standing on the first.
constexpr std::uint64_t kFourLiterals = (std::uint64_t{1} << 63) | (std::uint64_t{1} << 54) |
                                        (std::uint64_t{1} << 45) | (std::uint64_t{1} << 36);
// The same after a 2x2 block's split bit, which comes first, tested without a branch.
constexpr std::uint64_t kSplitAndFourLiterals = (std::uint64_t{1} << 63) | (kFourLiterals >> 1);
[[gnu::always_inline]] inline bool SplitIntoFourLiterals(const TreeCursor& c) {
  return (c.cache & kSplitAndFourLiterals) == (kFourLiterals >> 1);
}
[[gnu::always_inline]] inline void FourLiterals(TreeCursor& c, RecentSlots& recent,
                                                std::uint32_t (&values)[4]) {
  for (std::uint32_t i = 0; i < 4; ++i) {
    values[i] = static_cast<std::uint32_t>(c.cache >> (55 - 9 * i)) & 0xFFu;
  }
  recent = (RecentSlots{values[0]} << 48) | (RecentSlots{values[1]} << 32) |
           (RecentSlots{values[2]} << 16) | values[3];
  c.cache <<= 36;
  c.bits -= 36;
}

// True when the four literals FourLiterals has just put in the slots are all below 254, so
// that each paints as its own byte: a slot plus 2 carries into bit 8 only for 254 and 255.
[[gnu::always_inline]] inline bool FourPlainLiterals(RecentSlots recent) {
  return ((recent + 0x0002'0002'0002'0002) & 0x0100'0100'0100'0100) == 0;
}

// The four pixels of a 2x2 block, as paint table entries, at `top` in a plane of row stride
// `stride`: top-left, top-right, bottom-left, bottom-right. With kBlend (trees that leave pixels
// uncoded, where which ones are kept follows the picture) kept pixels are written back as they
// were instead of branched around.
template <bool kBlend>
[[gnu::always_inline]] inline void Paint2x2Inside(std::uint8_t* top, std::uint32_t stride,
                                                  std::uint32_t top_left, std::uint32_t top_right,
                                                  std::uint32_t bottom_left,
                                                  std::uint32_t bottom_right) {
  std::uint8_t* bottom = top + stride;
  if constexpr (kBlend) {
    const auto blend = [](std::uint8_t& pixel, std::uint32_t entry) {
      const std::uint32_t keep = 0u - (entry >> 8);  // all ones for kKeep
      pixel = static_cast<std::uint8_t>((pixel & keep) | (entry & ~keep));
    };
    blend(top[0], top_left);
    blend(top[1], top_right);
    blend(bottom[0], bottom_left);
    blend(bottom[1], bottom_right);
    return;
  }
  if (((top_left | top_right | bottom_left | bottom_right) & kKeep) == 0) [[likely]] {
    top[0] = static_cast<std::uint8_t>(top_left);
    top[1] = static_cast<std::uint8_t>(top_right);
    bottom[0] = static_cast<std::uint8_t>(bottom_left);
    bottom[1] = static_cast<std::uint8_t>(bottom_right);
    return;
  }
  const auto paint = [](std::uint8_t& pixel, std::uint32_t entry) {
    if (entry != kKeep) pixel = static_cast<std::uint8_t>(entry);
  };
  paint(top[0], top_left);
  paint(top[1], top_right);
  paint(bottom[0], bottom_left);
  paint(bottom[1], bottom_right);
}

// Row words: a pixel's byte to write in bits 0-7 and, in bits 16-23, all ones where it keeps
// what it has (then the byte is 0). Two pixels of a row from their words: one 16-bit load, merge
// and store, which kept pixels write back as they were.
[[gnu::always_inline]] inline void MergeRow(std::uint8_t* pixels, std::uint32_t left,
                                            std::uint32_t right) {
  const std::uint32_t word =
      std::endian::native == std::endian::little ? left | (right << 8) : (left << 8) | right;
  std::uint16_t old = 0;
  std::memcpy(&old, pixels, sizeof old);
  const auto merged = static_cast<std::uint16_t>((old & (word >> 16)) | word);
  std::memcpy(pixels, &merged, sizeof merged);
}

// As Paint2x2Inside, for the block at (x, y), clipped to the plane.
template <bool kBlend>
[[gnu::always_inline]] inline void Paint2x2Entries(const PaintPlane& plane, std::uint32_t x,
                                                   std::uint32_t y, std::uint32_t top_left,
                                                   std::uint32_t top_right,
                                                   std::uint32_t bottom_left,
                                                   std::uint32_t bottom_right) {
  if (x + 1 < plane.width && y + 1 < plane.height) [[likely]] {
    Paint2x2Inside<kBlend>(plane.pixels + static_cast<std::size_t>(y) * plane.width + x,
                           plane.width, top_left, top_right, bottom_left, bottom_right);
    return;
  }
  const auto value = [](std::uint32_t entry) {
    return entry == kKeep ? -1 : static_cast<int>(entry);
  };
  const int values[4] = {value(top_left), value(top_right), value(bottom_left),
                         value(bottom_right)};
  Paint2x2(plane, x, y, values);
}

// Key frames full of detail (noise), where most 2x2 blocks are four literals, have a short way
// for such a block. Elsewhere (photographs, where few blocks are) having it costs more than
// it saves, even untaken, so the walk comes in two kinds, with and without it, that give the same
// result, and hands over to the other kind when the blocks have argued for it several times in a
// row. Without the short way the first 2x2 block of each 4x4 square is the sample, and two such
// blocks of four literals switch it on; with it, each split 4x4 square is a sample, and two
// squares in a row without a block of four literals switch it off (a count per square rather
// than per block keeps it out of the blocks' way). Hand-overs are rare, so the test predicts
// well.
template <bool kDetail>
struct DetailStreak {
  static constexpr std::uint32_t kSwitchAfter = 2;
  std::uint32_t streak = 0;  // samples in a row that argue for the other kind
  [[gnu::always_inline]] void Note(bool four_literals) {
    const bool argues = four_literals != kDetail;
    streak = (streak + 1) & (0u - static_cast<std::uint32_t>(argues));
  }
  bool wants_switch() const { return streak >= kSwitchAfter; }
};

// A block of 2x2 pixels in versions 2 and 3, from its leaf bit on: a leaf (one colour code for
// all four pixels, after a coded bit where the tree has them) or a split into its pixels (four
// colour codes, each after a mask bit where the tree has them). Which of the two comes follows
// the picture, so both are read alike, without a branch: a leaf is a split whose first code is
// its colour and whose other three are absent and repeat it. Gives the four paint values, and
// whether the short way for four literals (kDetail) read them.
template <bool kAllCoded, bool kDetail>
[[gnu::always_inline]] inline bool Read2x2Block(TreeCursor& c, RecentSlots& recent,
                                                std::uint32_t (&values)[4]) {
  const auto leaf = static_cast<std::uint32_t>(c.cache >> 63);
  const std::uint32_t if_split = leaf - 1;  // all ones for a split
  std::uint32_t present[4] = {1, 1, 1, 1};
  if constexpr (kAllCoded) {
    const bool four_literals = SplitIntoFourLiterals(c);
    Take(c, 1);
    if (kDetail && four_literals) {
      FourLiterals(c, recent, values);
      return true;
    }
    for (int i = 1; i < 4; ++i) present[i] = if_split & 1u;
  } else {
    // The leaf's coded bit and the split's first mask bit lie at the same place.
    const auto head = static_cast<std::uint32_t>(c.cache >> 59) & 15u;
    for (int i = 0; i < 4; ++i) present[i] = (head >> (3 - i)) & (i == 0 ? 1u : if_split & 1u);
    Take(c, 2 + (3u & if_split));
  }
  values[0] = Colour(c, recent, present[0]);
  const std::uint32_t repeat = (values[0] & ~if_split) | (255u & if_split);
#pragma GCC unroll 3
  for (int i = 1; i < 4; ++i) values[i] = Colour(c, recent, present[i], repeat);
  return false;
}

// A key frame's 8x8 block that splits, inside the plane and far from the payload's end, is read
// with its recent colours in a history in memory instead of the register: every colour code
// stores its 9 bits (a literal's has its flag set) at `top`, and a literal moves `top` down one,
// so slot k is top[1 + k]. A slot code then costs one load, and a literal's shift-in one step of
// a pointer, instead of shifts of the register by amounts that follow the picture. The
// register's slots enter and leave as one 8-byte store and load: a value v (0-255) is kept as
// 0x100 | v and an empty slot (kNoLiteral in the register) as 1, which the xor below turns into
// each other; 0 is left for a pixel without a code.
constexpr RecentSlots kHistoryFlip = 0x0100'0100'0100'0100;
constexpr std::uint32_t kHistoryEmpty = 1;
static_assert((kNoLiteral ^ 0x100) == kHistoryEmpty);
struct History {
  // The codes of a block read whole, at most one a 2x2 block's pixel, below the four slots it
  // starts with.
  static constexpr std::size_t kSlots = 1024;
  std::uint16_t codes[kSlots + 4] = {};

  std::uint16_t* Start(RecentSlots recent) {
    const RecentSlots entries = recent ^ kHistoryFlip;
    std::memcpy(codes + kSlots, &entries, sizeof entries);
    return codes + kSlots - 1;
  }
  static RecentSlots Slots(const std::uint16_t* top) {
    RecentSlots entries;
    std::memcpy(&entries, top + 1, sizeof entries);
    return entries ^ kHistoryFlip;
  }
};

// Paint values of a history entry: 0x100 | v paints as v does, kHistoryEmpty paints 255, and
// kHistoryKeep, which a pixel without a code takes, paints nothing.
constexpr std::uint32_t kHistoryKeep = 0;  // never stored: entries are 1 or 0x100 | v
constexpr std::array<std::uint32_t, 512> HistoryPaintTable() {
  std::array<std::uint32_t, 512> table{};
  for (std::uint32_t code = 0; code < table.size(); ++code) {
    table[code] = code >= 0x100          ? kPaint[code & 0xFFu]
                  : code == kHistoryKeep ? kKeep
                                         : kPaint[kNoLiteral];
  }
  return table;
}
constexpr auto kHistoryPaint = HistoryPaintTable();

// Where a colour code's entry is, in entries above `top`, by the code's next nine bits (the ones
// it stores), of which its first three count: slot xx (code 0xx) is 1 + xx above, and a literal
// (1xx) reads back the entry it has just stored. Looked up by all nine, the place takes no shift
// of its own: the walk is bound by the processor's integer units more than by its loads.
constexpr std::array<std::uint8_t, 512> HistoryReadTable() {
  std::array<std::uint8_t, 512> table{};
  for (std::uint32_t code = 0; code < table.size(); ++code) {
    const std::uint32_t first_three = code >> 6;
    table[code] = static_cast<std::uint8_t>(first_three >= 4 ? 0 : first_three + 1);
  }
  return table;
}
constexpr auto kHistoryRead = HistoryReadTable();

// One colour code: gives its paint value; `cache` and `bits` move past it (the count is kept
// per code, which is a shorter chain to the next fill than a count made at the end).
[[gnu::always_inline]] inline std::uint32_t HistoryColour(std::uint64_t& cache, std::uint32_t& bits,
                                                          std::uint16_t*& top) {
  const std::int64_t literal = static_cast<std::int64_t>(cache) >> 63;  // -1 for a literal
  const auto code = static_cast<std::uint32_t>(cache >> 55);
  *top = static_cast<std::uint16_t>(code);
  const std::uint32_t entry = top[kHistoryRead[code]];
  top += literal;
  bits -= 3 + (static_cast<std::uint32_t>(literal) & 6u);
  cache = (cache << 3) << (literal & 6);
  return kHistoryPaint[entry];
}

// The four 2x2 blocks of a key frame's 4x4 square at `corner` that splits, each a leaf (one
// code) or its four pixels (four codes), from the first one's leaf bit on, with at least its
// first block's leaf bit and code (10 bits) in the cache. Each block's leaf bit and first code
// are read from the cache as the block before left it, before the block's fill (a fill makes
// sure of 56 bits and a block takes at most 37, so 19 are left), so that the fill is not on
// their way: the leaf branch resolves, and the first code's length is known, a step sooner on
// the chain through the cache.
[[gnu::always_inline]] inline void KeySplitSquareInside(TreeCursor& c, std::uint16_t*& top,
                                                        std::uint8_t* corner,
                                                        std::uint32_t stride) {
#pragma GCC unroll 4
  for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
    const std::uint64_t before = c.cache;
    const bool leaf = static_cast<std::int64_t>(before) < 0;
    const std::int64_t literal = static_cast<std::int64_t>(before << 1) >> 63;  // -1 for a literal
    const auto code = static_cast<std::uint32_t>(before >> 54) & 0x1FFu;
    *top = static_cast<std::uint16_t>(code);
    const std::uint32_t first = kHistoryPaint[top[kHistoryRead[code]]];
    top += literal;
    FillFar(c);
    const std::uint32_t length = 4 + (static_cast<std::uint32_t>(literal) & 6u);
    std::uint64_t cache = c.cache << length;
    std::uint32_t bits = c.bits - length;
    std::uint8_t* pixels = corner + (quadrant & 1u) * 2 + (quadrant >> 1) * 2 * stride;
    if (leaf) [[unlikely]] {
      Paint2x2Inside<false>(pixels, stride, first, first, first, first);
    } else {
      const std::uint32_t second = HistoryColour(cache, bits, top);
      const std::uint32_t third = HistoryColour(cache, bits, top);
      const std::uint32_t fourth = HistoryColour(cache, bits, top);
      Paint2x2Inside<false>(pixels, stride, first, second, third, fourth);
    }
    c.bits = bits;
    c.cache = cache;
  }
}
// Row words (MergeRow) of a history entry.
constexpr std::array<std::uint32_t, 512> HistoryRowTable() {
  std::array<std::uint32_t, 512> table{};
  for (std::uint32_t code = 0; code < table.size(); ++code) {
    const std::uint32_t paint = kHistoryPaint[code];
    table[code] = paint == kKeep ? 0xFF'0000u : paint;
  }
  return table;
}
constexpr auto kHistoryRow = HistoryRowTable();

// A colour code that is there when `present` is all ones (else nothing is read): gives its
// history entry, or kHistoryKeep (0).
[[gnu::always_inline]] inline std::uint32_t HistoryColourIf(std::uint64_t& cache,
                                                            std::uint32_t& bits,
                                                            std::uint16_t*& top,
                                                            std::uint64_t present) {
  const auto literal = static_cast<std::uint64_t>(static_cast<std::int64_t>(cache) >> 63) & present;
  const auto code = static_cast<std::uint32_t>(cache >> 55);
  *top = static_cast<std::uint16_t>(code);
  const std::uint32_t entry = top[kHistoryRead[code]];
  top += static_cast<std::int64_t>(literal);
  const auto length = static_cast<std::uint32_t>((present & 3u) + (literal & 6u));
  bits -= length;
  cache <<= length;
  static_assert(kHistoryKeep == 0);
  return entry & static_cast<std::uint32_t>(present);
}

// As HistoryColourIf, with the code's length picked by a select on its first bit (a conditional
// move) rather than formed with masks: that length is the chain from one code to the next. The
// lengths of a slot and a literal are given (0 for an absent code).
[[gnu::always_inline]] inline std::uint32_t BlendColour(std::uint64_t& cache, std::uint32_t& bits,
                                                        std::uint16_t*& top, std::uint64_t present,
                                                        std::uint32_t short_length,
                                                        std::uint32_t long_length) {
  const auto sign = static_cast<std::uint64_t>(static_cast<std::int64_t>(cache) >> 63);
  const std::uint32_t length = static_cast<std::int64_t>(cache) < 0 ? long_length : short_length;
  const auto code = static_cast<std::uint32_t>(cache >> 55);
  *top = static_cast<std::uint16_t>(code);
  const std::uint32_t entry = top[kHistoryRead[code]];
  top += static_cast<std::int64_t>(sign & present);
  bits -= length;
  cache <<= length;
  return entry & static_cast<std::uint32_t>(present);
}

// What the first five bits of a 2x2 block of a tree that leaves pixels uncoded say: a leaf (1,
// then its coded bit) or its four pixels (0, then a 4-bit mask). A leaf is read as a block whose
// first pixel's mask bit is its coded bit and whose other three are absent and repeat the first.
struct BlendHead {
  // Per pixel: -1 where it has a code, and its code's length as a slot and as a literal (0
  // without a code). The reader works the first pixel's out from the cursor instead: they are
  // on the chain right after the head.
  std::int8_t present[4];
  std::uint8_t short_lengths[4];
  std::uint8_t long_lengths[4];
  std::int8_t leaf;  // -1 for a leaf
  std::uint8_t padding[3];
};
constexpr std::array<BlendHead, 32> BlendHeadTable() {
  std::array<BlendHead, 32> table{};
  for (std::uint32_t bits = 0; bits < table.size(); ++bits) {
    BlendHead& head = table[bits];
    const bool leaf = (bits & 16u) != 0;
    for (std::uint32_t pixel = 0; pixel < 4; ++pixel) {
      const bool coded = ((bits >> (3 - pixel)) & 1u) != 0 && (!leaf || pixel == 0);
      head.present[pixel] = coded ? std::int8_t{-1} : std::int8_t{0};
      head.short_lengths[pixel] = coded ? std::uint8_t{3} : std::uint8_t{0};
      head.long_lengths[pixel] = coded ? std::uint8_t{9} : std::uint8_t{0};
    }
    head.leaf = leaf ? std::int8_t{-1} : std::int8_t{0};
  }
  return table;
}
constexpr auto kBlendHeads = BlendHeadTable();

// The four 2x2 blocks of a split 4x4 square at `corner` in a tree that leaves pixels uncoded,
// from the first one's leaf bit on, with the cursor filled. Which kind of block comes, and which
// pixels have codes, follows the picture, so every block is read alike, without a branch; only a
// leaf without a code (bits 10), a third of the 2x2 blocks of recoded pictures, is a branch that
// takes its two bits and paints nothing, which costs less than the four absent codes it skips
// even where it is mispredicted. The first code's length is the next step on the chain through
// the cache after the head, so the head's length and the first pixel's bit are worked out from
// the cache, not loaded from the table.
[[gnu::always_inline]] inline void BlendSplitSquareInside(TreeCursor& c, std::uint16_t*& top,
                                                          std::uint8_t* corner,
                                                          std::uint32_t stride) {
#pragma GCC unroll 4
  for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
    if (quadrant != 0) FillFar(c);
    if ((c.cache >> 62) == 2) {
      c.cache <<= 2;
      c.bits -= 2;
      continue;
    }
    const BlendHead& head = kBlendHeads[c.cache >> 59];
    // The first pixel's bit is a leaf's coded bit or a split's first mask bit.
    const auto present = [&](int pixel) {
      return pixel == 0 ? static_cast<std::uint64_t>(static_cast<std::int64_t>(c.cache << 1) >> 63)
                        : static_cast<std::uint64_t>(std::int64_t{head.present[pixel]});
    };
    const std::uint32_t head_length = static_cast<std::int64_t>(c.cache) < 0 ? 2u : 5u;
    std::uint64_t cache = c.cache << head_length;
    std::uint32_t bits = c.bits - head_length;
    const std::uint64_t first_present = present(0);
    const std::uint32_t first =
        BlendColour(cache, bits, top, first_present, static_cast<std::uint32_t>(first_present & 3u),
                    static_cast<std::uint32_t>(first_present & 9u));
    const auto next = [&](int pixel) {
      return BlendColour(cache, bits, top, present(pixel), head.short_lengths[pixel],
                         head.long_lengths[pixel]);
    };
    const std::uint32_t second = next(1);
    const std::uint32_t third = next(2);
    const std::uint32_t fourth = next(3);
    const auto leaf = static_cast<std::uint32_t>(std::int32_t{head.leaf});
    c.cache = cache;
    c.bits = bits;
    std::uint8_t* pixels = corner + (quadrant & 1u) * 2 + (quadrant >> 1) * 2 * stride;
    // A leaf's other three codes are absent (index 0) and repeat its first.
    const std::uint32_t repeat = first & leaf;
    MergeRow(pixels, kHistoryRow[first], kHistoryRow[second | repeat]);
    MergeRow(pixels + stride, kHistoryRow[third | repeat], kHistoryRow[fourth | repeat]);
  }
}

// Blocks of 8 to 32 pixels that split are read whole, without the walk's Z-order steps, when
// they lie inside the plane and far from the payload's end (in the walk for noise, key frames
// take their short way instead).
constexpr std::uint32_t kLargestWhole = 5;
// The most bits of a block of side 2^level, from its leaf bit on: at the 2x2 blocks a leaf bit,
// a mask where pixels may be uncoded, and four codes.
constexpr std::uint32_t BlockBits(std::uint32_t level, bool all_coded) {
  return level == 1 ? (all_coded ? 1 + 4 * 9 : 1 + 4 + 4 * 9)
                    : 1 + 4 * BlockBits(level - 1, all_coded);
}
// With more than this many bytes left before `limit`, a quadrant of a split block of side
// 2^level is read without checks (as kSquareMargin). A block read whole looks before each of its
// quadrants, so that one near the payload's end still reads those far from it, and leaves the
// rest to the walk.
constexpr std::ptrdiff_t QuadrantMargin(std::uint32_t level, bool all_coded) {
  return static_cast<std::ptrdiff_t>((BlockBits(level - 1, all_coded) + 7) / 8 + 8 + 8);
}
static_assert(QuadrantMargin(3, true) > kSquareMargin);  // never taken in the tail copy

// A block of side 2^kLevel at `corner`, from its leaf bit on, with the cursor filled.
template <bool kAllCoded, std::uint32_t kLevel>
[[gnu::always_inline]] inline void BlockInside(TreeCursor& c, std::uint16_t*& top,
                                               std::uint8_t* corner, std::uint32_t stride);

// Its four quadrants, after its split bit.
template <bool kAllCoded, std::uint32_t kLevel>
[[gnu::always_inline]] inline void SplitInside(TreeCursor& c, std::uint16_t*& top,
                                               std::uint8_t* corner, std::uint32_t stride) {
  if constexpr (kLevel == 2) {
    if constexpr (kAllCoded) {
      KeySplitSquareInside(c, top, corner, stride);
    } else {
      BlendSplitSquareInside(c, top, corner, stride);
    }
  } else {
    constexpr std::uint32_t kHalf = 1u << (kLevel - 1);
#pragma GCC unroll 1
    for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
      // A key frame's 4x4 square fills its cursor itself, after its first fields (its split
      // bit, and its first 2x2 block's leaf bit and code: 11 bits of the 19 or more left).
      if (quadrant != 0 && !(kAllCoded && kLevel == 3)) FillFar(c);
      BlockInside<kAllCoded, kLevel - 1>(
          c, top, corner + (quadrant & 1u) * kHalf + (quadrant >> 1) * kHalf * stride, stride);
    }
  }
}

template <bool kAllCoded, std::uint32_t kLevel>
[[gnu::always_inline]] inline void BlockInside(TreeCursor& c, std::uint16_t*& top,
                                               std::uint8_t* corner, std::uint32_t stride) {
  if (static_cast<std::int64_t>(c.cache) < 0) [[unlikely]] {
    if constexpr (kAllCoded && kLevel == 2) FillFar(c);
    // A leaf: its coded bit where pixels may be uncoded, then its code.
    std::uint64_t present = ~std::uint64_t{0};
    c.bits -= 1;
    std::uint64_t cache = c.cache << 1;
    if constexpr (!kAllCoded) {
      present = static_cast<std::uint64_t>(static_cast<std::int64_t>(cache) >> 63);
      c.bits -= 1;
      cache <<= 1;
      if (present == 0) {
        // Nine in ten of testsrc2's leaves of 4 to 32 pixels keep their pixels: no code, no fill.
        c.cache = cache;
        return;
      }
    }
    const std::uint32_t entry = kHistoryPaint[HistoryColourIf(cache, c.bits, top, present)];
    c.cache = cache;
    if (entry != kKeep) FillRowsOf<1u << kLevel>(corner, stride, static_cast<std::uint8_t>(entry));
    return;
  }
  Take(c, 1);
  SplitInside<kAllCoded, kLevel>(c, top, corner, stride);
}

// What a block read whole shares with the walk: the history, the end the cursor's `next` walks
// to and the row stride, and where the block leaves the cursor and the recent colours and how
// many of its quadrants it read (the others are too near the payload's end). The walk keeps it
// in its frame; the block writes its end field by field, and the walk reads it so.
struct WholeScratch {
  History history;
  const std::uint8_t* limit = nullptr;
  std::uint32_t stride = 0;
  std::uint64_t cache = 0;
  const std::uint8_t* next = nullptr;
  RecentSlots recent = 0;
  std::uint32_t bits = 0;
  std::uint32_t quadrants = 0;
};

// A block of side 2^kLevel at `corner` that splits, from its first quadrant's leaf bit on. The
// cursor and the slots come in registers, one by one: a cursor given by value as a whole would
// go through memory, stored in parts and loaded whole, a load the processor cannot take from
// the stores and waits for (three times a call); had their addresses been taken, the pixel
// stores (bytes, which may alias anything) would keep them in memory, here and in the walk.
template <bool kAllCoded, std::uint32_t kLevel>
[[gnu::noinline]] void WholeInside(std::uint64_t cache, std::uint32_t bits,
                                   const std::uint8_t* next, RecentSlots recent,
                                   std::uint8_t* corner, WholeScratch& scratch) {
  static_assert(std::size_t{1} << (2 * kLevel - 2) <= History::kSlots);
  constexpr std::uint32_t kHalf = 1u << (kLevel - 1);
  TreeCursor c{cache, bits, next, scratch.limit};
  const std::uint32_t stride = scratch.stride;
  std::uint16_t* top = scratch.history.Start(recent);
  std::uint32_t quadrant = 0;
#pragma GCC unroll 1
  for (; quadrant < 4; ++quadrant) {
    if (quadrant != 0) {
      if (c.limit - c.next <= QuadrantMargin(kLevel, kAllCoded)) break;
      FillFar(c);
    }
    BlockInside<kAllCoded, kLevel - 1>(
        c, top, corner + (quadrant & 1u) * kHalf + (quadrant >> 1) * kHalf * stride, stride);
  }
  scratch.cache = c.cache;
  scratch.bits = c.bits;
  scratch.next = c.next;
  scratch.recent = History::Slots(top);
  scratch.quadrants = quadrant;
}

// Where a walk stands between blocks: what it hands to a walk of the other kind.
struct WalkState {
  TreeCursor c;
  RecentSlots recent = kNoRecentSlots;
  std::uint64_t position = 0;  // Z-order index of the block's first pixel
  std::uint32_t level = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
};

// How a walk ended, and the bit after the tree's last one; or that it stopped between blocks
// for a walk of the other kind (DetailStreak).
struct WalkEnd {
  FrameDamage damage;
  std::size_t position;
  bool switch_kind = false;
};

// The tree walk for one kind of coding (see ImageTreeDecoder), from `state` on. The cursor and
// the rest of the state are the walk's own copies, which the compiler keeps in registers.
template <bool kAllCoded, bool kVersion1, bool kDetail>
[[gnu::noinline]] WalkEnd Walk(WalkState& state, TreeSource& in, std::uint32_t size_exponent,
                               const PaintPlane& plane) {
  constexpr WalkEnd kRanOut{FrameDamage::kTruncated, 0};
  TreeCursor c = state.c;
  RecentSlots recent = state.recent;
  DetailStreak<kDetail> detail;
  WholeScratch scratch;
  scratch.stride = plane.width;
  History& history = scratch.history;
  const std::uint64_t end = std::uint64_t{1} << (2 * size_exponent);
  std::uint64_t position = state.position;
  std::uint32_t level = state.level;
  std::uint32_t x = state.x;
  std::uint32_t y = state.y;
  for (;;) {
    if (!Fill(c, in)) return kRanOut;
    if (Take(c, 1) == 0) {
      if (Overran(c, in)) return kRanOut;
      if (level > 2 || (kVersion1 && level == 2)) {
        constexpr bool kWhole = !kVersion1 && !kDetail;
        const std::uint32_t side = 1u << level;
        if (!kWhole || level > kLargestWhole ||
            c.limit - c.next <= QuadrantMargin(level, kAllCoded) || x + side > plane.width ||
            y + side > plane.height) {
          --level;  // the top-left quadrant starts where its parent does
          continue;
        }
        // The first 2x2 block of each block read whole (after the split bits of the quadrants
        // on the way down) is a sample of the picture.
        if constexpr (kWhole && kAllCoded) {
          detail.Note(SplitIntoFourLiterals(TreeCursor{c.cache << (level - 2)}));
        }
        std::uint8_t* corner = plane.pixels + static_cast<std::size_t>(y) * plane.width + x;
        scratch.limit = c.limit;
        if (level == 5) {
          WholeInside<kAllCoded, 5>(c.cache, c.bits, c.next, recent, corner, scratch);
        } else if (level == 4) {
          WholeInside<kAllCoded, 4>(c.cache, c.bits, c.next, recent, corner, scratch);
        } else {
          WholeInside<kAllCoded, 3>(c.cache, c.bits, c.next, recent, corner, scratch);
        }
        c.cache = scratch.cache;
        c.bits = scratch.bits;
        c.next = scratch.next;
        recent = scratch.recent;
        if (scratch.quadrants != 4) {
          // The block's other quadrants lie too near the payload's end to be read whole: the
          // walk goes on from the first of them.
          --level;
          position += std::uint64_t{scratch.quadrants} << (2 * level);
          x += (scratch.quadrants & 1u) << level;
          y += (scratch.quadrants >> 1) << level;
          continue;
        }
      } else if (!kVersion1 && level == 2) {
        // Its four 2x2 blocks, in Z order; a 4x4 square is then done. Without the short way,
        // the first block of each 4x4 square is a sample of the picture.
        if constexpr (kAllCoded && !kDetail) detail.Note(SplitIntoFourLiterals(c));
        if (c.limit - c.next > kSquareMargin && x + 3 < plane.width && y + 3 < plane.height)
            [[likely]] {
          // Far from the payload's end and inside the plane: no checks per 2x2 block.
          std::uint8_t* corner = plane.pixels + static_cast<std::size_t>(y) * plane.width + x;
          const std::size_t below = std::size_t{2} * plane.width;
          bool four_literals = false;
          if constexpr (kAllCoded && !kDetail) {
            std::uint16_t* top = history.Start(recent);
            KeySplitSquareInside(c, top, corner, plane.width);
            recent = History::Slots(top);
          } else if constexpr (!kAllCoded) {
            std::uint16_t* top = history.Start(recent);
            BlendSplitSquareInside(c, top, corner, plane.width);
            recent = History::Slots(top);
          } else {
            // The walk for noise, with its short way for four literals.
#pragma GCC unroll 4
            for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
              if (quadrant != 0) FillFar(c);
              std::uint32_t values[4];
              const bool short_way = Read2x2Block<kAllCoded, kDetail>(c, recent, values);
              four_literals |= short_way;
              std::uint8_t* top = corner + (quadrant & 1u) * 2 + (quadrant >> 1) * below;
              if (short_way && FourPlainLiterals(recent)) [[likely]] {
                top[0] = static_cast<std::uint8_t>(values[0]);
                top[1] = static_cast<std::uint8_t>(values[1]);
                top[plane.width] = static_cast<std::uint8_t>(values[2]);
                top[plane.width + 1] = static_cast<std::uint8_t>(values[3]);
              } else {
                Paint2x2Inside<false>(top, plane.width, kPaint[values[0]], kPaint[values[1]],
                                      kPaint[values[2]], kPaint[values[3]]);
              }
            }
          }
          if constexpr (kDetail) detail.Note(four_literals);
        } else {
          bool four_literals = false;
          for (std::uint32_t quadrant = 0; quadrant < 4; ++quadrant) {
            // The split bit left at least 55 bits, more than the first block's 41.
            if (quadrant != 0 && !Fill(c, in)) return kRanOut;
            std::uint32_t values[4];
            four_literals |= Read2x2Block<kAllCoded, kDetail>(c, recent, values);
            if (Overran(c, in)) return kRanOut;
            Paint2x2Entries<!kAllCoded>(plane, x + ((quadrant & 1u) << 1), y + (quadrant & 2u),
                                        kPaint[values[0]], kPaint[values[1]], kPaint[values[2]],
                                        kPaint[values[3]]);
          }
          if constexpr (kDetail) detail.Note(four_literals);
        }
      } else {
        // Splitting a single pixel gives quadrants without pixels that could split for ever.
        if (level == 0) return {FrameDamage::kPixelSplit, Position(c, in)};
        // A root of 2x2 pixels, or a version 1 tree.
        const auto& paint = kVersion1 ? kVersion1PixelPaint : kPaint;
        std::uint32_t present[4];
        if constexpr (kVersion1) {
          // Each pixel's coded bit comes just before its colour code.
          present[0] = 1;
          present[1] = present[2] = present[3] = 1;
        } else {
          const std::uint32_t mask = kAllCoded ? 15u : Take(c, 4);
          for (int i = 0; i < 4; ++i) present[i] = (mask >> (3 - i)) & 1u;
        }
        std::uint32_t values[4];
#pragma GCC unroll 4
        for (int i = 0; i < 4; ++i) {
          const std::uint32_t coded = kVersion1 ? Take(c, 1) : present[i];
          values[i] = Colour(c, recent, coded);
        }
        if (Overran(c, in)) return kRanOut;
        Paint2x2Entries<!kAllCoded>(plane, x, y, paint[values[0]], paint[values[1]],
                                    paint[values[2]], paint[values[3]]);
      }
    } else {
      const std::uint32_t coded = kAllCoded ? 1u : Take(c, 1);
      const std::uint32_t entry = kPaint[Colour(c, recent, coded)];
      if (Overran(c, in)) return kRanOut;
      if (!kAllCoded && level == 1) {
        Paint2x2Entries<true>(plane, x, y, entry, entry, entry, entry);
      } else if (entry != kKeep) {
        FillSquare(plane, x, y, std::uint64_t{1} << level, static_cast<std::uint8_t>(entry));
      }
    }
    // On to the next block in Z order: it starts at the next multiple of this block's area and
    // is as large as that position allows.
    position += std::uint64_t{1} << (2 * level);
    if (position == end) return {FrameDamage::kNone, Position(c, in)};
    level = static_cast<std::uint32_t>(std::countr_zero(position)) / 2;
    const auto quadrant = static_cast<std::uint32_t>(position >> (2 * level)) & 3u;
    const std::uint32_t below = (2u << level) - 1;
    x = (x & ~below) | ((quadrant & 1u) << level);
    y = (y & ~below) | ((quadrant >> 1) << level);
    if (kAllCoded && !kVersion1 && detail.wants_switch()) [[unlikely]] {
      state = {c, recent, position, level, x, y};
      return {FrameDamage::kNone, 0, true};
    }
  }
}

// The walks of a tree of one kind of coding from `state` on, handing over between the two
// kinds of key-frame walk as the picture asks.
template <bool kAllCoded, bool kVersion1>
WalkEnd WalkTree(WalkState& state, TreeSource& in, std::uint32_t size_exponent,
                 const PaintPlane& plane) {
  if constexpr (!kAllCoded || kVersion1) {
    return Walk<kAllCoded, kVersion1, false>(state, in, size_exponent, plane);
  } else {
    bool detail = false;
    for (;;) {
      const WalkEnd end = detail ? Walk<true, false, true>(state, in, size_exponent, plane)
                                 : Walk<true, false, false>(state, in, size_exponent, plane);
      if (!end.switch_kind) return end;
      detail = !detail;
    }
  }
}

}  // namespace

FrameDamage ImageTreeDecoder::Decode(BitReader& bits, std::uint32_t size_exponent,
                                     const PaintPlane& plane, const TreeCoding& coding) {
  TreeSource in;
  in.payload = bits.bytes();
  const std::size_t start = bits.bit_position();
  WalkEnd end{FrameDamage::kTruncated, 0};
  if (start < in.payload.size() * 8) {
    WalkState state;
    state.c.next = in.payload.data() + start / 8;
    state.c.limit = in.payload.data() + in.payload.size();
    const std::uint32_t n = size_exponent & kMaxSizeExponent;
    state.level = n;
    if (Fill(state.c, in)) {
      const auto skip = static_cast<std::uint32_t>(start % 8);
      if (skip != 0) Take(state.c, skip);
      if (coding.format_version < 2) {
        end = coding.all_coded ? WalkTree<true, true>(state, in, n, plane)
                               : WalkTree<false, true>(state, in, n, plane);
      } else if (coding.all_coded) {
        end = WalkTree<true, false>(state, in, n, plane);
      } else {
        end = WalkTree<false, false>(state, in, n, plane);
      }
    }
  }
  const bool ran_out = end.damage == FrameDamage::kTruncated;
  bits.Resume(ran_out ? in.payload.size() * 8 : end.position, ran_out);
  return end.damage;
}

}  // namespace velmora
