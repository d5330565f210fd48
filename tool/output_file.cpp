#include "tool/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>

#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

// The named temporary file in progress, for the signal handler: an
// interrupted run removes it as a failed one does. One output at a time per
// process.
char pendingTemporary[4096];

constexpr int kCleanedUpSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGXFSZ};
struct sigaction previousActions[sizeof kCleanedUpSignals / sizeof kCleanedUpSignals[0]];
bool watched[sizeof kCleanedUpSignals / sizeof kCleanedUpSignals[0]];

void removePendingAndDie(int signal) {
  if (pendingTemporary[0] != '\0') unlink(pendingTemporary);
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// A signal the parent set to be ignored (nohup, a background job) stays
// ignored: the run goes on and finishes as it was meant to.
void watchInterrupts(const std::string& temporary) {
  if (temporary.size() >= sizeof pendingTemporary) return;
  std::memcpy(pendingTemporary, temporary.c_str(), temporary.size() + 1);
  for (size_t i = 0; i < std::size(kCleanedUpSignals); ++i) {
    struct sigaction current {};
    watched[i] = false;
    if (sigaction(kCleanedUpSignals[i], nullptr, &current) != 0 || current.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = removePendingAndDie;
    sigemptyset(&action.sa_mask);
    watched[i] = sigaction(kCleanedUpSignals[i], &action, &previousActions[i]) == 0;
  }
}

void forgetInterrupts() {
  for (size_t i = 0; i < std::size(kCleanedUpSignals); ++i)
    if (watched[i]) sigaction(kCleanedUpSignals[i], &previousActions[i], nullptr);
  pendingTemporary[0] = '\0';
}

// Holds this thread's signals back over a step that an interrupt must not
// cut in two: a named file and the watch that removes it, a link and the
// rename that takes its name away again.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &previous_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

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

// The file a chain of symlinks ends at, whether or not it exists yet.
std::string followLinks(std::string path) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char target[PATH_MAX];
    const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length <= 0) return path;
    target[length] = '\0';
    path = target[0] == '/' ? std::string(target) : directoryOf(path) + "/" + target;
  }
  return path;
}

// Unnamed files can be turned off, to run the fallback where they work.
bool unnamedFilesWanted() { return std::getenv("KORVEX_NO_TMPFILE") == nullptr; }

// Temporary files are hidden beside the target and named after it.
std::string temporaryPrefix(const std::string& target) {
  return directoryOf(target) + "/." + baseNameOf(target) + ".korvex-";
}

std::string temporaryName(const std::string& target) {
  static std::mt19937 random(std::random_device{}());
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string suffix(6, 'x');
  for (char& c : suffix) c = kLetters[random() % (sizeof kLetters - 1)];
  return temporaryPrefix(target) + suffix;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::optional<struct stat>& input,
                                               const std::string& inputName, bool overwrite) {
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
  out->target_ = followLinks(path);
  mode_t mode = 0666;
  if (stat(out->target_.c_str(), &existing) == 0) {
    if (input && sameFile(existing, *input))
      throw ToolError(kExitInput, path + ": is the input file " + inputName + "; write to another file");
    if (S_ISDIR(existing.st_mode)) throw ToolError(kExitInput, path + ": is a directory");
    // A device or a named pipe takes the bytes as they come; there is no
    // file to replace.
    if (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode)) {
      out->fd_ = ::open(out->target_.c_str(), O_WRONLY | O_CLOEXEC);
      if (out->fd_ < 0) throw ToolError(kExitInput, path + ": cannot open: " + std::strerror(errno));
      out->ownsFd_ = true;
      out->stream_ = std::make_unique<OutputStream>(out->fd_, out->name_);
      return out;
    }
    if (!S_ISREG(existing.st_mode))
      throw ToolError(kExitInput, path + ": is neither a file nor a character device; write to one, or to -");
    if (!overwrite)
      throw ToolError(kExitInput, path + ": already exists; give -y (--overwrite) to replace it");
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode &= ~mask;
  }

  const std::string directory = directoryOf(out->target_);
  if (unnamedFilesWanted()) out->fd_ = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
  if (out->fd_ >= 0) {
    out->kind_ = Kind::kUnnamed;
  } else {
    std::string temporary = temporaryPrefix(out->target_) + "XXXXXX";
    // A signal between creating the file and watching for it would leave it.
    const SignalsHeld held;
    out->fd_ = mkostemp(temporary.data(), O_CLOEXEC);
    if (out->fd_ < 0)
      throw ToolError(kExitInput,
                      path + ": cannot create a file in " + directory + ": " + std::strerror(errno));
    out->kind_ = Kind::kNamed;
    out->temporary_ = temporary;
    watchInterrupts(temporary);
  }
  out->ownsFd_ = true;
  fchmod(out->fd_, mode);
  out->stream_ = std::make_unique<OutputStream>(out->fd_, out->name_);
  return out;
}

OutputFile::~OutputFile() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
  if (kind_ == Kind::kNamed && !temporary_.empty()) {
    unlink(temporary_.c_str());
    forgetInterrupts();
  }
}

// The finished unnamed file gets a temporary name beside the target, to be
// renamed over it; a name can only be given through /proc, or through the
// descriptor itself where the process may do that.
void OutputFile::linkUnnamed() {
  const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
  for (int tries = 0; tries < 100; ++tries) {
    const std::string temporary = temporaryName(target_);
    int linked = linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) linked = linkat(fd_, "", AT_FDCWD, temporary.c_str(), AT_EMPTY_PATH);
    if (linked == 0) {
      temporary_ = temporary;
      return;
    }
    if (errno != EEXIST) break;
  }
  throw ToolError(kExitInput, name_ + ": cannot give the finished file a name: " + std::strerror(errno));
}

void OutputFile::commit() {
  stream_->flush();
  if (kind_ == Kind::kDirect) {
    if (ownsFd_) {
      ownsFd_ = false;
      if (::close(fd_) != 0) throw ToolError(kExitInput, name_ + ": cannot write: " + std::strerror(errno));
    }
    return;
  }
  const SignalsHeld held;
  if (kind_ == Kind::kUnnamed) linkUnnamed();
  ownsFd_ = false;
  const int closed = ::close(fd_);
  const int closeError = errno;
  if (closed != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
    const int error = closed != 0 ? closeError : errno;
    unlink(temporary_.c_str());
    temporary_.clear();
    if (kind_ == Kind::kNamed) forgetInterrupts();
    throw ToolError(kExitInput,
                    name_ + (closed != 0 ? ": cannot write: " : ": cannot replace: ") + std::strerror(error));
  }
  temporary_.clear();
  if (kind_ == Kind::kNamed) forgetInterrupts();
}

}  // namespace korvex::tool
