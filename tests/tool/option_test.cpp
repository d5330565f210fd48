// Whole numbers as both commands read them: `korvex` and `korvex tune` take
// the same texts to the same values and refuse the same ones, alone and in
// the lists of tune.
#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tool/command_line.h"
#include "tool/option_reader.h"
#include "tool/tune_command.h"

namespace korvex::tool {
namespace {

// The value a command took for --amount TEXT, or its complaint.
struct Reading {
  std::optional<int32_t> value;
  std::string problem;
};

Reading readByTool(const std::string& text) {
  try {
    return {parseCommandLine({"--amount", text, "in.png", "out.png"}).sliders[kAmount], ""};
  } catch (const ToolError& error) {
    return {std::nullopt, error.what()};
  }
}

Reading readByTune(const std::string& text) {
  try {
    const std::vector<int32_t> values =
        parseTuneOptions({"--amount", text, "in.png", "sheet.png"}).values[kAmount];
    if (values.size() != 1) return {std::nullopt, "a list of " + std::to_string(values.size())};
    return {values[0], ""};
  } catch (const ToolError& error) {
    return {std::nullopt, error.what()};
  }
}

TEST(WholeNumbers, BothCommandsReadTheSame) {
  struct Case {
    const char* text;
    std::optional<int32_t> value;
    const char* problem;  // part of the complaint when there is no value
  };
  const char* notWhole = "is not a whole number";
  const char* tooFar = "is far out of range";
  for (const Case& c : {Case{"25", 25, ""},
                        Case{"+5", 5, ""},
                        Case{"-3", -3, ""},
                        Case{"-0", 0, ""},
                        Case{"007", 7, ""},
                        Case{"2147483647", INT32_MAX, ""},
                        Case{"-2147483648", INT32_MIN, ""},
                        Case{"", {}, notWhole},
                        Case{"+", {}, notWhole},
                        Case{"-", {}, notWhole},
                        Case{"++5", {}, notWhole},
                        Case{"+-5", {}, notWhole},
                        Case{" 5", {}, notWhole},
                        Case{"5 ", {}, notWhole},
                        Case{"5\n", {}, notWhole},
                        Case{"1.5", {}, notWhole},
                        Case{"0x10", {}, notWhole},
                        Case{"1e3", {}, notWhole},
                        Case{"2147483648", {}, tooFar},
                        Case{"-2147483649", {}, tooFar},
                        Case{"123456789012345678901234567890", {}, tooFar}}) {
    SCOPED_TRACE(std::string("--amount '") + c.text + "'");
    for (const Reading& reading : {readByTool(c.text), readByTune(c.text)}) {
      EXPECT_EQ(reading.value, c.value) << reading.problem;
      if (!c.value) {
        EXPECT_NE(reading.problem.find(c.problem), std::string::npos) << reading.problem;
      }
    }
  }
}

TEST(WholeNumbers, ListsAndBounds) {
  const UsageError usage = [](const std::string& problem) { return ToolError(kExitUsage, problem); };
  EXPECT_EQ(parseWholeList("--amount", "10,+25,-0", INT32_MIN, INT32_MAX, usage),
            (std::vector<int32_t>{10, 25, 0}));
  EXPECT_EQ(parseWhole("--zoom", "+16", 1, 16, usage), 16);
  struct Refusal {
    const char* text;
    int32_t low;
    int32_t high;
    const char* message;
  };
  for (const Refusal& r : {Refusal{"17", 1, 16, "--zoom 17 is out of range: 1 to 16"},
                           Refusal{"-1", 0, 16, "--zoom -1 is out of range: 0 to 16"},
                           Refusal{"10,,5", 1, 16, "--zoom: '' is not a whole number"},
                           Refusal{"10,", 1, 16, "--zoom: '' is not a whole number"},
                           Refusal{"4,20", 1, 16, "--zoom 20 is out of range: 1 to 16"}}) {
    try {
      parseWholeList("--zoom", r.text, r.low, r.high, usage);
      ADD_FAILURE() << r.text << " was taken";
    } catch (const ToolError& error) {
      EXPECT_STREQ(error.what(), r.message) << r.text;
    }
  }
}

}  // namespace
}  // namespace korvex::tool
