// The open sequence: probe, prompt, the swap of per-file objects, pre-scan and priming.
#include "engine/open_media.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/engine/allocation_hook.h"
#include "tests/engine/decoder_rig.h"
#include "tests/engine/stream_builder.h"

namespace velmora::testing {
namespace {

// Builds small clips in memory, opens them on a decoder rig and checks both the returned outcome
// and what the decoder holds afterwards. The fill byte given to a clip reappears in its title and
// in its key frame, so a test can tell from the output picture which clip is loaded. Tests of a
// failed second open first open a good clip on the same rig, then check that it is still in place.
// The last two tests go through a path on disk instead of a memory source.
SolidFrame Solid(FrameKind kind, std::uint8_t fill) {
  SolidFrame frame;
  frame.kind = kind;
  frame.fill = fill;
  return frame;
}

// The P frame is always filled with 200, so an output picture equal to the fill shows that the key
// frame, not the frame after it, is on display. The fill is promoted to int before it becomes
// text: 7 gives the title "clip 7", not a control character.
Bytes Clip(std::uint8_t version, std::uint8_t fill, std::uint8_t required = 1) {
  MetadataTexts texts;
  texts.slots[kSlotTitle] = "clip " + std::to_string(fill);
  StreamBuilder s;
  s.FileHeader(version, required);
  s.Chunk(ChunkMetadata, BuildMetadata(2), kMetadataStatistics);
  s.Chunk(ChunkMetadata, BuildMetadata(0, texts), kMetadataWithTexts);
  s.VideoHeader(1, 50, 16, 16);
  s.Frame(Solid(FrameKind::kKey, fill)).Frame(Solid(FrameKind::kP, 200));
  return s.Take();
}

// The prompt gives the same answer whatever name it is asked about, so accept_newer matters only
// for clips whose version makes the open ask, such as 4 or 5.
OpenOutcome Open(DecoderRig& rig, Bytes bytes, const std::string& path = "dir/clip.vlm",
                 bool accept_newer = true) {
  return OpenMediaSource(rig.decoder, std::make_unique<MemoryMediaSource>(std::move(bytes)), path,
                         [accept_newer](std::string_view) { return accept_newer; });
}

TEST(OpenTest, OpenedFileIsScannedPrimedAndRewound) {
  DecoderRig rig;
  ASSERT_EQ(Open(rig, Clip(3, 7)), OpenOutcome::kOpened);
  EXPECT_TRUE(rig.decoder.is_open());
  EXPECT_EQ(rig.decoder.media_info().file_name, "clip.vlm");
  EXPECT_EQ(rig.decoder.media_info().title, "clip 7");
  EXPECT_EQ(rig.decoder.media_info().frame_count, 2u);
  EXPECT_EQ(rig.decoder.media_info().width, 16u);
  // 16 x 16 pixels give 256 bytes. All 7 means that priming stopped at the key frame, although the
  // scan had counted both frames.
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 7));
  EXPECT_EQ(rig.decoder.source()->Position(), 0u);
  EXPECT_NE(rig.decoder.palette(), nullptr);
  EXPECT_NE(rig.decoder.audio_output(), nullptr);
}

// The message is the id expected for the outcome; 0 stands for no message, as when the user
// declines.
struct RefusalCase {
  std::string name;
  Bytes bytes;
  bool accept_newer;
  OpenOutcome outcome;
  int message;
};

class OpenRefusalTest : public ::testing::TestWithParam<RefusalCase> {};

// Every refusal comes before the decoder takes the new file: the previous one stays open.
TEST_P(OpenRefusalTest, KeepsThePreviousFile) {
  const RefusalCase& c = GetParam();
  DecoderRig rig;
  ASSERT_EQ(Open(rig, Clip(3, 7), "first.vlm"), OpenOutcome::kOpened);
  EXPECT_EQ(Open(rig, c.bytes, "second.vlm", c.accept_newer), c.outcome);
  EXPECT_EQ(MessageIdOfOpen(c.outcome), c.message);
  EXPECT_TRUE(rig.decoder.is_open());
  EXPECT_EQ(rig.decoder.media_info().file_name, "first.vlm");
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 7));
}

