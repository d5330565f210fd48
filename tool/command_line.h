// The tool's command line: what to do, on which files, with which settings.
// Slider values are checked here for form only; their bounds come from the
// module's table once it is loaded.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tool/frame_range.h"
#include "tool/module_filter.h"

namespace korvex::tool {

enum class Action { kSharpen, kDemo, kInfo, kHelp, kVersion, kUsage };

struct CommandLine {
  Action action = Action::kUsage;
  // More than one input only into a folder; the output is a file or that folder.
  std::vector<std::string> inputs;
  std::string output;
  std::string modulePath;  // empty: korvex.auf beside the tool, or in ../lib/korvex/
  SliderChoice sliders;
  int threads = 0;  // 0: every core
  bool quiet = false;
  bool overwrite = false;  // -y: an existing output file may be replaced
  std::optional<FrameRange> frames;
};

constexpr int kMaxThreads = 1024;

// The threads to run the module on for --threads requested (0: every core
// this process may use). More than the cores are capped there, with a note
// unless quiet: they would only take turns, each with its own share of the
// frame's setup.
int threadsToUse(int requested, bool quiet);

// Throws ToolError (kExitUsage) naming the offending argument.
CommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The whole --help text.
std::string usageText();
// What korvex without arguments prints on stderr: the usage lines and where
// to go next.
std::string shortUsageText();

}  // namespace korvex::tool
