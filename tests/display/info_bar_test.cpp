// The info bar: a black strip on the bottom 24 rows with a white top rule, the sound or
// silent picture, the status text and the progress track; and when PresentFrame draws it.
#include <gtest/gtest.h>

#include <string>

#include "display/info_bar_icons.h"
#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "tests/display/display_rig.h"

namespace velmora {
namespace {

using testing::DisplayRig;
using testing::kUntouched;

constexpr int kClientWidth = 240;
constexpr int kClientHeight = 100;
constexpr int kBarTop = kClientHeight - 24;
constexpr Rgb kShadow = 0x808080;
constexpr Rgb kLight = 0xC0C0C0;

// A bar drawn for a 16 x 16 clip, with or without sound, in a 240 x 100 client area.
struct BarRig {
  explicit BarRig(bool with_sound, PlaybackState state = PlaybackState::kReady,
                  std::string text = "0:05", std::uint32_t permille = 0,
                  int client_width = kClientWidth)
      : dc(client_width, kClientHeight, kUntouched) {
    EXPECT_EQ(rig.Open(testing::ClipOf({testing::PatternPicture(16, 16)}, testing::PatternColours(),
                                       with_sound)),
              OpenOutcome::kOpened);
    inputs = rig.Inputs(true, false, state);
    inputs.status_text = std::move(text);
    inputs.progress_permille = permille;
    VideoRenderer().DrawInfoBar(dc, inputs);
  }
  // A pixel of the bar, in the bar's own rows.
  Rgb At(int x, int y) const { return dc.Pixel(x, kBarTop + y); }

