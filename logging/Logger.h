// ZEZ logging facade: level operations over one process-wide printer.
#ifndef RUVOV3_LOGGING_LOGGER_H
#define RUVOV3_LOGGING_LOGGER_H

#include <cstdarg>
#include <string>

namespace ZEZ {

class Logger {
public:
    enum Level : int { Verbose = 2, Debug = 2, Info = 4, Warning = 8, Error = 16, All = 31 };

    static void D(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void I(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void W(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void E(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    static void V(const char* tag, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

    static void SetLevel(Level mask);
};

// Integer system-property query; this platform has no property store.
int GetIntProperty(const char* name);

}  // namespace ZEZ

#endif
