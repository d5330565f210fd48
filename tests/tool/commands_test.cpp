// What korvex shows without files to sharpen: its help, version, the
// module's table, and the demo picture.
#include <gtest/gtest.h>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

std::string stdoutOf(const RunResult& run) { return std::string(run.out.begin(), run.out.end()); }

TEST(Commands, HelpAndVersionGoToStandardOutput) {
  struct Case {
    std::vector<std::string> arguments;
    std::string expected;
  };
  for (const Case& c :
       {Case{{"--help"}, "Usage: korvex [options] INPUT OUTPUT"}, Case{{"-h"}, "--threshold N"},
        Case{{"--version"}, "korvex "}, Case{{"--help", "--amount", "0", "a", "b"}, "Usage:"}}) {
    const RunResult run = runKorvex(c.arguments);
    EXPECT_EQ(run.exitStatus, 0) << c.arguments[0];
    EXPECT_NE(stdoutOf(run).find(c.expected), std::string::npos) << stdoutOf(run);
    EXPECT_EQ(run.err, "");
  }
}

// The labels are Shift-JIS in the module; the terminal gets UTF-8.
TEST(Commands, InfoShowsTheModulesTableDecoded) {
  const RunResult run = runKorvex({"--info", "--module", modulePath()});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string out = stdoutOf(run);
  for (const char* line : {"Module:       ", "Name:         ", "Information:  ",
                           "--amount     default  25, from 1 to 500  \xE9\x81\xA9\xE5\xBF\x9C\xE9\x87\x8F\n",
                           "--range      default  10, from 1 to 20  \xE7\xAF\x84\xE5\x9B\xB2\n",
                           "--threshold  default  50, from 0 to 500  \xE9\x96\xBE\xE5\x80\xA4\n"})
    EXPECT_NE(out.find(line), std::string::npos) << "no '" << line << "' in\n" << out;
}

TEST(Commands, TheDefaultModuleIsTheOneBesideTheTool) {
  const RunResult run = runKorvex({"--info"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string tool = toolPath();
  const std::string beside = tool.substr(0, tool.rfind('/')) + "/korvex.auf";
  EXPECT_NE(stdoutOf(run).find("Module:       " + beside + "\n"), std::string::npos) << stdoutOf(run);
}

// With no arguments: the sample before and after, side by side, details
// enlarged below, and the sharpened half must differ from the other.
TEST(Demo, WritesTheComparisonIntoTheCurrentFolder) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"demo"}}) {
    ScratchDirectory scratch;
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "korvex: wrote the demo, before and after sharpening, to " +
                           scratch.file("korvex-demo.png") + "\n");
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"korvex-demo.png"});

    const PngPicture sheet = decodePng(readFile(scratch.file("korvex-demo.png")));
    ASSERT_EQ(sheet.channels.size(), 3u);
    // Two 320x240 pictures a row, margins of 12 and labels of 22.
    ASSERT_EQ(sheet.width, 3 * 12 + 2 * 320);
    ASSERT_EQ(sheet.height, 3 * 12 + 2 * (22 + 240));
    int64_t differing = 0;
    for (int32_t y = 34; y < 34 + 240; ++y)
      for (int32_t x = 12; x < 12 + 320; ++x)
        for (const Plane& channel : sheet.channels) differing += channel.at(x, y) != channel.at(x + 332, y);
    EXPECT_GT(differing, 320 * 240 / 20) << "the sharpened half hardly differs";
  }
}

}  // namespace
}  // namespace korvex::tool_testing
