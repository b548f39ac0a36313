/*
 * Tests AviWriter by writing clips into memory and reading them back with the strict reader, then
 * comparing frames, samples and header fields with what went in. Most tests follow the order the
 * writer expects: Begin, SetSound, then sound and frames in turn, and Finish. The parameterized
 * suites cover layouts that succeed and frames that end the AVI early. Others cover full indexes,
 * calls out of order, failing writes, the file sink and the text list. MemorySink stands behind
 * nearly all of them, and can be told to fail after a given number of bytes.
 */
#include "tools/vlm/avi_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "tests/avi/avi_reader.h"
#include "tests/avi/test_media.h"

namespace velmora::vlm {
namespace {

using testing::AviContent;
using testing::Bytes;
using testing::TestFrame;
using testing::TestSound;

// The file in memory; optionally refuses every write once `fail_after` bytes have been taken.
class MemorySink final : public AviSink {
 public:
  bool Write(std::span<const std::uint8_t> bytes) override {
    // A refused write takes nothing at all, not even the part that would fit, and leaves the
    // position and the count unchanged. With a limit of 61 and 60 bytes taken, a write of 2 bytes
    // fails.
    if (fail_after && taken + bytes.size() > *fail_after) return false;
    taken += bytes.size();
    // Grows the file only when the write passes its end, so going back to patch a header
    // overwrites bytes and cuts nothing off: 8 bytes at position 96 of a 100-byte file make it 104
    // long.
    if (file.size() < position + bytes.size()) file.resize(position + bytes.size());
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(position));
    position += bytes.size();
    return true;
  }
  bool Seek(std::uint64_t to) override {
    // The end itself is a valid target, for appending; going past it is refused, so the file
    // cannot get a gap.
    if (to > file.size()) return false;
    position = static_cast<std::size_t>(to);
    return true;
  }

