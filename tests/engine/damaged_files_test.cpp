// Damaged files end with a stop and the right error code, in a bounded number of calls and
// without allocations sized by a length the file cannot back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "container/writer/bit_writer.h"
#include "engine/media_decoder.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

SolidFrame Solid(FrameKind kind, std::uint8_t fill) {
  SolidFrame frame;
  frame.kind = kind;
  frame.fill = fill;
  return frame;
}

StreamBuilder PlayableStart(std::uint8_t stream_kind = 1) {
  StreamBuilder s;
  s.FileHeader().VideoHeader(stream_kind, 50, 16, 16).Frame(Solid(FrameKind::kKey, 1));
  return s;
}

Bytes Cut(Bytes bytes, std::size_t drop) {
  bytes.resize(bytes.size() - drop);
  return bytes;
}

struct DamageCase {
  std::string name;
  std::function<Bytes()> build;
  DecodeError error;
  bool at_boundary = false;              // the data ends exactly after a whole chunk
  std::uint32_t fail_from = UINT32_MAX;  // offset from which the device fails
};

std::vector<DamageCase> DamageCases() {
  return {
      {"length_of_4_gib_on_a_frame",
       [] {
         StreamBuilder s = PlayableStart();
         s.writer().HeaderOnly(ChunkPFrame, 0xFFFFFFFFu);
         s.writer().Raw(Bytes(100, 0));
         return s.Take();
       },
       DecodeError::kReadFailed},
      {"length_of_4_gib_on_a_skipped_chunk",
       [] {
         StreamBuilder s = PlayableStart();
         s.writer().HeaderOnly(99, 0xFFFFFFFFu);
         s.writer().Raw(Bytes(100, 0));
         return s.Take();
       },
       DecodeError::kReadFailed},
      {"cut_inside_a_frame_payload",
       [] { return Cut(PlayableStart().Frame(Solid(FrameKind::kP, 2)).Take(), 2); },
       DecodeError::kReadFailed},
      {"cut_inside_a_chunk_header",
       [] {
         StreamBuilder s = PlayableStart();
         s.Frame(Solid(FrameKind::kP, 2));
         s.writer().Raw(Bytes{6, 0, 0});
         return s.Take();
       },
       DecodeError::kReadFailed},
      {"cut_inside_a_chunk_header_after_the_held_frame",
       [] {
         // The end flushes the held frame first; the cut must still be known after it.
         StreamBuilder s = PlayableStart(2);
         s.Frame(Solid(FrameKind::kP, 2));
         s.writer().Raw(Bytes{6});
         return s.Take();
       },
       DecodeError::kReadFailed},
      {"block_copies_of_huge_squares_on_a_narrow_plane",
       [] {
         // 790 squares of 32768 x 32768 on a 1 x 65535 plane, every byte address inside it:
         // copied row by row they moved 1 GiB each.
         StreamBuilder s;
         s.FileHeader().VideoHeader(1, 50, 1, 65535);
         BitWriter bits;
         bits.PutByte(0);  // flags
         bits.PutByte(2);
         bits.PutBits(790, 16);
         bits.PutBits(15, 4);  // S = 2^15 at (0, 0), no step fields
         bits.PutBits(0, 6 + 6 + 4 + 4);
         for (int i = 0; i < 790; ++i) bits.PutBits(0, 10);  // vector (0, 0)
         bits.AlignToByte();
         bits.PutBits(0x000080, 24);  // a tree of nothing
         s.Chunk(ChunkPFrame, bits.Take());
         return s.Take();
       },
       DecodeError::kReadFailed, true},
      {"cut_inside_a_long_form_length",
       [] {
         StreamBuilder s = PlayableStart();
         s.writer().Raw(Bytes{6, 0, 0, 0, 0xFF, 0xFF, 0});
         return s.Take();
       },
       DecodeError::kReadFailed},
      {"device_fails_inside_a_payload",
       [] { return PlayableStart().Frame(Solid(FrameKind::kP, 2)).Take(); },
       DecodeError::kReadFailed, false, 55},
      {"video_header_of_65535_by_65535",
       [] { return StreamBuilder().FileHeader().VideoHeader(2, 50, 65535, 65535).Take(); },
       DecodeError::kOutOfMemory},
      {"frame_payloads_of_garbage",
       [] {
         StreamBuilder s = PlayableStart(2);
         for (int i = 0; i < 20; ++i) {
           Bytes garbage(97);
           for (std::size_t j = 0; j < garbage.size(); ++j) {
             garbage[j] =
                 static_cast<std::uint8_t>((j * 131 + static_cast<std::size_t>(i) * 7) ^ 0xA5);
           }
           s.Chunk(i % 3 == 0 ? ChunkBFrame : ChunkPFrame, garbage);
         }
         return s.Take();
       },
       DecodeError::kReadFailed, true},
      {"empty_payloads_of_every_type",
       [] {
         StreamBuilder s;
         s.FileHeader();
         for (const int type : {1, 2, 5, 6, 7, 19, 14})
           s.Chunk(static_cast<std::uint8_t>(type), Bytes{});
         return s.Take();
       },
       DecodeError::kReadFailed, true},
      {"image_tree_that_splits_single_pixels",
       [] {
         // n = 0 and the root split, again and again: a block of one pixel never ends.
         StreamBuilder s = PlayableStart();
         s.Chunk(ChunkPFrame, Bytes{0, 0, 0, 0x00, 0x00, 0x00, 0x00, 0x00});
         return s.Take();
       },
       DecodeError::kReadFailed, true},
      {"audio_chunks_of_largest_size_with_few_bytes",
       [] {
         AudioStreamFields fields;
         fields.codec_kind = 2;
         fields.rate_code = 1;  // doubled
         fields.coded_samples_per_chunk = 65535;
         StreamBuilder s;
         s.FileHeader(3).AudioHeader(fields);
         for (int i = 0; i < 30; ++i) s.AudioChunk(Bytes{0x10, 0x20, 0x30});
         return s.Take();
       },
       DecodeError::kReadFailed, true},
      {"file_header_cut_below_its_layout",
       [] {
         StreamBuilder s = PlayableStart();
         s.Chunk(ChunkFileHeader, Bytes{'V', 'L', 'M', 'A', 3});
         return s.Take();
       },
       DecodeError::kWrongMagic},
  };
}

class DamagedFileTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFileTest, EndsWithAStopInBoundedTimeAndMemory) {
  const DamageCase& c = GetParam();
  DecoderRig rig;
  const Bytes bytes = c.build();
  TrackingSource& source = rig.Attach(bytes);
  source.FailFrom(c.fail_from);
  rig.decoder.SetAudioRequested(true);

  // Every chunk costs at least its 6 header bytes, so a file ends within size / 6 calls, plus
  // the flush.
  const int bound = static_cast<int>(bytes.size() / 6) + 2;
  const std::vector<Step> steps = rig.RunToStop(bound);
  ASSERT_EQ(steps.back().result, DecodeResult::kStop) << "no stop within " << bound << " calls";
  EXPECT_EQ(steps.back().error, c.error);
  EXPECT_LE(rig.decoder.chunk_buffer_capacity(), std::max<std::size_t>(1024, bytes.size()));
  EXPECT_EQ(rig.decoder.ended_at_chunk_boundary(), c.at_boundary);
  // Only the plane cap is the file's fault among these out-of-memory stops.
  EXPECT_EQ(rig.decoder.stopped_on_refusal(), c.error == DecodeError::kOutOfMemory);
  // Whatever happened, the decoder can start again from the top.
  EXPECT_TRUE(rig.decoder.RewindAndPrime());
  EXPECT_EQ(source.Position(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamagedFileTest, ::testing::ValuesIn(DamageCases()),
                         [](const auto& test_case) { return test_case.param.name; });

TEST(DamagedFileTest, CleanEndIsAtAChunkBoundary) {
  DecoderRig rig;
  rig.Attach(PlayableStart().Take());
  EXPECT_EQ(rig.RunToStop().back(), Stop(DecodeError::kReadFailed));
  EXPECT_TRUE(rig.decoder.ended_at_chunk_boundary());
}

}  // namespace
}  // namespace velmora::testing
