// Captures system-log lines for the lifetime of the object.
#ifndef RUVOV3_TESTS_SUPPORT_LOGCAPTURE_H
#define RUVOV3_TESTS_SUPPORT_LOGCAPTURE_H

#include <mutex>
#include <string>
#include <vector>

#include "platform/hilog/log.h"

namespace ruvov3test {

struct LogLine {
    LogLevel level;
    unsigned int domain;
    std::string tag;
    std::string text;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some captured line's text contains needle.
    bool Contains(const std::string& needle) const;
    // Number of captured lines whose text contains needle.
    size_t Count(const std::string& needle) const;
    void Clear();

private:
    static void Sink(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* text, void* user);
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

}  // namespace ruvov3test

#endif
