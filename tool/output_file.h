// Where the result goes: standard output, or a temporary file beside the
// named output that takes its name only once the whole result is written, so
// that a failure (or an interrupt) never leaves a half-written file there.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "tool/output_stream.h"

namespace korvex::tool {

class OutputFile {
 public:
  // "-" is standard output. Throws ToolError when the output is the input
  // file (by device and inode, whatever the path) or cannot be created.
  static std::unique_ptr<OutputFile> create(const std::string& path, const std::optional<struct stat>& input,
                                            const std::string& inputName);
  // Removes the temporary file unless commit() has run.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputStream& stream() { return *stream_; }
  const std::string& name() const { return name_; }
  bool isStdout() const { return temporary_.empty(); }
  // Flushes and closes the file, and gives it the output's name.
  void commit();

 private:
  OutputFile() = default;

  std::string name_;
  std::string temporary_;
  int fd_ = -1;
  std::unique_ptr<OutputStream> stream_;
};

}  // namespace korvex::tool
