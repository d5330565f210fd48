// The Windows entry point. It switches off thread notifications, since the
// host's worker threads have nothing to tell us, and does no filter work.
#include <windows.h>

#include "host/records.h"

extern "C" KORVEX_HOST_CALLED BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(module);
  return TRUE;
}
