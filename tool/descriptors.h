// The calls on files and descriptors whose form differs by system. Paths are
// UTF-8 on every system.
#pragma once

#include <string>

namespace korvex::tool {

// A descriptor open for reading, in binary; -1 with errno set.
int openForReading(const std::string& path);
// Standard input or output carries bytes unchanged (Windows' C runtime
// would otherwise translate line ends).
void useBinaryMode(int fd);
// A terminal or console, rather than a file, a pipe or the null device.
bool isTerminal(int fd);
// A write to fd that failed with errno error did so because the reader of
// the pipe has stopped reading.
bool readerHasGone(int fd, int error);
// name as the user's shell takes it in a command line.
std::string quotedForShell(const std::string& name);

}  // namespace korvex::tool
