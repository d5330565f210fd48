#include <windows.h>

#include "tool/interrupts.h"

namespace korvex::tool {
namespace {

// How a console program ends on Ctrl-C when nothing handles it.
constexpr UINT kControlCExit = 0xC000013A;

// Windows calls this on a thread of its own for Ctrl-C, Ctrl-Break, the
// console's window closing, logoff and shutdown. A Ctrl-C the caller set to
// be ignored never reaches it. The aside file needs no removing: it is
// deleted with the process's last handle to it.
BOOL WINAPI onConsoleControl(DWORD) {
  reportInterrupt();
  ExitProcess(kControlCExit);
}

}  // namespace

InterruptWatch::InterruptWatch() { SetConsoleCtrlHandler(onConsoleControl, TRUE); }

InterruptWatch::~InterruptWatch() { SetConsoleCtrlHandler(onConsoleControl, FALSE); }

}  // namespace korvex::tool
