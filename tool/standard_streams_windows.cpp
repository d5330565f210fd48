#include <fcntl.h>
#include <io.h>

#include <cstdint>

#include "tool/standard_streams.h"

namespace korvex::tool {
namespace {

bool inputClosed = false;
bool outputClosed = false;

// A program started without a standard handle has -2 (no handle) or -1 for
// it; NUL takes its place, as /dev/null does elsewhere.
bool holdOpen(int fd, int flags) {
  const intptr_t handle = _get_osfhandle(fd);
  if (handle != -1 && handle != -2) return false;
  const int null = _open("NUL", flags | _O_BINARY);
  if (null >= 0 && null != fd) {
    _dup2(null, fd);
    _close(null);
  }
  return true;
}

}  // namespace

void holdStandardStreams() {
  inputClosed = holdOpen(0, _O_RDONLY);
  outputClosed = holdOpen(1, _O_WRONLY);
  holdOpen(2, _O_WRONLY);
}

bool standardInputClosed() { return inputClosed; }
bool standardOutputClosed() { return outputClosed; }

}  // namespace korvex::tool
