// The aside file is an unnamed one (O_TMPFILE) in the output's folder,
// linked under the output's name at the end, which fails where a file has
// that name; only to replace a file does it take a hidden name first, for
// the rename. Where the file system lacks unnamed files, a hidden named one,
// removed on failure and on interrupt, but left behind by SIGKILL.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "tool/descriptors.h"
#include "tool/interrupts.h"
#include "tool/output_file.h"
#include "tool/path_names.h"
#include "tool/standard_streams.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

bool sameAs(const struct stat& info, const std::optional<FileIdentity>& input) {
  return input &&
         sameFile(FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)},
                  *input);
}

std::string directoryOf(const std::string& path) {
  const size_t name = fileNameStart(path);
  if (name == 0) return ".";
  return name == 1 ? "/" : path.substr(0, name - 1);
}

std::string baseNameOf(const std::string& path) { return path.substr(fileNameStart(path)); }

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

// The descriptor a name of this process's own descriptors reaches:
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N. There is no file
// behind such a name to replace, and the folder it lies in takes no files.
std::optional<int> descriptorNamed(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  for (const char* folder : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(folder);
    if (path.compare(0, length, folder) != 0 || path.size() == length || path.size() > length + 9) continue;
    if (path.find_first_not_of("0123456789", length) != std::string::npos) continue;
    return std::atoi(path.c_str() + length);
  }
  return std::nullopt;
}

// Unnamed files can be turned off, to run the fallback where they work.
bool unnamedFilesWanted() { return std::getenv("KORVEX_NO_TMPFILE") == nullptr; }

// Temporary names are hidden beside the target and named after it.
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

class PosixOutputFile : public OutputFile {
 public:
  enum class Kind { kDirect, kUnnamed, kNamed };

  // Writes to fd directly; closes it at the end where owned.
  PosixOutputFile(const std::string& name, int fd, bool ownsFd)
      : OutputFile(name, false, false), fd_(fd), ownsFd_(ownsFd) {
    setStream(std::make_unique<OutputStream>(fd_, name));
  }
  // Writes aside, to fd, for target.
  PosixOutputFile(const std::string& name, Kind kind, int fd, std::string target, std::string temporary,
                  bool targetExisted, bool overwrite)
      : OutputFile(name, true, targetExisted, overwrite),
        kind_(kind),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        ownsFd_(true) {
    setStream(std::make_unique<OutputStream>(fd_, name));
  }

  ~PosixOutputFile() override {
    if (ownsFd_) ::close(fd_);
    if (!temporary_.empty()) dropTemporary();
  }

 protected:
  void finishDirect() override {
    if (!ownsFd_) return;
    ownsFd_ = false;
    if (::close(fd_) != 0) throw ToolError(kExitInput, name() + ": cannot write: " + std::strerror(errno));
  }

  bool nameTarget(bool replace) override {
    // A new name is taken in one step that fails where a file has it: no
    // other run's file is replaced, and nothing is ever left under a hidden
    // name. Only a file to be replaced needs the rename.
    if (!replace || !targetExisted()) {
      const int error = nameWithoutReplacing(target_);
      if (error == 0 || error != EEXIST || !replace) {
        closeNamed(error, target_, name());
        return error == 0;
      }
    }
    if (kind_ == Kind::kUnnamed) nameUnnamed();
    ownsFd_ = false;
    const int closed = ::close(fd_);
    const int closeError = errno;
    if (closed != 0 || rename(temporary_.c_str(), target_.c_str()) != 0) {
      const int error = closed != 0 ? closeError : errno;
      dropTemporary();
      throw ToolError(kExitInput, name() + (closed != 0 ? ": cannot write: " : ": cannot replace: ") +
                                      std::strerror(error));
    }
    forgetTemporary();
    return true;
  }

  bool linkUnder(const std::string& path) override {
    const int error = nameWithoutReplacing(path);
    closeNamed(error, path, path);
    return error == 0;
  }

 private:
  // Gives the aside file the name path where no file has it, never
  // replacing one: 0, or the error (EEXIST where a file has the name).
  int nameWithoutReplacing(const std::string& path) {
    if (kind_ == Kind::kUnnamed) return linkUnnamed(path) == 0 ? 0 : errno;
    if (link(temporary_.c_str(), path.c_str()) == 0) {
      dropTemporary();
      return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS) return errno;
    // A file system without hard links (FAT, some network ones) may still
    // rename without replacing.
    if (renameat2(AT_FDCWD, temporary_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
      forgetTemporary();
      return 0;
    }
    if (errno != EINVAL && errno != ENOTSUP && errno != ENOSYS) return errno;
    // Failing both, the name is claimed by an empty file, which only this
    // run then renames over.
    const int claim = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) return errno;
    ::close(claim);
    if (rename(temporary_.c_str(), path.c_str()) != 0) {
      const int error = errno;
      unlink(path.c_str());
      return error;
    }
    forgetTemporary();
    return 0;
  }

