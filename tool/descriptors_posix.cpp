#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tool/descriptors.h"

namespace korvex::tool {

int openForReading(const std::string& path) { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }

void useBinaryMode(int) {}

bool isTerminal(int fd) { return isatty(fd) == 1; }

bool readerHasGone(int, int error) { return error == EPIPE; }

std::string quotedForShell(const std::string& name) {
  return name.find_first_of(" '\"$`\\") == std::string::npos ? name : "'" + name + "'";
}

}  // namespace korvex::tool