  Bytes file;
  std::size_t position = 0;
  // Counts every byte accepted, including those written over earlier ones, so it can exceed the
  // file's size.
  std::size_t taken = 0;
  std::optional<std::size_t> fail_after;
};

// A fault is recorded as a test failure but does not stop the test; the caller then gets whatever
// the reader had filled in.
AviContent Read(const Bytes& file) {
  AviContent content;
  std::string error;
  EXPECT_TRUE(testing::ReadAvi(file, content, error)) << error;
  return content;
}

// One clip to write and the limits to write it under. PrintTo makes GoogleTest show the case's
// name instead of its raw bytes.
struct LayoutCase {
  const char* name;
  int width;
  int height;
  int frames;
  AviFrameRate rate;
  std::int32_t sample_rate;  // 0: no sound
  std::size_t samples_per_frame;
  AviLimits limits;
  bool several_riffs;
  friend void PrintTo(const LayoutCase& c, std::ostream* out) { *out << c.name; }
};

class AviLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

// Sound goes in before each frame, the way the decoder meets it in a file.
TEST_P(AviLayoutTest, FramesAndSoundReadBackThroughEveryIndex) {
  const LayoutCase& c = GetParam();
  MemorySink sink;
  AviWriter writer(sink, c.limits);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  if (c.sample_rate > 0) {
    ASSERT_EQ(writer.SetSound(c.sample_rate), AviStatus::kOk);
  }
  std::vector<Bytes> frames;
  std::vector<std::int16_t> sound;
  for (int n = 0; n < c.frames; ++n) {
    if (c.sample_rate > 0) {
      // The samples gather in `sound` as the expected result, and its length so far is where the
      // next piece of the signal starts.
      const Bytes samples = TestSound(sound.size(), c.samples_per_frame, sound);
      ASSERT_EQ(writer.AddSound(samples), AviStatus::kOk) << "frame " << n;
    }
    frames.push_back(TestFrame(c.width, c.height, n));
    ASSERT_EQ(writer.AddFrame(c.width, c.height, c.rate, frames.back()), AviStatus::kOk)
        << "frame " << n;
  }
  ASSERT_EQ(writer.Finish(), AviStatus::kOk);
  // The sink has to be left at the end of the file, even if the writer went back to fill in sizes
  // and counts.
  EXPECT_EQ(sink.position, sink.file.size()) << "left off the end";

  const AviContent avi = Read(sink.file);
  // The same rounding up to 4 bytes as in the reader: a width of 30 gives 90 bytes and a row of
  // 92.
  const std::uint32_t row = (static_cast<std::uint32_t>(c.width) * 3 + 3) & ~3u;
  const auto frame_count = static_cast<std::uint32_t>(c.frames);
  EXPECT_EQ(avi.frames, frames);
  EXPECT_EQ(avi.indexed_frames, frames);
  EXPECT_EQ(avi.sound_samples, sound);
  EXPECT_EQ(avi.indexed_sound, sound);
  // idx1 holds the first RIFF, which the main header counts.
  ASSERT_LE(avi.old_index_frames.size(), frames.size());
  // Only a prefix is compared, as idx1 stops at the first RIFF. The size check above keeps
  // std::equal from running past the end of `frames`.
  EXPECT_TRUE(std::equal(avi.old_index_frames.begin(), avi.old_index_frames.end(), frames.begin()));
  EXPECT_TRUE(std::equal(avi.old_index_sound.begin(), avi.old_index_sound.end(), sound.begin()));
  EXPECT_EQ(avi.first_riff_frames, avi.old_index_frames.size());
  EXPECT_EQ(avi.riff_sizes.size() > 1, c.several_riffs) << avi.riff_sizes.size() << " RIFFs";
  for (const std::uint64_t size : avi.riff_sizes) EXPECT_LE(size, c.limits.riff_bytes);

  EXPECT_EQ(avi.streams, c.sample_rate > 0 ? 2u : 1u);
  EXPECT_EQ(avi.junk_for_sound, c.sample_rate == 0);
  EXPECT_EQ(avi.flags & 0x10, 0x10u) << "has an index";
  EXPECT_EQ(avi.width, static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(avi.height, static_cast<std::uint32_t>(c.height));
  // The half rounds to the nearest microsecond: 50/5 gives 100000, and 75/5 gives 66666.67, stored
  // as 66667.
  EXPECT_EQ(avi.microseconds_per_frame,
            static_cast<std::uint32_t>(1e6 * c.rate.scale / c.rate.rate + 0.5));
  EXPECT_EQ(avi.odml_frames, frame_count);

  EXPECT_EQ(avi.video.handler, "DIB ");
  // Rate and scale are expected just as they were passed in, not reduced: 50 and 5 stay 50 and 5,
  // not 10 and 1.
  EXPECT_EQ(avi.video.rate, c.rate.rate);
  EXPECT_EQ(avi.video.scale, c.rate.scale);
  EXPECT_EQ(avi.video.length, frame_count);
  EXPECT_EQ(avi.video.suggested_buffer, row * static_cast<std::uint32_t>(c.height));
  EXPECT_EQ(avi.bitmap_width, static_cast<std::uint32_t>(c.width));
  EXPECT_EQ(avi.bitmap_height, static_cast<std::uint32_t>(c.height)) << "positive: bottom-up";
  EXPECT_EQ(avi.bit_count, 24u);
  EXPECT_EQ(avi.compression, 0u) << "BI_RGB";
  EXPECT_EQ(avi.image_size, row * static_cast<std::uint32_t>(c.height));

  ASSERT_EQ(avi.has_sound, c.sample_rate > 0);
  if (avi.has_sound) {
    const auto rate = static_cast<std::uint32_t>(c.sample_rate);
    EXPECT_EQ(avi.format_tag, 1u) << "PCM";
    EXPECT_EQ(avi.channels, 1u);
    EXPECT_EQ(avi.sample_rate, rate);
    EXPECT_EQ(avi.bytes_per_second, rate * 2);
    EXPECT_EQ(avi.block_align, 2u);
    EXPECT_EQ(avi.bits_per_sample, 16u);
    // Rate over scale is the number of samples a second, with the scale equal to the bytes in a
    // sample: 16000 / 2 is 8000. The stream length therefore counts samples, not bytes.
    EXPECT_EQ(avi.sound.scale, 2u);
    EXPECT_EQ(avi.sound.rate, rate * 2);
    EXPECT_EQ(avi.sound.sample_size, 2u);
    EXPECT_EQ(avi.sound.length, sound.size());
  }
}

// RIFFs of at most 16 KiB, with room for 16 of them in the super indexes, so that a short clip
// already spans several. A 32x24 frame takes 2304 bytes and its 800 samples take 1600, so 20 such
// frames need at least five RIFFs.
constexpr AviLimits kSmallRiffs{16 * 1024, 16};

// The widths are chosen for their padding: 32 pixels need none, 30 need 2 bytes, and 1, 5 and 33
// need 1. In the tiny case a frame and its sample take 22 bytes with headers, against 16 bytes of
// standard index entries and, in the first RIFF, 32 more in idx1.
INSTANTIATE_TEST_SUITE_P(
    Cases, AviLayoutTest,
    ::testing::Values(
        LayoutCase{"VideoAndSound", 32, 24, 5, {50, 5}, 8000, 800, {}, false},
        LayoutCase{"OddSidesPadRows", 30, 22, 3, {75, 5}, 0, 0, {}, false},
        LayoutCase{"OnePixel", 1, 1, 2, {1, 5}, 11025, 1, {}, false},
        LayoutCase{"RowOfFivePixels", 5, 3, 2, {50, 5}, 0, 0, {}, false},
        LayoutCase{"SeveralRiffsWithSound", 32, 24, 20, {50, 5}, 8000, 800, kSmallRiffs, true},
        LayoutCase{"SeveralRiffsVideoOnly", 33, 17, 12, {50, 5}, 0, 0, kSmallRiffs, true},
        // Chunks so small that the indexes are most of a RIFF.
        LayoutCase{
            "TinyChunksFillRiffsWithIndexes", 1, 1, 3000, {50, 5}, 8000, 1, kSmallRiffs, true}),
    [](const ::testing::TestParamInfo<LayoutCase>& test) { return test.param.name; });

// A frame of another picture size or frame rate, or one the indexes could not address, ends
// the AVI before it: what came before stays a complete file and nothing more is taken.
struct EndCase {
  // Size and rate here belong to the frame that ends the AVI, and `status` is what both that
  // AddFrame and the later Finish must return.
  const char* name;
  int width;
  int height;
  AviFrameRate rate;
  AviLimits limits;
  int frames_before;  // frames of 32x24 at 10 fps before the ending one
  AviStatus status;
  friend void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }
};

class AviEndTest : public ::testing::TestWithParam<EndCase> {};

TEST_P(AviEndTest, EndsBeforeTheFrameAndStaysReadable) {
  const EndCase& c = GetParam();
  MemorySink sink;
  AviWriter writer(sink, c.limits);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  ASSERT_EQ(writer.SetSound(8000), AviStatus::kOk);
  std::vector<Bytes> frames;
  std::vector<std::int16_t> sound;
  for (int n = 0; n < c.frames_before; ++n) {
    ASSERT_EQ(writer.AddSound(TestSound(sound.size(), 800, sound)), AviStatus::kOk);
    frames.push_back(TestFrame(32, 24, n));
    ASSERT_EQ(writer.AddFrame(32, 24, {50, 5}, frames.back()), AviStatus::kOk) << n;
  }
  EXPECT_EQ(writer.AddFrame(c.width, c.height, c.rate, TestFrame(c.width, c.height, 99)), c.status);
  std::vector<std::int16_t> ignored;
  // A frame that would have fitted before is now turned away as well. These calls get kStopped,
  // while Finish still gives the reason the AVI ended.
  EXPECT_EQ(writer.AddFrame(32, 24, {50, 5}, TestFrame(32, 24, 0)), AviStatus::kStopped);
  EXPECT_EQ(writer.AddSound(TestSound(0, 10, ignored)), AviStatus::kStopped);
  EXPECT_EQ(writer.Finish(), c.status);
  EXPECT_EQ(writer.frames(), static_cast<std::uint32_t>(c.frames_before));

  const AviContent avi = Read(sink.file);
  EXPECT_EQ(avi.frames, frames);
  EXPECT_EQ(avi.indexed_frames, frames);
  // No sound was added ahead of the refused frame, so the samples of the accepted frames are all
  // there is to find.
  EXPECT_EQ(avi.indexed_sound, sound);
  EXPECT_EQ(avi.video.length, frames.size());
  EXPECT_EQ(avi.sound.length, sound.size());
  for (const std::uint64_t size : avi.riff_sizes) EXPECT_LE(size, c.limits.riff_bytes);
}

// In the last case the picture alone takes 64 * 64 * 3 = 12288 bytes, more than the 8192 allowed
// for a RIFF, so it can never fit. With no frames before it, the file must be readable with both
// streams empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, AviEndTest,
    ::testing::Values(
        EndCase{"PictureSizeChanges", 16, 16, {50, 5}, {}, 2, AviStatus::kFormatChanged},
        EndCase{"WidthOnlyChanges", 33, 24, {50, 5}, {}, 1, AviStatus::kFormatChanged},
        EndCase{"FrameRateChanges", 32, 24, {75, 5}, {}, 2, AviStatus::kFormatChanged},
        EndCase{
            "FirstFrameLargerThanARiff", 64, 64, {50, 5}, {8 * 1024, 4}, 0, AviStatus::kTooLarge}),
    [](const ::testing::TestParamInfo<EndCase>& test) { return test.param.name; });

