// --frames FIRST:COUNT: parts of a stream, cut at any boundary and read from
// a file or a pipe, joined by the documented command, are the whole run's
// bytes; a range past the end is the header alone; bad ranges are refused.
#include <gtest/gtest.h>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

constexpr int kFrames = 7;

// 10-bit 4:2:2 whose frame headers carry parameters of their own, which must
// stay with their frames.
Bytes clip(testing::SeededRandom& random) {
  Y4mClip clip;
  clip.depth = 10;
  clip.header = "YUV4MPEG2 W38 H26 F25:1 Im A1:1 C422p10 XCOLORRANGE=FULL";
  for (int f = 0; f < kFrames; ++f) {
    clip.frameHeaders.push_back(f % 3 == 0 ? "FRAME" : "FRAME Ibpi XN=" + std::to_string(f));
    clip.frames.push_back(randomY4mFrame(38, 26, Y4mPlanes{10, 1, 0, false}, random));
  }
  return encodeY4m(clip);
}

// The command docs/cluster.md gives: the first part's header, then every
// part without its own.
constexpr char kJoin[] = "{ head -n 1 part-0.y4m; tail -q -n +2 part-*.y4m; } >joined.y4m";

TEST(FrameRanges, PartsAtAwkwardBoundariesJoinIntoTheWholeRun) {
  struct Split {
    const char* name;
    std::vector<std::string> ranges;
  };
  const std::vector<Split> splits = {
      {"one_frame_middle_last_frame_past_the_end", {"0:1", "1:5", "6:1", "7:"}},
      {"to_the_end_then_past_it", {"0:2", "2:", "9:4", "12:1"}},
      {"counts_beyond_the_end", {"0:3", "3:1", "4:100", "100:"}},
      {"empty_first_part", {"0:7", "7:1", "8:", "50:"}},
  };
  testing::SeededRandom random;
  const Bytes input = clip(random);
  for (const Split& split : splits) {
    SCOPED_TRACE(split.name);
    ScratchDirectory scratch;
    writeFile(scratch.file("clip.y4m"), input);
    ASSERT_EQ(runKorvex({"-q", "--amount", "200", "clip.y4m", "whole.y4m"}, {}, scratch.path()).exitStatus,
              0);
    for (size_t part = 0; part < split.ranges.size(); ++part) {
      SCOPED_TRACE(split.ranges[part]);
      const std::string name = "part-" + std::to_string(part) + ".y4m";
      // Every other part from a pipe, which is read through rather than sought.
      const bool piped = part % 2 == 1;
      const RunResult run =
          runKorvex({"--amount", "200", "--frames", split.ranges[part], piped ? "-" : "clip.y4m", name},
                    piped ? input : Bytes{}, scratch.path());
      ASSERT_EQ(run.exitStatus, 0) << run.err;
      const int64_t first = std::stoll(split.ranges[part]);
      const std::string note = "it has 7 frames, none in --frames " + split.ranges[part] + "; " + name +
                               " holds its stream header alone\n";
      EXPECT_EQ(run.err.find(note) != std::string::npos, first >= kFrames) << run.err;
    }
    const RunResult join = runShell(kJoin, scratch.path());
    ASSERT_EQ(join.exitStatus, 0) << join.err;
    EXPECT_EQ(readFile(scratch.file("joined.y4m")), readFile(scratch.file("whole.y4m")));
  }
}

TEST(FrameRanges, BadRangesAreRefusedWithWhatIsWrong) {
  struct Case {
    std::string range;
    const char* input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"3", "clip.y4m", "--frames 3: give FIRST:COUNT, or FIRST: for every frame from FIRST on"},
      {":4", "clip.y4m", "--frames :4: FIRST is missing; frames count from 0"},
      {"a:2", "clip.y4m", "--frames FIRST: 'a' is not a whole number"},
      {"-1:2", "clip.y4m", "--frames FIRST -1 is out of range: 0 to 2147483647"},
      {"2:0", "clip.y4m", "--frames COUNT 0 is out of range: 1 to 2147483647"},
      {"2:x", "clip.y4m", "--frames COUNT: 'x' is not a whole number"},
      {"1:2:3", "clip.y4m", "--frames COUNT: '2:3' is not a whole number"},
      {"99999999999:1", "clip.y4m", "--frames FIRST: 99999999999 is far out of range"},
      {"0:1", "demo", "--frames takes a YUV4MPEG2 INPUT, not the demo"},
      {"0:1", "pic.png", "pic.png: is a PNG picture; --frames 0:1 takes a YUV4MPEG2 stream"},
  };
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("clip.y4m"), clip(random));
  writeFile(scratch.file("pic.png"),
            encodePng(PngPicture{8, 8, 8, {randomPlane(8, 8, 8, random)}, false, "", ""}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range + " " + c.input);
    std::vector<std::string> arguments = {"--frames", c.range, c.input};
    if (std::string(c.input) != "demo") arguments.push_back("out");
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err.rfind("korvex: " + c.message, 0), 0u) << run.err;
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"clip.y4m", "pic.png"}));
  }
}

}  // namespace
}  // namespace korvex::tool_testing
