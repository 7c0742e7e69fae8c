// System-log printer: hands each message to OH_LOG_Print at the priority of its level.
#ifndef RUVOV3_LOGGING_SYSTEMLOGPRINTER_H
#define RUVOV3_LOGGING_SYSTEMLOGPRINTER_H

#include <string>
#include <unordered_map>

#include "logging/LogPrinter.h"
#include "platform/hilog/log.h"

namespace ZEZ {

class SystemLogPrinter : public ITimingLogPrinter {
  public:
    // Domain of every line the engine writes.
    static constexpr unsigned int LOG_DOMAIN_ID = 0x2BA4;
    // Level value to system-log priority; exact match only.
    static const std::unordered_map<int, LogLevel> LEVEL_TO_PRIORITY_MAP;

    // openLog from the property "vendor.debug.vurava.openlog" being 1.
    SystemLogPrinter();
    // openLog set: debug lines go out at the info priority.
    explicit SystemLogPrinter(bool openLogSet) : openLog(openLogSet) {}

    void PrintStringLiteral(Logger::Level level, const char* levelTag, const char* tag, const char* fmt,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string& levelTag, const std::string& tag, const std::string& fmt,
                     va_list args) override;

  private:
    void Send(Logger::Level level, const char* tag, const char* fmt, va_list args);
    bool openLog;
};

}  // namespace ZEZ

#endif
