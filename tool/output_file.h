// Where the result goes: standard output, a device or descriptor written
// directly, or a file written aside and given the output's name only once
// the whole result is written, so that a failure, an interrupt or even
// SIGKILL never leaves a half-written file, nor costs a file that stood at
// that name before. Without overwrite, the name is taken only where no file
// has it at that moment: of two runs writing one new name, one wins whole
// and the other is refused, its result dropped.
//
// The platform part (output_file_<system>.cpp) provides create() and the
// three steps below it; output_file.cpp, shared, flushes the stream before
// each step and keeps the interrupt note true. What each must do:
// - create(): "-" is standard output, refused when it is a terminal or
//   closed. A name that reaches an open descriptor (/dev/stdout, /dev/fd/N)
//   writes to it directly, as do devices and named pipes. A symlink is
//   followed: its target's contents are replaced, the link stays. Refuses,
//   with ToolError, an output that is the input file (by identity, whatever
//   the path), a directory, an existing file without overwrite, and a folder
//   it cannot create a file in. Nothing at the output's name changes here.
//   The aside file is registered for removal on interrupt where it has a
//   name (setFileToRemoveOnInterrupt), under InterruptsHeld.
// - finishDirect(): closes the descriptor where it is the output's own, and
//   throws ToolError when that reports a failed write.
// - nameTarget(replace): closes the aside file and gives it the target's
//   name in one step; readers see the old file or the new one, never
//   neither. Without replace, only where no file has that name: false, with
//   the aside file gone and the file there untouched, when one does. On
//   failure the target is as it was, the aside file is gone, and it throws
//   ToolError.
// - linkUnder(path): closes the aside file and gives it the name path only
//   where no file has that name (never replacing one); false, with the
//   aside file gone, when one does.
// - the destructor drops an aside file that was neither replaced nor kept.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "tool/file_identity.h"
#include "tool/output_stream.h"

namespace korvex::tool {

class OutputFile {
 public:
  static std::unique_ptr<OutputFile> create(const std::string& path, const std::optional<FileIdentity>& input,
                                            const std::string& inputName, bool overwrite);
  virtual ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  OutputStream& stream() { return *stream_; }
  const std::string& name() const { return name_; }
  // Written aside and named at the end, rather than directly.
  bool writesAside() const { return aside_; }
  // A file stood at the output's name before the run.
  bool targetExisted() const { return targetExisted_; }
  // What a run that fails now leaves at the output's name, for its message;
  // empty for output written directly.
  std::string failureNote() const;

  // Flushes the result and gives it the output's name. Throws ToolError
  // when, without overwrite, a file has taken that name meanwhile.
  void commit();
  // For a result that is not the whole one: flushes it and gives it the
  // name path where no file has that name. False when a file does; the
  // result is then dropped. Only for output written aside.
  bool keepUnder(const std::string& path);

 protected:
  OutputFile(std::string name, bool aside, bool targetExisted, bool overwrite = false);
  void setStream(std::unique_ptr<OutputStream> stream) { stream_ = std::move(stream); }

  virtual void finishDirect() = 0;
  virtual bool nameTarget(bool replace) = 0;
  virtual bool linkUnder(const std::string& path) = 0;

 private:
  std::string name_;  // as the command line gave it
  bool aside_;
  bool targetExisted_;
  bool overwrite_;
  std::unique_ptr<OutputStream> stream_;
};

}  // namespace korvex::tool
