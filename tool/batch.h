// korvex [options] INPUT... FOLDER: every input into the folder under its own
// name, through one module loaded once, under one progress bar. A file that
// fails is named and the rest go on. A file already at an output's name that
// is a finished output of its input (see finished_output.h) is skipped and
// counted, so that a stopped run, run again, does only what is missing. A
// FOLDER named with a trailing separator is made when missing.
#pragma once

#include <functional>
#include <memory>

#include "tool/command_line.h"
#include "tool/module_filter.h"

namespace korvex::tool {

// Whether the command line writes into a folder: its OUTPUT is one, or ends
// in a separator. Throws
// ToolError (kExitUsage) for more than one INPUT into anything else.
bool writesIntoFolder(const CommandLine& line);

using FilterOpener = std::function<std::unique_ptr<ModuleFilter>()>;

// The run's exit status: kExitSuccess when every input's output is now in
// the folder, kExitInput when any failed. Throws ToolError for what ends
// the whole run: the command line (two inputs of one name) and the module.
int sharpenIntoFolder(const CommandLine& line, const FilterOpener& openFilter);

}  // namespace korvex::tool
