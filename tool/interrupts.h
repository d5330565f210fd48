// Ctrl-C and the other requests to stop a run (SIGINT, SIGTERM, SIGHUP and
// SIGQUIT; Ctrl-C, Ctrl-Break and closing the console on Windows). While an
// InterruptWatch stands, such a request removes the file registered for
// removal, prints the note that says what became of the output, and ends the
// process as the request asks (a shell sees 128 + the signal's number).
//
// The platform part (interrupts_<system>.cpp) provides InterruptWatch. It
// must: catch the requests on a thread of its own rather than in whichever
// thread they land on, and there call reportInterrupt() and then end the
// process as the request would have; leave a request the caller set to be
// ignored (nohup, a background job) ignored; and turn a reader that went
// away and a file size limit into failed writes, which the tool reports,
// rather than deaths by signal. It is made before the tool starts any
// thread, so that every thread inherits how requests are taken.
#pragma once

#include <mutex>
#include <string>

namespace korvex::tool {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;
};

// What the output's state means for an interrupt now: the text after
// "korvex: interrupted; ", or empty for the plain line.
void setInterruptNote(const std::string& note);
// The file an interrupt now removes, or empty for none.
void setFileToRemoveOnInterrupt(const std::string& path);

// Makes a step whole for an interrupt: one that comes during it is reported
// after it, with the note the step leaves (renaming a finished file over
// the target and saying so, creating a file and registering its removal).
class InterruptsHeld {
 public:
  InterruptsHeld();

 private:
  std::unique_lock<std::recursive_mutex> lock_;
};

// For the platform part: removes the registered file and prints the note.
void reportInterrupt();

}  // namespace korvex::tool
