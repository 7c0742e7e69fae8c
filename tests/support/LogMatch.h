// Matching captured system-log lines by level and by the text after the house prefix.
#ifndef RUVOV3_TESTS_SUPPORT_LOGMATCH_H
#define RUVOV3_TESTS_SUPPORT_LOGMATCH_H

#include <cstddef>
#include <string>

#include "support/LogCapture.h"

namespace ruvov3test {

// Lines of the level whose text after the "file, function, line, " prefix is exactly message.
size_t CountMessage(const LogCapture& capture, LogLevel level, const std::string& message);
inline bool HasMessage(const LogCapture& capture, LogLevel level, const std::string& message) {
    return CountMessage(capture, level, message) > 0;
}
// Lines of any level whose message begins with head.
size_t CountMessageStart(const LogCapture& capture, const std::string& head);
// The function named in the prefix of the first line whose message is message; empty when there is none.
std::string FunctionOf(const LogCapture& capture, const std::string& message);
// The same for the first line whose message begins with head.
std::string FunctionOfStart(const LogCapture& capture, const std::string& head);

}  // namespace ruvov3test

#endif
