/*
 * Feeds hand-built frame payloads to a VideoDecoder and checks which picture is shown, which
 * planes serve as references and when palette changes reach the colour table. Solid paints one
 * index over the picture and Unchanged paints nothing, so the first pixel of a plane tells which
 * frame it came from. SetupVideoStream has to succeed before a frame can be decoded, because it
 * makes the planes and prepares the palette. In a stream with B frames, a key or P frame is held
 * until the next one arrives, so the display-order tests end with FlushHeldFrame to bring out the
 * last picture.
 */
#include "video/video_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/memory/memory_palette_screen.h"
#include "tests/video/support/payload_writer.h"
#include "video/video_palette.h"

namespace velmora {
namespace {

using testing::ColourUpdate;
using testing::FramePayloadWriter;
using testing::Picture;
using Bytes = std::vector<std::uint8_t>;

constexpr int kWidth = 6;
constexpr int kHeight = 4;

// A frame that paints the whole picture with one index.
Bytes Solid(FrameKind kind, std::uint8_t index, std::uint8_t flags = 0,
            const std::vector<ColourUpdate>& colours = {}) {
  FramePayloadWriter writer(2, kind, flags);
  // An empty list writes no palette update at all, so such a frame asks for no colour change.
  if (!colours.empty()) writer.PaletteUpdate(colours);
  // The second picture, 255 everywhere, goes with painting every pixel. Unchanged passes default
  // pictures for both and nothing is painted.
  writer.ImageTree(Picture(kWidth, kHeight, index), Picture(kWidth, kHeight, 255));
  return writer.Take();
}

// A frame that leaves its base picture as it is.
Bytes Unchanged(FrameKind kind, std::uint8_t flags = 0,
                const std::vector<ColourUpdate>& colours = {}) {
  FramePayloadWriter writer(2, kind, flags);
  if (!colours.empty()) writer.PaletteUpdate(colours);
  // The decoded plane ends up with the pixels of whichever reference the decoder started from,
  // which is how tests find out the base of a frame.
  writer.ImageTree(Picture(kWidth, kHeight), Picture(kWidth, kHeight));
  return writer.Take();
}

class VideoDecoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Must come before the first stream header, since the palette looks at the screen when it is
    // prepared. In this mode video index i is colour table entry i, so Colour() needs no slot map.
    screen_.SetMode(32, false);
    decoder_.SetPalette(&palette_);
    decoder_.SetFormatVersion(2);
  }

  // Works only after a successful SetupVideoStream: bitmap_info() is null until the palette has
  // been prepared.
  ColourEntry Colour(int index) const {
    return palette_.bitmap_info()->colours[static_cast<std::size_t>(index)];
  }

  // Keep this order. The palette is built on the screen and the decoder gets the palette's
  // address, so destruction in reverse removes each user before the object it uses.
  MemoryPaletteScreen screen_;
  VideoPalette palette_{screen_};
  VideoDecoder decoder_;
};

// One frame in decoding order and what must hold right after it. References and output are named
// by the index of their first pixel, which is enough because each frame is painted in a single
// index.
struct Step {
  FrameKind kind;
  std::uint8_t index;  // painted over the whole frame; 0 for a frame that is skipped
  bool ready;
  int shown;   // output frame's index when ready
  int past;    // past reference while it was decoded, -1 when not checked
  int future;  // future reference while it was decoded, -1 when not checked
};

// Decodes the steps, then flushes and expects one last picture. The decoder must already be set up
// for B frames, and the indices in a sequence should differ, or a wrongly chosen frame would go
// unnoticed.
void RunDisplayOrder(VideoDecoder& decoder, const std::vector<Step>& steps, int flushed) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    // Counted from 1 to match the I1, P2, B3 names in the tables.
    SCOPED_TRACE(::testing::Message() << "frame " << i + 1);
    const FrameResult result = decoder.DecodeVideoFrame(step.kind, Solid(step.kind, step.index));
    // A failed ASSERT leaves this helper only; the calling test carries on with its own checks.
    ASSERT_EQ(result.status, VideoStatus::kOk);
    EXPECT_EQ(result.damage, FrameDamage::kNone);
    EXPECT_EQ(result.ready, step.ready);
    // After a fresh setup output_frame() is null, so it is read only once a frame has been
    // reported ready.
    if (step.ready) {
      EXPECT_EQ(decoder.output_frame()[0], step.shown);
    }
    if (step.past >= 0) {
      EXPECT_EQ(decoder.past_reference()[0], step.past);
    }
    if (step.future >= 0) {
      EXPECT_EQ(decoder.future_reference()[0], step.future);
    }
  }
  // The last key or P frame is still held here, as no later reference has pushed it out.
  ASSERT_TRUE(decoder.FlushHeldFrame());
  EXPECT_EQ(decoder.output_frame()[0], flushed);
  EXPECT_TRUE(decoder.flush_done());
  EXPECT_FALSE(decoder.FlushHeldFrame());  // nothing is held any more
}

