/* libkorvex: sharpening of a picture's luma by unsharp masking with a square
 * box blur, the same bits on every processor and thread count.
 *
 * A context holds three settings and nothing frame-sized: the scratch a
 * frame needs is taken when the frame comes and given back when it is done.
 * Any number of contexts may be used at once, each from any thread; one
 * context may be used from several threads at once too, each call with the
 * settings as they were when it began. Every function that can fail returns
 * 0 or a negative error code (korvex_error_string names it, and
 * korvex_error_detail says what went wrong in that context's last call).
 *
 *     korvex_context* context;
 *     if (korvex_open(&context, NULL) == 0) {
 *       korvex_set(context, KORVEX_AMOUNT, 60, NULL);
 *       korvex_luma y = {plane, plane, width, height, stride, stride, 1, 8, 0};
 *       korvex_sharpen_luma(context, &y, NULL);
 *       korvex_close(context);
 *     }
 */
#ifndef KORVEX_KORVEX_H
#define KORVEX_KORVEX_H

#include <stddef.h>
#include <stdint.h>

#include "korvex/version.h"

#if defined(_WIN32) && defined(KORVEX_SHARED)
#if defined(KORVEX_BUILDING)
#define KORVEX_API __declspec(dllexport)
#else
#define KORVEX_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define KORVEX_API __attribute__((visibility("default")))
#else
#define KORVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* korvex/version.h gives the version of these headers as KORVEX_VERSION_MAJOR,
 * _MINOR and _PATCH; korvex_version() gives the loaded library's own, which
 * may be newer: a program built against 0.3 runs with any 0.x where x >= 3. */
#define KORVEX_VERSION_NUMBER(major, minor, patch) (((major) << 16) | ((minor) << 8) | (patch))

/* The loaded library's version, as KORVEX_VERSION_NUMBER gives it. */
KORVEX_API unsigned korvex_version(void);
/* The same as text, "0.3.0". */
KORVEX_API const char* korvex_version_string(void);

/* Error codes: negative errno values, so that they read the same anywhere. */
#define KORVEX_OK 0
#define KORVEX_ERROR_NO_MEMORY (-12)  /* ENOMEM: no memory for the frame's scratch or a context */
#define KORVEX_ERROR_INVALID (-22)    /* EINVAL: an argument the function cannot take */
#define KORVEX_ERROR_TOO_LARGE (-75)  /* EOVERFLOW: a picture too large to address */

/* A short English description of an error code, for any code. */
KORVEX_API const char* korvex_error_string(int error);

/* A context: three settings, the threads and the allocator of its frames. */
typedef struct korvex_context korvex_context;

/* ---- Settings ---------------------------------------------------------- */

/* The three settings, in this order everywhere. */
enum korvex_setting {
  KORVEX_AMOUNT = 0,    /* how strongly edges are sharpened, in percent */
  KORVEX_RANGE = 1,     /* radius of the box blur, in pixels */
  KORVEX_THRESHOLD = 2, /* a pixel whose luma lies within twice this of its blur,
                           on a 12-bit luma scale, is left alone */
  KORVEX_SETTING_COUNT = 3
};

/* What a setting is, for a program that shows or parses it. */
typedef struct korvex_setting_info {
  const char* name;    /* for command lines and property names: "amount" */
  const char* label;   /* for people: "Amount" */
  const char* meaning; /* "how strongly edges are sharpened" */
  const char* unit;    /* "in percent" */
  int32_t minimum;
  int32_t maximum;
  int32_t default_value;
} korvex_setting_info;

/* The setting's description, or NULL for a number that names none. */
KORVEX_API const korvex_setting_info* korvex_setting_describe(int setting);

/* How korvex_set took a value: KORVEX_TAKEN, or the sum of what it did. */
#define KORVEX_TAKEN 0u
#define KORVEX_ROUNDED 1u      /* not a whole number: rounded, halves away from zero */
#define KORVEX_RAISED 2u       /* below the minimum: the minimum taken */
#define KORVEX_LOWERED 4u      /* above the maximum: the maximum taken */
#define KORVEX_NOT_A_NUMBER 8u /* NaN: the default taken */

/* Sets a setting from any value, bounded as the flags in *how (if how is
 * not NULL) tell. Calls that begin later use it; calls under way keep the
 * value they began with. Fails with KORVEX_ERROR_INVALID for an unknown
 * setting or a NULL context. */
KORVEX_API int korvex_set(korvex_context* context, int setting, double value, unsigned* how);
/* A setting's current value, or 0 for an unknown setting. */
KORVEX_API int32_t korvex_get(const korvex_context* context, int setting);

/* ---- Contexts ---------------------------------------------------------- */

/* A pool of the caller's own: run calls task(job, i, count) once for every
 * i from 0 to count - 1, possibly at once on several threads, and returns
 * when every call has returned. threads is how many calls a request should
 * be split into (at least 1). */
