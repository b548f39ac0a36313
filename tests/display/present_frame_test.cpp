// Where and how PresentFrame draws the current frame: placement and cutting, zoom, rows that
// need padding, the palette screen's slot map, and the cases that draw no frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "container/memory_media_source.h"

#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "tests/display/display_rig.h"

namespace velmora {
namespace {

using testing::DisplayRig;
using testing::kUntouched;
using testing::PatternColours;
using testing::PatternPicture;

struct PlacementCase {
  const char* name;
  int frame_width;
  int frame_height;
  int client_width;
  int client_height;
  bool show_info;
  bool zoom;
  Rect destination;
  Rect source;
};

std::ostream& operator<<(std::ostream& out, const PlacementCase& c) {
  return out << c.name;
}

class PlacementTest : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacementTest, FrameLandsWhereItShould) {
  const PlacementCase& c = GetParam();
  DisplayRig rig;
  ASSERT_EQ(
      rig.Open(testing::ClipOf({PatternPicture(c.frame_width, c.frame_height)}, PatternColours())),
      OpenOutcome::kOpened);
  MemoryDrawingContext dc(c.client_width, c.client_height, kUntouched);
  PresentationInputs inputs = rig.Inputs(c.show_info, c.zoom);
  VideoRenderer renderer;
  renderer.PresentFrame(dc, inputs, false);

  ASSERT_EQ(dc.blits(), 1);
  EXPECT_EQ(dc.last_blit().stretched, c.zoom);
  EXPECT_EQ(dc.last_blit().destination, c.destination);
  EXPECT_EQ(dc.last_blit().source, c.source);
  // Every pixel: the frame inside the destination, nothing drawn around it (the info bar was
  // neither forced nor dirty).
  std::string first;
  EXPECT_EQ(testing::PictureMismatches(dc, dc.ClientRect(), c.destination, c.source, rig,
                                       kUntouched, first),
            0)
      << first;
}

INSTANTIATE_TEST_SUITE_P(
    PresentFrame, PlacementTest,
    ::testing::Values(
        // 176 x 144 in 240 x 294 above the info bar: centred at (32, 63).
        PlacementCase{"fits_above_the_bar",
                      176,
                      144,
                      240,
                      294,
                      true,
                      false,
                      {32, 63, 208, 207},
                      {0, 0, 176, 144}},
        // Doubled to 352 x 288 it does not fit 240 x 270: cut evenly, from (28, 4).
        PlacementCase{
            "doubled_and_cut", 176, 144, 240, 294, true, true, {0, 0, 240, 270}, {28, 4, 148, 139}},
        // Without the bar the whole client area is the video area.
        PlacementCase{"fits_whole_client",
                      176,
                      144,
                      240,
                      294,
                      false,
                      false,
                      {32, 75, 208, 219},
                      {0, 0, 176, 144}},
        PlacementCase{"doubled_and_centred",
                      64,
                      48,
                      240,
                      294,
                      true,
                      true,
                      {56, 87, 184, 183},
                      {0, 0, 64, 48}},
        PlacementCase{"cut_at_its_own_size",
                      176,
                      144,
                      160,
                      100,
                      false,
                      false,
                      {0, 0, 160, 100},
                      {8, 22, 168, 122}},
        // Odd destination extents: the source is the extent shifted right by one, so the
        // last source column and row of the cut are 146 and 120.
        PlacementCase{"doubled_odd_extents",
                      176,
                      144,
                      241,
                      201,
                      false,
                      true,
                      {0, 0, 241, 201},
                      {27, 21, 147, 121}}),
    [](const ::testing::TestParamInfo<PlacementCase>& case_info) { return case_info.param.name; });

TEST(PresentFrame, RowsOfAWidthThatNeedsPaddingAreNotSheared) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(162, 20)}, PatternColours())),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(200, 50, kUntouched);
  PresentationInputs inputs = rig.Inputs(false, false);
  VideoRenderer().PresentFrame(dc, inputs, false);

  EXPECT_EQ(dc.frame_bitmap_pitch(), 164);
  const Rect destination{19, 15, 181, 35};
  EXPECT_EQ(dc.last_blit().destination, destination);
  std::string first;
  EXPECT_EQ(testing::PictureMismatches(dc, dc.ClientRect(), destination, {0, 0, 162, 20}, rig,
                                       kUntouched, first),
            0)
      << first;
}