// With room for two RIFFs in the super indexes, the chunk that would open a third ends the AVI.
TEST(AviWriterTest, AFullSuperIndexEndsTheAvi) {
  MemorySink sink;
  const AviLimits limits{12 * 1024, 2};
  AviWriter writer(sink, limits);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  ASSERT_EQ(writer.SetSound(8000), AviStatus::kOk);
  std::vector<Bytes> frames;
  std::vector<std::int16_t> sound;
  AviStatus status = AviStatus::kOk;
  // The bound of 100 only keeps a faulty writer from looping for ever. A frame with its sound
  // takes 3904 bytes and two RIFFs hold 24576, so no more than six can fit.
  for (int n = 0; n < 100 && status == AviStatus::kOk; ++n) {
    // A separate vector, so that samples the writer refuses do not end up in the expected sound.
    std::vector<std::int16_t> samples;
    status = writer.AddSound(TestSound(sound.size(), 800, samples));
    if (status != AviStatus::kOk) break;
    sound.insert(sound.end(), samples.begin(), samples.end());
    Bytes frame = TestFrame(32, 24, n);
    status = writer.AddFrame(32, 24, {50, 5}, frame);
    // The frame joins the expected ones only once it is accepted. Either the sound or the frame
    // may be the chunk that no longer fits, so the sound can run one piece ahead of the frames.
    if (status == AviStatus::kOk) frames.push_back(std::move(frame));
  }
  EXPECT_EQ(status, AviStatus::kTooLarge);
  EXPECT_EQ(writer.riffs(), 2u);
  EXPECT_GE(frames.size(), 3u);
  // Finish repeats the reason for the end even though the file it leaves is complete.
  EXPECT_EQ(writer.Finish(), AviStatus::kTooLarge);
  const AviContent avi = Read(sink.file);
  EXPECT_EQ(avi.riff_sizes.size(), 2u);
  EXPECT_EQ(avi.indexed_frames, frames);
  EXPECT_EQ(avi.indexed_sound, sound);
  for (const std::uint64_t size : avi.riff_sizes) EXPECT_LE(size, limits.riff_bytes);
}

