// Bounds-checked functions (provisional forms; the full checks follow libboundscheck's order).
#include "platform/securec/securec.h"

#include <cstdio>
#include <cstring>

extern "C" errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (src == nullptr) { std::memset(dest, 0, destMax); return EINVAL_AND_RESET; }
    if (count > destMax) { std::memset(dest, 0, destMax); return ERANGE_AND_RESET; }
    if (count > 0 && dest != src) std::memcpy(dest, src, count);
    return EOK;
}
extern "C" errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (src == nullptr) { std::memset(dest, 0, destMax); return EINVAL_AND_RESET; }
    if (count > destMax) { std::memset(dest, 0, destMax); return ERANGE_AND_RESET; }
    if (count > 0 && dest != src) std::memmove(dest, src, count);
    return EOK;
}
extern "C" errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (count > destMax) { std::memset(dest, c, destMax); return ERANGE_AND_RESET; }
    std::memset(dest, c, count);
    return EOK;
}
extern "C" errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc) {
    if (destMax == 0 || destMax > SECUREC_STRING_MAX_LEN) return ERANGE;
    if (strDest == nullptr) return EINVAL;
    if (strSrc == nullptr) { strDest[0] = '\0'; return EINVAL_AND_RESET; }
    size_t destLen = strnlen(strDest, destMax);
    if (destLen == destMax) { strDest[0] = '\0'; return EINVAL_AND_RESET; }
    size_t srcLen = std::strlen(strSrc);
    if (destLen + srcLen >= destMax) { strDest[0] = '\0'; return ERANGE_AND_RESET; }
    std::memcpy(strDest + destLen, strSrc, srcLen + 1);
    return EOK;
}
extern "C" int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
    if (strDest == nullptr || format == nullptr || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN) {
        if (strDest != nullptr && destMax > 0 && destMax <= SECUREC_STRING_MAX_LEN) strDest[0] = '\0';
        return -1;
    }
    int n = std::vsnprintf(strDest, destMax, format, argList);
    if (n < 0 || static_cast<size_t>(n) >= destMax) { strDest[0] = '\0'; return -1; }
    return n;
}
extern "C" int sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsprintf_s(strDest, destMax, format, args);
    va_end(args);
    return n;
}
extern "C" int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
    if (strDest == nullptr || format == nullptr || destMax == 0 || destMax > SECUREC_STRING_MAX_LEN ||
        count > SECUREC_STRING_MAX_LEN) {
        if (strDest != nullptr && destMax > 0 && destMax <= SECUREC_STRING_MAX_LEN) strDest[0] = '\0';
        return -1;
    }
    if (destMax > count) {
        int n = std::vsnprintf(strDest, count + 1, format, argList);
        if (n < 0) { strDest[0] = '\0'; return -1; }
        return static_cast<size_t>(n) > count ? -1 : n;
    }
    int n = std::vsnprintf(strDest, destMax, format, argList);
    if (n < 0 || static_cast<size_t>(n) >= destMax) { strDest[0] = '\0'; return -1; }
    return n;
}
