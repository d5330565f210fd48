/* iconv over Windows' code page conversions (see iconv.h). */
#include "iconv.h"

#include <errno.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* A converter is its two code pages, packed into the handle. */
static const uintptr_t kPageBits = 32;

static UINT code_page(const char *name) {
  if (_stricmp(name, "UTF-8") == 0 || _stricmp(name, "UTF8") == 0) return CP_UTF8;
  if (_strnicmp(name, "CP", 2) == 0) {
    char *end = NULL;
    const unsigned long page = strtoul(name + 2, &end, 10);
    if (end != name + 2 && *end == '\0' && page > 0 && page < 65536 && IsValidCodePage((UINT)page))
      return (UINT)page;
  }
  return 0;
}

iconv_t iconv_open(const char *to, const char *from) {
  const UINT to_page = code_page(to), from_page = code_page(from);
  if (to_page == 0 || from_page == 0) {
    errno = EINVAL;
    return (iconv_t)-1;
  }
  return (iconv_t)(((uintptr_t)to_page << kPageBits) | from_page);
}

size_t iconv(iconv_t converter, char **in, size_t *in_left, char **out, size_t *out_left) {
  if (in == NULL || *in == NULL || *in_left == 0) return 0;
  if (*in_left > INT_MAX || *out_left > INT_MAX) {
    errno = E2BIG;
    return (size_t)-1;
  }
  const UINT to_page = (UINT)((uintptr_t)converter >> kPageBits);
  const UINT from_page = (UINT)((uintptr_t)converter & 0xffffffffu);
  const int length = MultiByteToWideChar(from_page, MB_ERR_INVALID_CHARS, *in, (int)*in_left, NULL, 0);
  if (length == 0) {
    errno = EILSEQ;
    return (size_t)-1;
  }
  wchar_t *wide = malloc(sizeof(wchar_t) * (size_t)length);
  if (wide == NULL) {
    errno = ENOMEM;
    return (size_t)-1;
  }
  MultiByteToWideChar(from_page, 0, *in, (int)*in_left, wide, length);
  const int needed = WideCharToMultiByte(to_page, 0, wide, length, NULL, 0, NULL, NULL);
  if (needed == 0 || (size_t)needed > *out_left) {
    free(wide);
    errno = needed == 0 ? EILSEQ : E2BIG;
    return (size_t)-1;
  }
  WideCharToMultiByte(to_page, 0, wide, length, *out, needed, NULL, NULL);
  free(wide);
  *in += *in_left;
  *in_left = 0;
  *out += needed;
  *out_left -= (size_t)needed;
  return 0;
}

int iconv_close(iconv_t converter) {
  (void)converter;
  return 0;
}