TEST(AviWriterTest, SoundWithoutFramesMakesAFileWithAnEmptyVideoStream) {
  MemorySink sink;
  AviWriter writer(sink);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  ASSERT_EQ(writer.SetSound(22050), AviStatus::kOk);
  std::vector<std::int16_t> sound;
  ASSERT_EQ(writer.AddSound(TestSound(0, 500, sound)), AviStatus::kOk);
  ASSERT_EQ(writer.Finish(), AviStatus::kOk);
  const AviContent avi = Read(sink.file);
  EXPECT_EQ(avi.video.length, 0u);
  EXPECT_EQ(avi.odml_frames, 0u);
  // With no frame to supply a rate, the header falls back to 10 frames a second.
  EXPECT_EQ(avi.microseconds_per_frame, 100000u) << "10 fps";
  EXPECT_EQ(avi.indexed_sound, sound);
  // The clip fits in one RIFF, so idx1 covers all of the sound.
  EXPECT_EQ(avi.old_index_sound, sound);
}

TEST(AviWriterTest, SoundAtAnotherRateIsRefusedAndTheAviGoesOn) {
  MemorySink sink;
  AviWriter writer(sink);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  EXPECT_EQ(writer.SetSound(11025), AviStatus::kOk);
  EXPECT_EQ(writer.SetSound(11025), AviStatus::kOk);
  // Unlike a frame of another format, a second sound rate is only refused: the first rate stands
  // and the frame below is still taken. Setting the same rate twice is fine.
  EXPECT_EQ(writer.SetSound(8000), AviStatus::kFormatChanged);
  const Bytes frame = TestFrame(4, 4, 0);
  EXPECT_EQ(writer.AddFrame(4, 4, {50, 5}, frame), AviStatus::kOk);
  EXPECT_EQ(writer.Finish(), AviStatus::kOk);
  EXPECT_EQ(Read(sink.file).sample_rate, 11025u);
}

