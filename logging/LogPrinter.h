// Printer interfaces: a printer turns one message into output; timing printers add a time prefix.
#ifndef RUVOV3_LOGGING_LOGPRINTER_H
#define RUVOV3_LOGGING_LOGPRINTER_H

#include <cstdarg>
#include <string>

#include "logging/Logger.h"

namespace ZEZ {

class ILogPrinter {
  public:
    virtual ~ILogPrinter() = default;
    // levelTag is the level letter and a blank ("D " ...); args is consumed through copies only.
    virtual void PrintStringLiteral(Logger::Level level, const char* levelTag, const char* tag, const char* fmt,
                                    va_list args) = 0;
    // Same output as PrintStringLiteral.
    virtual void PrintString(Logger::Level level, const std::string& levelTag, const std::string& tag,
                             const std::string& fmt, va_list args) = 0;
    // Time prefix of a line.
    virtual std::string NowToString() = 0;
};

class ITimingLogPrinter : public ILogPrinter {
  public:
    std::string NowToString() override { return std::string(); }
};

}  // namespace ZEZ

#endif
