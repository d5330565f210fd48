#include "tool/output_file.h"

#include "tool/interrupts.h"

namespace korvex::tool {

OutputFile::OutputFile(std::string name, bool aside, bool targetExisted)
    : name_(std::move(name)), aside_(aside), targetExisted_(targetExisted) {
  if (!aside_)
    setInterruptNote("");
  else
    setInterruptNote(name_ + (targetExisted_ ? " is left as it was" : " was not written"));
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
  setInterruptNote("it came after " + name_ + " was written whole, which is in place");
}

bool OutputFile::keepUnder(const std::string& path) {
  stream_->flush();
  const InterruptsHeld held;
  if (!linkUnder(path)) return false;
  setInterruptNote(name_ + (targetExisted_ ? " is left as it was" : " was not written") + "; " + path +
                   " holds what was written before it");
  return true;
}

}  // namespace korvex::tool
