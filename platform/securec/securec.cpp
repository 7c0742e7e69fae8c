// Bounds-checked memory and string functions: libboundscheck's checks, order, codes and resets.
#include "platform/securec/securec.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {
// True when [a, a + aLen) and [b, b + bLen) share a byte.
bool Overlaps(const void* a, size_t aLen, const void* b, size_t bLen) {
    const auto pa = reinterpret_cast<uintptr_t>(a);
    const auto pb = reinterpret_cast<uintptr_t>(b);
    if (aLen == 0 || bLen == 0) return false;
    return pa < pb + bLen && pb < pa + aLen;
}

bool DestUsable(const void* dest, size_t destMax, size_t maxLen) {
    return dest != nullptr && destMax > 0 && destMax <= maxLen;
}

// Checks shared by memcpy_s and memmove_s, in libboundscheck's order; a reset zeroes the whole destination.
errno_t CheckCopyArgs(void* dest, size_t destMax, const void* src, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (src == nullptr) {
        std::memset(dest, 0, destMax);
        return EINVAL_AND_RESET;
    }
    if (count > destMax) {
        std::memset(dest, 0, destMax);
        return ERANGE_AND_RESET;
    }
    return EOK;
}
}  // namespace

extern "C" errno_t memcpy_s(void* dest, size_t destMax, const void* src, size_t count) {
    const errno_t check = CheckCopyArgs(dest, destMax, src, count);
    if (check != EOK) return check;
    if (dest == src || count == 0) return EOK;
    if (Overlaps(dest, count, src, count)) {
        std::memset(dest, 0, destMax);
        return EOVERLAP_AND_RESET;
    }
    std::memcpy(dest, src, count);
    return EOK;
}

extern "C" errno_t memmove_s(void* dest, size_t destMax, const void* src, size_t count) {
    const errno_t check = CheckCopyArgs(dest, destMax, src, count);
    if (check != EOK) return check;
    if (dest != src && count > 0) std::memmove(dest, src, count);
    return EOK;
}

extern "C" errno_t memset_s(void* dest, size_t destMax, int c, size_t count) {
    if (destMax == 0 || destMax > SECUREC_MEM_MAX_LEN) return ERANGE;
    if (dest == nullptr) return EINVAL;
    if (count > destMax) {
        std::memset(dest, c, destMax);  // the whole destination takes c, not 0
        return ERANGE_AND_RESET;
    }
    std::memset(dest, c, count);
    return EOK;
}

extern "C" errno_t strcat_s(char* strDest, size_t destMax, const char* strSrc) {
    if (destMax == 0 || destMax > SECUREC_STRING_MAX_LEN) return ERANGE;
    if (strDest == nullptr) return EINVAL;
    if (strSrc == nullptr) {
        strDest[0] = '\0';
        return EINVAL_AND_RESET;
    }
    const size_t destLen = strnlen(strDest, destMax);
    if (destLen == destMax) {
        strDest[0] = '\0';
        return EINVAL_AND_RESET;
    }
    // Reads no further than the room left: a longer source cannot fit anyway.
    const size_t srcLen = strnlen(strSrc, destMax - destLen);
    if (destLen + srcLen >= destMax) {
        strDest[0] = '\0';
        return ERANGE_AND_RESET;
    }
    // The source with its terminator against the destination string after the append.
    if (Overlaps(strDest, destLen + srcLen + 1, strSrc, srcLen + 1)) {
        strDest[0] = '\0';
        return EOVERLAP_AND_RESET;
    }
    std::memcpy(strDest + destLen, strSrc, srcLen);
    strDest[destLen + srcLen] = '\0';
    return EOK;
}

extern "C" int vsprintf_s(char* strDest, size_t destMax, const char* format, va_list argList) {
    if (!DestUsable(strDest, destMax, SECUREC_STRING_MAX_LEN) || format == nullptr) {
        if (DestUsable(strDest, destMax, SECUREC_STRING_MAX_LEN)) strDest[0] = '\0';
        return -1;
    }
    const int n = std::vsnprintf(strDest, destMax, format, argList);
    if (n < 0 || static_cast<size_t>(n) >= destMax) {
        strDest[0] = '\0';  // truncation is an error: the text is dropped, not cut
        return -1;
    }
    return n;
}

extern "C" int sprintf_s(char* strDest, size_t destMax, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const int n = vsprintf_s(strDest, destMax, format, args);
    va_end(args);
    return n;
}

extern "C" int vsnprintf_s(char* strDest, size_t destMax, size_t count, const char* format, va_list argList) {
    // A count beyond the longest string is a bad argument, like a bad destination.
    if (!DestUsable(strDest, destMax, SECUREC_STRING_MAX_LEN) || format == nullptr ||
        count > SECUREC_STRING_MAX_LEN - 1) {
        if (DestUsable(strDest, destMax, SECUREC_STRING_MAX_LEN)) strDest[0] = '\0';
        return -1;
    }
    if (destMax > count) {
        // Truncating form: at most count characters; longer output keeps the cut, terminated text.
        const int n = std::vsnprintf(strDest, count + 1, format, argList);
        if (n < 0) {
            strDest[0] = '\0';
            return -1;
        }
        return static_cast<size_t>(n) > count ? -1 : n;
    }
    const int n = std::vsnprintf(strDest, destMax, format, argList);
    if (n < 0 || static_cast<size_t>(n) >= destMax) {
        strDest[0] = '\0';
        return -1;
    }
    return n;
}