// needs_newer_player keeps version 3 and raises only the required value to 4, so accepting the
// prompt does not help. newer_format_declined is the reverse: only the answer refuses it. The
// names become test name suffixes, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Open, OpenRefusalTest,
    ::testing::Values(
        RefusalCase{"wrong_magic", StreamBuilder().BadMagicHeader().Take(), true,
                    OpenOutcome::kInvalidFile, kMessageInvalidFile},
        RefusalCase{"empty", {}, true, OpenOutcome::kInvalidFile, kMessageInvalidFile},
        RefusalCase{"video_header_first", StreamBuilder().VideoHeader(1, 50, 16, 16).Take(), true,
                    OpenOutcome::kInvalidFile, kMessageInvalidFile},
        RefusalCase{"format_version_0", Clip(0, 8), true, OpenOutcome::kObsoleteFormat,
                    kMessageObsoleteFormat},
        RefusalCase{"needs_newer_player", Clip(3, 8, 4), true, OpenOutcome::kNeedsNewerPlayer,
                    kMessageNeedsNewerPlayer},
        RefusalCase{"newer_format_declined", Clip(4, 8), false, OpenOutcome::kDeclined, 0}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(OpenTest, NewerFormatAsksWithTheFileNameAndOpensWhenAccepted) {
  DecoderRig rig;
  std::string asked;
  const OpenOutcome outcome =
      OpenMediaSource(rig.decoder, std::make_unique<MemoryMediaSource>(Clip(5, 9)),
                      "C:\\My Documents\\new.vlm", [&](std::string_view name) {
                        asked = name;
                        return true;
                      });
  EXPECT_EQ(outcome, OpenOutcome::kOpened);
  EXPECT_EQ(asked, "new.vlm");
  EXPECT_EQ(rig.decoder.media_info().format_version, 5);  // as stored
  EXPECT_EQ(rig.decoder.format_version(), 3);             // as decoded
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 9));
}

TEST(OpenTest, OutOfMemoryBeforeTheSwapKeepsThePreviousFile) {
  DecoderRig rig;
  ASSERT_EQ(Open(rig, Clip(3, 7), "first.vlm"), OpenOutcome::kOpened);
  // Declared outside the block so that the failure scope ends before the checks run.
  OpenOutcome outcome;
  {
    NothrowFailure no_memory;
    outcome = Open(rig, Clip(3, 8), "second.vlm");
  }
  EXPECT_EQ(outcome, OpenOutcome::kOutOfMemory);
  EXPECT_EQ(MessageIdOfOpen(outcome), kMessageInsufficientMemory);
  EXPECT_TRUE(rig.decoder.is_open());
  EXPECT_EQ(rig.decoder.media_info().file_name, "first.vlm");
}

TEST(OpenTest, SecondFileReplacesTheFirst) {
  DecoderRig rig;
  ASSERT_EQ(Open(rig, Clip(3, 7), "first.vlm"), OpenOutcome::kOpened);
  const VideoPalette* first_palette = rig.decoder.palette();
  ASSERT_EQ(Open(rig, Clip(2, 8), "second.vlm"), OpenOutcome::kOpened);
  // The old address is only compared, never dereferenced, as the second open may have freed that
  // palette. The check needs the new palette to be allocated while the old one still exists;
  // otherwise the same address could come back.
  EXPECT_NE(rig.decoder.palette(), first_palette);
  EXPECT_EQ(rig.decoder.media_info().file_name, "second.vlm");
  EXPECT_EQ(rig.decoder.media_info().title, "clip 8");
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 8));
}

TEST(OpenFileTest, MissingPathCannotBeOpened) {
  DecoderRig rig;
  EXPECT_EQ(OpenMediaFile(rig.decoder, "/nonexistent/velmora/clip.vlm", {}),
            OpenOutcome::kCannotOpen);
  EXPECT_EQ(MessageIdOfOpen(OpenOutcome::kCannotOpen), kMessageCannotOpenFile);
  EXPECT_FALSE(rig.decoder.is_open());
}

TEST(OpenFileTest, FileOnDiskOpens) {
  // A writable array, because mkstemp replaces the X characters in place with the name it chose.
  char path[] = "/tmp/velmora-open-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  const Bytes bytes = Clip(3, 5);
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
  DecoderRig rig;
  // A version 3 clip opens without a question, so {} can stand in for the prompt.
  EXPECT_EQ(OpenMediaFile(rig.decoder, path, {}), OpenOutcome::kOpened);
  EXPECT_EQ(rig.decoder.media_info().file_size, bytes.size());
  EXPECT_EQ(rig.OutputFrame(), std::vector<std::uint8_t>(256, 5));
  std::remove(path);
}

}  // namespace
}  // namespace velmora::testing
