// Presenting frames of a size already seen, with the info bar, allocates nothing.
#include <gtest/gtest.h>

#include "display/memory/memory_drawing_context.h"
#include "display/video_renderer.h"
#include "tests/display/display_rig.h"
#include "tests/video/support/counting_allocator.h"

namespace velmora {
namespace {

// One drawing context and renderer serve both zoom settings, so blits add up over the whole test.
TEST(SteadyState, PresentingAgainAllocatesNothing) {
  testing::DisplayRig rig;
  ASSERT_EQ(rig.Open(testing::ClipOf({testing::PatternPicture(162, 20)}, testing::PatternColours(),
                                     true)),
            OpenOutcome::kOpened);
  MemoryDrawingContext dc(200, 80);
  VideoRenderer renderer;
  for (const bool zoom : {false, true}) {
    PresentationInputs inputs = rig.Inputs(true, zoom, PlaybackState::kPlaying);
    inputs.status_text = "0:01 / 0:30";
    inputs.progress_permille = 300;
    renderer.PresentFrame(dc, inputs, true);  // the first drawing makes the bitmaps
    // The count is taken after the first presentation, so only the ten repeats are held to zero
    // allocations.
    const std::uint64_t before = testing::AllocationCount();
    for (int i = 0; i < 10; ++i) {
      // Index 3 is the last digit of the seconds: the text runs from 0:00 to 0:09 without changing
      // length.
      inputs.status_text[3] = static_cast<char>('0' + i);
      inputs.progress_permille = static_cast<std::uint32_t>(300 + i);
      renderer.PresentFrame(dc, inputs, true);
    }
    EXPECT_EQ(testing::AllocationCount(), before) << "zoom " << zoom;
    // Each pass presents 1 + 10 frames, so the total is 11 after the first and 22 after the
    // second.
    EXPECT_EQ(dc.blits(), zoom ? 22 : 11);
  }
}

}  // namespace
}  // namespace velmora