TEST(PresentFrame, PaletteScreenDrawsPaletteSlotsThroughTheSlotMap) {
  DisplayRig rig(/*palette_screen=*/true);
  // Indices up to 249: those from 240 have no slot of their own and show slot 0's colour.
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(40, 30, 250)}, PatternColours())),
            OpenOutcome::kOpened);
  ASSERT_NE(rig.decoder.palette()->palette(), nullptr);
  ASSERT_NE(rig.decoder.palette()->slot_map(), nullptr);
  // The colour table holds the screen palette, so copying stream indices unchanged would
  // show other colours.
  const ColourEntry& unmapped = rig.decoder.palette()->bitmap_info()->colours[5];
  ASSERT_NE((Rgb{unmapped.red} << 16) | (Rgb{unmapped.green} << 8) | unmapped.blue, rig.Shown(5));

  MemoryDrawingContext dc(40, 30, kUntouched);
  PresentationInputs inputs = rig.Inputs(false, false);
  VideoRenderer().PresentFrame(dc, inputs, false);

  EXPECT_EQ(dc.realised_palette(), rig.decoder.palette()->palette());
  EXPECT_EQ(dc.palette_realisations(), 1);
  std::string first;
  EXPECT_EQ(testing::PictureMismatches(dc, dc.ClientRect(), dc.ClientRect(), dc.ClientRect(), rig,
                                       kUntouched, first),
            0)
      << first;
}

TEST(PresentFrame, TrueColourScreenRealisesNoPalette) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(16, 16);
  PresentationInputs inputs = rig.Inputs(false, false);
  VideoRenderer().PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 1);
  EXPECT_EQ(dc.palette_realisations(), 0);
}

// Without a frame to show only the info bar is drawn: the rest keeps the view's background.
TEST(PresentFrame, WithoutAFrameOnlyTheBarIsDrawn) {
  struct Case {
    const char* name;
    bool attach;     // a file handed to the decoder
    bool open;       // and the open completed
    bool has_frame;  // the file has a frame
  };
  for (const Case c : {Case{"no decoder", false, false, false}, Case{"not open", true, false, true},
                       Case{"no frame yet", true, true, false}}) {
    SCOPED_TRACE(c.name);
    DisplayRig rig;
    std::vector<testing::Picture> pictures;
    if (c.has_frame) pictures.push_back(PatternPicture(16, 16));
    const testing::Bytes clip = testing::ClipOf(pictures, PatternColours());
    if (c.open) {
      ASSERT_EQ(rig.Open(clip), OpenOutcome::kOpened);
    } else if (c.attach) {
      rig.decoder.Attach(std::make_unique<MemoryMediaSource>(clip), rig.decoder.CreatePalette(),
                         rig.decoder.CreateAudioOutput());
      DecodeError error = DecodeError::kNone;
      while (rig.decoder.DecodeNextChunk(error) != DecodeResult::kFrameReady) {
      }
      ASSERT_NE(rig.decoder.output_frame(), nullptr);
    }
    PresentationInputs inputs = rig.Inputs(true, false);
    if (!c.attach) inputs.decoder = nullptr;
    MemoryDrawingContext dc(64, 64, kUntouched);
    VideoRenderer().PresentFrame(dc, inputs, true);

    EXPECT_EQ(dc.blits(), 0);
    EXPECT_EQ(dc.strips_copied(), 1);
    int drawn_above = 0;
    for (int y = 0; y < 40; ++y) {
      for (int x = 0; x < 64; ++x) drawn_above += dc.Pixel(x, y) != kUntouched;
    }
    EXPECT_EQ(drawn_above, 0);
    EXPECT_EQ(dc.Pixel(0, 40), kWhite);  // the bar's top rule
  }
}

TEST(PresentFrame, APictureFromTheSeekersCacheIsDrawnInsteadOfTheDecodersFrame) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  // A kept frame of another size, in colours of its own.
  std::vector<std::uint8_t> indices(8 * 6);
  for (std::size_t i = 0; i < indices.size(); ++i) indices[i] = static_cast<std::uint8_t>(i % 3);
  RgbTable colours;
  colours.rgb[0] = {255, 0, 0};
  colours.rgb[1] = {0, 255, 0};
  colours.rgb[2] = {0, 0, 255};
  const ShownPicture kept{7, 8, 6, indices.data(), &colours, true};
  PresentationInputs inputs = rig.Inputs(false, true);
  inputs.picture = &kept;
  MemoryDrawingContext dc(40, 40, kUntouched);
  VideoRenderer().PresentFrame(dc, inputs, false);
  // Doubled and centred: 16 x 12 at (12, 14).
  EXPECT_EQ(dc.last_blit().destination, (Rect{12, 14, 28, 26}));
  for (int y = 0; y < 12; ++y) {
    for (int x = 0; x < 16; ++x) {
      const auto& rgb = colours.rgb[indices[static_cast<std::size_t>((y / 2) * 8 + x / 2)]];
      const Rgb expected = (Rgb{rgb[0]} << 16) | (Rgb{rgb[1]} << 8) | rgb[2];
      ASSERT_EQ(dc.Pixel(12 + x, 14 + y), expected) << x << ", " << y;
    }
  }
}

