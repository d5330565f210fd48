/* The few <dlfcn.h> calls MLT's module scan makes, for mingw-w64, which has
 * none: a module is a DLL loaded by LoadLibraryW, its symbols found by
 * GetProcAddress. The flags are accepted and ignored, since Windows resolves
 * a DLL's imports at load time and keeps each DLL's names its own. */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define RTLD_LAZY 0x1
#define RTLD_NOW 0x2
#define RTLD_GLOBAL 0x100
#define RTLD_LOCAL 0

void *dlopen(const char *file, int flags);
void *dlsym(void *handle, const char *name);
int dlclose(void *handle);
/* The last failure's message, once; null when there was none. */
char *dlerror(void);

#ifdef __cplusplus
}
#endif
