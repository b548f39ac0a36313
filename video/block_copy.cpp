#include "video/block_copy.h"

#include <bit>

#include "video/square_copy.h"

namespace velmora {
namespace {

// The two step fields are at most 15 bits wide together, 14 when a reference bit comes first;
// a head with wider ones is damaged.
constexpr std::uint32_t kMaxStepBits = 15;
constexpr std::uint32_t kMaxStepBitsWithReference = 14;

// The longest block code: a reference bit, the two steps (at most 15 bits together, 14 after a
// reference bit) with the row's direction bit, and the two 5-bit vector parts.
constexpr int kLongestBlockCode = 1 + kMaxStepBits + 1 + 10;

// One block's fields.
struct BlockFields {
  bool from_future = false;
  std::uint32_t column_step = 0;
  bool row_up = false;
  std::uint32_t row_step = 0;
  int vx = 0;
  int vy = 0;
};

// Reads one block's fields, through Read (kReserved false: each read checks for the payload's
// end) or from bits that Reserve holds (kReserved true).
template <bool kReserved>
[[gnu::always_inline]] inline BlockFields ReadBlock(BitReader& bits, bool b_frame, bool first,
                                                    int column_step_bits, int row_step_bits) {
  const auto take = [&bits](int count) {
    if constexpr (kReserved) {
      return bits.TakeReserved(count);
    } else {
      return bits.ReadUpTo25(count);
    }
  };
  const auto take_signed = [&take] {
    const std::uint32_t field = take(5);
    const int magnitude = static_cast<int>(field & 15u);
    return (field & 16u) != 0 ? -magnitude : magnitude;
  };
  BlockFields f;
  f.from_future = b_frame && take(1) != 0;
  if (!first) {
    f.column_step = take(column_step_bits);
    f.row_up = f.column_step != 0 && take(1) != 0;
    f.row_step = take(row_step_bits);
  }
  f.vx = take_signed();
  f.vy = take_signed();
  return f;
}

// Copies the blocks of one sub-chunk whose squares are kSize pixels wide (0: any other size,
// `size`). The reader's state is a local copy, kept in registers across the copies; the
// caller's reader is used, and given the state back, only for blocks near the payload's end.
template <std::int64_t kSize>
FrameDamage CopyBlocks(BitReader& bits, const FrameBuffers& buffers, bool b_frame,
                       CopyBudget& budget, std::uint32_t count, CopySquare square,
                       int column_step_bits, int row_step_bits) {
  const int size_shift = std::countr_zero(static_cast<std::uint64_t>(square.size));
  BitReader reader = bits;
  for (std::uint32_t block = 0; block < count; ++block) {
    BlockFields f;
    if (reader.Reserve(kLongestBlockCode)) [[likely]] {
      f = ReadBlock<true>(reader, b_frame, block == 0, column_step_bits, row_step_bits);
    } else {
      bits = reader;
      f = ReadBlock<false>(bits, b_frame, block == 0, column_step_bits, row_step_bits);
      reader = bits;
      if (bits.failed()) return FrameDamage::kTruncated;
    }
    // At most 65535 blocks of at most 2^15 pixels, steps below 2^15 blocks: positions stay
    // below 2^47.
    square.x += static_cast<std::int64_t>(f.column_step) << size_shift;
    const auto row_step = static_cast<std::int64_t>(f.row_step) << size_shift;
    square.y += f.row_up ? -row_step : row_step;
    square.vx = f.vx;
    square.vy = f.vy;

    const std::uint8_t* reference = f.from_future ? buffers.future : buffers.past;
    if (reference == nullptr) continue;
    if constexpr (kSize != 0) {
      if (CopyInsideSquare<kSize>(buffers.current, reference, buffers.width, buffers.height, square,
                                  budget.bytes_left)) {
        continue;
      }
    }
    if (!CopySquareClipped(buffers.current, reference, buffers.width, buffers.height, square,
                           budget.bytes_left)) {
      bits = reader;
      return FrameDamage::kCopyBudgetSpent;
    }
  }
  bits = reader;
  return FrameDamage::kNone;
}

}  // namespace

FrameDamage DecodeBlockCopies(BitReader& bits, const FrameBuffers& buffers, bool b_frame,
                              CopyBudget& budget) {
  // Head: the count as two whole bytes, then s, c0, r0, L, M in three more.
  const std::uint32_t high = bits.ReadByte();
  const std::uint32_t count = (high << 8) | bits.ReadByte();
  if (bits.failed()) return FrameDamage::kTruncated;
  if (count == 0) return FrameDamage::kNone;

  const std::uint32_t size_exponent = bits.Read(4);
  const std::uint32_t first_column = bits.Read(6);
  const std::uint32_t first_row = bits.Read(6);
  const std::uint32_t column_step_bits = bits.Read(4);
  const std::uint32_t row_step_bits = bits.Read(4);
  if (bits.failed()) return FrameDamage::kTruncated;
  const std::uint32_t step_limit = b_frame ? kMaxStepBitsWithReference : kMaxStepBits;
  if (column_step_bits + row_step_bits > step_limit) return FrameDamage::kCopyStepsTooWide;

  CopySquare square;
  square.size = std::int64_t{1} << size_exponent;
  square.x = first_column * square.size;
  square.y = first_row * square.size;
  const auto l = static_cast<int>(column_step_bits);
  const auto m = static_cast<int>(row_step_bits);
  // Squares of up to 16 pixels are copied with moves of a size known at compile time.
  switch (size_exponent) {
    case 1:
      return CopyBlocks<2>(bits, buffers, b_frame, budget, count, square, l, m);
    case 2:
      return CopyBlocks<4>(bits, buffers, b_frame, budget, count, square, l, m);
    case 3:
      return CopyBlocks<8>(bits, buffers, b_frame, budget, count, square, l, m);
    case 4:
      return CopyBlocks<16>(bits, buffers, b_frame, budget, count, square, l, m);
    default:
      return CopyBlocks<0>(bits, buffers, b_frame, budget, count, square, l, m);
  }
}

}  // namespace velmora
