// Provisional logger: formats and hands each message to the system log.
#include "logging/Logger.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/hilog/log.h"

namespace ZEZ {
namespace {
std::atomic<int> g_levelMask{Logger::All};
std::mutex g_mutex;

void Send(int level, LogLevel priority, const char* tag, const char* fmt, va_list args) {
    if ((g_levelMask.load() & level) == 0) return;
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<char> buf(1024);
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(buf.data(), buf.size(), fmt, copy);
    va_end(copy);
    if (n >= 0 && static_cast<size_t>(n) >= buf.size()) {
        buf.resize(static_cast<size_t>(n) + 1);
        va_copy(copy, args);
        std::vsnprintf(buf.data(), buf.size(), fmt, copy);
        va_end(copy);
    }
    std::string fullTag = std::string("Tessfold.") + tag;
    OH_LOG_Print(LOG_APP, priority, 0x2BA4, fullTag.c_str(), "%s", n < 0 ? "" : buf.data());
}
}  // namespace

#define ZEZ_LEVEL_OP(name, level, priority)                    \
    void Logger::name(const char* tag, const char* fmt, ...) { \
        va_list args;                                          \
        va_start(args, fmt);                                   \
        Send(level, priority, tag, fmt, args);                 \
        va_end(args);                                          \
    }
ZEZ_LEVEL_OP(D, 2, LOG_DEBUG)
ZEZ_LEVEL_OP(I, 4, LOG_INFO)
ZEZ_LEVEL_OP(W, 8, LOG_WARN)
ZEZ_LEVEL_OP(E, 16, LOG_ERROR)
ZEZ_LEVEL_OP(V, 2, LOG_DEBUG)
#undef ZEZ_LEVEL_OP

void Logger::SetLevel(Level mask) { g_levelMask.store(mask); }

int GetIntProperty(const char* name) {
    (void)name;
    return INT_MIN;
}

}  // namespace ZEZ