// Each refused call must leave the writer as it was, so the valid calls at the end still give a
// readable file with exactly one frame.
TEST(AviWriterTest, CallsOutOfOrderOrWithWrongSizesAreRefusedWithoutEndingTheAvi) {
  MemorySink sink;
  AviWriter writer(sink);
  const Bytes frame = TestFrame(4, 4, 0);
  std::vector<std::int16_t> sound;
  EXPECT_EQ(writer.AddFrame(4, 4, {50, 5}, frame), AviStatus::kInvalid) << "before Begin";
  EXPECT_EQ(writer.Finish(), AviStatus::kInvalid) << "before Begin";
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  EXPECT_EQ(writer.Begin(), AviStatus::kInvalid);
  EXPECT_EQ(writer.AddSound(TestSound(0, 4, sound)), AviStatus::kInvalid) << "no sound stream";
  EXPECT_EQ(writer.SetSound(0), AviStatus::kInvalid);
  // The buffer holds 4 * 4 * 3 = 48 bytes, but a 4x5 picture needs 60.
  EXPECT_EQ(writer.AddFrame(4, 5, {50, 5}, frame), AviStatus::kInvalid) << "bytes of 4x4";
  EXPECT_EQ(writer.AddFrame(0, 4, {50, 5}, {}), AviStatus::kInvalid);
  EXPECT_EQ(writer.AddFrame(4, 4, {0, 5}, frame), AviStatus::kInvalid) << "no frame rate";
  ASSERT_EQ(writer.SetSound(8000), AviStatus::kOk);
  const Bytes odd(3, 0);
  EXPECT_EQ(writer.AddSound(odd), AviStatus::kInvalid) << "half a sample";
  EXPECT_EQ(writer.AddFrame(4, 4, {50, 5}, frame), AviStatus::kOk);
  EXPECT_EQ(writer.Finish(), AviStatus::kOk);
  // A second Finish returns the first one's result and is not an error, whereas adding a frame
  // afterwards is.
  EXPECT_EQ(writer.Finish(), AviStatus::kOk);
  EXPECT_EQ(writer.AddFrame(4, 4, {50, 5}, frame), AviStatus::kInvalid) << "after Finish";
  EXPECT_EQ(Read(sink.file).frames.size(), 1u);
}

