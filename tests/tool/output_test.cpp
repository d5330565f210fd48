// Where the result goes: an existing file replaced only when asked, a
// symlink written through, a device written directly, a name that says
// another format refused, no temporary file left however the run ends, and
// a reader that stops early ending the run quietly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "tests/tool/media_fixtures.h"
#include "tool/interrupts.h"
#include "tool/output_file.h"

namespace korvex::tool_testing {
namespace {

constexpr char kHeader[] = "YUV4MPEG2 W16 H8 F25:1 C420jpeg";
constexpr size_t kFrameBytes = 16 * 8 + 2 * 8 * 4;

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Bytes clip(int frames, testing::SeededRandom& random) {
  Bytes bytes = text(std::string(kHeader) + "\n");
  for (int f = 0; f < frames; ++f) {
    const Bytes header = text("FRAME\n");
    bytes.insert(bytes.end(), header.begin(), header.end());
    for (size_t i = 0; i < kFrameBytes; ++i) bytes.push_back(static_cast<uint8_t>(random.uniform(0, 255)));
  }
  return bytes;
}

// What korvex makes of the clip, written to standard output.
Bytes sharpened(const Bytes& input) {
  const RunResult run = runKorvex({"-q", "-", "-"}, input);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  return run.out;
}

mode_t modeOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 07777;
}

std::string linkTarget(const std::string& path) {
  char target[PATH_MAX] = {};
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
}

TEST(ExistingOutput, IsReplacedOnlyWithOverwriteKeepingItsMode) {
  testing::SeededRandom random;
  const Bytes input = clip(2, random);
  const Bytes expected = sharpened(input);
  struct Case {
    std::vector<std::string> options;
    mode_t mode;
    bool replaced;
  };
  for (const Case& c : {Case{{}, 0640, false}, Case{{"-y"}, 0640, true}, Case{{"--overwrite"}, 0604, true},
                        Case{{"-y"}, 0444, true}}) {
    SCOPED_TRACE((c.options.empty() ? "no option" : c.options[0]) + " on mode " + std::to_string(c.mode));
    ScratchDirectory scratch;
    writeFile(scratch.file("in.y4m"), input);
    writeFile(scratch.file("out.y4m"), text("what was there"));
    chmod(scratch.file("out.y4m").c_str(), c.mode);
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"-q", "in.y4m", "out.y4m"});
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(readFile(scratch.file("out.y4m")), c.replaced ? expected : text("what was there"));
    EXPECT_EQ(modeOf(scratch.file("out.y4m")), c.mode);
    EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"in.y4m", "out.y4m"}));
    if (c.replaced) {
      EXPECT_EQ(run.exitStatus, 0) << run.err;
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_EQ(run.exitStatus, 1);
      EXPECT_EQ(run.err, "korvex: out.y4m: already exists; give -y (--overwrite) to replace it\n");
    }
  }
}

// The link stays as it was; the file it leads to gets the result, through
// one or two links, relative or absolute, existing or not yet.
TEST(SymlinkedOutput, IsWrittenThroughToItsTarget) {
  testing::SeededRandom random;
  const Bytes input = clip(2, random);
  const Bytes expected = sharpened(input);
  struct Case {
    const char* name;
    bool targetExists;
    bool twoLinks;
    bool absolute;
  };
  for (const Case& c : {Case{"relative", true, false, false}, Case{"absolute", true, false, true},
                        Case{"chain", true, true, false}, Case{"dangling", false, false, false}}) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    writeFile(scratch.file("in.y4m"), input);
    mkdir(scratch.file("sub").c_str(), 0755);
    if (c.targetExists) writeFile(scratch.file("sub/target.y4m"), text("old contents"));
    const std::string target = c.absolute ? scratch.file("sub/target.y4m") : "sub/target.y4m";
    ASSERT_EQ(symlink(target.c_str(), scratch.file(c.twoLinks ? "first.y4m" : "link.y4m").c_str()), 0);
    if (c.twoLinks) {
      ASSERT_EQ(symlink("first.y4m", scratch.file("link.y4m").c_str()), 0);
    }

    const RunResult run = runKorvex({"-q", "-y", "in.y4m", "link.y4m"}, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(linkTarget(scratch.file(c.twoLinks ? "first.y4m" : "link.y4m")), target);
    EXPECT_EQ(readFile(scratch.file("sub/target.y4m")), expected);
    const std::vector<std::string> entries =
        c.twoLinks ? std::vector<std::string>{"first.y4m", "in.y4m", "link.y4m", "sub"}
                   : std::vector<std::string>{"in.y4m", "link.y4m", "sub"};
    EXPECT_EQ(scratch.entries(), entries);
  }
}

