#include "video/block_copy.h"

#include "video/square_copy.h"

namespace velmora {
namespace {

// The two step fields are at most 15 bits wide together, 14 when a reference bit comes first;
// a head with wider ones is damaged.
constexpr std::uint32_t kMaxStepBits = 15;
constexpr std::uint32_t kMaxStepBitsWithReference = 14;

int ReadSigned(BitReader& bits) {
  const bool negative = bits.ReadBit();
  const int magnitude = static_cast<int>(bits.Read(4));
  return negative ? -magnitude : magnitude;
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
  for (std::uint32_t block = 0; block < count; ++block) {
    const bool from_future = b_frame && bits.ReadBit();
    if (block != 0) {
      // At most 65535 blocks of at most 2^15 pixels, steps below 2^15 blocks: positions stay
      // below 2^47.
      const std::uint32_t column_step = bits.ReadUpTo25(static_cast<int>(column_step_bits));
      const bool row_up = column_step != 0 && bits.ReadBit();
      const std::uint32_t row_step = bits.ReadUpTo25(static_cast<int>(row_step_bits));
      square.x += column_step * square.size;
      square.y += (row_up ? -std::int64_t{row_step} : std::int64_t{row_step}) * square.size;
    }
    square.vx = ReadSigned(bits);
    square.vy = ReadSigned(bits);
    if (bits.failed()) return FrameDamage::kTruncated;

    const std::uint8_t* reference = from_future ? buffers.future : buffers.past;
    if (reference != nullptr && !CopySquareClipped(buffers.current, reference, buffers.width,
                                                   buffers.height, square, budget.bytes_left)) {
      return FrameDamage::kCopyBudgetSpent;
    }
  }
  return FrameDamage::kNone;
}

}  // namespace velmora
