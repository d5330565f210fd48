#include "tool/option_reader.h"

#include <utility>

namespace korvex::tool {

OptionReader::OptionReader(const std::vector<std::string>& arguments,
                           std::function<ToolError(const std::string&)> usage)
    : arguments_(arguments), usage_(std::move(usage)) {}

bool OptionReader::next() {
  while (index_ < arguments_.size()) {
    std::string argument = arguments_[index_++];
    if (optionsEnded_ || argument == "-" || argument.empty() || argument[0] != '-') {
      positional_.push_back(argument);
      continue;
    }
    if (argument == "--") {
      optionsEnded_ = true;
      continue;
    }
    attached_.reset();
    const size_t equals = argument.find('=');
    if (argument.compare(0, 2, "--") == 0 && equals != std::string::npos) {
      attached_ = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    option_ = argument;
    return true;
  }
  return false;
}

std::string OptionReader::value() {
  if (attached_) return *attached_;
  if (index_ >= arguments_.size()) throw usage_(option_ + " needs a value");
  return arguments_[index_++];
}

void OptionReader::flag(bool& target) {
  if (attached_) throw usage_(option_ + " takes no value");
  target = true;
}

}  // namespace korvex::tool