typedef void (*korvex_task)(void* job, int32_t index, int32_t count);
typedef struct korvex_threads {
  void* user;
  int32_t threads;
  void (*run)(void* user, int32_t count, korvex_task task, void* job);
} korvex_threads;

/* An allocator of the caller's own, for the frames' scratch: allocate gives
 * size bytes at a multiple of alignment (a power of two) or NULL; release
 * takes back what allocate gave. Every block is released before the call
 * that allocated it returns. */
typedef struct korvex_allocator {
  void* user;
  void* (*allocate)(void* user, size_t size, size_t alignment);
  void (*release)(void* user, void* block);
} korvex_allocator;

typedef struct korvex_config {
  /* The settings to start with, bounded as korvex_set bounds them. */
  int32_t amount;
  int32_t range;
  int32_t threshold;
  /* 0: the library's pool, shared by every context of the process, with a
   * thread for every core the process may use (started at the first frame
   * of any context, stopped when the last context that used it is closed);
   * 1: the calling thread alone. Ignored when threads is not NULL. */
  int32_t thread_count;
  const korvex_threads* threads; /* the caller's pool, kept by pointer; NULL: as thread_count says */
  /* NULL: scratch from the library's cache, shared by every context of the
   * process, which keeps a few blocks for the next frames and gives the rest
   * back. The allocator is kept by pointer. */
  const korvex_allocator* allocator;
} korvex_config;

/* The defaults: each setting's default, the shared pool, the shared cache. */
KORVEX_API void korvex_config_default(korvex_config* config);

/* A new context from config (NULL: the defaults) into *context. Starts no
 * thread and takes no frame-sized memory. */
KORVEX_API int korvex_open(korvex_context** context, const korvex_config* config);
/* Closes a context that no call is using any more; NULL is ignored. */
KORVEX_API void korvex_close(korvex_context* context);

/* What went wrong in the context's last failed call, in a sentence (UTF-8),
 * or "" if none failed. The text stays valid until the next call on the
 * context from the same thread. */
KORVEX_API const char* korvex_error_detail(const korvex_context* context);

/* ---- Pictures ---------------------------------------------------------- */

/* How one call sharpens, beside its picture. */
#define KORVEX_FIELDS 1u /* flag: an interlaced frame, whose even and odd rows
                            are sharpened as two pictures */
typedef struct korvex_options {
  unsigned flags; /* KORVEX_FIELDS, or 0 */
  /* NULL: the context's settings as they are when the call begins; or
   * KORVEX_SETTING_COUNT values for this call alone (a keyframed setting),
   * bounded as korvex_set bounds them. */
  const int32_t* settings;
} korvex_options;

/* The Y samples of a picture where a program keeps them: a planar or
 * semi-planar picture's Y plane (step 1), the Y samples of packed 4:2:2
 * (step 2, in pointing at the first Y), of packed 4:4:4 with 4 samples a
 * pixel (step 4), and so on. Samples are 8-bit, or 16-bit words in the
 * machine's byte order when depth + shift > 8. */
typedef struct korvex_luma {
  const void* in; /* the first Y sample */
  void* out;      /* where the sharpened samples go: in itself (in place), or
                     a picture of the same layout that does not overlap in */
  int32_t width;
  int32_t height;
  ptrdiff_t in_stride;  /* bytes from a row's first sample to the next row's */
  ptrdiff_t out_stride; /* the same for out */
  int32_t step;         /* samples from one Y sample to the next, at least 1 */
  int32_t depth;        /* significant bits, 8 to 16 */
  int32_t shift;        /* bits below the sample in its word (6 for P010's 10
                           bits); kept as they are in place, copied from in
                           otherwise */
} korvex_luma;

/* Sharpens the Y samples of in into out; no other sample of out is written.
 * A sample whose luma the filter leaves alone comes out as it came. options
 * may be NULL: the context's settings, a progressive frame. */
KORVEX_API int korvex_sharpen_luma(korvex_context* context, const korvex_luma* picture,
                                   const korvex_options* options);

/* The order of an R'G'B' picture's first three samples. */
enum korvex_rgb_order { KORVEX_RGB = 0, KORVEX_BGR = 1 };

/* An R'G'B' picture: the BT.601 luma of each pixel is sharpened and its
 * change added to R, G and B alike (which keeps the colour), each clamped
 * to its range. A fourth sample (alpha, or padding) is copied, never
 * changed. */
typedef struct korvex_rgb {
  const void* in;
  void* out; /* in itself, or a picture of the same layout that does not overlap in */
  int32_t width;
  int32_t height;
  ptrdiff_t in_stride;
  ptrdiff_t out_stride;
  int32_t channels; /* 3 or 4 samples a pixel */
  int32_t order;    /* KORVEX_RGB or KORVEX_BGR */
  int32_t depth;    /* 8, or 9 to 16 for 16-bit words in the machine's byte order */
} korvex_rgb;

KORVEX_API int korvex_sharpen_rgb(korvex_context* context, const korvex_rgb* picture, const korvex_options* options);

#ifdef __cplusplus
}
#endif

#endif /* KORVEX_KORVEX_H */
