// The image tree decoder against a plain walk of the same bits: random trees of every coding
// (key and P frames, versions 1-3) with leaves at every level, literals and recent slots,
// paint values 254 and 255 and empty slots, over planes whose edges cut the tree. The decoder
// reads most blocks by short ways (2x2 blocks and 4x4 and 8x8 squares read at once, a recent-
// colour history, a walk for noise); all must paint what the plain walk paints, whole and for
// a payload cut anywhere.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "container/writer/bit_writer.h"
#include "tests/video/support/sub_chunk_harness.h"

namespace velmora {
namespace {

using testing::Picture;
using testing::SubChunkHarness;
using Bytes = std::vector<std::uint8_t>;

struct Coding {
  int version;
  FrameKind kind;
  bool all_coded() const { return version >= 2 && kind == FrameKind::kKey; }
};

// Writes a random tree over the 2^n square. Each 16x16 area has a mood: how often blocks are
// leaves and codes are literals, so that noise, flat areas and few-colour detail alternate; or,
// with `noise`, every area is noise (every block split, every code a literal), which sends key
// frames to the walk for noise.
class RandomTree {
 public:
  RandomTree(std::mt19937& random, Coding coding, bool noise)
      : random_(random), coding_(coding), noise_(noise) {}

  Bytes Write(int n) {
    bits_.PutByte(0);
    bits_.PutByte(static_cast<std::uint8_t>(n));
    Block(0, 0, n);
    return bits_.Take();
  }

 private:
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
  void Mood(int x, int y) {
    const auto area = noise_ ? 0u : static_cast<unsigned>((x / 16) * 7 + (y / 16) * 13);
    leaf_ = std::array{0.0, 0.2, 0.6}[area % 3];
    literal_ = std::array{1.0, 0.4, 0.1}[area / 3 % 3];
  }
  void Colour() {
    if (Chance(literal_)) {
      bits_.PutBit(true);
      // 254 and 255 often, as they paint otherwise.
      const int pick = std::uniform_int_distribution<int>(0, 9)(random_);
      bits_.PutBits(pick == 0   ? 254u
                    : pick == 1 ? 255u
                                : std::uniform_int_distribution<std::uint32_t>(0, 255)(random_),
                    8);
    } else {
      bits_.PutBit(false);
      bits_.PutBits(std::uniform_int_distribution<std::uint32_t>(0, 3)(random_), 2);
    }
  }
  void Block(int x, int y, int level) {
    Mood(x, y);
    const bool leaf = level == 0 || Chance(level >= 5 ? 0.1 : leaf_);
    bits_.PutBit(leaf);
    if (leaf) {
      if (coding_.all_coded() || Chance(0.8)) {
        if (!coding_.all_coded()) bits_.PutBit(true);
        Colour();
      } else {
        bits_.PutBit(false);
      }
      return;
    }
    if (level == 1) {
      if (coding_.version == 1) {
        for (int i = 0; i < 4; ++i) {
          const bool coded = Chance(0.8);
          bits_.PutBit(coded);
          if (coded) Colour();
        }
        return;
      }
      std::uint32_t mask = 15;
      if (!coding_.all_coded()) {
        mask = Chance(0.5) ? 15 : std::uniform_int_distribution<std::uint32_t>(0, 15)(random_);
        bits_.PutBits(mask, 4);
      }
      for (int i = 0; i < 4; ++i) {
        if ((mask >> (3 - i)) & 1u) Colour();
      }
      return;
    }
    const int half = 1 << (level - 1);
    for (int q = 0; q < 4; ++q) Block(x + (q & 1) * half, y + (q >> 1) * half, level - 1);
  }

  std::mt19937& random_;
  Coding coding_;
  bool noise_;
  BitWriter bits_;
  double leaf_ = 0;
  double literal_ = 0;
};

// The plain walk: recursion over the square, each block's code read whole before it paints,
// and nothing painted from a block whose code runs past the payload's end.
class PlainWalk {
 public:
  PlainWalk(const Bytes& payload, Coding coding, Picture& plane)
      : payload_(payload), coding_(coding), plane_(plane) {}

  // False when the payload ended inside the tree.
  bool Run() {
    position_ = 16;  // after the type and size bytes
    const int n = payload_[1] & 31;
    return Block(0, 0, n);
  }

