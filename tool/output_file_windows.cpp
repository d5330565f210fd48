// The aside file is a hidden one beside the output, marked for deletion from
// the moment it exists: the system deletes it when the process's last
// handle to it closes, however the process ends (Ctrl-C, the console
// closing, taskkill /F). Only once the whole result is written is the mark
// taken away and the file renamed to the output's name through its own
// handle: replacing what stood there with overwrite, and failing where a
// file has that name without it.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstring>
#include <random>
#include <vector>

#include "runner/wide_text.h"
#include "tool/descriptors.h"
#include "tool/output_file.h"
#include "tool/standard_streams.h"
#include "tool/tool_error.h"

namespace korvex::tool {
namespace {

using runner::systemErrorText;
using runner::utf8FromWide;
using runner::wideFromUtf8;

std::wstring directoryOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return L".";
  // C:\name: the root keeps its separator.
  return slash == 0 || (slash == 2 && path[1] == L':') ? path.substr(0, slash + 1) : path.substr(0, slash);
}

std::wstring baseNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring temporaryName(const std::wstring& target) {
  static std::mt19937 random(std::random_device{}());
  static constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::wstring suffix(6, L'x');
  for (wchar_t& c : suffix) c = kLetters[random() % (sizeof kLetters / sizeof kLetters[0] - 1)];
  std::wstring folder = directoryOf(target);
  if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
  return folder + L"." + baseNameOf(target) + L".korvex-" + suffix;
}

bool setDeleteOnClose(HANDLE file, bool deleteIt) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleteIt ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

// Gives the open file the name target, replacing a file there only when
// replace is set. False with the system's error code in GetLastError.
bool renameOpenFile(HANDLE file, const std::wstring& target, bool replace) {
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::memcpy(rename->FileName, target.c_str(), target.size() * sizeof(wchar_t));
  return SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size())) != 0;
}

std::string lastError() { return systemErrorText(GetLastError()); }

bool alreadyExists(DWORD error) { return error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS; }

// A descriptor of the C runtime for a handle it then owns; -1 on failure,
// with the handle closed.
int descriptorFor(HANDLE handle) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_WRONLY);
  if (fd < 0) CloseHandle(handle);
  return fd;
}

class WindowsOutputFile : public OutputFile {
 public:
  // Writes to fd directly; closes it at the end where owned.
  WindowsOutputFile(const std::string& name, int fd, bool ownsFd)
      : OutputFile(name, false, false), fd_(fd), ownsFd_(ownsFd) {
    setStream(std::make_unique<OutputStream>(fd_, name));
  }
  // Writes aside, to fd, a file marked for deletion, for target.
  WindowsOutputFile(const std::string& name, int fd, std::wstring target, bool targetExisted, bool overwrite)
      : OutputFile(name, true, targetExisted, overwrite), target_(std::move(target)), fd_(fd), ownsFd_(true) {
    setStream(std::make_unique<OutputStream>(fd_, name));
  }

  // A file still marked goes with its handle.
  ~WindowsOutputFile() override {
    if (ownsFd_) _close(fd_);
  }

 protected:
  void finishDirect() override {
    if (!ownsFd_) return;
    ownsFd_ = false;
    if (_close(fd_) != 0) throw ToolError(kExitInput, name() + ": cannot write: " + std::strerror(errno));
  }

  bool nameTarget(bool replace) override {
    const HANDLE file = handle();
    if (!FlushFileBuffers(file)) fail(": cannot write: ");
    if (!setDeleteOnClose(file, false)) fail(": cannot keep the finished file: ");
    if (!renameOpenFile(file, target_, replace)) {
      const DWORD error = GetLastError();
      setDeleteOnClose(file, true);
      if (!replace && alreadyExists(error)) {
        closeOwned();
        return false;
      }
      SetLastError(error);
      fail(replace ? ": cannot replace: " : ": cannot create: ");
    }
    closeOwned();
    return true;
  }

  bool linkUnder(const std::string& path) override {
    const HANDLE file = handle();
    if (!setDeleteOnClose(file, false)) fail(": cannot keep what was written: ");
    if (!renameOpenFile(file, wideFromUtf8(path), false)) {
      const DWORD error = GetLastError();
      setDeleteOnClose(file, true);
      closeOwned();
      if (alreadyExists(error)) return false;
      throw ToolError(kExitInput, path + ": cannot create: " + systemErrorText(error));
    }
    closeOwned();
    return true;
  }

 private:
  HANDLE handle() const { return reinterpret_cast<HANDLE>(_get_osfhandle(fd_)); }

  void closeOwned() {
    ownsFd_ = false;
    _close(fd_);
  }

