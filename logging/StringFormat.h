// printf-style formatting into a std::string through the bounds-checked formatter.
#ifndef RUVOV3_LOGGING_STRINGFORMAT_H
#define RUVOV3_LOGGING_STRINGFORMAT_H

#include <cstdarg>
#include <cstddef>
#include <string>

namespace ZEZ {

class StringFormat {
  public:
    // The text is measured once and formatted into one buffer of its size. A text longer than MAX_TEXT_LENGTH
    // characters is cut to its first MAX_TEXT_LENGTH; a format that cannot be formatted (an encoding failure), a
    // null format or a failed allocation gives the empty string. args is only read through copies.
    static std::string ToString(const std::string& fmt, va_list args);
    static std::string ToString(const char* fmt, va_list args);

    // 64 KiB less the terminator: far above any line of the engine (the system log keeps 4096 bytes of a line),
    // and a bound on what one bad format string can cost while the logger's lock is held.
    static constexpr size_t MAX_TEXT_LENGTH = 65535;
};

}  // namespace ZEZ

#endif