TEST(AviWriterTest, LongSoundIsSplitIntoChunksOfAMebibyte) {
  MemorySink sink;
  AviWriter writer(sink);
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  ASSERT_EQ(writer.SetSound(44100), AviStatus::kOk);
  std::vector<std::int16_t> sound;
  // 600000 samples are 1200000 bytes, more than the 1048576 of a single chunk, so the sound needs
  // at least two. The suggested buffer below has to match the larger one.
  ASSERT_EQ(writer.AddSound(TestSound(0, 600000, sound)), AviStatus::kOk);
  ASSERT_EQ(writer.Finish(), AviStatus::kOk);
  const AviContent avi = Read(sink.file);
  EXPECT_EQ(avi.indexed_sound, sound);
  EXPECT_EQ(avi.sound.suggested_buffer, 1u << 20);
}

// A sink that fails at any point: the call that meets the failure reports it, Finish reports
// it again, and nothing is written out of bounds on the way.
TEST(AviWriterTest, WriteFailuresAreReportedWhereverTheyHappen) {
  struct Outcome {
    AviStatus first = AviStatus::kOk;  // of the calls before Finish
    AviStatus finished = AviStatus::kOk;
    std::size_t taken_before_finish = 0;
  };
  // Goes on calling the writer after a failure, as a careless caller might, so the calls that
  // follow a failed write are exercised too.
  const auto run = [](MemorySink& sink) {
    Outcome outcome;
    AviWriter writer(sink, kSmallRiffs);
    const auto note = [&](AviStatus status) {
      // Keeps the first failure only; whatever later calls return must not replace it.
      if (outcome.first == AviStatus::kOk) outcome.first = status;
    };
    note(writer.Begin());
    note(writer.SetSound(8000));
    std::vector<std::int16_t> sound;
    for (int n = 0; n < 8; ++n) {
      note(writer.AddSound(TestSound(sound.size(), 800, sound)));
      note(writer.AddFrame(32, 24, {50, 5}, TestFrame(32, 24, n)));
    }
    // Separates the bytes written by the calls above from those Finish adds, which tells the loop
    // below where a failure should first show.
    outcome.taken_before_finish = sink.taken;
    outcome.finished = writer.Finish();
    return outcome;
  };
  // A run without a limit gives the total number of bytes, and so the range of points at which to
  // fail.
  MemorySink whole;
  const Outcome good = run(whole);
  ASSERT_EQ(good.first, AviStatus::kOk);
  ASSERT_EQ(good.finished, AviStatus::kOk);
  // Starts at 0, where the very first write fails. The step of 61 is odd, so the cuts drift across
  // fields and chunks instead of hitting the same alignment each time.
  for (std::size_t cut = 0; cut < whole.taken; cut += 61) {
    MemorySink sink;
    sink.fail_after = cut;
    const Outcome outcome = run(sink);
    // If the limit is below what was taken before Finish, some earlier call must cross it.
    // Otherwise those calls all fit and only Finish fails, as the limit is still below the total.
    EXPECT_EQ(outcome.first,
              cut < good.taken_before_finish ? AviStatus::kWriteFailed : AviStatus::kOk)
        << "cut at " << cut;
    EXPECT_EQ(outcome.finished, AviStatus::kWriteFailed) << "cut at " << cut;
  }
}

