// Helpers of the logging tests: va_list calls into printers and the logger state.
#ifndef RUVOV3_TESTS_LOGGING_LOGTESTHELPERS_H
#define RUVOV3_TESTS_LOGGING_LOGTESTHELPERS_H

#include <cstdarg>
#include <string>

#include "logging/LogPrinter.h"
#include "logging/LoggerImpl.h"
#include "logging/Singleton.h"
#include "logging/StringFormat.h"

namespace logtest {

// Turns variadic calls from the tests into the va_list arguments that the printers, the logger
// implementation and the formatter take. Each wrapper opens the list after its last named
// parameter, hands it on once and closes it before it returns. Impl gives the shared logger object
// by reference, so a test sees the same printer and count that the Logger facade works on.
inline ZEZ::Logger::LoggerImpl& Impl() { return ZEZ::Singleton<ZEZ::Logger::LoggerImpl>::Get(); }

inline void PrintLiteral(ZEZ::ILogPrinter& printer, ZEZ::Logger::Level level, const char* levelTag, const char* tag,
                         const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printer.PrintStringLiteral(level, levelTag, tag, fmt, args);
    va_end(args);
}

// fmt is a pointer because va_start on a parameter of reference type is undefined behaviour; it
// must not be null, since it is dereferenced for the call.
inline void PrintStd(ZEZ::ILogPrinter& printer, ZEZ::Logger::Level level, const std::string& levelTag,
                     const std::string& tag, const std::string* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    printer.PrintString(level, levelTag, tag, *fmt, args);
    va_end(args);
}

inline void ImplLog(ZEZ::Logger::Level level, const char* levelTag, const char* tag, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Impl().Log(level, levelTag, tag, fmt, args);
    va_end(args);
}

inline std::string Format(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = ZEZ::StringFormat::ToString(fmt, args);
    va_end(args);
    return s;
}

}  // namespace logtest

#endif
