#include "tool/option_reader.h"

#include <climits>
#include <utility>

namespace korvex::tool {

int32_t parseWhole(const std::string& option, const std::string& text, int32_t low, int32_t high,
                   const UsageError& usage) {
  const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  if (digits == text.size() || text.find_first_not_of("0123456789", digits) != std::string::npos)
    throw usage(option + ": '" + text + "' is not a whole number");
  // Past every 32-bit value, the digits that are left only make it larger.
  int64_t magnitude = 0;
  for (size_t i = digits; i < text.size() && magnitude <= int64_t{INT32_MAX} + 1; ++i)
    magnitude = magnitude * 10 + (text[i] - '0');
  const int64_t value = text[0] == '-' ? -magnitude : magnitude;
  if (value < INT32_MIN || value > INT32_MAX) throw usage(option + ": " + text + " is far out of range");
  if (value < low || value > high)
    throw usage(option + " " + std::to_string(value) + " is out of range: " + std::to_string(low) + " to " +
                std::to_string(high));
  return static_cast<int32_t>(value);
}

std::vector<int32_t> parseWholeList(const std::string& option, const std::string& text, int32_t low,
                                    int32_t high, const UsageError& usage) {
  std::vector<int32_t> values;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    values.push_back(parseWhole(
        option, text.substr(start, comma == std::string::npos ? comma : comma - start), low, high, usage));
    if (comma == std::string::npos) return values;
    start = comma + 1;
  }
}

OptionReader::OptionReader(const std::vector<std::string>& arguments, UsageError usage)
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

int32_t OptionReader::wholeValue(int32_t low, int32_t high) {
  return parseWhole(option_, value(), low, high, usage_);
}

std::vector<int32_t> OptionReader::wholeListValue(int32_t low, int32_t high) {
  return parseWholeList(option_, value(), low, high, usage_);
}

void OptionReader::flag(bool& target) {
  if (attached_) throw usage_(option_ + " takes no value");
  target = true;
}

}  // namespace korvex::tool