// Decoding 10, 20, 30, 40, 50, 60 shows nothing, 10, 30, 40, 20, 60 and then 50 from the flush. A
// B frame is shown at once, while a key or P frame brings out the reference before it.
TEST_F(VideoDecoderTest, DisplayOrderWithTwoBFramesBetweenReferences) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  RunDisplayOrder(decoder_,
                  {
                      {FrameKind::kKey, 10, false, 0, -1, -1},  // I1
                      {FrameKind::kP, 20, true, 10, 10, -1},    // P2 shows I1
                      {FrameKind::kB, 30, true, 30, 10, 20},    // B3 between I1 and P2
                      {FrameKind::kB, 40, true, 40, 10, 20},    // B4
                      {FrameKind::kP, 50, true, 20, 20, -1},    // P5 from P2, shows P2
                      {FrameKind::kB, 60, true, 60, 20, 50},    // B6 between P2 and P5
                  },
                  50);
  // Six frames went in; the seventh count comes from the flush at the end of the helper.
  EXPECT_EQ(decoder_.frames_decoded(), 7u);
}

// Lost B frames must not disturb the references: frame 50 still starts from 20 and shows 20, just
// as in the full sequence.
TEST_F(VideoDecoderTest, DisplayOrderWhenBFramesAreSkipped) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  RunDisplayOrder(decoder_,
                  {
                      {FrameKind::kKey, 10, false, 0, -1, -1},
                      {FrameKind::kP, 20, true, 10, 10, -1},
                      {FrameKind::kP, 50, true, 20, 20, -1},  // B3 and B4 never arrive
                  },
                  50);
}

// Each P frame moves the roles along, so the B frame sits between 20 and 30, the two newest
// references. It does not become a reference itself: 50 is decoded from 30, not from 40.
TEST_F(VideoDecoderTest, DisplayOrderWithReferencesInARow) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  RunDisplayOrder(decoder_,
                  {
                      {FrameKind::kKey, 10, false, 0, -1, -1},  // I1
                      {FrameKind::kP, 20, true, 10, 10, -1},    // shows I1
                      {FrameKind::kP, 30, true, 20, 20, -1},    // shows P2
                      {FrameKind::kB, 40, true, 40, 20, 30},    // B4 between P2 and P3
                      {FrameKind::kP, 50, true, 30, 30, -1},    // shows P3
                  },
                  50);
}

TEST_F(VideoDecoderTest, WithoutBFramesEveryFrameIsShownAtOnce) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  // The stream opens with a P frame instead of a key frame. That works because each of these
  // frames paints all pixels and needs nothing from its base.
  for (const std::uint8_t index : {std::uint8_t{10}, std::uint8_t{20}, std::uint8_t{30}}) {
    const FrameResult result =
        decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, index));
    EXPECT_TRUE(result.ready);
    // A comparison of addresses: the output is the very plane just decoded, not a copy and not an
    // older picture.
    EXPECT_EQ(decoder_.output_frame(), decoder_.current_plane());
    EXPECT_EQ(decoder_.output_frame()[0], index);
    EXPECT_EQ(decoder_.future_reference(), nullptr);
  }
  // The base of a frame is the previous one.
  decoder_.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
  EXPECT_EQ(decoder_.output_frame()[0], 30);
  EXPECT_EQ(decoder_.past_reference()[0], 30);
}

TEST_F(VideoDecoderTest, FlagBit7StartsFromTheOlderReference) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 20));
  // P3 without the flag starts from P2, with it from I1; B frames likewise pick the future
  // reference (P2) instead of the past one (I1).
  struct Case {
    FrameKind kind;
    std::uint8_t flags;
    int base;
  };
  // B frames do not shift the references, so both cases, and the P frame after the loop, still
  // find I1 (10) and P2 (20) in place.
  for (const Case& c : {Case{FrameKind::kB, 0x00, 10}, Case{FrameKind::kB, 0x80, 20}}) {
    decoder_.DecodeVideoFrame(c.kind, Unchanged(c.kind, c.flags));
    EXPECT_EQ(decoder_.current_plane()[0], c.base);
  }
  decoder_.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP, 0x80));
  EXPECT_EQ(decoder_.current_plane()[0], 10);

  // A second decoder is needed because the flagged P frame above has already moved the references
  // of decoder_. This one has no palette attached, and its frames carry no colours.
  VideoDecoder plain;
  plain.SetFormatVersion(2);
  ASSERT_EQ(plain.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  plain.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  plain.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 20));
  plain.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
  EXPECT_EQ(plain.current_plane()[0], 20);
}

