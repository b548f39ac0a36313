#include "video/bit_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "container/writer/bit_writer.h"

namespace velmora {
namespace {

// The payload in a heap block of exactly its size, so that the sanitizer sees any read past it.
struct ExactPayload {
  explicit ExactPayload(const std::vector<std::uint8_t>& bytes)
      : size(bytes.size()), data(new std::uint8_t[bytes.size()]) {
    std::copy(bytes.begin(), bytes.end(), data.get());
  }
  std::span<const std::uint8_t> span() const { return {data.get(), size}; }
  std::size_t size;
  std::unique_ptr<std::uint8_t[]> data;
};

TEST(BitReader, ReadsFieldsMostSignificantBitFirstAcrossRefills) {
  // Long enough for the whole-word refill, then the byte-wise one near the end.
  BitWriter writer;
  struct Field {
    std::uint32_t value;
    int width;
  };
  std::vector<Field> fields;
  for (std::uint32_t i = 0; i < 60; ++i) {
    const int width = static_cast<int>(i % 25) + 1;
    fields.push_back({(i * 2654435761u) & ((1u << width) - 1u), width});
  }
  for (const Field& field : fields) writer.PutBits(field.value, field.width);
  const ExactPayload payload(writer.Take());

  BitReader bits(payload.span());
  for (const Field& field : fields) ASSERT_EQ(bits.Read(field.width), field.value);
  EXPECT_FALSE(bits.failed());
  EXPECT_EQ(bits.BytesUsed(), payload.size);
}

TEST(BitReader, AlignsToTheNextByteAndCountsBytesUsed) {
  const ExactPayload payload({0b1010'0000, 0x5A, 0xC3});
  BitReader bits(payload.span());
  EXPECT_EQ(bits.Read(3), 0b101u);
  EXPECT_EQ(bits.BytesUsed(), 1u);   // a partly read byte counts
  EXPECT_EQ(bits.ReadByte(), 0x5A);  // the rest of the first byte is skipped
  EXPECT_EQ(bits.BytesUsed(), 2u);
  bits.AlignToByte();  // already aligned: nothing is skipped
  EXPECT_EQ(bits.Read(4), 0xCu);
  EXPECT_EQ(bits.ReadUpTo25(0), 0u);
  EXPECT_EQ(bits.Read(4), 0x3u);
  EXPECT_FALSE(bits.failed());
}

TEST(BitReader, ReadingPastTheEndGivesZerosAndStaysFailed) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    int good_bits;  // read one at a time before the end
  };
  const Case cases[] = {
      {{}, 0}, {{0xFF}, 8}, {{0xFF, 0xFF, 0xFF}, 24}, {std::vector<std::uint8_t>(11, 0xFF), 88}};
  for (const Case& c : cases) {
    const ExactPayload payload(c.bytes);
    BitReader bits(payload.span());
    for (int i = 0; i < c.good_bits; ++i) ASSERT_TRUE(bits.ReadBit());
    EXPECT_FALSE(bits.failed());
    EXPECT_EQ(bits.Read(9), 0u);
    EXPECT_TRUE(bits.failed());
    for (int i = 0; i < 100; ++i) EXPECT_EQ(bits.Read(25), 0u);
    EXPECT_EQ(bits.ReadByte(), 0u);
    EXPECT_TRUE(bits.failed());
    EXPECT_EQ(bits.BytesUsed(), c.bytes.size());
  }
}

TEST(BitReader, AFieldCutByTheEndKeepsItsFirstBitsButFails) {
  const ExactPayload payload({0xAB});
  BitReader bits(payload.span());
  EXPECT_EQ(bits.Read(12), 0xAB0u);
  EXPECT_TRUE(bits.failed());
}

}  // namespace
}  // namespace velmora
