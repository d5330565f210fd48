// korvex: sharpens YUV4MPEG2 streams and PNG pictures through the korvex
// filter module, loaded and driven as a host application does.
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "runner/wide_text.h"
#include "tool/run_tool.h"
#include "tool/wildcards.h"

namespace {

UINT consoleOutputCodePage = 0;

void restoreConsoleCodePage() { SetConsoleOutputCP(consoleOutputCodePage); }

// Messages are UTF-8, and the progress line redraws itself with an escape
// sequence; a console shows both once asked to. The console outlives the
// program, so its code page is put back at exit.
void prepareConsole() {
  consoleOutputCodePage = GetConsoleOutputCP();
  if (consoleOutputCodePage != 0 && consoleOutputCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    std::atexit(restoreConsoleCodePage);
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(error, &mode)) SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

}  // namespace

// The wide entry point: file names in any script arrive whole, where main's
// would pass through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
  prepareConsole();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(korvex::runner::utf8FromWide(argv[i]));
  return korvex::tool::runTool(korvex::tool::expandWildcards(arguments));
}
