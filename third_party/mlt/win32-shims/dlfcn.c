/* dlopen and its kin over LoadLibraryW and GetProcAddress (see dlfcn.h). */
#include "dlfcn.h"

#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static __thread char last_error[512];
static __thread int has_error;

static void remember_error(const char *what, const char *name) {
  snprintf(last_error, sizeof last_error, "%s %s: Windows error %lu", what, name, GetLastError());
  has_error = 1;
}

/* MLT names its modules in the ANSI code page, as its directory listing and
 * GetModuleFileNameA give them; the wide call then takes any path. */
void *dlopen(const char *file, int flags) {
  (void)flags;
  if (file == NULL) return GetModuleHandleW(NULL);
  const int length = MultiByteToWideChar(CP_ACP, 0, file, -1, NULL, 0);
  wchar_t *wide = length > 0 ? malloc(sizeof(wchar_t) * (size_t)length) : NULL;
  if (wide == NULL || MultiByteToWideChar(CP_ACP, 0, file, -1, wide, length) == 0) {
    free(wide);
    remember_error("cannot name", file);
    return NULL;
  }
  /* No "cannot find the DLL" box for a file that is not one. */
  const UINT modes = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  HMODULE module = LoadLibraryW(wide);
  SetErrorMode(modes);
  free(wide);
  if (module == NULL) remember_error("cannot load", file);
  return module;
}

void *dlsym(void *handle, const char *name) {
  FARPROC symbol = GetProcAddress((HMODULE)handle, name);
  if (symbol == NULL) remember_error("no symbol", name);
  return (void *)symbol;
}

int dlclose(void *handle) {
  if (FreeLibrary((HMODULE)handle)) return 0;
  remember_error("cannot unload", "module");
  return -1;
}

char *dlerror(void) {
  if (!has_error) return NULL;
  has_error = 0;
  return last_error;
}