  // Closing the file while it is marked deletes it.
  [[noreturn]] void fail(const char* what) {
    const std::string reason = lastError();
    closeOwned();
    throw ToolError(kExitInput, name() + what + reason);
  }

  std::wstring target_;
  int fd_ = -1;
  bool ownsFd_ = false;
};

std::unique_ptr<OutputFile> toStandardOutput(const std::optional<FileIdentity>& input,
                                             const std::string& inputName) {
  const std::string name = "stdout";
  if (standardOutputClosed())
    throw ToolError(kExitUsage, name + ": is closed; send it into a pipe or a file, or name an OUTPUT file");
  if (isTerminal(1))
    throw ToolError(kExitUsage,
                    name + ": is a terminal; send it into a pipe or a file, or name an OUTPUT file");
  const std::optional<FileIdentity> output = identityOf(1);
  if (output && input && sameFile(*output, *input))
    throw ToolError(kExitInput, name + ": is the input file " + inputName + "; write to another file");
  useBinaryMode(1);
  return std::make_unique<WindowsOutputFile>(name, 1, false);
}

// What stands at a path, looked at without opening it for reading or
// writing. Symbolic links are followed, as opening the file would.
struct Existing {
  bool exists = false;
  DWORD type = FILE_TYPE_UNKNOWN;  // FILE_TYPE_DISK, FILE_TYPE_CHAR (NUL, CON), FILE_TYPE_PIPE
  BY_HANDLE_FILE_INFORMATION info{};
  std::wstring finalPath;  // where a link leads
};

Existing lookAt(const std::wstring& path) {
  Existing found;
  const HANDLE probe = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return found;
  found.exists = true;
  found.type = GetFileType(probe);
  if (found.type == FILE_TYPE_DISK && GetFileInformationByHandle(probe, &found.info) &&
      (GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    std::wstring final(32768, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(probe, final.data(), static_cast<DWORD>(final.size()), 0);
    if (length > 0 && length < final.size()) found.finalPath = final.substr(0, length);
  }
  CloseHandle(probe);
  return found;
}

}  // namespace

std::unique_ptr<OutputFile> OutputFile::create(const std::string& path,
                                               const std::optional<FileIdentity>& input,
                                               const std::string& inputName, bool overwrite) {
  if (path == "-") return toStandardOutput(input, inputName);
  const std::wstring wide = wideFromUtf8(path);
  const Existing existing = lookAt(wide);
  std::wstring target = existing.finalPath.empty() ? wide : existing.finalPath;
  if (existing.exists) {
    // NUL, a console or a named pipe takes the bytes as they come; there is
    // no file to replace.
    if (existing.type == FILE_TYPE_CHAR || existing.type == FILE_TYPE_PIPE) {
      const HANDLE device = CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (device == INVALID_HANDLE_VALUE) throw ToolError(kExitInput, path + ": cannot open: " + lastError());
      const int fd = descriptorFor(device);
      if (fd < 0) throw ToolError(kExitInput, path + ": cannot open: " + std::strerror(errno));
      return std::make_unique<WindowsOutputFile>(path, fd, true);
    }
    const FileIdentity identity{
        existing.info.dwVolumeSerialNumber,
        (static_cast<uint64_t>(existing.info.nFileIndexHigh) << 32) | existing.info.nFileIndexLow};
    if (input && sameFile(identity, *input))
      throw ToolError(kExitInput, path + ": is the input file " + inputName + "; write to another file");
    if ((existing.info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
      throw ToolError(kExitInput, path + ": is a directory");
    if (!overwrite)
      throw ToolError(kExitInput, path + ": already exists; give -y (--overwrite) to replace it");
  }

  // Marked for deletion before anything is written to it: no moment is left
  // in which the process could die and leave the file behind.
  for (int tries = 0;; ++tries) {
    const std::wstring temporary = temporaryName(target);
    const HANDLE file = CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_DELETE, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS && tries < 100) continue;
      throw ToolError(kExitInput, path + ": cannot create a file in " + utf8FromWide(directoryOf(target)) +
                                      ": " + lastError());
    }
    if (!setDeleteOnClose(file, true)) {
      const std::string reason = lastError();
      CloseHandle(file);
      DeleteFileW(temporary.c_str());
      throw ToolError(kExitInput, path + ": cannot create a file that goes if korvex stops: " + reason);
    }
    const int fd = descriptorFor(file);
    if (fd < 0) throw ToolError(kExitInput, path + ": cannot open: " + std::strerror(errno));
    return std::make_unique<WindowsOutputFile>(path, fd, target, existing.exists, overwrite);
  }
}

}  // namespace korvex::tool
