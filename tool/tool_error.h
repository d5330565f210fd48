// The one kind of failure the tool reports: a message that names the file
// (or option) and the problem, and the exit status it ends the run with.
#pragma once

#include <stdexcept>
#include <string>

namespace korvex::tool {

enum ExitStatus {
  kExitSuccess = 0,
  kExitInput = 1,  // unreadable, malformed or unsupported input; output that cannot be written; out of memory
  kExitUsage = 2,  // the command line: unknown option, malformed or out-of-range value
  kExitModule = 3,  // the module is missing or not a korvex module
};

class ToolError : public std::runtime_error {
 public:
  ToolError(ExitStatus status, const std::string& message) : std::runtime_error(message), status_(status) {}
  ExitStatus status() const { return status_; }

 private:
  ExitStatus status_;
};

}  // namespace korvex::tool