  DisplayRig rig;
  MemoryDrawingContext dc;
  PresentationInputs inputs;
};

TEST(InfoBar, StripIsBlackUnderAWhiteRuleOnTheBottomRows) {
  const BarRig bar(true);
  for (int x = 0; x < kClientWidth; ++x) {
    ASSERT_EQ(bar.At(x, 0), kWhite) << x;
    ASSERT_EQ(bar.At(x, 23), kBlack) << x;
    ASSERT_EQ(bar.dc.Pixel(x, kBarTop - 1), kUntouched) << x;
  }
  // Right of the picture, and below the track, only black.
  for (int y = 1; y < 24; ++y) {
    for (int x = kClientWidth - 6; x < kClientWidth; ++x) ASSERT_EQ(bar.At(x, y), kBlack);
  }
  for (int x = 0; x < kClientWidth; ++x) ASSERT_EQ(bar.At(x, 21), kBlack) << x;
}

TEST(InfoBar, PictureSaysWhetherTheFileHasSound) {
  struct Case {
    bool with_sound;
    PlaybackState state;
    bool icon_shown;
    InfoBarIcon icon;
  };
  for (const Case c : {Case{true, PlaybackState::kReady, true, InfoBarIcon::kSound},
                       Case{false, PlaybackState::kPlaying, true, InfoBarIcon::kSilent},
                       Case{true, PlaybackState::kNone, false, InfoBarIcon::kSound}}) {
    SCOPED_TRACE(static_cast<int>(c.state) * 10 + c.with_sound);
    const BarRig bar(c.with_sound, c.state);
    // At client right - 24, 3 rows down.
    int differences = 0;
    for (int y = 0; y < kInfoBarIconHeight; ++y) {
      for (int x = 0; x < kInfoBarIconWidth; ++x) {
        const Rgb expected = c.icon_shown ? InfoBarIconPixel(c.icon, x, y) : kBlack;
        differences += bar.At(kClientWidth - 24 + x, 3 + y) != expected;
      }
    }
    EXPECT_EQ(differences, 0);
  }
  // The two pictures differ, and each has more than its ground.
  int differing = 0;
  int drawn = 0;
  for (int y = 0; y < kInfoBarIconHeight; ++y) {
    for (int x = 0; x < kInfoBarIconWidth; ++x) {
      differing += InfoBarIconPixel(InfoBarIcon::kSound, x, y) !=
                   InfoBarIconPixel(InfoBarIcon::kSilent, x, y);
      drawn += InfoBarIconPixel(InfoBarIcon::kSilent, x, y) != kBlack;
    }
  }
  EXPECT_GT(differing, 10);
  EXPECT_GT(drawn, 60);
}

TEST(InfoBar, StatusTextIsWhiteOnBlackFromTheLeftCentredInTheBar) {
  const BarRig bar(true, PlaybackState::kReady, "0:05 / 0:30");
  EXPECT_EQ(bar.dc.last_text().text, "0:05 / 0:30");
  EXPECT_EQ(bar.dc.last_text().box, (Rect{0, 1, kClientWidth, 23}));
  // The memory font's 14-pixel line centred in rows 1-22 starts on row 5; its first glyph
  // box is columns 1-5, rows 7-16.
  EXPECT_EQ(bar.At(1, 7), kWhite);
  EXPECT_EQ(bar.At(5, 16), kWhite);
  EXPECT_EQ(bar.At(0, 7), kBlack);
  EXPECT_EQ(bar.At(1, 6), kBlack);
  EXPECT_EQ(bar.At(1, 17), kBlack);
}

// "0:05" is 28 pixels wide in the memory font: the track starts at 38 and is
// 240 - 28 - 18 - 23 = 171 pixels wide.
TEST(InfoBar, ProgressTrackFillsItsShareOfTheTrack) {
  constexpr int kLeft = 38;
  constexpr int kTrack = 171;
  struct Case {
    std::uint32_t permille;
    int filled;  // width of the filled rectangle
  };
  for (const Case c : {Case{0, 0}, Case{500, 85}, Case{1000, kTrack}, Case{5000, kTrack}}) {
    SCOPED_TRACE(c.permille);
    const BarRig bar(true, PlaybackState::kPlaying, "0:05", c.permille);
    // The frame: dark top and left edges, light right and bottom edges.
    for (int x = kLeft; x < kLeft + kTrack - 1; ++x) ASSERT_EQ(bar.At(x, 9), kShadow) << x;
    for (int y = 9; y < 14; ++y) ASSERT_EQ(bar.At(kLeft, y), kShadow) << y;
    for (int y = 9; y < 15; ++y) ASSERT_EQ(bar.At(kLeft + kTrack - 1, y), kLight) << y;
    for (int x = kLeft; x < kLeft + kTrack; ++x) ASSERT_EQ(bar.At(x, 14), kLight) << x;
    EXPECT_EQ(bar.At(kLeft - 1, 9), kBlack);
    EXPECT_EQ(bar.At(kLeft + kTrack, 9), kBlack);
    // Inside: white where filled (less the fill's black outline), black beyond.
    for (int y = 10; y < 14; ++y) {
      for (int x = kLeft + 1; x < kLeft + kTrack - 1; ++x) {
        const bool white = x < kLeft + c.filled - 1;
        ASSERT_EQ(bar.At(x, y), white ? kWhite : kBlack) << x << ", " << y;
      }
    }
    // The fill's outline reaches one row below the frame, black on black.
    for (int x = kLeft; x < kLeft + kTrack; ++x) ASSERT_EQ(bar.At(x, 15), kBlack) << x;
  }
}

TEST(InfoBar, TheRendererTellsWhereTheTrackItDrewLies) {
  struct Case {
    const char* text;
    int client_width;
    VideoRenderer::Track track;  // in client pixels
  };
  const Case cases[] = {{"0:05", 240, {38, 171, kBarTop + 9, kBarTop + 16}},
                        {"00:01 / 00:14", 240, {101, 108, kBarTop + 9, kBarTop + 16}},
                        {"12345", 60, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    DisplayRig rig;
    ASSERT_EQ(
        rig.Open(testing::ClipOf({testing::PatternPicture(16, 16)}, testing::PatternColours())),
        OpenOutcome::kOpened);
    MemoryDrawingContext dc(c.client_width, kClientHeight, kUntouched);
    PresentationInputs inputs = rig.Inputs(true, false, PlaybackState::kReady);
    inputs.status_text = c.text;
    VideoRenderer renderer;
    renderer.DrawInfoBar(dc, inputs);
    const VideoRenderer::Track& track = renderer.track();
    EXPECT_EQ(track.left, c.track.left);
    EXPECT_EQ(track.width, c.track.width);
    if (track.empty()) continue;
    EXPECT_EQ(track.top, c.track.top);
    EXPECT_EQ(track.bottom, c.track.bottom);
    // The drawn frame's corners are where the renderer says.
    EXPECT_EQ(dc.Pixel(track.left, track.top), kShadow);
    EXPECT_EQ(dc.Pixel(track.left + track.width - 1, track.top + 5), kLight);
    EXPECT_EQ(dc.Pixel(track.left - 1, track.top), kBlack);
    // Columns map onto the share of the track, clamped at its ends.
    EXPECT_EQ(track.PermilleAt(track.left - 5), 0u);
    EXPECT_NEAR(track.PermilleAt(track.left + track.width / 2), 500u, 3u);
    EXPECT_EQ(track.PermilleAt(track.left + track.width + 3), 1000u);
  }
}

TEST(InfoBar, TextWiderThanTheRoomLeavesNoTrack) {
  // 60 - 35 - 18 - 23 is below zero.
  const BarRig bar(false, PlaybackState::kReady, "12345", 500, 60);
  for (int y = 1; y < 24; ++y) {
    for (int x = 0; x < 60; ++x) ASSERT_NE(bar.At(x, y), kShadow) << x << ", " << y;
  }
}

TEST(InfoBar, DrawnWhenShownAndForcedOrDirty) {
  struct Case {
    bool show_info;
    bool force;
    bool dirty;
    int strips;
    bool dirty_after;
  };
  for (const Case c : {Case{true, true, false, 1, false}, Case{true, false, true, 1, false},
                       Case{true, false, false, 0, false}, Case{false, true, true, 0, true}}) {
    SCOPED_TRACE(c.show_info * 100 + c.force * 10 + c.dirty);
    DisplayRig rig;
    ASSERT_EQ(
        rig.Open(testing::ClipOf({testing::PatternPicture(16, 16)}, testing::PatternColours())),
        OpenOutcome::kOpened);
    MemoryDrawingContext dc(64, 64, kUntouched);
    PresentationInputs inputs = rig.Inputs(c.show_info, false);
    inputs.info_bar_dirty = c.dirty;
    VideoRenderer().PresentFrame(dc, inputs, c.force);
    EXPECT_EQ(dc.strips_copied(), c.strips);
    EXPECT_EQ(inputs.info_bar_dirty, c.dirty_after);
    EXPECT_EQ(dc.Pixel(0, 63), c.strips > 0 ? kBlack : kUntouched);
    EXPECT_EQ(dc.blits(), 1);
  }
}

TEST(InfoBar, StripThatCannotBeHadDrawsNoBar) {
  DisplayRig rig;
  MemoryDrawingContext dc(64, 64, kUntouched);
  dc.set_fail_strip(true);
  PresentationInputs inputs = rig.Inputs(true, false);
  VideoRenderer().DrawInfoBar(dc, inputs);
  EXPECT_EQ(dc.strips_copied(), 0);
  EXPECT_EQ(dc.Pixel(0, 40), kUntouched);
}

}  // namespace
}  // namespace velmora