TEST(SymlinkedOutput, ToAnExistingFileNeedsOverwrite) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), clip(1, random));
  writeFile(scratch.file("target.y4m"), text("old contents"));
  ASSERT_EQ(symlink("target.y4m", scratch.file("link.y4m").c_str()), 0);
  const RunResult run = runKorvex({"in.y4m", "link.y4m"}, {}, scratch.path());
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.err, "korvex: link.y4m: already exists; give -y (--overwrite) to replace it\n");
  EXPECT_EQ(readFile(scratch.file("target.y4m")), text("old contents"));
}

TEST(DeviceOutput, IsWrittenDirectly) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), clip(2, random));
  for (const char* device : {"/dev/null", "/dev/zero"}) {
    const RunResult run = runKorvex({"-q", "in.y4m", device}, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 0) << device << ": " << run.err;
    EXPECT_EQ(run.err, "");
  }
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"in.y4m"});
}

TEST(NamedPipeOutput, IsWrittenDirectly) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Bytes input = clip(3, random);
  writeFile(scratch.file("in.y4m"), input);
  const RunResult run =
      runShell("mkfifo pipe && { cat pipe > copy.y4m & } && '" + toolPath() + "' -q in.y4m pipe && wait",
               scratch.path());
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(readFile(scratch.file("copy.y4m")), sharpened(input));
}

// Names of korvex's own descriptors are the descriptors: written directly,
// as - is, with no file to create beside them.
TEST(DescriptorOutput, IsWrittenDirectly) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Bytes input = clip(3, random);
  writeFile(scratch.file("in.y4m"), input);
  const Bytes expected = sharpened(input);
  for (const char* name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1"}) {
    const RunResult run = runKorvex({"-q", "in.y4m", name}, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 0) << name << ": " << run.err;
    EXPECT_EQ(run.out, expected) << name;
  }
  const RunResult toThree = runShell("'" + toolPath() + "' -q in.y4m /dev/fd/3 3>copy.y4m", scratch.path());
  EXPECT_EQ(toThree.exitStatus, 0) << toThree.err;
  EXPECT_EQ(readFile(scratch.file("copy.y4m")), expected);
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"copy.y4m", "in.y4m"}));
}

struct ClosedCase {
  const char* name;
  const char* command;  // after the tool's path
  int exitStatus;
  const char* message;
};

// A descriptor the caller closed is named as closed, and the input file
// never takes its place.
TEST(ClosedStream, IsNamedAsClosed) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), clip(1, random));
  for (const ClosedCase& c :
       {ClosedCase{"stdout", " in.y4m - >&-", 2,
                   "korvex: stdout: is closed; send it into a pipe or a file, or name an OUTPUT file\n"},
        ClosedCase{"/dev/stdout", " in.y4m /dev/stdout >&-", 2,
                   "korvex: /dev/stdout: is closed; send it into a pipe or a file, or name an OUTPUT file\n"},
        // Closed outright, and above the descriptors a build tool may hand
        // down open, so that the input never lands on it.
        ClosedCase{"/dev/fd/9", " in.y4m /dev/fd/9 9>&-", 2,
                   "korvex: /dev/fd/9: is not an open descriptor of korvex; name an OUTPUT file, or - for "
                   "stdout\n"},
        ClosedCase{"stdin", " - out.y4m <&-", 2,
                   "korvex: stdin: is closed; pipe a stream or a picture in, or name an INPUT file\n"}}) {
    const RunResult run = runShell("'" + toolPath() + "'" + c.command, scratch.path());
    EXPECT_EQ(run.exitStatus, c.exitStatus) << c.name;
    EXPECT_EQ(run.err, c.message) << c.name;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"in.y4m"}) << c.name;
  }
}

