// Runs the real korvex binary as a person would, and gives the tests a
// scratch folder to run it in.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvex::tool_testing {

using Bytes = std::vector<uint8_t>;

struct RunResult {
  int exitStatus = -1;  // -1 when killed by a signal
  int signal = 0;
  long maxResidentKb = 0;  // the child's peak resident memory
  Bytes out;
  std::string err;
};

// Runs korvex with the arguments in `directory`, feeding `input` to its
// standard input.
RunResult runKorvex(const std::vector<std::string>& arguments, const Bytes& input = {},
                    const std::string& directory = ".");
// Runs a shell command line through bash with pipefail.
RunResult runShell(const std::string& command, const std::string& directory = ".");

std::string toolPath();
std::string modulePath();
std::string sourceDirectory();

// A fresh folder, removed with everything in it at the end of the test.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The names of the entries in the folder, sorted.
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);
bool fileExists(const std::string& path);

}  // namespace korvex::tool_testing