 private:
  std::uint32_t Bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i, ++position_) {
      const std::size_t byte = position_ / 8;
      const int bit = byte < payload_.size() ? (payload_[byte] >> (7 - position_ % 8)) & 1 : 0;
      value = value * 2 + static_cast<std::uint32_t>(bit);
    }
    return value;
  }
  bool Fits() const { return position_ <= payload_.size() * 8; }
  // A paint value: -1 paints nothing.
  int Colour(bool pixel) {
    int value = 0;
    if (Bits(1) != 0) {
      value = static_cast<int>(Bits(8));
      for (int i = 3; i > 0; --i) recent_[i] = recent_[i - 1];
      recent_[0] = value;
    } else {
      value = recent_[Bits(2)];
    }
    if (value == 255) return -1;
    if (value == 254 && !(pixel && coding_.version == 1)) return 255;
    return value < 0 ? 255 : value;
  }
  void Paint(int x, int y, int side, int value) {
    for (int row = y; row < y + side && row < plane_.height; ++row) {
      for (int column = x; column < x + side && column < plane_.width; ++column) {
        if (value >= 0) plane_.at(column, row) = static_cast<std::uint8_t>(value);
      }
    }
  }
  bool Block(int x, int y, int level) {
    const bool leaf = Bits(1) != 0;
    if (!leaf && level == 0) return true;  // never written by RandomTree
    if (leaf) {
      const bool coded = coding_.all_coded() || Bits(1) != 0;
      const int value = coded ? Colour(false) : -1;
      if (!Fits()) return false;
      Paint(x, y, 1 << level, value);
      return true;
    }
    if (level == 1) {
      int values[4];
      const std::uint32_t mask = coding_.version == 1 ? 0 : coding_.all_coded() ? 15 : Bits(4);
      for (int i = 0; i < 4; ++i) {
        const bool coded = coding_.version == 1 ? Bits(1) != 0 : ((mask >> (3 - i)) & 1u) != 0;
        values[i] = coded ? Colour(true) : -1;
      }
      if (!Fits()) return false;
      for (int i = 0; i < 4; ++i) Paint(x + (i & 1), y + (i >> 1), 1, values[i]);
      return true;
    }
    if (!Fits()) return false;
    const int half = 1 << (level - 1);
    for (int q = 0; q < 4; ++q) {
      if (!Block(x + (q & 1) * half, y + (q >> 1) * half, level - 1)) return false;
    }
    return true;
  }

  const Bytes& payload_;
  Coding coding_;
  Picture& plane_;
  std::size_t position_ = 0;
  int recent_[4] = {-1, -1, -1, -1};
};

Picture Noise(std::mt19937& random, int w, int h) {
  Picture picture(w, h);
  for (std::uint8_t& pixel : picture.pixels) {
    pixel = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
  }
  return picture;
}

TEST(ImageTreeWalk, RandomTreesPaintAsThePlainWalkWholeAndCut) {
  std::mt19937 random(2027);
  const Coding codings[] = {{3, FrameKind::kKey}, {2, FrameKind::kKey}, {3, FrameKind::kP},
                            {2, FrameKind::kB},   {1, FrameKind::kKey}, {1, FrameKind::kP}};
  // Sizes inside the tree's square and cut by it, and a plane larger than the square.
  // The last: noise all over.
  const int sizes[][4] = {
      {64, 48, 6, 0}, {61, 37, 6, 0}, {40, 40, 5, 0}, {24, 20, 3, 0}, {64, 64, 6, 1}};
  for (const Coding& coding : codings) {
    for (const auto& size : sizes) {
      const int w = size[0];
      const int h = size[1];
      SCOPED_TRACE(::testing::Message()
                   << "version " << coding.version << " kind " << static_cast<int>(coding.kind)
                   << " " << w << "x" << h << (size[3] != 0 ? " noise" : ""));
      const Bytes payload = RandomTree(random, coding, size[3] != 0).Write(size[2]);
      const Picture base = Noise(random, w, h);
      // Every byte of the smaller payloads; of the larger, a spread and the last hundred.
      const std::size_t step = payload.size() / 400 + 1;
      for (std::size_t cut = 2; cut <= payload.size();
           cut += cut + 100 >= payload.size() ? 1 : step) {
        const Bytes prefix(payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(cut));
        Picture expected = base;
        const bool complete = PlainWalk(prefix, coding, expected).Run();
        SubChunkHarness harness(w, h);
        harness.current = base;
        const SubChunkResult result = harness.Decode(prefix, coding.kind, coding.version);
        ASSERT_EQ(result.damage, complete ? FrameDamage::kNone : FrameDamage::kTruncated)
            << "cut at " << cut << " of " << payload.size();
        ASSERT_EQ(harness.current, expected) << "cut at " << cut << " of " << payload.size();
      }
    }
  }
}

}  // namespace
}  // namespace velmora
