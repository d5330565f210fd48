// The slider tables in the README and docs/ are written from the sliders'
// descriptor: each block between "<!-- sliders: KIND -->" and
// "<!-- end sliders -->" must be the table this test makes for KIND, and on
// a difference the test prints the table to paste.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/sliders.h"

namespace {

using korvex::kSliders;

// A position as the docs write it: 0.05, 0.5.
std::string numberText(double value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

std::string whatItSets(int s) { return std::string(kSliders[s].meaning) + ", " + kSliders[s].unit; }

// The tool's options for the sliders.
std::string optionsTable() {
  std::string table = "| option | what it sets | default | from | to |\n|---|---|---|---|---|\n";
  for (int s = 0; s < kSliderCount; ++s)
    table += "| `--" + std::string(kSliders[s].option) + " N` | " + whatItSets(s) + " | " +
             std::to_string(kSliders[s].defaultValue) + " | " + std::to_string(kSliders[s].minimum) + " | " +
             std::to_string(kSliders[s].maximum) + " |\n";
  return table;
}

// The frei0r plug-in's parameters: a position p from 0 to 1 is p x maximum,
// raised to the minimum.
std::string frei0rTable() {
  std::string table =
      "| # | name | what it sets | p = 0 | p = 1 | default (p) | p for a value v |\n"
      "|---|---|---|---|---|---|---|\n";
  for (int s = 0; s < kSliderCount; ++s) {
    const korvex::SliderDescriptor& slider = kSliders[s];
    table += "| " + std::to_string(s) + " | `" + slider.option + "` | " + whatItSets(s) + " | " +
             std::to_string(std::max(slider.minimum, 0)) + " | " + std::to_string(slider.maximum) + " | " +
             std::to_string(slider.defaultValue) + " (" +
             numberText(static_cast<double>(slider.defaultValue) / slider.maximum) + ") | v / " +
             std::to_string(slider.maximum) + " |\n";
  }
  return table;
}

const std::map<std::string, std::string>& tables() {
  static const std::map<std::string, std::string> made = {{"options", optionsTable()},
                                                          {"frei0r", frei0rTable()}};
  return made;
}

std::vector<std::filesystem::path> documents() {
  const std::filesystem::path root = KORVEX_SOURCE_DIR;
  std::vector<std::filesystem::path> files = {root / "README.md"};
  for (const auto& entry : std::filesystem::directory_iterator(root / "docs"))
    if (entry.path().extension() == ".md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(DocsSliderTables, AreTheDescriptorsOwn) {
  const std::string opening = "<!-- sliders: ", closing = "<!-- end sliders -->";
  int blocks = 0;
  for (const auto& file : documents()) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    const std::string document = text.str();
    for (size_t at = document.find(opening); at != std::string::npos; at = document.find(opening, at + 1)) {
      const size_t nameEnd = document.find(" -->\n", at);
      ASSERT_NE(nameEnd, std::string::npos) << file;
      const std::string kind = document.substr(at + opening.size(), nameEnd - at - opening.size());
      const size_t start = nameEnd + 5, end = document.find(closing, start);
      ASSERT_NE(end, std::string::npos) << file << ": the " << kind << " table has no " << closing;
      ASSERT_EQ(tables().count(kind), 1u) << file << ": no slider table called " << kind;
      EXPECT_EQ(document.substr(start, end - start), tables().at(kind))
          << file << ": the " << kind << " table differs from the sliders' descriptor; it should read:\n"
          << tables().at(kind);
      ++blocks;
    }
  }
  // The README's options and the plug-in's parameters, at least.
  EXPECT_GE(blocks, 2);
}

}  // namespace
