#include "tool/pipe_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace korvex::tool {
namespace {

constexpr int kPipeBytes = 1 << 20;

}  // namespace

void enlargePipeBuffer(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISFIFO(info.st_mode)) return;
#ifdef F_SETPIPE_SZ
  if (fcntl(fd, F_GETPIPE_SZ) < kPipeBytes) fcntl(fd, F_SETPIPE_SZ, kPipeBytes);
#endif
}

}  // namespace korvex::tool