struct NameCase {
  const char* output;
  bool fromStdin;
  bool png;
  std::string message;  // empty: accepted, written in the input's format
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.output; }

class OutputName : public ::testing::TestWithParam<NameCase> {};

// A name that promises another format is refused with the pipe that makes
// it; one without an extension, or with one korvex does not know, is the
// input's format.
TEST_P(OutputName, SaysTheFormatOrIsRefusedWithThePipeToUse) {
  const NameCase& c = GetParam();
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Bytes input = c.png ? encodePng(PngPicture{12, 9, 8, {randomPlane(12, 9, 8, random)}, false, "", ""})
                            : clip(1, random);
  const std::string inputName = c.png ? "in.png" : "in.y4m";
  writeFile(scratch.file(inputName), input);
  const RunResult run = runKorvex({"-q", c.fromStdin ? "-" : inputName, c.output},
                                  c.fromStdin ? input : Bytes{}, scratch.path());
  if (c.message.empty()) {
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    const Bytes written = readFile(scratch.file(c.output));
    const std::string magic = c.png ? "\x89PNG" : "YUV4MPEG2";
    EXPECT_EQ(std::string(written.begin(), written.begin() + static_cast<std::ptrdiff_t>(magic.size())),
              magic);
    return;
  }
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.err, "korvex: " + c.message + "\n");
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{inputName});
}

INSTANTIATE_TEST_SUITE_P(
    Names, OutputName,
    ::testing::Values(
        NameCase{
            "out.mp4", false, false,
            "out.mp4: korvex writes YUV4MPEG2, not .mp4; let ffmpeg make it: korvex in.y4m - | ffmpeg -i - "
            "out.mp4"},
        NameCase{
            "out.MKV", true, false,
            "out.MKV: korvex writes YUV4MPEG2, not .mkv; let ffmpeg make it: ffmpeg -i IN -f yuv4mpegpipe - "
            "| korvex - - | ffmpeg -i - -i IN -map 0:v -map 1:a? -c:a copy out.MKV"},
        NameCase{
            "out.jpg", false, false,
            "out.jpg: korvex writes YUV4MPEG2, not .jpg; let ffmpeg make it: korvex in.y4m - | ffmpeg -i - "
            "out-%04d.jpg"},
        NameCase{"out.jpeg", false, true,
                 "out.jpeg: korvex writes PNG, not .jpeg; let ffmpeg make it: korvex in.png - | ffmpeg -f "
                 "png_pipe -i - out.jpeg"},
        NameCase{
            "out.tif", false, true,
            "out.tif: korvex writes PNG, not .tif; let ffmpeg make it: korvex in.png - | ffmpeg -f png_pipe "
            "-i - out.tif"},
        NameCase{"out.webm", false, true,
                 "out.webm: korvex writes PNG, not .webm; let ffmpeg make it: korvex in.png - | ffmpeg -f "
                 "png_pipe -i - out.webm"},
        NameCase{"out", false, false, ""}, NameCase{"out", true, true, ""},
        NameCase{"out.Y4M", true, false, ""}, NameCase{"out.sharp", false, true, ""}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
      std::string name = std::string(info.param.output) + (info.param.png ? "_from_png" : "_from_y4m") +
                         (info.param.fromStdin ? "_stdin" : "");
      for (char& ch : name)
        if (ch == '.') ch = '_';
      return name;
    });

