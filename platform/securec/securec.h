// Bounds-checked memory and string functions with libboundscheck's result codes.
#ifndef RUVOV3_PLATFORM_SECUREC_H
#define RUVOV3_PLATFORM_SECUREC_H

#include <errno.h>
#include <stdarg.h>
#include <stddef.h>

#ifndef EOK
// Result codes, size limits and declarations for memory and string calls that are told the
// destination's capacity. The errno_t functions answer EOK or an error code, the formatters a
// character count or -1.
#define EOK 0
#endif
#ifndef EINVAL
#define EINVAL 22
#endif
#ifndef ERANGE
#define ERANGE 34
#endif
#ifndef EINVAL_AND_RESET
// Bit 128 says the destination was overwritten as well: 22 | 128 = 150.
#define EINVAL_AND_RESET (22 | 128)
#endif
#ifndef ERANGE_AND_RESET
#define ERANGE_AND_RESET (34 | 128)
#endif
#ifndef EOVERLAP_AND_RESET
#define EOVERLAP_AND_RESET (54 | 128)
#endif

#define SECUREC_MEM_MAX_LEN 0x7fffffffUL
#define SECUREC_STRING_MAX_LEN 0x7fffffffUL

#ifdef __cplusplus
extern "C" {
#endif

typedef int errno_t;

errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count);
// Accepts overlapping ranges, which memcpy_s refuses unless both pointers are equal.
errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count);
errno_t memset_s(void* dest, size_t destMax, int c, size_t count);
errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc);
int sprintf_s(char* strDest, size_t destMax, const char* format, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList)
    __attribute__((format(printf, 3, 0)));
// With destMax above count, longer output keeps its first count characters but still answers -1.
int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList)
    __attribute__((format(printf, 4, 0)));

#ifdef __cplusplus
}
#endif

#endif
