// Growing-buffer formatting through vsnprintf_s.
#include "logging/StringFormat.h"

#include <memory>
#include <new>

#include "platform/securec/securec.h"

namespace ZEZ {

std::string StringFormat::ToString(const std::string& fmt, va_list args) { return ToString(fmt.c_str(), args); }

std::string StringFormat::ToString(const char* fmt, va_list args) {
    if (fmt == nullptr) return std::string();
    // Unsigned size: doubling stops at MAX_BUFFER_SIZE instead of overflowing.
    for (size_t size = INITIAL_BUFFER_SIZE; size <= MAX_BUFFER_SIZE; size *= 2) {
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
        if (buffer == nullptr) return std::string();
        buffer[0] = '\0';
        va_list copy;
        va_copy(copy, args);
        // At most size - 1 characters: -1 means the text did not fit (or cannot be formatted).
        const int written = vsnprintf_s(buffer.get(), size, size - 1, fmt, copy);
        va_end(copy);
        if (written >= 0) return std::string(buffer.get());
    }
    return std::string();
}

}  // namespace ZEZ