// Colours have to change with the picture on show, not in decoding order. Applied too early, P2's
// colours would alter I1 and the B frames that are displayed before it.
TEST_F(VideoDecoderTest, ColoursOfHeldBackFramesWaitUntilTheyAreShown) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  // The table stores blue first while an update lists the index, then red, green and blue: {1,
  // 255, 0, 0} puts {0, 0, 255, 0} into entry 1.
  const ColourEntry red{0, 0, 255, 0};
  // The first frame's colours apply at once.
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 1, 0, {{1, 255, 0, 0}}));
  EXPECT_EQ(Colour(1), red);
  // P2 is held back: its colours wait.
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 2, 0, {{2, 255, 0, 0}}));
  // An untouched entry is black on this true-colour screen, so an empty ColourEntry means the
  // update has not been applied yet.
  EXPECT_EQ(Colour(2), ColourEntry{});
  EXPECT_EQ(decoder_.pending_palette().count(), 1);
  // A B frame without flag bit 6 leaves them waiting.
  decoder_.DecodeVideoFrame(FrameKind::kB, Solid(FrameKind::kB, 3, 0x00));
  EXPECT_EQ(Colour(2), ColourEntry{});
  EXPECT_EQ(decoder_.pending_palette().count(), 1);
  // With bit 6 they are applied before the frame; the B frame's own colours apply at once.
  decoder_.DecodeVideoFrame(FrameKind::kB, Solid(FrameKind::kB, 4, 0x40, {{4, 255, 0, 0}}));
  EXPECT_EQ(Colour(2), red);
  EXPECT_EQ(Colour(4), red);
  EXPECT_TRUE(decoder_.pending_palette().empty());
  // P5's colours wait for the next key or P frame, or for the flush.
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 5, 0, {{5, 255, 0, 0}}));
  EXPECT_EQ(Colour(5), ColourEntry{});
  // Frame 6 brings P5 to the screen, so P5's colours are applied now and those of frame 6 take
  // their place in the waiting list.
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 6, 0, {{6, 255, 0, 0}}));
  EXPECT_EQ(Colour(5), red);
  EXPECT_EQ(Colour(6), ColourEntry{});
  decoder_.FlushHeldFrame();
  EXPECT_EQ(Colour(6), red);
}

TEST_F(VideoDecoderTest, ColoursApplyAtOnceWithoutBFrames) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 1));
  // This frame is on show as soon as it is decoded, so a delayed update would display it in the
  // old colours.
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 2, 0, {{2, 255, 0, 0}}));
  EXPECT_EQ(Colour(2), (ColourEntry{0, 0, 255, 0}));
  EXPECT_TRUE(decoder_.pending_palette().empty());
}

TEST_F(VideoDecoderTest, StreamHeaderPreparesThePaletteAndBlackensEntry255) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  // Gives entry 255 a colour other than black, so the checks below can tell a kept table from a
  // freshly prepared one.
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 1, 0, {{255, 9, 9, 9}}));
  EXPECT_EQ(Colour(255), (ColourEntry{9, 9, 9, 0}));
  // The same size keeps the colours; a new size prepares the palette again.
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  EXPECT_EQ(Colour(255), (ColourEntry{9, 9, 9, 0}));
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, 8, 2), VideoStatus::kOk);
  EXPECT_EQ(Colour(255), ColourEntry{});
  EXPECT_EQ(palette_.bitmap_info()->header.width, 8);
  EXPECT_EQ(palette_.bitmap_info()->header.height, -2);
}

TEST_F(VideoDecoderTest, NewPlanesStartBlack) {
  for (const int kind : {kStreamWithoutBFrames, kStreamWithBFrames}) {
    // A new decoder for each kind makes sure the planes are new too; a second header of the same
    // size would keep the old ones.
    VideoDecoder decoder;
    decoder.SetFormatVersion(2);
    ASSERT_EQ(decoder.SetupVideoStream(kind, kWidth, kHeight), VideoStatus::kOk);
    EXPECT_EQ(decoder.output_frame(), nullptr);
    decoder.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
    // With B frames the first picture appears only when this second frame arrives. Without them it
    // is already on show, so two frames serve both kinds.
    decoder.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
    const Picture shown(kWidth, kHeight);
    EXPECT_TRUE(std::equal(shown.pixels.begin(), shown.pixels.end(), decoder.output_frame()));
  }
}

