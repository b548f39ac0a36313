// Files made by the encoder, played through the real video decoder and through the player's
// decoding context: in lossless coding every shown frame is exactly the quantized input frame, in
// its colours, for every format version, with and without B frames, at sizes that are no multiple
// of the tree or block sizes; with a quality below 100 the decoder shows exactly what the encoder
// planned.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "encoder/media_encoder.h"
#include "tests/encoder/clip_decoder.h"
#include "tests/encoder/synthetic_clip.h"
#include "tests/encoder/temp_dir.h"

namespace velmora::encoder {
namespace {

struct PlannedPicture {
  std::vector<std::uint8_t> quantized;
  std::vector<std::uint8_t> shown;
  Palette palette;
};

class Recorder final : public EncodeObserver {
 public:
  void OnFrame(std::size_t display_index, std::span<const std::uint8_t> quantized,
               std::span<const std::uint8_t> shown, const Palette& palette) override {
    frames[display_index] = {
        {quantized.begin(), quantized.end()}, {shown.begin(), shown.end()}, palette};
  }
  std::map<std::size_t, PlannedPicture> frames;
};

struct ClipCase {
  int format_version;
  int b_frames;
  int width;
  int height;
  int frames;
  int cut;
  int quality;
};

std::string Name(const ClipCase& c) {
  return "v" + std::to_string(c.format_version) + " b" + std::to_string(c.b_frames) + " " +
         std::to_string(c.width) + "x" + std::to_string(c.height) + " q" +
         std::to_string(c.quality);
}

// Encodes the synthetic clip of a case; returns the file bytes.
std::vector<std::uint8_t> EncodeCase(const ClipCase& c, const test::TempDir& dir,
                                     Recorder& recorder, EncodeSummary& summary) {
  EncodeOptions options;
  options.input =
      test::WriteSyntheticClip(dir.File("f%04d.png"), c.width, c.height, c.frames, c.cut);
  options.output = dir.File("out.vlm");
  options.format_version = c.format_version;
  options.b_frames = c.b_frames;
  options.keep_b_frames = true;  // B frames coded even where P frames would be smaller
  options.quality = c.quality;
  options.fps = 12.5;
  options.key_interval = 7;
  options.title = "Round trip";
  const Status status = EncodeMedia(options, nullptr, summary, &recorder);
  EXPECT_TRUE(status.ok()) << status.message();
  return test::ReadWholeFile(options.output);
}

void ExpectShownAsPlanned(const ClipCase& c, const test::DecodedClip& clip,
                          const Recorder& recorder, bool lossless) {
  ASSERT_EQ(clip.frames.size(), static_cast<std::size_t>(c.frames));
  ASSERT_EQ(recorder.frames.size(), static_cast<std::size_t>(c.frames));
  EXPECT_EQ(clip.damaged_frames, 0);
  for (int i = 0; i < c.frames; ++i) {
    SCOPED_TRACE("display frame " + std::to_string(i));
    const test::ShownFrame& shown = clip.frames[static_cast<std::size_t>(i)];
    const PlannedPicture& planned = recorder.frames.at(static_cast<std::size_t>(i));
    ASSERT_EQ(shown.indices, planned.shown);
    if (lossless) {
      ASSERT_EQ(shown.indices, planned.quantized);
    }
    // The colours on screen are the quantized colours: palette updates reached the screen
    // exactly when their frames were shown.
    for (std::size_t p = 0; p < shown.indices.size(); ++p) {
      const Rgb want = planned.palette.colours[planned.shown[p]];
      const test::ShownColour got = shown.At(p);
      ASSERT_EQ(got, (test::ShownColour{want.r, want.g, want.b})) << "pixel " << p;
    }
  }
}

// The player's own road, as `vlm decode --rgb` takes it: every frame it makes ready is the
// quantized input frame in its quantized colours.
void ExpectPlayedAsQuantized(const ClipCase& c, std::span<const std::uint8_t> file,
                             const Recorder& recorder) {
  std::vector<std::vector<std::uint8_t>> rgb;
  std::string error;
  ASSERT_TRUE(test::PlayClipToRgb(file, rgb, error)) << error;
  ASSERT_EQ(rgb.size(), static_cast<std::size_t>(c.frames));
  for (int i = 0; i < c.frames; ++i) {
    SCOPED_TRACE("played frame " + std::to_string(i));
    const PlannedPicture& planned = recorder.frames.at(static_cast<std::size_t>(i));
    std::vector<std::uint8_t> want;
    want.reserve(planned.quantized.size() * 3);
    for (std::uint8_t index : planned.quantized) {
      const Rgb colour = planned.palette.colours[index];
      want.insert(want.end(), {colour.r, colour.g, colour.b});
    }
    ASSERT_EQ(rgb[static_cast<std::size_t>(i)], want);
  }
}

TEST(RoundTripTest, LosslessClipsDecodeToTheQuantizedFrames) {
  std::vector<ClipCase> cases;
  for (int version : {1, 2, 3}) {
    for (int b_frames : {0, 2}) {
      cases.push_back({version, b_frames, 37, 29, 14, 8, 100});
      cases.push_back({version, b_frames, 70, 45, 9, 4, 100});
    }
  }
  cases.push_back({3, 3, 1, 1, 5, 99, 100});      // a single pixel: a tree of size 1
  cases.push_back({2, 1, 2, 3, 6, 3, 100});       // smaller than one copy block
  cases.push_back({3, 2, 300, 264, 6, 99, 100});  // copies more than 63 blocks from the corner
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(Name(c));
    test::TempDir dir;
    Recorder recorder;
    EncodeSummary summary;
    const std::vector<std::uint8_t> file = EncodeCase(c, dir, recorder, summary);
    test::DecodedClip clip;
    std::string error;
    ASSERT_TRUE(test::DecodeClip(file, clip, error)) << error;
    EXPECT_EQ(clip.stream_kind, c.b_frames > 0 ? 2 : 1);
    ExpectShownAsPlanned(c, clip, recorder, true);
    ExpectPlayedAsQuantized(c, file, recorder);
    EXPECT_TRUE(summary.exact);
    if (c.cut < c.frames) {
      EXPECT_GE(summary.palettes, 2);
    }
    if (c.b_frames > 0 && c.width >= 30) {  // tiny pictures are all scene cuts
      EXPECT_GT(summary.frames[2], 0u);
    }
    if (c.width >= 70) {
      EXPECT_GT(summary.block_copies, 0u);
    }
  }
}

TEST(RoundTripTest, NearColoursMergeAndTheDecoderShowsWhatTheEncoderPlanned) {
  for (const ClipCase& c : {ClipCase{3, 2, 70, 45, 10, 5, 60}, ClipCase{1, 0, 37, 29, 8, 99, 70},
                            ClipCase{2, 2, 64, 48, 8, 99, 40}}) {
    SCOPED_TRACE(Name(c));
    test::TempDir dir;
    Recorder recorder;
    EncodeSummary summary;
    const std::vector<std::uint8_t> file = EncodeCase(c, dir, recorder, summary);
    test::DecodedClip clip;
    std::string error;
    ASSERT_TRUE(test::DecodeClip(file, clip, error)) << error;
    ExpectShownAsPlanned(c, clip, recorder, false);
    EXPECT_GT(summary.psnr_quantized, 25.0);
  }
}

TEST(RoundTripTest, FilesPassThePreScanWithTheirSummary) {
  const ClipCase c{2, 2, 37, 29, 12, 99, 100};
  test::TempDir dir;
  Recorder recorder;
  EncodeSummary summary;
  const std::vector<std::uint8_t> file = EncodeCase(c, dir, recorder, summary);
  MediaInfo info;
  ASSERT_TRUE(test::ScanClip(file, info));
  EXPECT_EQ(info.format_version, 2);
  EXPECT_EQ(info.required_version, 2);
  EXPECT_EQ(info.frame_count, 12u);
  EXPECT_EQ(info.width, 37u);
  EXPECT_EQ(info.height, 29u);
  EXPECT_FLOAT_EQ(info.frame_rate, 12.6f);  // 12.5 is stored in steps of 0.2: code 63
  EXPECT_EQ(info.duration, 1);              // 11 frame steps of 1/12.6 s
  EXPECT_EQ(info.audio_channels, 0);
  EXPECT_EQ(info.title, "Round trip");
  EXPECT_NE(info.created_year, 0);
  EXPECT_EQ(info.file_size, file.size());
  EXPECT_EQ(summary.file_bytes, file.size());
  const auto told = [&](const std::string& text) {
    return std::any_of(summary.notes.begin(), summary.notes.end(), [&](const std::string& note) {
      return note.find(text) != std::string::npos;
    });
  };
  EXPECT_TRUE(told("12.5 frames per second are stored as 12.6"));
}

}  // namespace
}  // namespace velmora::encoder