// korvex reading the first frame from a pipe this test holds, stopped in the
// middle of its run, with its output file open.
class HeldRun {
 public:
  HeldRun(const ScratchDirectory& scratch, const std::vector<int>& ignored, bool namedTemporary,
          const std::vector<std::string>& options = {}, const std::string& input = "-") {
    int feed[2];
    if (pipe(feed) != 0 || pipe(err_) != 0) throw std::runtime_error("pipe failed");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(feed[0], STDIN_FILENO);
      dup2(err_[1], STDERR_FILENO);
      for (int fd : {feed[0], feed[1], err_[0], err_[1]}) close(fd);
      for (int signal : ignored) ::signal(signal, SIG_IGN);
      const rlimit noCore{0, 0};
      setrlimit(RLIMIT_CORE, &noCore);
      if (namedTemporary) setenv("KORVEX_NO_TMPFILE", "1", 1);
      if (chdir(scratch.path().c_str()) != 0) _exit(126);
      std::vector<std::string> arguments = {toolPath()};
      arguments.insert(arguments.end(), options.begin(), options.end());
      arguments.insert(arguments.end(), {"-q", input, "out.y4m"});
      std::vector<char*> argv;
      for (std::string& a : arguments) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(feed[0]);
    close(err_[1]);
    feed_ = feed[1];
  }
  ~HeldRun() {
    if (feed_ >= 0) close(feed_);
    close(err_[0]);
    if (pid_ > 0 && !waited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  pid_t pid() const { return pid_; }
  void feed(const Bytes& bytes) {
    ASSERT_EQ(write(feed_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void endInput() {
    close(feed_);
    feed_ = -1;
  }
  // Whether korvex has a file open in the folder, named or not.
  bool writingIn(const std::string& folder) const {
    for (int fd = 3; fd < 64; ++fd) {
      char target[PATH_MAX] = {};
      const std::string link = "/proc/" + std::to_string(pid_) + "/fd/" + std::to_string(fd);
      const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
      if (length > 0 && std::string(target).rfind(folder + "/", 0) == 0) return true;
    }
    return false;
  }
  // Whether ready() comes true within ten seconds, asked every 5 ms.
  static bool eventually(const std::function<bool()>& ready) {
    for (int tries = 0; tries < 2000; ++tries) {
      if (ready()) return true;
      usleep(5000);
    }
    return false;
  }
  // Whether korvex's first thread is in this system call now (its number,
  // as /proc shows it, with its first argument).
  bool inSystemCall(const std::string& call) const {
    std::ifstream file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string number, first;
    file >> number >> first;
    return call == number + " " + first;
  }
  int wait() {
    int status = 0;
    waitpid(pid_, &status, 0);
    waited_ = true;
    return status;
  }
  // What korvex wrote on stderr, once it has ended.
  std::string err() {
    std::string text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(err_[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(got));
    return text;
  }

 private:
  pid_t pid_ = -1;
  int err_[2] = {-1, -1};
  int feed_ = -1;
  bool waited_ = false;
};

struct SignalCase {
  const char* name;
  int signal;
  std::vector<int> ignoredByParent;
  bool namedTemporary;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

class Signalled : public ::testing::TestWithParam<SignalCase> {};

// A signal the run was started ignoring (nohup, a background job) lets it
// finish the whole stream; any other ends it with no temporary file left,
// the unnamed one even after SIGKILL.
TEST_P(Signalled, EndsWithNothingLeftOrFinishesWhenTheParentIgnoredIt) {
  const SignalCase& c = GetParam();
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Bytes input = clip(3, random);
  const size_t firstFrameEnd = std::string(kHeader).size() + 1 + 6 + kFrameBytes;
  HeldRun run(scratch, c.ignoredByParent, c.namedTemporary);
  run.feed(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(firstFrameEnd)));
  ASSERT_TRUE(run.eventually([&] { return run.writingIn(scratch.path()); }))
      << "korvex never opened its output";
  EXPECT_EQ(scratch.entries().size(), c.namedTemporary ? 1u : 0u);
  kill(run.pid(), c.signal);

  const bool ignored =
      std::find(c.ignoredByParent.begin(), c.ignoredByParent.end(), c.signal) != c.ignoredByParent.end();
  if (ignored) {
    run.feed(Bytes(input.begin() + static_cast<std::ptrdiff_t>(firstFrameEnd), input.end()));
    run.endInput();
  }
  const int status = run.wait();
  if (ignored) {
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.y4m"});
    EXPECT_EQ(readFile(scratch.file("out.y4m")), sharpened(input));
  } else {
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signals, Signalled,
    ::testing::Values(SignalCase{"interrupt", SIGINT, {}, false}, SignalCase{"terminate", SIGTERM, {}, false},
                      SignalCase{"kill", SIGKILL, {}, false}, SignalCase{"quit", SIGQUIT, {}, false},
                      SignalCase{"interrupt_named", SIGINT, {}, true},
                      SignalCase{"terminate_named", SIGTERM, {}, true},
                      SignalCase{"quit_named", SIGQUIT, {}, true},
                      SignalCase{"hangup_named", SIGHUP, {}, true},
                      SignalCase{"hangup_ignored", SIGHUP, {SIGHUP}, false},
                      SignalCase{"hangup_ignored_named", SIGHUP, {SIGHUP}, true},
                      SignalCase{"interrupt_ignored_named", SIGINT, {SIGINT, SIGQUIT}, true}),
    [](const ::testing::TestParamInfo<SignalCase>& info) { return std::string(info.param.name); });

enum class Waiting { kPipeBeforeItsHeader, kNamedPipeWithoutWriter };

struct WaitingCase {
  const char* name;
  Waiting waiting;
  int signal;
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class SignalledWhileWaiting : public ::testing::TestWithParam<WaitingCase> {};

// Before the input has said anything, korvex has made no output: a signal
// then says so, and ends the run as it asks.
TEST_P(SignalledWhileWaiting, SaysNothingWasWritten) {
  const WaitingCase& c = GetParam();
  ScratchDirectory scratch;
  const bool namedPipe = c.waiting == Waiting::kNamedPipeWithoutWriter;
  if (namedPipe) {
    ASSERT_EQ(mkfifo(scratch.file("in.y4m").c_str(), 0600), 0);
  }
  HeldRun run(scratch, {}, false, {}, namedPipe ? "in.y4m" : "-");
  // Opening a named pipe waits for a writer (openat, from the current
  // folder); a pipe is read on descriptor 0.
  const std::string waitingCall = namedPipe ? "257 0xffffff9c" : "0 0x0";
  ASSERT_TRUE(run.eventually([&] { return run.inSystemCall(waitingCall); }))
      << "korvex never waited for its input";
  kill(run.pid(), c.signal);
  const int status = run.wait();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status;
  EXPECT_EQ(run.err(), "korvex: interrupted; nothing was written to out.y4m\n");
  EXPECT_EQ(scratch.entries(), namedPipe ? std::vector<std::string>{"in.y4m"} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalledWhileWaiting,
    ::testing::Values(WaitingCase{"pipe_before_its_header", Waiting::kPipeBeforeItsHeader, SIGINT},
                      WaitingCase{"named_pipe_without_writer", Waiting::kNamedPipeWithoutWriter, SIGTERM}),
    [](const ::testing::TestParamInfo<WaitingCase>& info) { return std::string(info.param.name); });

struct RaceCase {
  const char* name;
  bool overwrite;       // the run that finishes last was given -y
  bool namedTemporary;  // the file system's way without unnamed files
};

void PrintTo(const RaceCase& c, std::ostream* os) { *os << c.name; }

class TwoRunsOneName : public ::testing::TestWithParam<RaceCase> {};

// Two runs write one new name: one is held in the middle of its stream
// while the other writes the name whole. Without -y the held run, finishing
// last, is refused and says so, and the other's file stays; with -y it
// replaces it. Either way no other file is left.
TEST_P(TwoRunsOneName, OneWinsWholeAndTheOtherIsRefusedWithoutOverwrite) {
  const RaceCase& c = GetParam();
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const Bytes held = clip(3, random);
  const Bytes other = clip(2, random);
  writeFile(scratch.file("other.y4m"), other);
  const size_t firstFrameEnd = std::string(kHeader).size() + 1 + 6 + kFrameBytes;
  HeldRun run(scratch, {}, c.namedTemporary,
              c.overwrite ? std::vector<std::string>{"-y"} : std::vector<std::string>{});
  run.feed(Bytes(held.begin(), held.begin() + static_cast<std::ptrdiff_t>(firstFrameEnd)));
  ASSERT_TRUE(run.eventually([&] { return run.writingIn(scratch.path()); }))
      << "korvex never opened its output";

  const RunResult first = runKorvex({"-q", "--amount", "200", "other.y4m", "out.y4m"}, {}, scratch.path());
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  const Bytes firstResult = readFile(scratch.file("out.y4m"));

  run.feed(Bytes(held.begin() + static_cast<std::ptrdiff_t>(firstFrameEnd), held.end()));
  run.endInput();
  const int status = run.wait();
  ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
  if (c.overwrite) {
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(run.err(), "");
    EXPECT_EQ(readFile(scratch.file("out.y4m")), sharpened(held));
  } else {
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(
        run.err(),
        "korvex: out.y4m: another program made a file of that name while korvex wrote it, and this run's "
        "result was dropped; give -y (--overwrite) to replace it; out.y4m is left as it was\n");
    EXPECT_EQ(readFile(scratch.file("out.y4m")), firstResult);
  }
  EXPECT_EQ(scratch.entries(), (std::vector<std::string>{"other.y4m", "out.y4m"}));
}

INSTANTIATE_TEST_SUITE_P(Races, TwoRunsOneName,
                         ::testing::Values(RaceCase{"without_overwrite", false, false},
                                           RaceCase{"with_overwrite", true, false},
                                           RaceCase{"without_overwrite_named", false, true},
                                           RaceCase{"with_overwrite_named", true, true}),
                         [](const ::testing::TestParamInfo<RaceCase>& info) {
                           return std::string(info.param.name);
                         });

enum class Failure { kCutFile, kCutPipe, kBadFrameHeader, kFullDisk, kInterrupt };

struct FailedRunCase {
  const char* name;
  Failure failure;
  std::string fault;  // the message before what became of the output; IN is the input's name
  bool keepsFrames;   // the whole frames before the fault go to out.partial.y4m
};

void PrintTo(const FailedRunCase& c, std::ostream* os) { *os << c.name; }

class FailedRuns : public ::testing::TestWithParam<FailedRunCase> {};

// With -y, against a complete earlier result and against no file at all:
// the output's name never receives a failed run's bytes, the message says
// what became of it, and the whole frames before an input fault are kept
// under a name of their own.
TEST_P(FailedRuns, NeverWritesTheOutputAndSaysSo) {
  const FailedRunCase& c = GetParam();
  testing::SeededRandom random;
  const Bytes whole = clip(c.failure == Failure::kFullDisk ? 400 : 3, random);
  const size_t frameEnd2 = std::string(kHeader).size() + 1 + 2 * (6 + kFrameBytes);
  Bytes input(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(frameEnd2));
  if (c.failure == Failure::kBadFrameHeader) input = input + text("GARBAGE\n") + Bytes(kFrameBytes, 1);
  if (c.failure == Failure::kCutFile || c.failure == Failure::kCutPipe)
    input = input + text("FRAME\n") + Bytes(20, 1);
  if (c.failure == Failure::kFullDisk) input = whole;
  const Bytes earlier = sharpened(whole);
  const Bytes kept = sharpened(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(frameEnd2)));

  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists ? "against a complete earlier result" : "against no file");
    ScratchDirectory scratch;
    const bool fromFile = c.failure != Failure::kCutPipe && c.failure != Failure::kInterrupt;
    if (fromFile) writeFile(scratch.file("in.y4m"), input);
    if (targetExists) writeFile(scratch.file("out.y4m"), earlier);

    std::string err;
    if (c.failure == Failure::kInterrupt) {
      HeldRun run(scratch, {}, false, {"-y"});
      run.feed(input);
      ASSERT_TRUE(run.eventually([&] { return run.writingIn(scratch.path()); }))
          << "korvex never opened its output";
      kill(run.pid(), SIGINT);
      const int status = run.wait();
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
      err = run.err();
    } else {
      RunResult run;
      if (c.failure == Failure::kFullDisk)
        run = runShell("ulimit -c 0; ulimit -f 8; '" + toolPath() + "' -q -y in.y4m out.y4m", scratch.path());
      else
        run = runKorvex({"-q", "-y", fromFile ? "in.y4m" : "-", "out.y4m"}, fromFile ? Bytes{} : input,
                        scratch.path());
      EXPECT_EQ(run.exitStatus, 1);
      err = run.err;
    }

    const std::string source = fromFile ? "in.y4m" : "stdin";
    std::string fault = c.fault;
    if (fault.rfind("IN", 0) == 0) fault.replace(0, 2, source);
    std::string expected =
        "korvex: " + fault + "; " + (targetExists ? "out.y4m is left as it was" : "out.y4m was not written");
    if (c.keepsFrames) expected += "; the 2 whole frames before it are in out.partial.y4m";
    EXPECT_EQ(err, expected + "\n");
    if (targetExists) {
      EXPECT_EQ(readFile(scratch.file("out.y4m")), earlier) << "the earlier result was touched";
    }
    if (c.keepsFrames) {
      EXPECT_EQ(readFile(scratch.file("out.partial.y4m")), kept);
    }
    std::vector<std::string> entries;
    if (fromFile) entries.push_back("in.y4m");
    if (c.keepsFrames) entries.push_back("out.partial.y4m");
    if (targetExists) entries.push_back("out.y4m");
    EXPECT_EQ(scratch.entries(), entries);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedRuns,
    ::testing::Values(
        FailedRunCase{"cut_file", Failure::kCutFile, "IN: frame 2 is cut short: 20 of its 192 bytes", true},
        FailedRunCase{"cut_pipe", Failure::kCutPipe, "IN: frame 2 is cut short: 20 of its 192 bytes", true},
        FailedRunCase{
            "bad_frame_header", Failure::kBadFrameHeader,
            "IN: the header of frame 2 does not start with FRAME: expected at byte 428, where frame 1's "
            "192 bytes end; none found within 65536 bytes either side",
            true},
        FailedRunCase{"full_disk", Failure::kFullDisk, "out.y4m: cannot write: File too large", false},
        FailedRunCase{"interrupt", Failure::kInterrupt, "interrupted", false}),
    [](const ::testing::TestParamInfo<FailedRunCase>& info) { return std::string(info.param.name); });

// An interrupt that lands once the result has replaced the target is told
// as that: the run ends by the signal, and the message says the output is
// whole and in place.
TEST(InterruptAfterTheReplace, SaysTheResultIsInPlace) {
  ScratchDirectory scratch;
  writeFile(scratch.file("out.y4m"), text("an earlier result"));
  int err[2];
  ASSERT_EQ(pipe(err), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(err[1], STDERR_FILENO);
    close(err[0]);
    close(err[1]);
    if (chdir(scratch.path().c_str()) != 0) _exit(126);
    const tool::InterruptWatch watch;
    auto out = tool::OutputFile::create("out.y4m", std::nullopt, "", true);
    out->stream().write("the whole result");
    out->commit();
    kill(getpid(), SIGINT);
    for (;;) pause();
  }
  close(err[1]);
  int status = 0;
  waitpid(child, &status, 0);
  std::string message;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(err[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<size_t>(got));
  close(err[0]);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_EQ(message, "korvex: interrupted; out.y4m was already written whole and is in place\n");
  EXPECT_EQ(readFile(scratch.file("out.y4m")), text("the whole result"));
  EXPECT_EQ(scratch.entries(), std::vector<std::string>{"out.y4m"});
}

// A file-size limit stops the run as a failed write would: an error, and
// no file left.
TEST(FileSizeLimit, EndsTheRunWithNothingLeft) {
  testing::SeededRandom random;
  for (bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary file" : "unnamed file");
    ScratchDirectory scratch;
    writeFile(scratch.file("in.y4m"), clip(400, random));
    const std::string command = std::string(named ? "export KORVEX_NO_TMPFILE=1; " : "") +
                                "ulimit -c 0; ulimit -f 8; '" + toolPath() + "' -q in.y4m out.y4m";
    const RunResult run = runShell(command, scratch.path());
    EXPECT_NE(run.exitStatus, 0);
    EXPECT_EQ(scratch.entries(), std::vector<std::string>{"in.y4m"});
  }
}

// A reader that has all it wants closes the pipe: korvex ends there with
// status 0 and nothing on stderr, whether it was writing a frame or between
// frames.
TEST(EarlyReader, EndsTheRunQuietlyWithStatusZero) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  writeFile(scratch.file("in.y4m"), clip(4000, random));
  for (const char* reader : {"head -c 1000", "head -c 70000", "true"}) {
    const RunResult run =
        runShell("'" + toolPath() + "' in.y4m - | " + reader + " >/dev/null; echo -n ${PIPESTATUS[0]}",
                 scratch.path());
    EXPECT_EQ(std::string(run.out.begin(), run.out.end()), "0") << reader << ": " << run.err;
    EXPECT_EQ(run.err, "") << reader;
  }
}

}  // namespace
}  // namespace korvex::tool_testing
