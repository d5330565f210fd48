#include "tool/interrupts.h"

#include <cstdio>

#include "tool/progress.h"

namespace korvex::tool {
namespace {

std::recursive_mutex& stateMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

std::string& note() {
  static std::string text;
  return text;
}

std::string& fileToRemove() {
  static std::string path;
  return path;
}

}  // namespace

void setInterruptNote(const std::string& text) {
  const std::lock_guard<std::recursive_mutex> lock(stateMutex());
  note() = text;
}

void setFileToRemoveOnInterrupt(const std::string& path) {
  const std::lock_guard<std::recursive_mutex> lock(stateMutex());
  fileToRemove() = path;
}

InterruptsHeld::InterruptsHeld() : lock_(stateMutex()) {}

void reportInterrupt() {
  // Held to the end of the process: no step of the run completes after the
  // report has described it.
  stateMutex().lock();
  if (!fileToRemove().empty()) std::remove(fileToRemove().c_str());
  // A progress bar may stand on the terminal's last line.
  std::fprintf(stderr, "%skorvex: interrupted%s%s\n", stderrIsTerminal() ? "\n" : "",
               note().empty() ? "" : "; ", note().c_str());
  std::fflush(stderr);
}

}  // namespace korvex::tool
