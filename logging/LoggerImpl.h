// The logger's process-wide state: level mask, current printer and the mutex that serialises printing.
#ifndef RUVOV3_LOGGING_LOGGERIMPL_H
#define RUVOV3_LOGGING_LOGGERIMPL_H

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "logging/LogPrinter.h"
#include "logging/Logger.h"

namespace ZEZ {

class Logger::LoggerImpl {
  public:
    LoggerImpl() = default;
    ~LoggerImpl();
    LoggerImpl(const LoggerImpl&) = delete;
    LoggerImpl& operator=(const LoggerImpl&) = delete;

    // Never throws: a message that cannot be printed is dropped.
    void Log(Level level, const char* levelTag, const char* tag, const char* fmt, va_list args) noexcept;
    void Log(Level level, const std::string& levelTag, const std::string& tag, const std::string& fmt,
             va_list args) noexcept;

    // Takes ownership of a printer built by the caller (null allowed) as one installation.
    void Install(ILogPrinter* newPrinter) noexcept;
    void Release() noexcept;

    // Read before the mutex is taken and written without it by SetLevel, hence atomic.
    std::atomic<int32_t> levelMask{Logger::All};
    std::unique_ptr<ILogPrinter> printer;
    std::mutex mutex;
    int32_t refCount = 0;

  private:
    // Creates the default system printer when none is installed; false when that fails. Mutex held.
    bool EnsurePrinter() noexcept;
    // Both Log forms: mask test, then print(printer) under the mutex.
    template <typename Print>
    void Send(Level level, Print&& print) noexcept;
};

}  // namespace ZEZ

#endif
