// What korvex shows without files to sharpen: its help, version, the
// module's table, and the demo picture.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <regex>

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
        Case{{"--help"}, "-y, --overwrite"}, Case{{"--help"}, "-map 1:a? -c:v prores_ks -c:a copy out.mov"},
        Case{{"--help"}, "--threads N      threads the module works on, 1 to 1024 (default: every core"},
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
  for (const char* line :
       {"Tool:         korvex ", "Module:       ", "Name:         ", "Information:  ", "Kernels:      ",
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

// Without files korvex does nothing but say how to use it, and where to
// see what it does.
TEST(Usage, WithoutFilesGoesToStandardErrorWithStatusTwo) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"-q"},
        std::vector<std::string>{"--amount", "30"}, std::vector<std::string>{"-y", "--threads", "2"}}) {
    ScratchDirectory scratch;
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err.rfind("Usage: korvex [options] INPUT OUTPUT\n", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("`korvex demo`"), std::string::npos) << run.err;
    EXPECT_TRUE(run.out.empty());
    EXPECT_TRUE(scratch.entries().empty());
  }
}

// The sample before and after, side by side, details enlarged below, and
// the sharpened half must differ from the other. An earlier demo is
// replaced only with -y.
TEST(Demo, WritesTheComparisonIntoTheCurrentFolder) {
  ScratchDirectory scratch;
  const RunResult run = runKorvex({"demo"}, {}, scratch.path());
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

  const Bytes first = readFile(scratch.file("korvex-demo.png"));
  const RunResult again = runKorvex({"demo"}, {}, scratch.path());
  EXPECT_EQ(again.exitStatus, 1);
  EXPECT_EQ(again.err, "korvex: korvex-demo.png: already exists; give -y (--overwrite) to replace it\n");
  const RunResult replaced = runKorvex({"-q", "-y", "demo"}, {}, scratch.path());
  EXPECT_EQ(replaced.exitStatus, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "");
  EXPECT_EQ(readFile(scratch.file("korvex-demo.png")), first);
}

// More threads than the process may use are capped at what it may use, with
// a note; the result is the same.
TEST(Threads, AboveTheUsableCoresAreCappedWithANote) {
  testing::SeededRandom random;
  std::string clip = "YUV4MPEG2 W40 H30 C420jpeg\nFRAME\n";
  for (int i = 0; i < 40 * 30 * 3 / 2; ++i) clip.push_back(static_cast<char>(random.uniform(0, 255)));
  const Bytes input(clip.begin(), clip.end());
  const RunResult plain = runKorvex({"-q", "-", "-"}, input);
  ASSERT_EQ(plain.exitStatus, 0) << plain.err;

  cpu_set_t everything, one;
  ASSERT_EQ(sched_getaffinity(0, sizeof everything, &everything), 0);
  const int cores = CPU_COUNT(&everything);
  CPU_ZERO(&one);
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &everything)) {
      CPU_SET(cpu, &one);
      break;
    }
  struct Case {
    cpu_set_t* affinity;
    int usable;
    std::string threads;
  };
  for (const Case& c : {Case{&everything, cores, "1000"}, Case{&one, 1, "2"}, Case{&one, 1, "1024"}}) {
    ASSERT_EQ(sched_setaffinity(0, sizeof *c.affinity, c.affinity), 0);
    const RunResult run = runKorvex({"--threads", c.threads, "-", "-"}, input);
    sched_setaffinity(0, sizeof everything, &everything);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::string plural = c.usable == 1 ? "" : "s";
    // The note, then the summary.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n') + 1),
              "korvex: --threads " + c.threads + ": this process may use " + std::to_string(c.usable) +
                  " core" + plural + "; working on " + std::to_string(c.usable) + " thread" + plural + "\n");
    EXPECT_EQ(run.out, plain.out);
  }
}

// The summary on stderr: frames per second for a stream of frames, none for
// one picture.
TEST(Summary, GivesFramesPerSecondOnlyForStreams) {
  testing::SeededRandom random;
  const Bytes png = encodePng(PngPicture{12, 9, 8, {randomPlane(12, 9, 8, random)}, false, "", ""});
  std::string stream = "YUV4MPEG2 W12 H8 C420jpeg\n";
  for (int frame = 0; frame < 2; ++frame) {
    stream += "FRAME\n";
    for (int i = 0; i < 12 * 8 * 3 / 2; ++i) stream.push_back(static_cast<char>(random.uniform(0, 255)));
  }
  struct Case {
    std::string input;
    Bytes bytes;
    std::string summary;  // a pattern of the whole of stderr
  };
  const Case cases[] = {
      {"in.png", png, R"(korvex: 1 picture of 12x9 in [0-9.]+ s, [0-9.]+% of pixels changed, to out\.png\n)"},
      {"in.y4m", Bytes(stream.begin(), stream.end()),
       R"(korvex: 2 frames of 12x8 in [0-9.]+ s \([0-9.]+ fps\), [0-9.]+% of pixels changed, to out\.y4m\n)"},
  };
  for (const Case& c : cases) {
    ScratchDirectory scratch;
    writeFile(scratch.file(c.input), c.bytes);
    const std::string output = "out" + c.input.substr(c.input.rfind('.'));
    const RunResult run = runKorvex({c.input, output}, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_TRUE(std::regex_match(run.err, std::regex(c.summary))) << run.err;
  }
}

// A terminal on standard input would wait for typing that never makes a
// stream: it is refused, as one on standard output is.
TEST(Terminal, OnStandardInputIsRefused) {
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
  if (terminal < 0) GTEST_SKIP() << "no pseudo-terminals here";
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  const std::string side = ptsname(terminal);
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(side.c_str(), O_RDWR | O_NOCTTY);
    dup2(fd, STDIN_FILENO);
    dup2(err[1], STDERR_FILENO);
    dup2(err[1], STDOUT_FILENO);
    execl(toolPath().c_str(), toolPath().c_str(), "-", "/dev/null", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(err[1]);
  std::string message;
  char buffer[256];
  for (ssize_t n; (n = read(err[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<size_t>(n));
  close(err[0]);
  int status = 0;
  waitpid(child, &status, 0);
  close(terminal);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  EXPECT_EQ(message, "korvex: stdin: is a terminal; pipe a stream or a picture in, or name an INPUT file\n");
}

}  // namespace
}  // namespace korvex::tool_testing
