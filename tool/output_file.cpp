#include "tool/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

// The temporary file in progress, for the signal handler: an interrupted run
// removes it as a failed one does. One output at a time per process.
char pendingTemporary[4096];

void removePendingAndDie(int signal) {
  if (pendingTemporary[0] != '\0') unlink(pendingTemporary);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

void watchInterrupts(const std::string& temporary) {
  if (temporary.size() >= sizeof pendingTemporary) return;
  std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, removePendingAndDie);
}

void forgetInterrupts() {
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) ::signal(signal, SIG_DFL);
  pendingTemporary[0] = '\0';
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string directoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::optional<struct stat>& input,
                                               const std::string& inputName) {
  std::unique_ptr<OutputFile> out(new OutputFile());
  struct stat existing {};
  if (path == "-") {
    out->name_ = "stdout";
    if (isatty(STDOUT_FILENO) == 1)
      throw ToolError(kExitUsage,
                      "stdout: is a terminal; send it into a pipe or a file, or name an OUTPUT file");
    // Standard output redirected onto the input file itself.
    if (input && fstat(STDOUT_FILENO, &existing) == 0 && S_ISREG(existing.st_mode) &&
        sameFile(existing, *input))
      throw ToolError(kExitInput, "stdout: is the input file " + inputName + "; write to another file");
    out->fd_ = STDOUT_FILENO;
    out->stream_ = std::make_unique<OutputStream>(out->fd_, out->name_);
    return out;
  }

  out->name_ = path;
  mode_t mode = 0666;
  if (stat(path.c_str(), &existing) == 0) {
    if (input && sameFile(existing, *input))
      throw ToolError(kExitInput, path + ": is the input file " + inputName + "; write to another file");
    if (S_ISDIR(existing.st_mode)) throw ToolError(kExitInput, path + ": is a directory");
    if (!S_ISREG(existing.st_mode))
      throw ToolError(kExitInput, path + ": is not a regular file; write to a file or to -");
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }

  std::string temporary = directoryOf(path) + "/." + baseNameOf(path) + ".korvex-XXXXXX";
  out->fd_ = mkostemp(temporary.data(), O_CLOEXEC);
  if (out->fd_ < 0)
    throw ToolError(kExitInput,
                    path + ": cannot create a file in " + directoryOf(path) + ": " + std::strerror(errno));
  out->temporary_ = temporary;
  watchInterrupts(temporary);
  fchmod(out->fd_, mode);
  out->stream_ = std::make_unique<OutputStream>(out->fd_, out->name_);
  return out;
}

OutputFile::~OutputFile() {
  if (temporary_.empty()) return;
  if (fd_ >= 0) ::close(fd_);
  unlink(temporary_.c_str());
  forgetInterrupts();
}

void OutputFile::commit() {
  stream_->flush();
  if (temporary_.empty()) return;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw ToolError(kExitInput, name_ + ": cannot write: " + std::strerror(errno));
  if (rename(temporary_.c_str(), name_.c_str()) != 0)
    throw ToolError(kExitInput, name_ + ": cannot replace: " + std::strerror(errno));
  temporary_.clear();
  forgetInterrupts();
}

}  // namespace korvex::tool