TEST(AviWriterTest, FileSinkWritesTheSameBytesAsMemory) {
  MemorySink memory;
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  FileAviSink on_disk(file);
  // Both sinks get the same calls and data. The small RIFFs make the clip span several, so the
  // file sink's seeking is tested along with plain appending.
  for (AviSink* sink : {static_cast<AviSink*>(&memory), static_cast<AviSink*>(&on_disk)}) {
    AviWriter writer(*sink, kSmallRiffs);
    ASSERT_EQ(writer.Begin(), AviStatus::kOk);
    ASSERT_EQ(writer.SetSound(8000), AviStatus::kOk);
    std::vector<std::int16_t> sound;
    for (int n = 0; n < 10; ++n) {
      ASSERT_EQ(writer.AddSound(TestSound(sound.size(), 800, sound)), AviStatus::kOk);
      ASSERT_EQ(writer.AddFrame(32, 24, {50, 5}, TestFrame(32, 24, n)), AviStatus::kOk);
    }
    ASSERT_EQ(writer.Finish(), AviStatus::kOk);
  }
  std::rewind(file);
  // One byte more than expected, so that a file that is too long shows up in the count fread
  // returns instead of being cut to fit.
  Bytes read(memory.file.size() + 1);
  EXPECT_EQ(std::fread(read.data(), 1, read.size(), file), memory.file.size());
  read.resize(memory.file.size());
  EXPECT_EQ(read, memory.file);
  std::fclose(file);
}

TEST(AviWriterTest, TheClipsTextsGoIntoAnInfoListBeforeTheFrames) {
  MemorySink sink;
  AviWriter writer(sink, kSmallRiffs);
  // The texts are given before Begin. The snowman takes three bytes in UTF-8, so the first text is
  // 8 bytes long and is stored as 9 with its zero.
  writer.SetInfo({"Snow \xE2\x98\x83", "", "(c) us", "2000-11-05"});
  ASSERT_EQ(writer.Begin(), AviStatus::kOk);
  ASSERT_EQ(writer.SetSound(8000), AviStatus::kOk);
  std::vector<std::int16_t> sound;
  for (int n = 0; n < 3; ++n) {
    ASSERT_EQ(writer.AddSound(TestSound(sound.size(), 800, sound)), AviStatus::kOk);
    ASSERT_EQ(writer.AddFrame(32, 24, {50, 5}, TestFrame(32, 24, n)), AviStatus::kOk);
  }
  ASSERT_EQ(writer.Finish(), AviStatus::kOk);
  // The strict reader still finds every frame and sample through every index.
  const AviContent content = Read(sink.file);
  EXPECT_EQ(content.frames.size(), 3u);
  EXPECT_EQ(content.indexed_frames.size(), 3u);
  EXPECT_EQ(content.sound_samples, sound);
  EXPECT_EQ(content.indexed_sound, sound);

  const std::string file(sink.file.begin(), sink.file.end());
  const std::size_t info = file.find("INFO");
  ASSERT_NE(info, std::string::npos);
  EXPECT_LT(info, file.find("movi"));
  // Each text zero-terminated and padded to an even size; the empty author is left out.
  const std::string expected = std::string("INFOINAM\x09\0\0\0Snow \xE2\x98\x83\0\0", 22) +
                               std::string("ICOP\x07\0\0\0(c) us\0\0", 16) +
                               std::string(
                                   "ICRD\x0B\0\0\0"
                                   "2000-11-05\0\0",
                                   20);
  // The strings above are built with explicit lengths because they contain zero bytes, which would
  // otherwise end them early. Each chunk's size counts the closing zero but not the pad: "(c) us"
  // is stored as 7 and fills 8 bytes.
  EXPECT_EQ(file.substr(info, expected.size()), expected);
  EXPECT_EQ(file.find("IART"), std::string::npos);
  // The list's size field sits just before its type, and its two low bytes are enough here. It
  // covers the type and the three chunks, 22 + 16 + 20 = 58 bytes. The casts to unsigned bytes
  // stop a negative char from spreading its sign.
  const std::uint32_t list_size =
      static_cast<std::uint8_t>(file[info - 4]) |
      static_cast<std::uint32_t>(static_cast<std::uint8_t>(file[info - 3]) << 8);
  EXPECT_EQ(list_size, expected.size());
}

}  // namespace
}  // namespace velmora::vlm
