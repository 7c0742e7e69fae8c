// printf-style formatting into a std::string through the bounds-checked formatter.
#ifndef RUVOV3_LOGGING_STRINGFORMAT_H
#define RUVOV3_LOGGING_STRINGFORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>

namespace ZEZ {

class StringFormat {
  public:
    // The buffer starts at 1024 bytes and doubles while the text does not fit, up to MAX_BUFFER_SIZE;
    // a format that never fits, or fails, gives the empty string. args is only read through copies.
    static std::string ToString(const std::string& fmt, va_list args);
    static std::string ToString(const char* fmt, va_list args);

    static constexpr size_t INITIAL_BUFFER_SIZE = 1024;
    // 1 GiB: the last size tried; a text that does not fit it, or cannot be formatted, gives the empty string.
    static constexpr size_t MAX_BUFFER_SIZE = size_t{1} << 30;
};

}  // namespace ZEZ

#endif
