// System log of this platform: OH_LOG_Print writes one line per call (standard error by default).
#ifndef RUVOV3_PLATFORM_HILOG_LOG_H
#define RUVOV3_PLATFORM_HILOG_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

typedef enum { LOG_APP = 0 } LogType;

typedef enum { LOG_DEBUG = 3, LOG_INFO = 4, LOG_WARN = 5, LOG_ERROR = 6, LOG_FATAL = 7 } LogLevel;

int OH_LOG_Print(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// Capture sink for tests: receives every formatted line instead of standard error; null restores it.
typedef void (*OH_LogSink)(LogType type, LogLevel level, unsigned int domain, const char* tag, const char* text,
                           void* user);
void OH_LOG_SetSink(OH_LogSink sink, void* user);

#ifdef __cplusplus
}
#endif

#endif
