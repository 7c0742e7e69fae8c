/*
 * Collects log lines by registering a static function as the log sink, with the object itself as
 * the user pointer. Appending, reading and clearing take the same mutex, so lines can arrive from
 * other threads while a test queries them. The destructor sets the sink to null.
 */
#include "support/LogCapture.h"

namespace ruvov3test {

LogCapture::LogCapture() { OH_LOG_SetSink(&LogCapture::Sink, this); }
LogCapture::~LogCapture() { OH_LOG_SetSink(nullptr, nullptr); }

void LogCapture::Sink(LogType, LogLevel level, unsigned int domain, const char* tag, const char* text, void* user) {
    auto* self = static_cast<LogCapture*>(user);
    std::lock_guard<std::mutex> lock(self->mutex_);
    self->lines_.push_back({level, domain, tag != nullptr ? tag : "", text != nullptr ? text : ""});
}

std::vector<LogLine> LogCapture::Lines() const {
    // The caller gets a copy made under the lock and can walk it while new lines arrive.
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
}

bool LogCapture::Contains(const std::string& needle) const { return Count(needle) > 0; }

size_t LogCapture::Count(const std::string& needle) const {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    // A line counts once however often needle occurs in it, and an empty needle matches every
    // line.
    for (const auto& l : lines_) n += l.text.find(needle) != std::string::npos ? 1 : 0;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
}

}  // namespace ruvov3test
