#include <fcntl.h>
#include <unistd.h>

#include "tool/standard_streams.h"

namespace korvex::tool {
namespace {

bool inputClosed = false;
bool outputClosed = false;

// Opens the null device onto fd when fd is closed; true when it was.
bool holdOpen(int fd, int flags) {
  if (fcntl(fd, F_GETFD) != -1) return false;
  const int null = ::open("/dev/null", flags);
  if (null >= 0 && null != fd) {
    dup2(null, fd);
    ::close(null);
  }
  return true;
}

}  // namespace

void holdStandardStreams() {
  // In order: opening the null device takes the lowest free descriptor.
  inputClosed = holdOpen(STDIN_FILENO, O_RDONLY);
  outputClosed = holdOpen(STDOUT_FILENO, O_WRONLY);
  holdOpen(STDERR_FILENO, O_WRONLY);
}

bool standardInputClosed() { return inputClosed; }
bool standardOutputClosed() { return outputClosed; }

}  // namespace korvex::tool
