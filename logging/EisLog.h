// House log line: fixed tag, "file, function, line, " prefix, offline copy of debug and error lines.
#ifndef RUVOV3_LOGGING_EISLOG_H
#define RUVOV3_LOGGING_EISLOG_H

#include <cstdio>

#include "logging/Logger.h"
#include "platform/properties/debug_switches.h"

// Builds log lines that carry their own source position, by pasting a "file, function, line, "
// prefix in front of the caller's format. Each level macro sends to Logger under one tag; error
// and debug lines also go to the offline log while that is open. Debug lines depend on a switch
// byte as well, which is tested first.
#define EIS_LOG_TAG "EIS_rorizari"

namespace ZEZ {
// Base name of a source path, at compile time.
constexpr const char* BaseName(const char* path) {
    // Each slash moves base to the character after it, so "a/b/c.cpp" ends as "c.cpp". A path
    // without a slash comes back whole, and one ending in a slash gives an empty string. The path
    // must not be null.
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/') base = p + 1;
    }
    return base;
}
}  // namespace ZEZ

#define EIS_FILE_NAME (::ZEZ::BaseName(__FILE__))

// Both mark and fmt have to be string literals, because they are joined with the prefix at compile
// time. The ## before __VA_ARGS__ removes the comma when a message has no arguments.
#define EIS_LOG_OFFLINE_(mark, fmt, ...)                                                                \
    do {                                                                                                \
        if (OfflineLogIsOpen()) {                                                                       \
            OfflineLogWrite(mark "%s, %s, %d, " fmt, EIS_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__); \
        }                                                                                               \
    } while (0)

// With the offline log open the arguments are evaluated twice, so they should have no side
// effects.
#define EIS_LOGE(fmt, ...)                                                                                   \
    do {                                                                                                     \
        ::ZEZ::Logger::E(EIS_LOG_TAG, "%s, %s, %d, " fmt, EIS_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__); \
        EIS_LOG_OFFLINE_("[E]", fmt, ##__VA_ARGS__);                                                         \
    } while (0)

// sw: index of the governing g_switch byte.
#define EIS_LOGD(sw, fmt, ...)                                                                                   \
    do {                                                                                                         \
        if (g_switch[(sw)] != 0) {                                                                               \
            ::ZEZ::Logger::D(EIS_LOG_TAG, "%s, %s, %d, " fmt, EIS_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__); \
            EIS_LOG_OFFLINE_("[D]", fmt, ##__VA_ARGS__);                                                         \
        }                                                                                                        \
    } while (0)

#define EIS_LOGI(fmt, ...) \
    ::ZEZ::Logger::I(EIS_LOG_TAG, "%s, %s, %d, " fmt, EIS_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#define EIS_LOGW(fmt, ...) \
    ::ZEZ::Logger::W(EIS_LOG_TAG, "%s, %s, %d, " fmt, EIS_FILE_NAME, __func__, __LINE__, ##__VA_ARGS__)

#endif