  // Closes the aside file after nameWithoutReplacing gave error; the name
  // path is taken back when closing reports a failed write. Throws
  // ToolError, naming shown, for any failure but EEXIST.
  void closeNamed(int error, const std::string& path, const std::string& shown) {
    ownsFd_ = false;
    const int closed = ::close(fd_);
    const int closeError = errno;
    if (!temporary_.empty()) dropTemporary();
    if (error == EEXIST) return;
    if (error != 0) throw ToolError(kExitInput, shown + ": cannot create: " + std::strerror(error));
    if (closed != 0) {
      unlink(path.c_str());
      throw ToolError(kExitInput, shown + ": cannot write: " + std::strerror(closeError));
    }
  }

  // A name can be given to an unnamed file through /proc, or through the
  // descriptor itself where the process may do that. Never replaces a file.
  int linkUnnamed(const std::string& path) {
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd_);
    const int linked = linkat(AT_FDCWD, viaProc.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == ENOENT) return linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
    return linked;
  }

  // The finished unnamed file gets a temporary name beside the target, to be
  // renamed over it.
  void nameUnnamed() {
    for (int tries = 0; tries < 100; ++tries) {
      const std::string temporary = temporaryName(target_);
      if (linkUnnamed(temporary) == 0) {
        temporary_ = temporary;
        return;
      }
      if (errno != EEXIST) break;
    }
    throw ToolError(kExitInput, name() + ": cannot give the finished file a name: " + std::strerror(errno));
  }

  void dropTemporary() {
    unlink(temporary_.c_str());
    forgetTemporary();
  }

  void forgetTemporary() {
    temporary_.clear();
    if (kind_ == Kind::kNamed) setFileToRemoveOnInterrupt("");
  }

  Kind kind_ = Kind::kDirect;
  std::string target_;  // the file replaced at the end, symlinks followed
  std::string temporary_;
  int fd_ = -1;
  bool ownsFd_ = false;
};

std::unique_ptr<OutputFile> toDescriptor(int fd, const std::string& name,
                                         const std::optional<FileIdentity>& input,
                                         const std::string& inputName) {
  struct stat info {};
  if (fd == STDOUT_FILENO && standardOutputClosed())
    throw ToolError(kExitUsage, name + ": is closed; send it into a pipe or a file, or name an OUTPUT file");
  if (fstat(fd, &info) != 0)
    throw ToolError(kExitUsage,
                    name + ": is not an open descriptor of korvex; name an OUTPUT file, or - for stdout");
  if (fd == STDOUT_FILENO && isTerminal(fd))
    throw ToolError(kExitUsage,
                    name + ": is a terminal; send it into a pipe or a file, or name an OUTPUT file");
  // Standard output redirected onto the input file itself.
  if (S_ISREG(info.st_mode) && sameAs(info, input))
    throw ToolError(kExitInput, name + ": is the input file " + inputName + "; write to another file");
  return std::make_unique<PosixOutputFile>(name, fd, false);
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::optional<FileIdentity>& input,
                                               const std::string& inputName, bool overwrite) {
  if (path == "-") return toDescriptor(STDOUT_FILENO, "stdout", input, inputName);
  if (const std::optional<int> fd = descriptorNamed(path)) return toDescriptor(*fd, path, input, inputName);

  const std::string target = followLinks(path);
  struct stat existing {};
  mode_t mode = 0666;
  const bool exists = stat(target.c_str(), &existing) == 0;
  if (exists) {
    if (sameAs(existing, input))
      throw ToolError(kExitInput, path + ": is the input file " + inputName + "; write to another file");
    if (S_ISDIR(existing.st_mode)) throw ToolError(kExitInput, path + ": is a directory");
    // A device or a named pipe takes the bytes as they come; there is no
    // file to replace.
    if (S_ISCHR(existing.st_mode) || S_ISFIFO(existing.st_mode)) {
      const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
      if (fd < 0) throw ToolError(kExitInput, path + ": cannot open: " + std::strerror(errno));
      return std::make_unique<PosixOutputFile>(path, fd, true);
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

  const std::string directory = directoryOf(target);
  if (unnamedFilesWanted()) {
    const int fd = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      fchmod(fd, mode);
      return std::make_unique<PosixOutputFile>(path, PosixOutputFile::Kind::kUnnamed, fd, target, "", exists,
                                               overwrite);
    }
  }
  std::string temporary = temporaryPrefix(target) + "XXXXXX";
  // An interrupt between creating the file and registering it would leave it.
  const InterruptsHeld held;
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0)
    throw ToolError(kExitInput,
                    path + ": cannot create a file in " + directory + ": " + std::strerror(errno));
  setFileToRemoveOnInterrupt(temporary);
  fchmod(fd, mode);
  return std::make_unique<PosixOutputFile>(path, PosixOutputFile::Kind::kNamed, fd, target, temporary, exists,
                                           overwrite);
}

}  // namespace korvex::tool
