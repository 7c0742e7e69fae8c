// Measured, capped formatting through vsnprintf_s.
#include "logging/StringFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/securec/securec.h"

namespace ZEZ {

std::string StringFormat::ToString(const std::string& fmt, va_list args) { return ToString(fmt.c_str(), args); }

std::string StringFormat::ToString(const char* fmt, va_list args) {
    if (fmt == nullptr) return std::string();
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    if (needed < 0) return std::string();
    const size_t length = std::min(static_cast<size_t>(needed), MAX_TEXT_LENGTH);
    std::string text;
    try {
        text.resize(length);
    } catch (const std::bad_alloc&) {
        return std::string();
    }
    va_list copy;
    va_copy(copy, args);
    // At most length characters: a longer text keeps its cut (and answers -1); a failure empties the buffer.
    const int written = vsnprintf_s(&text[0], length + 1, length, fmt, copy);
    va_end(copy);
    if (written < 0 && static_cast<size_t>(needed) <= MAX_TEXT_LENGTH) return std::string();
    text.resize(std::strlen(text.c_str()));
    return text;
}

}  // namespace ZEZ
