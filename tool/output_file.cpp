#include "tool/output_file.h"

#include "tool/interrupts.h"

namespace korvex::tool {

OutputFile::OutputFile(std::string name, bool aside, bool targetExisted)
    : name_(std::move(name)), aside_(aside), targetExisted_(targetExisted) {
  setInterruptNote(failureNote());
}

std::string OutputFile::failureNote() const {
  if (!aside_) return "";
  return name_ + (targetExisted_ ? " is left as it was" : " was not written");
}

OutputFile::~OutputFile() = default;

void OutputFile::commit() {
  stream_->flush();
  if (!aside_) {
    finishDirect();
    return;
  }
  const InterruptsHeld held;
  replaceTarget();
  setInterruptNote(name_ + " was already written whole and is in place");
}

bool OutputFile::keepUnder(const std::string& path) {
  stream_->flush();
  const InterruptsHeld held;
  if (!linkUnder(path)) return false;
  setInterruptNote(failureNote() + "; " + path + " holds what was written before it");
  return true;
}

}  // namespace korvex::tool
