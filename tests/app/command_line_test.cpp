// velmora's command line: options, and paths as launchers hand them over.
#include <gtest/gtest.h>

#include "app/core/command_line.h"

namespace velmora {
namespace {

// Runs each case twice, through the cleaning function alone and through the whole parser, so a
// parser that stopped cleaning its file argument would fail too.
TEST(CommandLineTest, PathsLoseTheirQuotesButNothingElse) {
  // 1 + 400 + 9 = 410 characters, longer than a 260-character path buffer would hold.
  const std::string long_path = "/" + std::string(400, 'a') + "/clip.vlm";
  // Text after the closing quote is dropped, and a path whose closing quote is missing runs to the
  // end of the argument.
  const std::pair<std::string, std::string> cases[] = {
      {"clip.vlm", "clip.vlm"},
      {"\"/media/my clips/clip.vlm\"", "/media/my clips/clip.vlm"},
      {"\"clip.vlm\" -extra", "clip.vlm"},
      {"\"clip.vlm", "clip.vlm"},
      {long_path, long_path},  // never cut short
  };
  for (const auto& [given, opened] : cases) {
    EXPECT_EQ(CleanPathArgument(given), opened) << given;
    EXPECT_EQ(ParseCommandLine({given}).options.file, opened);
  }
}

TEST(CommandLineTest, ScriptOptions) {
  const ParsedCommandLine parsed =
      ParseCommandLine({"--quit-at-end", "--speed", "max", "--report", "--framecrc", "a.vlm"});
  ASSERT_TRUE(parsed.error.empty());
  EXPECT_TRUE(parsed.options.quit_at_end);
  // The speed is the index into kSpeedLabels: "max" gives 3 and "x0.5" gives 0.
  EXPECT_EQ(parsed.options.speed, 3);
  EXPECT_TRUE(parsed.options.report);
  EXPECT_TRUE(parsed.options.framecrc);
  EXPECT_EQ(parsed.options.file, "a.vlm");
  EXPECT_EQ(ParseCommandLine({"--speed=x0.5"}).options.speed, 0);
  // A lone "--" ends the options, so a file whose name starts with dashes can still be opened.
  EXPECT_EQ(ParseCommandLine({"--", "--odd-name.vlm"}).options.file, "--odd-name.vlm");
  EXPECT_EQ(ParseCommandLine({"--device", "e10", "a.vlm"}).options.device, "e10");
  EXPECT_EQ(ParseCommandLine({"--device=list"}).options.device, "list");
}

TEST(CommandLineTest, AScreenshotOfAFrame) {
  const ParsedCommandLine parsed =
      ParseCommandLine({"--screenshot-at", "110", "out.png", "--screenshot-scale", "2", "a.vlm"});
  ASSERT_TRUE(parsed.error.empty()) << parsed.error;
  // --screenshot-at takes two values, the frame and the output file; a.vlm is therefore still read
  // as the clip.
  EXPECT_EQ(parsed.options.screenshot_frame, 110u);
  EXPECT_EQ(parsed.options.screenshot_out, "out.png");
  EXPECT_EQ(parsed.options.screenshot_scale, 2);
  EXPECT_EQ(parsed.options.file, "a.vlm");
  EXPECT_EQ(ParseCommandLine({"a.vlm"}).options.screenshot_scale, 1);
}

TEST(CommandLineTest, MistakesAreNamed) {
  // Each row must give an error text, whatever its wording. The frame must be a whole number from
  // 1 up, and 99999999999 does not fit in 32 bits. A screenshot also needs both an output and a
  // clip, and a scale means nothing without a screenshot.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--speed"},
        {"--speed", "x3"},
        {"--fast"},
        {"a.vlm", "b.vlm"},
        {"--device"},
        {"--device="},
        {"--screenshot-at", "0", "o.png", "a.vlm"},
        {"--screenshot-at", "12x", "o.png", "a.vlm"},
        {"--screenshot-at", "-3", "o.png", "a.vlm"},
        {"--screenshot-at", "99999999999", "o.png", "a.vlm"},
        {"--screenshot-at", "5", "o.png"},
        {"--screenshot-at", "5"},
        {"--screenshot-scale", "2", "a.vlm"},
        {"--screenshot-at", "5", "o.png", "--screenshot-scale", "9", "a.vlm"}}) {
    EXPECT_FALSE(ParseCommandLine(arguments).error.empty()) << arguments.front();
  }
  EXPECT_NE(CommandLineHelp().find("--framecrc"), std::string::npos);
  EXPECT_NE(CommandLineHelp().find("--device"), std::string::npos);
}

}  // namespace
}  // namespace velmora
