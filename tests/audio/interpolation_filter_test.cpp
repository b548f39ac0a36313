/*
 * Checks the interpolation filter sample by sample: hand-computed first outputs, the level
 * constant inputs settle at, the input limit, the output range and the reset. The filter carries
 * history from one Step to the next, so each case starts with a new filter and the order of inputs
 * matters.
 */
#include "audio/interpolation_filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace velmora {
namespace {

// Takes the filter by reference, so its history lasts after the call and a second Feed continues
// from it.
std::vector<std::int32_t> Feed(InterpolationFilter& filter, const std::vector<std::int32_t>& in) {
  std::vector<std::int32_t> out;
  for (const std::int32_t x : in) out.push_back(filter.Step(x));
  return out;
}

// Outputs worked out by hand from the step list: every product floored on its own.
TEST(InterpolationFilter, FirstOutputsOfAHeldPulseAndAStep) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> input;
    std::vector<std::int32_t> output;
  };
  const std::vector<Case> cases = {
      {"held pulse",
       {10000, 10000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {717, 2453, 4279, 5458, 5108, 3172, 949, -544, -1035, -809, -326, 67}},
      {"step",
       std::vector<std::int32_t>(12, 10000),
       {717, 2453, 4996, 7911, 10105, 11087, 11060, 10549, 10029, 9743, 9707, 9816}},
      {"alternating pairs at the limit",
       {25000, 25000, -25000, -25000, 25000, 25000, -25000, -25000},
       {1794, 6136, 8907, 7512, 3863, 417, -1492, -1779}},
  };
  for (const Case& c : cases) {
    InterpolationFilter filter;
    EXPECT_EQ(Feed(filter, c.input), c.output) << c.name;
  }
}

// The DC gain is just under 1 and each term is floored, so constants settle a little low.
TEST(InterpolationFilter, ConstantsSettleJustBelowThemselves) {
  struct Case {
    std::int32_t input;
    std::int32_t settled;
  };
  // Flooring rounds towards minus infinity, so -1 drifts down to -10 while 0 stays exactly 0.
  for (const Case c : {Case{0, 0}, Case{10000, 9986}, Case{-1, -10}, Case{-25000, -24996}}) {
    InterpolationFilter filter;
    std::int32_t last = 0;
    for (int i = 0; i < 400; ++i) last = filter.Step(c.input);
    EXPECT_EQ(last, c.settled) << c.input;
  }
}

TEST(InterpolationFilter, LimitsInputsTo25000) {
  EXPECT_EQ(InterpolationFilter::Limit(30000), 25000);
  EXPECT_EQ(InterpolationFilter::Limit(-32768), -25000);
  EXPECT_EQ(InterpolationFilter::Limit(25000), 25000);
  EXPECT_EQ(InterpolationFilter::Limit(-24999), -24999);
}

// Worst-case inputs within the limit never leave 16 bits.
TEST(InterpolationFilter, OutputStaysInsideSixteenBitsForLimitedInputs) {
  InterpolationFilter filter;
  std::mt19937 random(7);
  for (int i = 0; i < 200000; ++i) {
    // One random bit picks either extreme, and the fixed seed repeats the same sequence on every
    // run.
    const std::int32_t x = (random() & 2) != 0 ? 25000 : -25000;
    const std::int32_t y = filter.Step(x);
    ASSERT_GE(y, -32768);
    ASSERT_LE(y, 32767);
  }
}

TEST(InterpolationFilter, ResetClearsTheHistory) {
  InterpolationFilter filter;
  // Leaves non-zero history behind, so that Reset has something to clear.
  Feed(filter, {1000, -2000, 3000});
  filter.Reset();
  InterpolationFilter fresh;
  EXPECT_EQ(Feed(filter, {500, 500, 500}), Feed(fresh, {500, 500, 500}));
}

}  // namespace
}  // namespace velmora
