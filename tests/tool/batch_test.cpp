// korvex INPUT... FOLDER: each input's output equals its own run, a broken
// input is named and the rest done; a run stopped midway leaves only whole
// outputs, and run again finishes the rest without touching them; a file
// already at an output's name is judged, never silently taken or replaced.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "tests/tool/media_fixtures.h"

namespace korvex::tool_testing {
namespace {

Bytes y4mClip(int32_t width, int32_t height, const std::string& colourspace, const Y4mPlanes& planes,
              int frames, testing::SeededRandom& random) {
  Y4mClip clip;
  clip.depth = planes.depth;
  clip.header =
      "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " F25:1 Ip C" + colourspace;
  for (int f = 0; f < frames; ++f) {
    clip.frameHeaders.push_back("FRAME");
    clip.frames.push_back(randomY4mFrame(width, height, planes, random));
  }
  return encodeY4m(clip);
}

Bytes pngPicture(int depth, int channels, testing::SeededRandom& random) {
  PngPicture picture{37, 29, depth, {}, false, "", ""};
  for (int c = 0; c < channels; ++c) picture.channels.push_back(randomPlane(37, 29, depth, random));
  return encodePng(picture);
}

struct NamedInput {
  std::string name;
  Bytes bytes;
};

// Twelve inputs of every kind, the fifth cut short inside its second frame.
std::vector<NamedInput> mixedInputs(testing::SeededRandom& random) {
  std::vector<NamedInput> inputs = {
      {"gray8.png", pngPicture(8, 1, random)},
      {"rgb8.png", pngPicture(8, 3, random)},
      {"rgba8.png", pngPicture(8, 4, random)},
      {"gray16.png", pngPicture(16, 1, random)},
      {"broken.y4m", {}},
      {"grayalpha16.png", pngPicture(16, 2, random)},
      {"rgb16.png", pngPicture(16, 3, random)},
      {"c420.y4m", y4mClip(41, 27, "420jpeg", {8, 1, 1, false}, 3, random)},
      {"c444alpha.y4m", y4mClip(33, 20, "444alpha", {8, 0, 0, true}, 2, random)},
      {"c422p10.y4m", y4mClip(40, 22, "422p10", {10, 1, 0, false}, 3, random)},
      {"c420p16.y4m", y4mClip(35, 31, "420p16", {16, 1, 1, false}, 2, random)},
      {"mono12.y4m", y4mClip(30, 30, "mono12", {12, -1, -1, false}, 4, random)},
  };
  const Bytes whole = y4mClip(32, 24, "420jpeg", {8, 1, 1, false}, 3, random);
  inputs[4].bytes.assign(whole.begin(), whole.end() - 1500);
  return inputs;
}

std::vector<std::string> inFolder(const std::string& folder, const std::vector<NamedInput>& inputs) {
  std::vector<std::string> paths;
  for (const NamedInput& input : inputs) paths.push_back(folder + "/" + input.name);
  return paths;
}

TEST(Batch, EachOutputEqualsItsOwnRunAndTheBrokenInputIsNamed) {
  testing::SeededRandom random;
  ScratchDirectory scratch;
  const std::vector<NamedInput> inputs = mixedInputs(random);
  mkdir(scratch.file("in").c_str(), 0755);
  mkdir(scratch.file("out").c_str(), 0755);
  mkdir(scratch.file("alone").c_str(), 0755);
  for (const NamedInput& input : inputs) writeFile(scratch.file("in/" + input.name), input.bytes);

  std::vector<std::string> arguments = {"--amount", "150", "--range", "3"};
  const std::vector<std::string> paths = inFolder("in", inputs);
  arguments.insert(arguments.end(), paths.begin(), paths.end());
  arguments.push_back("out");
  const RunResult run = runKorvex(arguments, {}, scratch.path());
  EXPECT_EQ(run.exitStatus, 1) << run.err;
  EXPECT_NE(run.err.find("korvex: in/broken.y4m: frame 1 is cut short"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("korvex: 12 files into out: 11 sharpened, 1 failed (in/broken.y4m); 21 frames in "),
            std::string::npos)
      << run.err;

  for (const NamedInput& input : inputs) {
    SCOPED_TRACE(input.name);
    const RunResult alone =
        runKorvex({"-q", "--amount", "150", "--range", "3", "in/" + input.name, "alone/" + input.name}, {},
                  scratch.path());
    if (input.name == "broken.y4m") {
      EXPECT_EQ(alone.exitStatus, 1);
      EXPECT_FALSE(fileExists(scratch.file("out/broken.y4m")));
      continue;
    }
    ASSERT_EQ(alone.exitStatus, 0) << alone.err;
    EXPECT_EQ(readFile(scratch.file("out/" + input.name)), readFile(scratch.file("alone/" + input.name)));
  }
  // The whole frame before the fault, kept aside as for a file of its own.
  EXPECT_EQ(readFile(scratch.file("out/broken.partial.y4m")),
            readFile(scratch.file("alone/broken.partial.y4m")));
}

struct FileStamp {
  ino_t inode;
  timespec modified;
};

FileStamp stampOf(const std::string& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  return FileStamp{info.st_ino, info.st_mtim};
}

// korvex left running, its messages thrown away.
pid_t startKorvex(const std::vector<std::string>& arguments, const std::string& directory, bool namedAside) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(directory.c_str()) != 0) _exit(126);
    freopen("/dev/null", "w", stderr);
    if (namedAside) setenv("KORVEX_NO_TMPFILE", "1", 1);
    std::vector<std::string> command = {toolPath()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return child;
}

// The entries of a folder, sorted, hidden ones too.
std::vector<std::string> entriesOf(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Batch, StoppedMidwayAndRunAgainFinishesWithoutRedoingAnything) {
  struct Case {
    const char* name;
    int signal;
    bool namedAside;  // the fallback for file systems without unnamed files
  };
  testing::SeededRandom random;
  // Large enough that the run is still going when it is stopped.
  const Bytes clip = y4mClip(640, 360, "420jpeg", {8, 1, 1, false}, 24, random);
  for (const Case& c : {Case{"killed", SIGKILL, false}, Case{"terminated_named_aside", SIGTERM, true}}) {
    SCOPED_TRACE(c.name);
    ScratchDirectory scratch;
    mkdir(scratch.file("in").c_str(), 0755);
    mkdir(scratch.file("out").c_str(), 0755);
    std::vector<std::string> arguments = {"--threads", "1"};
    std::vector<std::string> names;
    for (int i = 0; i < 12; ++i) {
      names.push_back("clip" + std::to_string(10 + i) + ".y4m");
      writeFile(scratch.file("in/" + names.back()), clip);
      arguments.push_back("in/" + names.back());
    }
    arguments.push_back("out");
    ASSERT_EQ(runKorvex({"-q", "in/clip10.y4m", "expected.y4m"}, {}, scratch.path()).exitStatus, 0);
    const Bytes expected = readFile(scratch.file("expected.y4m"));

    const pid_t child = startKorvex(arguments, scratch.path(), c.namedAside);
    auto finished = [&] {
      std::vector<std::string> done;
      for (const std::string& name : names)
        if (fileExists(scratch.file("out/" + name))) done.push_back(name);
      return done;
    };
    while (finished().size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    kill(child, c.signal);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it was stopped";

    // Only whole outputs, under their own names, and nothing else.
    const std::vector<std::string> done = finished();
    ASSERT_LT(done.size(), names.size()) << "every file was done before the stop";
    std::vector<FileStamp> stamps;
    for (const std::string& name : done) {
      EXPECT_EQ(readFile(scratch.file("out/" + name)), expected) << name;
      stamps.push_back(stampOf(scratch.file("out/" + name)));
    }
    EXPECT_EQ(entriesOf(scratch.file("out")), done);

    const RunResult rerun = runKorvex(arguments, {}, scratch.path());
    ASSERT_EQ(rerun.exitStatus, 0) << rerun.err;
    EXPECT_NE(rerun.err.find("korvex: 12 files into out: " + std::to_string(12 - done.size()) +
                             " sharpened, " + std::to_string(done.size()) + " skipped as done already; "),
              std::string::npos)
        << rerun.err;
    for (const std::string& name : names) EXPECT_EQ(readFile(scratch.file("out/" + name)), expected) << name;
    for (size_t i = 0; i < done.size(); ++i) {
      const FileStamp now = stampOf(scratch.file("out/" + done[i]));
      EXPECT_EQ(now.inode, stamps[i].inode) << done[i] << " was written again";
      EXPECT_EQ(now.modified.tv_sec, stamps[i].modified.tv_sec) << done[i];
      EXPECT_EQ(now.modified.tv_nsec, stamps[i].modified.tv_nsec) << done[i];
    }
  }
}

// A file at an output's name that is not a finished output of its input is
// named and left as it was; -y replaces it. A finished one is skipped.
TEST(Batch, AFileAlreadyInTheFolderIsJudgedNotTaken) {
  testing::SeededRandom random;
  const Bytes picture = pngPicture(8, 3, random);
  const Bytes clip = y4mClip(24, 16, "420jpeg", {8, 1, 1, false}, 2, random);
  const Bytes foreign = {'n', 'o', 't', ' ', 'a', ' ', 'P', 'N', 'G'};
  struct Case {
    bool overwrite;
    int exitStatus;
    const char* summary;
  };
  for (const Case& c :
       {Case{false, 1, "2 files into out: 0 sharpened, 1 skipped as done already, 1 failed (pic.png)"},
        Case{true, 0, "2 files into out: 2 sharpened; "}}) {
    SCOPED_TRACE(c.overwrite ? "-y" : "no -y");
    ScratchDirectory scratch;
    mkdir(scratch.file("out").c_str(), 0755);
    writeFile(scratch.file("pic.png"), picture);
    writeFile(scratch.file("clip.y4m"), clip);
    ASSERT_EQ(runKorvex({"-q", "pic.png", "pic-alone.png"}, {}, scratch.path()).exitStatus, 0);
    ASSERT_EQ(runKorvex({"-q", "clip.y4m", "out/clip.y4m"}, {}, scratch.path()).exitStatus, 0);
    writeFile(scratch.file("out/pic.png"), foreign);
    const FileStamp clipBefore = stampOf(scratch.file("out/clip.y4m"));

    std::vector<std::string> arguments = {"pic.png", "clip.y4m", "out"};
    if (c.overwrite) arguments.insert(arguments.begin(), "-y");
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_NE(run.err.find(std::string("korvex: ") + c.summary), std::string::npos) << run.err;
    if (c.overwrite) {
      EXPECT_EQ(readFile(scratch.file("out/pic.png")), readFile(scratch.file("pic-alone.png")));
      EXPECT_NE(stampOf(scratch.file("out/clip.y4m")).inode, clipBefore.inode);
    } else {
      EXPECT_NE(run.err.find("korvex: out/pic.png: already exists and is not pic.png sharpened at these "
                             "settings: it is not a PNG picture; give -y (--overwrite) to replace it\n"),
                std::string::npos)
          << run.err;
      EXPECT_EQ(readFile(scratch.file("out/pic.png")), foreign);
      EXPECT_EQ(stampOf(scratch.file("out/clip.y4m")).inode, clipBefore.inode);
    }
  }
}

// Whether a file in the way is done is read from what it records and
// whether it is whole, never guessed from how it starts: a copy of the
// input, a copy cut short, an output at other settings or of another input
// is named with the reason and left as it was, and -y redoes it; only this
// input's whole output at these settings is skipped.
TEST(Batch, OnlyThisInputsWholeOutputAtTheseSettingsCountsAsDone) {
  testing::SeededRandom random;
  const Bytes clip = y4mClip(48, 32, "420jpeg", {8, 1, 1, false}, 3, random);
  const Bytes otherClip = y4mClip(48, 32, "420jpeg", {8, 1, 1, false}, 3, random);
  const Bytes picture = pngPicture(8, 3, random);
  const Bytes otherPicture = pngPicture(8, 3, random);
  const std::vector<std::string> settings = {"--amount", "80", "--range", "3"};
  struct Input {
    const char* name;
    const Bytes& bytes;
    const Bytes& other;  // another input of the same kind and size
  };
  struct InTheWay {
    const char* what;
    // Made from the input's bytes, its output's, and another input's output.
    std::function<Bytes(const Bytes& input, const Bytes& output, const Bytes& otherOutput,
                        const Bytes& otherSettings)>
        make;
    const char* y4mWhy;  // empty: counted as done
    const char* pngWhy;
  };
  const InTheWay cases[] = {
      {"the output", [](const Bytes&, const Bytes& out, const Bytes&, const Bytes&) { return out; }, "", ""},
      {"an unsharpened copy", [](const Bytes& in, const Bytes&, const Bytes&, const Bytes&) { return in; },
       "it records no korvex run", "it records no korvex run"},
      {"a copy cut short",
       [](const Bytes&, const Bytes& out, const Bytes&, const Bytes&) {
         return Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(out.size() / 2));
       },
       "it is damaged or cut short: frame 1 is cut short", "it does not decode: not a readable PNG"},
      // The last frame, each frame before it whole; the end chunk (IEND).
      {"a copy without its end",
       [](const Bytes&, const Bytes& out, const Bytes&, const Bytes&) {
         const size_t end = out[0] == 'Y' ? 6 + 48 * 32 * 3 / 2 : 12;
         return Bytes(out.begin(), out.end() - static_cast<std::ptrdiff_t>(end));
       },
       "it holds 2 of the 3 frames", "it does not decode: not a readable PNG"},
      {"an output at other settings",
       [](const Bytes&, const Bytes&, const Bytes&, const Bytes& otherSettings) { return otherSettings; },
       "it was sharpened at other settings (amount:25,range:10,threshold:50)",
       "it was sharpened at other settings (amount:25,range:10,threshold:50)"},
      {"another input's output",
       [](const Bytes&, const Bytes&, const Bytes& otherOutput, const Bytes&) { return otherOutput; },
       "it was made from another input", "it was made from another input"},
  };
  for (const Input& input : {Input{"clip.y4m", clip, otherClip}, Input{"pic.png", picture, otherPicture}}) {
    const bool y4m = std::string(input.name).find(".y4m") != std::string::npos;
    for (const InTheWay& c : cases) {
      SCOPED_TRACE(std::string(input.name) + ", " + c.what);
      ScratchDirectory scratch;
      mkdir(scratch.file("out").c_str(), 0755);
      writeFile(scratch.file(input.name), input.bytes);
      writeFile(scratch.file(std::string("other-") + input.name), input.other);
      auto sharpened = [&](const std::vector<std::string>& options, const std::string& from) {
        std::vector<std::string> arguments = {"-q"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back(from);
        arguments.push_back("made");
        const RunResult run = runKorvex(arguments, {}, scratch.path());
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        const Bytes bytes = readFile(scratch.file("made"));
        std::remove(scratch.file("made").c_str());
        return bytes;
      };
      const Bytes output = sharpened(settings, input.name);
      const Bytes inTheWay =
          c.make(input.bytes, output, sharpened(settings, std::string("other-") + input.name),
                 sharpened({}, input.name));
      writeFile(scratch.file(std::string("out/") + input.name), inTheWay);
      const std::string why = y4m ? c.y4mWhy : c.pngWhy;

      std::vector<std::string> arguments = settings;
      arguments.push_back(input.name);
      arguments.push_back("out");
      const RunResult run = runKorvex(arguments, {}, scratch.path());
      if (why.empty()) {
        EXPECT_EQ(run.exitStatus, 0) << run.err;
        EXPECT_NE(run.err.find("1 file into out: 0 sharpened, 1 skipped as done already"), std::string::npos)
            << run.err;
      } else {
        EXPECT_EQ(run.exitStatus, 1) << run.err;
        EXPECT_NE(run.err.find(std::string("korvex: out/") + input.name + ": already exists and is not " +
                               input.name + " sharpened at these settings: " + why),
                  std::string::npos)
            << run.err;
      }
      EXPECT_EQ(readFile(scratch.file(std::string("out/") + input.name)), inTheWay);

      arguments.insert(arguments.begin(), "-y");
      const RunResult redo = runKorvex(arguments, {}, scratch.path());
      EXPECT_EQ(redo.exitStatus, 0) << redo.err;
      EXPECT_EQ(readFile(scratch.file(std::string("out/") + input.name)), output);
    }
  }
}

// A FOLDER named with a trailing separator says it is one: made when
// missing, with the folders above it, for one INPUT as for many.
TEST(Batch, AFolderNamedWithATrailingSeparatorIsMade) {
  testing::SeededRandom random;
  const Bytes picture = pngPicture(8, 1, random);
  for (const std::vector<std::string>& inputs :
       {std::vector<std::string>{"a.png"}, std::vector<std::string>{"a.png", "b.png"}}) {
    SCOPED_TRACE(inputs.size());
    ScratchDirectory scratch;
    for (const std::string& name : inputs) writeFile(scratch.file(name), picture);
    ASSERT_EQ(runKorvex({"-q", "a.png", "alone.png"}, {}, scratch.path()).exitStatus, 0);
    std::vector<std::string> arguments = {"-q"};
    arguments.insert(arguments.end(), inputs.begin(), inputs.end());
    arguments.push_back("sharp/new/");
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    for (const std::string& name : inputs)
      EXPECT_EQ(readFile(scratch.file("sharp/new/" + name)), readFile(scratch.file("alone.png"))) << name;
  }
}

// Refused before the module is even looked for: nothing is written.
TEST(Batch, ACommandLineThatCannotWorkIsRefusedBeforeAnyFile) {
  struct Case {
    std::vector<std::string> files;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"a/x.png", "b/x.png", "out"},
       "a/x.png and b/x.png would both be written to out/x.png; give them folders "
       "of their own"},
      {{"a/x.png", "-", "out"},
       "-: standard input has no name to write it under in out; name an OUTPUT file"},
      {{"a/x.png", "b/x.png", "out/x.png"},
       "too many files: out/x.png is not a folder; more than one INPUT goes "
       "into a FOLDER (end its name in a separator to have it made: out/x.png/)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ScratchDirectory scratch;
    for (const char* folder : {"a", "b", "out"}) mkdir(scratch.file(folder).c_str(), 0755);
    for (const char* name : {"a/x.png", "b/x.png"}) writeFile(scratch.file(name), {1, 2, 3});
    std::vector<std::string> arguments = {"--module", "nowhere.auf"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    const RunResult run = runKorvex(arguments, {}, scratch.path());
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, "korvex: " + c.message + " (see korvex --help)\n");
    EXPECT_TRUE(entriesOf(scratch.file("out")).empty());
  }
}

}  // namespace
}  // namespace korvex::tool_testing
