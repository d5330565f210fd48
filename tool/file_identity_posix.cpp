#include <sys/stat.h>

#include "tool/file_identity.h"

namespace korvex::tool {

std::optional<FileIdentity> identityOf(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

}  // namespace korvex::tool