// A repeated header restarts the counting and drops the held frame, but the pixels and their
// addresses survive, so a caller may go on showing the last picture.
TEST_F(VideoDecoderTest, HeaderOfTheSameSizeKeepsPlanesAndRebindsRoles) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 20));  // in the second plane
  const std::uint8_t* shown = decoder_.output_frame();
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  EXPECT_EQ(decoder_.output_frame(), shown);  // still valid, still the last picture
  EXPECT_EQ(decoder_.frames_decoded(), 0u);
  EXPECT_TRUE(decoder_.flush_done());
  const FrameResult result = decoder_.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
  EXPECT_TRUE(result.ready);
  // The picture on show was 10, yet the base turns out to be 20: the first frame of the new stream
  // builds on the second plane, not on what was last displayed.
  EXPECT_EQ(decoder_.output_frame()[0], 20);
}

TEST_F(VideoDecoderTest, StreamThatGainsBFramesAtTheSameSizeGetsItsThirdPlane) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  // The size is unchanged, so it alone gives no reason to allocate. The third plane has to be
  // added all the same, or the B frame below could not be decoded while both references are kept.
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  RunDisplayOrder(decoder_,
                  {
                      {FrameKind::kKey, 10, false, 0, -1, -1},
                      {FrameKind::kP, 20, true, 10, 10, -1},
                      {FrameKind::kB, 30, true, 30, 10, 20},
                  },
                  20);
}

TEST_F(VideoDecoderTest, SizeChangeReplacesThePlanesAndClearsTheOutput) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, 3, 3), VideoStatus::kOk);
  // Null, not the old address: the earlier plane held 6x4 pixels and has been replaced.
  EXPECT_EQ(decoder_.output_frame(), nullptr);
  EXPECT_EQ(decoder_.frame_width(), 3);
  EXPECT_EQ(decoder_.frame_height(), 3);
}

// The limit is on the pixel count, not on either side. 4096x4096 is 16777216 and passes, 4097x4096
// is 16781312 and fails; 65535x256 is 16776960 and passes, 65535x257 is 16842495 and fails. The
// product of 65535x65535, 4294836225, no longer fits a signed 32-bit integer.
TEST_F(VideoDecoderTest, FramesAboveTheCapAreRefusedAsOutOfMemory) {
  struct Case {
    int kind;
    int width;
    int height;
    VideoStatus expected;
  };
  const Case cases[] = {
      {kStreamWithBFrames, 65535, 65535, VideoStatus::kOutOfMemory},
      {kStreamWithoutBFrames, 4097, 4096, VideoStatus::kOutOfMemory},
      {kStreamWithoutBFrames, 65535, 257, VideoStatus::kOutOfMemory},
      {kStreamWithoutBFrames, 65535, 256, VideoStatus::kOk},
      {kStreamWithoutBFrames, 4096, 4096, VideoStatus::kOk},
  };
  for (const Case& c : cases) {
    VideoDecoder decoder;
    EXPECT_EQ(decoder.SetupVideoStream(c.kind, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }

  // Now the refusal hits a decoder that was already working. It must give up its old output and
  // answer later frames with the same status as the failed header.
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  EXPECT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, 65535, 65535),
            VideoStatus::kOutOfMemory);
  EXPECT_EQ(decoder_.output_frame(), nullptr);
  EXPECT_EQ(decoder_.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP)).status,
            VideoStatus::kOutOfMemory);
  // The size stays stored: the same header fails again, another size starts afresh.
  EXPECT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, 65535, 65535),
            VideoStatus::kOutOfMemory);
  EXPECT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  EXPECT_TRUE(decoder_.DecodeVideoFrame(FrameKind::kP, Solid(FrameKind::kP, 4)).ready);
}

TEST_F(VideoDecoderTest, FrameWithoutPlanesFailsAndChangesNothing) {
  const FrameResult result = decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 1));
  EXPECT_EQ(result.status, VideoStatus::kOutOfMemory);
  EXPECT_FALSE(result.ready);
  // A failed frame must not count or be held, otherwise the flush would try to show a picture that
  // has no plane.
  EXPECT_EQ(decoder_.frames_decoded(), 0u);
  EXPECT_TRUE(decoder_.flush_done());
  EXPECT_FALSE(decoder_.FlushHeldFrame());
}

