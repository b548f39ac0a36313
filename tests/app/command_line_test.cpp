// velmora's command line: options, and paths as launchers hand them over.
#include <gtest/gtest.h>

#include "app/core/command_line.h"

namespace velmora {
namespace {

TEST(CommandLineTest, PathsLoseTheirQuotesButNothingElse) {
  const std::string long_path = "/" + std::string(400, 'a') + "/clip.vlm";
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
  EXPECT_EQ(parsed.options.speed, 3);
  EXPECT_TRUE(parsed.options.report);
  EXPECT_TRUE(parsed.options.framecrc);
  EXPECT_EQ(parsed.options.file, "a.vlm");
  EXPECT_EQ(ParseCommandLine({"--speed=x0.5"}).options.speed, 0);
  EXPECT_EQ(ParseCommandLine({"--", "--odd-name.vlm"}).options.file, "--odd-name.vlm");
  EXPECT_EQ(ParseCommandLine({"--device", "e10", "a.vlm"}).options.device, "e10");
  EXPECT_EQ(ParseCommandLine({"--device=list"}).options.device, "list");
}

TEST(CommandLineTest, MistakesAreNamed) {
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"--speed"},
                                                    {"--speed", "x3"},
                                                    {"--fast"},
                                                    {"a.vlm", "b.vlm"},
                                                    {"--device"},
                                                    {"--device="}}) {
    EXPECT_FALSE(ParseCommandLine(arguments).error.empty()) << arguments.front();
  }
  EXPECT_NE(CommandLineHelp().find("--framecrc"), std::string::npos);
  EXPECT_NE(CommandLineHelp().find("--device"), std::string::npos);
}

}  // namespace
}  // namespace velmora
