#include "tool/batch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "tool/finished_output.h"
#include "tool/input_stream.h"
#include "tool/make_folder.h"
#include "tool/path_kind.h"
#include "tool/path_names.h"
#include "tool/png_image.h"
#include "tool/progress.h"
#include "tool/sharpen_file.h"
#include "tool/tool_error.h"
#include "tool/y4m_format.h"

namespace korvex::tool {
namespace {

ToolError usage(const std::string& problem) {
  return ToolError(kExitUsage, problem + " (see korvex --help)");
}

struct BatchFile {
  std::string input;
  std::string output;
};

// A name that ends in a separator (sharp/) names a folder, there or not.
bool namesFolder(const std::string& path) { return !path.empty() && fileNameStart(path) == path.size(); }

std::vector<BatchFile> planFiles(const CommandLine& line) {
  std::vector<BatchFile> files;
  std::map<std::string, std::string> inputOf;  // by output
  for (const std::string& input : line.inputs) {
    if (input == "-")
      throw usage("-: standard input has no name to write it under in " + line.output +
                  "; name an OUTPUT file");
    const std::string name = input.substr(fileNameStart(input));
    if (name.empty() || name == "." || name == "..")
      throw usage(input + ": names a folder; give the files in it");
    const std::string output = inFolder(line.output, name);
    const auto [earlier, added] = inputOf.emplace(output, input);
    if (!added)
      throw usage(earlier->second + " and " + input + " would both be written to " + output +
                  "; give them folders of their own");
    files.push_back(BatchFile{input, output});
  }
  return files;
}

// The frames a file adds to the bar; 0 where they cannot be told yet (its
// run reports why).
int64_t framesToWrite(const std::string& input, const CommandLine& line) {
  try {
    auto in = InputStream::open(input);
    uint8_t head[sizeof kPngSignature] = {};
    if (in->peek(head, sizeof head) == sizeof head && std::memcmp(head, kPngSignature, sizeof head) == 0)
      return 1;
    Y4mReader reader(*in);
    const int64_t frames = std::max<int64_t>(0, reader.expectedFrames());
    return line.frames ? framesInRange(frames, *line.frames) : frames;
  } catch (const ToolError&) {
    return 0;
  }
}

std::string filesWord(size_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

void printSummary(const CommandLine& line, const Progress& progress, size_t files, size_t sharpened,
                  size_t skipped, const std::vector<std::string>& failed) {
  std::string text = "korvex: " + filesWord(files) + " into " + line.output + ": " +
                     std::to_string(sharpened) + " sharpened";
  if (skipped > 0) text += ", " + std::to_string(skipped) + " skipped as done already";
  if (!failed.empty()) {
    text += ", " + std::to_string(failed.size()) + " failed (";
    for (size_t i = 0; i < failed.size(); ++i) text += (i == 0 ? "" : ", ") + failed[i];
    text += ")";
  }
  const double seconds = progress.elapsedSeconds();
  const int64_t frames = progress.frames();
  if (frames == 0) {
    std::fputs((text + "\n").c_str(), stderr);
    return;
  }
  char figures[160];
  std::snprintf(figures, sizeof figures, "; %lld frame%s in %.2f s (%.1f fps), %.1f%% of pixels changed\n",
                static_cast<long long>(frames), frames == 1 ? "" : "s", seconds,
                seconds > 0 ? frames / seconds : 0.0, progress.changedShare());
  std::fputs((text + figures).c_str(), stderr);
}

}  // namespace

bool writesIntoFolder(const CommandLine& line) {
  const PathKind kind = pathKind(line.output);
  if (kind == PathKind::kFolder) return true;
  if (kind == PathKind::kMissing && namesFolder(line.output)) return true;
  if (line.inputs.size() > 1)
    throw usage("too many files: " + line.output +
                " is not a folder; more than one INPUT goes into a FOLDER " +
                (kind == PathKind::kMissing
                     ? "(end its name in a separator to have it made: " + inFolder(line.output, "") + ")"
                     : "that exists"));
  return false;
}

int sharpenIntoFolder(const CommandLine& line, const FilterOpener& openFilter) {
  const std::vector<BatchFile> files = planFiles(line);
  if (pathKind(line.output) == PathKind::kMissing) makeFolders(line.output);
  const SliderValues settings = chosenValues(line.sliders);
  std::vector<const BatchFile*> toDo;
  std::vector<std::string> failed;
  size_t skipped = 0;
  for (const BatchFile& file : files) {
    const OutputCheck check =
        line.overwrite ? OutputCheck{} : checkOutput(file.input, file.output, settings, line.frames);
    if (check.state == OutputState::kFinished) {
      ++skipped;
    } else if (check.state == OutputState::kOther) {
      std::fprintf(stderr,
                   "korvex: %s: already exists and is not %s sharpened at these settings: %s; give -y "
                   "(--overwrite) to replace it\n",
                   file.output.c_str(), file.input.c_str(), check.why.c_str());
      failed.push_back(file.input);
    } else {
      toDo.push_back(&file);
    }
  }

  int64_t expectedFrames = 0;
  for (const BatchFile* file : toDo) expectedFrames += framesToWrite(file->input, line);
  Progress progress(!line.quiet && stderrIsTerminal(), !line.quiet);
  progress.startBatch(expectedFrames);
  // Loaded once for every file, and not at all when none is left to do.
  std::unique_ptr<ModuleFilter> filter = toDo.empty() ? nullptr : openFilter();
  size_t sharpened = 0;
  for (const BatchFile* file : toDo) {
    std::string problem;
    try {
      sharpenFile(*filter,
                  FileJob{file->input, file->output, line.quiet, line.overwrite, line.frames, &progress});
      ++sharpened;
      continue;
    } catch (const ToolError& error) {
      // The module failing is no fault of this file, and would fail the rest.
      if (error.status() == kExitModule) throw;
      problem = error.what();
    } catch (const std::bad_alloc&) {
      problem = file->input + ": out of memory";
    }
    progress.abandon();
    std::fprintf(stderr, "korvex: %s\n", problem.c_str());
    failed.push_back(file->input);
  }
  progress.abandon();
  if (!line.quiet) printSummary(line, progress, files.size(), sharpened, skipped, failed);
  return failed.empty() ? kExitSuccess : kExitInput;
}

}  // namespace korvex::tool
