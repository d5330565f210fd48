// `korvex tune [options] INPUT SHEET.png`: its options, and the run that
// reads the picture, sharpens it at every setting of the sheet and writes
// the sheet.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tool/module_filter.h"
#include "tool/tune_sheet.h"

namespace korvex::tool {

constexpr char kTuneCommand[] = "tune";

struct TuneOptions {
  std::string input;
  std::string sheet;
  std::string modulePath;  // empty: korvex.auf beside the tool
  // One value for a slider that stays put; one or more for one that varies.
  std::array<std::vector<int32_t>, kSliderCount> values;
  int rowSetting = kAmount;
  int columnSetting = kRange;
  int steps = 5;                 // values a varying slider takes unless listed
  std::optional<CropRect> crop;  // --crop as given
  bool cropPlaced = false;       // it gave +X+Y; without them the window goes to the detail
  int zoom = 2;
  int64_t frame = 0;  // counted from 0
  int threads = 0;    // 0: every core
  bool quiet = false;
  bool overwrite = false;
  bool help = false;
};

constexpr int kMinSteps = 2;
constexpr int kMaxSteps = 12;
constexpr int kMaxZoom = 16;

// The arguments after "tune". Throws ToolError (kExitUsage) naming the
// offending argument.
TuneOptions parseTuneOptions(const std::vector<std::string>& arguments);

std::string tuneUsageText();

// Writes the sheet; throws ToolError for any fault.
void runTune(const std::vector<std::string>& arguments);

}  // namespace korvex::tool
