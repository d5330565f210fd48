// Where the result goes: standard output, a character device written
// directly, or a file that takes the output's name only once the whole
// result is written, so that a failure, an interrupt or even SIGKILL never
// leaves a half-written file behind. The file is an unnamed one (O_TMPFILE)
// in the output's folder, linked and renamed over the output at the end;
// where the file system lacks unnamed files, a hidden named one that is
// removed on failure and on the usual terminating signals.
#pragma once

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>

#include "tool/output_stream.h"

namespace korvex::tool {

class OutputFile {
 public:
  // "-" is standard output. A symlink is followed: its target's contents
  // are replaced, the link stays. Throws ToolError when the output is the
  // input file (by device and inode, whatever the path), exists and may not
  // be replaced (overwrite false), or cannot be created.
  static std::unique_ptr<OutputFile> create(const std::string& path, const std::optional<struct stat>& input,
                                            const std::string& inputName, bool overwrite);
  // Drops the unfinished file unless commit() has run.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputStream& stream() { return *stream_; }
  const std::string& name() const { return name_; }
  // Flushes and closes the file, and gives it the output's name.
  void commit();

 private:
  enum class Kind { kDirect, kUnnamed, kNamed };

  OutputFile() = default;
  void linkUnnamed();

  Kind kind_ = Kind::kDirect;
  std::string name_;    // as the command line gave it
  std::string target_;  // the file replaced at the end, symlinks followed
  std::string temporary_;
  int fd_ = -1;
  bool ownsFd_ = false;
  std::unique_ptr<OutputStream> stream_;
};

}  // namespace korvex::tool
