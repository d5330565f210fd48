/* The <iconv.h> calls MLT makes on Windows, for mingw-w64, which has none:
 * it converts property texts between UTF-8 and the ANSI code page ("CP1252"
 * and the like), whole texts at a time. Over MultiByteToWideChar and
 * WideCharToMultiByte, through UTF-16; other encodings are refused. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef void *iconv_t;

iconv_t iconv_open(const char *to, const char *from);
/* Converts the whole input or nothing: (size_t)-1 with errno EILSEQ when the
 * input is not valid in its code page, E2BIG when the output has no room. */
size_t iconv(iconv_t converter, char **in, size_t *in_left, char **out, size_t *out_left);
int iconv_close(iconv_t converter);

#ifdef __cplusplus
}
#endif
