// The info bar's text and progress, and the enabling of the transport commands.
#include <gtest/gtest.h>

#include "app/core/command_state.h"
#include "app/core/status_line.h"

namespace velmora {
namespace {

// Drives the info bar's text and progress through clips of given length, rate and frame, and
// checks a table of command enablings by state. The rows of this type are steps of one clip on one
// line object, so their order matters: whether a step rebuilds depends on those before it. Time is
// (frame - 1) / rate, rounded: frame 6 is 0.5 s and shows 00:01.
struct Shown {
  std::uint32_t frame;
  const char* text;
  std::uint32_t permille;
  bool rebuilt;
};

TEST(StatusLineTest, TenFramesASecondForThirtySeconds) {
  StatusLine line;
  PresentationInputs out;
  // Progress matches (frame - 1) * 1000 / 299 cut to a whole number: frame 16 gives 15000 / 299 =
  // 50. Frame 301 stays at 1000.
  const Shown steps[] = {
      {0, " 00:00 / 00:30", 0, true},      {1, " 00:00 / 00:30", 0, true},
      {2, " 00:00 / 00:30", 0, false},     {5, " 00:00 / 00:30", 0, false},
      {6, " 00:01 / 00:30", 16, true},     {7, " 00:01 / 00:30", 16, false},
      {15, " 00:01 / 00:30", 16, false},   {16, " 00:02 / 00:30", 50, true},
      {300, " 00:30 / 00:30", 1000, true}, {301, " 00:30 / 00:30", 1000, true},
  };
  for (const Shown& step : steps) {
    // Cleared so that a true afterwards can only come from this call.
    out.info_bar_dirty = false;
    line.Update(true, 300, 10.0f, step.frame, out);
    EXPECT_EQ(out.status_text, step.text) << "frame " << step.frame;
    EXPECT_EQ(out.progress_permille, step.permille) << "frame " << step.frame;
    EXPECT_EQ(out.info_bar_dirty, step.rebuilt) << "frame " << step.frame;
  }
}

TEST(StatusLineTest, FilesWithoutTimeOrFrames) {
  struct Case {
    bool open;
    std::uint32_t count;
    float rate;
    std::uint32_t frame;
    const char* text;
  };
  // A rate of 0.05 counts as no rate: 299 frames at that speed would otherwise last 5980 seconds.
  for (const Case c :
       {Case{false, 300, 10.0f, 5, " 00:00 / 00:00"}, Case{true, 1, 10.0f, 1, " 00:00 / 00:00"},
        Case{true, 0, 10.0f, 0, " 00:00"}, Case{true, 300, 0.05f, 40, " 00:00 / 00:00"},
        Case{true, 300, 0.0f, 40, " 00:00 / 00:00"}}) {
    StatusLine line;
    PresentationInputs out;
    // A leftover value, so that the 0 expected below must have been written by the call.
    out.progress_permille = 77;
    line.Update(c.open, c.count, c.rate, c.frame, out);
    EXPECT_EQ(out.status_text, c.text);
    EXPECT_EQ(out.progress_permille, 0u);
  }
}

TEST(StatusLineTest, LongClipsShowMinutes) {
  StatusLine line;
  PresentationInputs out;
  line.Update(true, 36001, 10.0f, 18001, out);  // an hour at 10 fps, half way
  EXPECT_EQ(out.status_text, " 30:00 / 60:00");
  EXPECT_EQ(out.progress_permille, 500u);
}

TEST(CommandStateTest, EnablingFollowsTheState) {
  using S = PlaybackState;
  // Differs from the five results expected below, so a returned fallback cannot be mistaken for
  // one of them.
  const CommandEnabling unchanged{true, false, true};
  EXPECT_EQ(EnablingOf(S::kNone, unchanged), (CommandEnabling{false, false, false}));
  EXPECT_EQ(EnablingOf(S::kReady, unchanged), (CommandEnabling{true, true, false}));
  EXPECT_EQ(EnablingOf(S::kPlaying, unchanged), (CommandEnabling{false, true, true}));
  EXPECT_EQ(EnablingOf(S::kPaused, unchanged), (CommandEnabling{true, true, true}));
  EXPECT_EQ(EnablingOf(S::kStopped, unchanged), (CommandEnabling{true, true, false}));
  EXPECT_EQ(EnablingOf(static_cast<S>(9), unchanged), unchanged);
}

}  // namespace
}  // namespace velmora
