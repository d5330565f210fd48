/*
 * Shared steps of OutputFile that the platform part builds on: each step flushes the stream before
 * handing over to finishDirect, nameTarget or linkUnder, and the interrupt note is reset after
 * each change of what stands at the output's name.
 */
#include "tool/output_file.h"

#include "tool/interrupts.h"
#include "tool/tool_error.h"

namespace korvex::tool {

OutputFile::OutputFile(std::string name, bool aside, bool targetExisted, bool overwrite)
    : name_(std::move(name)), aside_(aside), targetExisted_(targetExisted), overwrite_(overwrite) {
  // Set at construction, so an interrupt before commit reports what the aside file leaves; empty
  // for direct output.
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
  // Naming and the note update run under InterruptsHeld, so the note changes together with the
  // name.
  const InterruptsHeld held;
  if (!nameTarget(overwrite_)) {
    targetExisted_ = true;  // for the failure's note
    throw ToolError(kExitInput, name_ +
                                    ": another program made a file of that name while korvex wrote it, and "
                                    "this run's result was dropped; give -y (--overwrite) to replace it");
  }
  setInterruptNote(name_ + " was already written whole and is in place");
}

bool OutputFile::keepUnder(const std::string& path) {
  stream_->flush();
  const InterruptsHeld held;
  // On false the result is dropped and the note stays as it was.
  if (!linkUnder(path)) return false;
  setInterruptNote(failureNote() + "; " + path + " holds what was written before it");
  return true;
}

}  // namespace korvex::tool
