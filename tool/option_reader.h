// Reads a command line as every korvex command takes it: a word that does
// not start with '-', a lone "-" and every word after "--" are files; an
// option takes its value attached ("--range=4") or as the next word.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool/tool_error.h"

namespace korvex::tool {

class OptionReader {
 public:
  // usage makes the error for a problem with the command line.
  OptionReader(const std::vector<std::string>& arguments, std::function<ToolError(const std::string&)> usage);

  // Moves to the next option, keeping the files passed on the way; false
  // once every word is read.
  bool next();
  // The current option, without an attached value.
  const std::string& option() const { return option_; }
  // Its value; a missing one is a usage error.
  std::string value();
  // Sets target for an option that takes no value; an attached one is a
  // usage error.
  void flag(bool& target);
  // The files, in order.
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  const std::vector<std::string>& arguments_;
  std::function<ToolError(const std::string&)> usage_;
  size_t index_ = 0;
  bool optionsEnded_ = false;
  std::string option_;
  std::optional<std::string> attached_;
  std::vector<std::string> positional_;
};

}  // namespace korvex::tool
