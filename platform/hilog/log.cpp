// System log on Linux: one line per call on standard error, or to the installed capture sink.
#include "platform/hilog/log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <new>

namespace {
// Formats each message before taking the mutex, then hands it under the mutex to the sink or to
// standard error. The sink and its user pointer change together under the same lock, so no call
// sees a mismatched pair. A sink must not call back into either function, since the mutex is not
// recursive.
std::mutex g_sinkMutex;
OH_LogSink g_sink = nullptr;
void* g_sinkUser = nullptr;

char LevelLetter(LogLevel level) {
    switch (level) {
        case LOG_DEBUG:
            return 'D';
        case LOG_INFO:
            return 'I';
        case LOG_WARN:
            return 'W';
        case LOG_ERROR:
            return 'E';
        case LOG_FATAL:
            return 'F';
    }
    return '?';
}
}  // namespace

extern "C" int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...) {
    if (fmt == nullptr) return -1;
    char stackBuf[1024];
    va_list args;
    va_start(args, fmt);
    va_list copy;
    // The first vsnprintf uses up args, so a second pass over a long message needs its own copy.
    va_copy(copy, args);
    int len = std::vsnprintf(stackBuf, sizeof(stackBuf), fmt, args);
    va_end(args);
    if (len < 0) {
        va_end(copy);
        return -1;
    }
    const char* text = stackBuf;
    char* heapBuf = nullptr;
    // len leaves out the terminator: 1023 characters fit the stack buffer, 1024 do not. If the
    // allocation fails, the cut text is still sent.
    if (static_cast<size_t>(len) >= sizeof(stackBuf)) {
        heapBuf = new (std::nothrow) char[static_cast<size_t>(len) + 1];
        if (heapBuf != nullptr) {
            std::vsnprintf(heapBuf, static_cast<size_t>(len) + 1, fmt, copy);
            text = heapBuf;
        }
    }
    va_end(copy);
    {
        std::lock_guard<std::mutex> lock(g_sinkMutex);
        if (g_sink != nullptr) {
            g_sink(type, level, domain, tag, text, g_sinkUser);
        } else {
            std::fprintf(stderr, "%c 0x%X %s: %s\n", LevelLetter(level), domain, tag != nullptr ? tag : "", text);
        }
    }
    delete[] heapBuf;
    return len;
}

extern "C" void OH_LOG_SetSink(OH_LogSink sink, void* user) {
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkUser = user;
}
