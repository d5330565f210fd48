#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdlib>

#include "runner/wide_text.h"
#include "tool/descriptors.h"

namespace korvex::tool {

int openForReading(const std::string& path) {
  return _wopen(runner::wideFromUtf8(path).c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

void useBinaryMode(int fd) { _setmode(fd, _O_BINARY); }

// The C runtime's isatty is true for any character device, NUL among them;
// a console is what answers GetConsoleMode.
bool isTerminal(int fd) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

// The C runtime maps a failed write to a pipe whose reader has closed it
// (ERROR_NO_DATA, or under wine ERROR_PIPE_NOT_CONNECTED or no code at
// all) to EINVAL, which a write to a pipe has no other cause for.
bool readerHasGone(int fd, int error) {
  if (error == EPIPE) return true;
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return error == EINVAL && handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
}

// Double quotes, which cmd.exe and PowerShell both take; no Windows file
// name holds one.
std::string quotedForShell(const std::string& name) {
  return name.find_first_of(" &|<>^()%!;,=`'$@{}[]") == std::string::npos ? name : "\"" + name + "\"";
}

}  // namespace korvex::tool
