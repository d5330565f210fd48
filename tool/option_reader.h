// Reads a command line as every korvex command takes it: a word that does
// not start with '-', a lone "-" and every word after "--" are files; an
// option takes its value attached ("--range=4") or as the next word.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tool/tool_error.h"

namespace korvex::tool {

// Makes the error for a problem with the command line.
using UsageError = std::function<ToolError(const std::string&)>;

// A whole number as every option takes it: decimal digits after an optional
// sign, nothing else. Anything else, or a number outside low to high, is a
// usage error that names the option.
int32_t parseWhole(const std::string& option, const std::string& text, int32_t low, int32_t high,
                   const UsageError& usage);
// Whole numbers separated by commas, as in "10,25,50".
std::vector<int32_t> parseWholeList(const std::string& option, const std::string& text, int32_t low,
                                    int32_t high, const UsageError& usage);

class OptionReader {
 public:
  OptionReader(const std::vector<std::string>& arguments, UsageError usage);

  // Moves to the next option, keeping the files passed on the way; false
  // once every word is read.
  bool next();
  // The current option, without an attached value.
  const std::string& option() const { return option_; }
  // Its value; a missing one is a usage error.
  std::string value();
  // Its value as a whole number, or a list of them, from low to high.
  int32_t wholeValue(int32_t low, int32_t high);
  std::vector<int32_t> wholeListValue(int32_t low, int32_t high);
  // Sets target for an option that takes no value; an attached one is a
  // usage error.
  void flag(bool& target);
  // The files, in order.
  const std::vector<std::string>& positional() const { return positional_; }

 private:
  const std::vector<std::string>& arguments_;
  UsageError usage_;
  size_t index_ = 0;
  bool optionsEnded_ = false;
  std::string option_;
  std::optional<std::string> attached_;
  std::vector<std::string> positional_;
};

}  // namespace korvex::tool