TEST(PresentFrame, TheStatisticsOverlayIsDrawnOverTheFrameNeverIntoIt) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(64, 48)}, PatternColours())),
            OpenOutcome::kOpened);
  const std::vector<std::uint8_t> before(rig.decoder.output_frame(),
                                         rig.decoder.output_frame() + 64 * 48);
  PresentationInputs inputs = rig.Inputs(true, false);
  inputs.show_statistics = true;
  inputs.statistics.lines[0] = "frame 1 / 1";
  inputs.statistics.lines[1] = "key";
  inputs.statistics.count = 2;
  MemoryDrawingContext dc(64, 72, kUntouched);
  VideoRenderer().PresentFrame(dc, inputs, true);

  EXPECT_EQ(dc.overlays_copied(), 1);
  EXPECT_EQ(dc.last_overlay_text().text, "key");
  // The box, 4 pixels from the corner: two lines of 14 and 3 above and below, 34 rows; 11
  // characters of 7 pixels and 3 on each side would be 83 wide, cut to the 56 the video area
  // leaves. The frame shows around it.
  EXPECT_EQ(dc.Pixel(4, 4), kBlack);
  EXPECT_EQ(dc.Pixel(59, 37), kBlack);
  EXPECT_EQ(dc.Pixel(60, 20), rig.Shown(before[static_cast<std::size_t>(20 * 64 + 60)]));
  EXPECT_EQ(dc.Pixel(30, 38), rig.Shown(before[static_cast<std::size_t>(38 * 64 + 30)]));
  EXPECT_EQ(dc.Pixel(5, 40), rig.Shown(before[static_cast<std::size_t>(40 * 64 + 5)]));
  EXPECT_EQ(dc.Pixel(2, 2), rig.Shown(before[2 * 64 + 2]));
  // The decoder's frame is what it was: screenshots and checksums never see the overlay.
  EXPECT_TRUE(std::equal(before.begin(), before.end(), rig.decoder.output_frame()));

  inputs.show_statistics = false;
  MemoryDrawingContext plain(64, 72, kUntouched);
  VideoRenderer().PresentFrame(plain, inputs, true);
  EXPECT_EQ(plain.overlays_copied(), 0);
}

TEST(PresentFrame, ClientWithNoRoomAboveTheBarShowsNoFrame) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(64, 20, kUntouched);
  PresentationInputs inputs = rig.Inputs(true, false);
  VideoRenderer().PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 0);
}

TEST(PresentFrame, FrameWhoseBitmapCannotBeHadIsSkippedAndTheNextOneDrawn) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(16, 16, kUntouched);
  PresentationInputs inputs = rig.Inputs(false, false);
  VideoRenderer renderer;
  dc.set_fail_frame_bitmap(true);
  renderer.PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 0);
  EXPECT_EQ(dc.Pixel(8, 8), kUntouched);
  dc.set_fail_frame_bitmap(false);
  renderer.PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 1);
}

// The desktop has no frame buffer, so DirectScreen on while playing still takes the bitmap
// road.
TEST(PresentFrame, DirectScreenWhilePlayingStillDrawsTheBitmap) {
  DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({PatternPicture(16, 16)}, PatternColours())),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(16, 16, kUntouched);
  PresentationInputs inputs = rig.Inputs(false, false, PlaybackState::kPlaying);
  inputs.direct_screen = true;
  VideoRenderer().PresentFrame(dc, inputs, false);
  EXPECT_EQ(dc.blits(), 1);
  std::string first;
  EXPECT_EQ(testing::PictureMismatches(dc, dc.ClientRect(), dc.ClientRect(), dc.ClientRect(), rig,
                                       kUntouched, first),
            0)
      << first;
}

}  // namespace
}  // namespace velmora