TEST_F(VideoDecoderTest, BFrameInAStreamWithoutBFramesIsIgnored) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithoutBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  const std::uint8_t* shown = decoder_.output_frame();
  // Pixels, flag bit 6 and a colour are all present, so even partial handling would show up in the
  // plane, the palette, the frame count or the last kind.
  const FrameResult result = decoder_.DecodeVideoFrame(
      FrameKind::kB, Solid(FrameKind::kB, 30, 0x40, {{30, 255, 255, 255}}));
  // The frame is skipped, not failed: the status stays kOk and the damage value gives the reason.
  EXPECT_EQ(result.status, VideoStatus::kOk);
  EXPECT_FALSE(result.ready);
  EXPECT_EQ(result.damage, FrameDamage::kNoFutureReference);
  EXPECT_EQ(decoder_.frames_decoded(), 1u);
  EXPECT_EQ(decoder_.last_kind(), FrameKind::kKey);
  EXPECT_EQ(decoder_.output_frame(), shown);
  EXPECT_EQ(shown[0], 10);
  EXPECT_EQ(Colour(30), ColourEntry{});
  // The next P frame still builds on the key frame.
  decoder_.DecodeVideoFrame(FrameKind::kP, Unchanged(FrameKind::kP));
  EXPECT_EQ(decoder_.output_frame()[0], 10);
}

// Damage is reported beside ready, not instead of it. A damaged P frame still becomes a reference
// and pushes out the one before; otherwise the held picture would come out late.
TEST_F(VideoDecoderTest, DamagedFramesAreShownAndKeepTheOrder) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  // An empty payload has neither flags nor sub-chunks.
  FrameResult result = decoder_.DecodeVideoFrame(FrameKind::kP, {});
  EXPECT_EQ(result.damage, FrameDamage::kTruncated);
  EXPECT_TRUE(result.ready);
  EXPECT_EQ(decoder_.output_frame()[0], 10);
  // A P frame cut inside its tree: the part decoded stays.
  Bytes cut = Solid(FrameKind::kP, 20);
  cut.resize(cut.size() - 1);
  result = decoder_.DecodeVideoFrame(FrameKind::kP, cut);
  EXPECT_EQ(result.damage, FrameDamage::kTruncated);
  EXPECT_TRUE(result.ready);
  EXPECT_EQ(decoder_.output_frame()[0], 10);  // the empty frame, which showed I1's picture
  // The cut frame was held like any other P frame, so only the flush reveals its pixels. Had index
  // 20 been painted, it would appear here.
  decoder_.FlushHeldFrame();
  EXPECT_EQ(decoder_.output_frame()[0], 10);  // the cut frame painted nothing
}

TEST_F(VideoDecoderTest, EmptyFramesDecodeWithoutPixels) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, 0, 0), VideoStatus::kOk);
  FramePayloadWriter writer(2, FrameKind::kP);
  // A copy block in a picture without pixels must neither write anything nor count as damage.
  writer.BlockCopies(0, std::vector<testing::CopyBlock>{{0, 0, 1, 1}});
  writer.ImageTree(Picture(0, 0), Picture(0, 0));
  const Bytes payload = writer.Take();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(decoder_.DecodeVideoFrame(FrameKind::kP, payload).damage, FrameDamage::kNone);
  }
  // Null means that nothing has been shown yet, so even a plane of zero bytes needs an address.
  EXPECT_NE(decoder_.output_frame(), nullptr);
}

TEST_F(VideoDecoderTest, FormatVersionAboveThreeIsDecodedAsThree) {
  // Values above 3 are lowered to 3, so 9 reads back as 3, while 1 is kept as given.
  decoder_.SetFormatVersion(9);
  EXPECT_EQ(decoder_.format_version(), 3);
  decoder_.SetFormatVersion(1);
  EXPECT_EQ(decoder_.format_version(), 1);
}

TEST_F(VideoDecoderTest, ResetFreesEverything) {
  ASSERT_EQ(decoder_.SetupVideoStream(kStreamWithBFrames, kWidth, kHeight), VideoStatus::kOk);
  decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10));
  // The key frame is still held at this point, so Reset has to forget it as well, or flush_done()
  // would stay false.
  decoder_.Reset();
  EXPECT_EQ(decoder_.output_frame(), nullptr);
  EXPECT_EQ(decoder_.frame_width(), 0);
  EXPECT_FALSE(decoder_.has_b_frames());
  EXPECT_TRUE(decoder_.flush_done());
  // The decoder is back where it was before any stream header and needs SetupVideoStream again.
  EXPECT_EQ(decoder_.DecodeVideoFrame(FrameKind::kKey, Solid(FrameKind::kKey, 10)).status,
            VideoStatus::kOutOfMemory);
}

}  // namespace
}  // namespace velmora
