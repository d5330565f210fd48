// The fuzz targets' seed corpus and every input that once broke them, run
// again in the normal build under the address and undefined-behaviour
// sanitizers, with allocations capped so that a claim of gigabytes fails.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "fuzz/fuzz_cases.h"

namespace korvex::fuzz {
namespace {

struct FuzzInput {
  std::string format;  // y4m or png: the target and the folder
  std::string path;
};

void PrintTo(const FuzzInput& input, std::ostream* os) { *os << input.path; }

std::vector<FuzzInput> fuzzInputs() {
  std::vector<FuzzInput> inputs;
  for (const char* set : {"corpus", "regressions"})
    for (const char* format : {"y4m", "png"}) {
      const std::string folder = std::string(KORVEX_SOURCE_DIR) + "/fuzz/" + set + "/" + format;
      std::vector<std::string> names;
      if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
          if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(dir);
      }
      std::sort(names.begin(), names.end());
      for (const std::string& name : names) inputs.push_back({format, folder + "/" + name});
    }
  return inputs;
}

class FuzzReplay : public ::testing::TestWithParam<FuzzInput> {};

TEST_P(FuzzReplay, RunsCleanly) {
  std::ifstream file(GetParam().path, std::ios::binary);
  ASSERT_TRUE(file) << GetParam().path;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (GetParam().format == "y4m")
    sharpenY4mBytes(bytes.data(), bytes.size());
  else
    sharpenPngBytes(bytes.data(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Kept, FuzzReplay, ::testing::ValuesIn(fuzzInputs()),
                         [](const ::testing::TestParamInfo<FuzzInput>& info) {
                           std::string name = info.param.path.substr(info.param.path.rfind("/fuzz/") + 6);
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace korvex::fuzz
