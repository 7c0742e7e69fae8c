// Logger facade and its process-wide state: level masking, lazy default printer, installation.
#include "logging/Logger.h"

#include <new>

#include "logging/LogPrinterFactory.h"
#include "logging/LoggerImpl.h"
#include "logging/Singleton.h"

namespace ZEZ {

// Runs the process-wide logger: the static Logger calls reach one LoggerImpl, which filters by
// level and hands the line to its current printer. The printer and its reference count change only
// under the mutex, while the level mask is atomic and read without it. If no printer is installed
// when a line passes the mask, a system printer is created on the spot.
Logger::LoggerImpl::~LoggerImpl() {
    std::lock_guard<std::mutex> lock(mutex);
    printer.reset();
    refCount = 0;
}

// Must be called with the mutex held. The default printer counts as one reference, so an Init call
// that follows it raises the count to 2 and leaves this printer in place.
bool Logger::LoggerImpl::EnsurePrinter() noexcept {
    if (printer != nullptr) return true;
    std::unique_ptr<ILogPrinter> created =
        LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::System>());
    if (created == nullptr) return false;
    printer = std::move(created);
    refCount = 1;
    return true;
}

template <typename Print>
void Logger::LoggerImpl::Send(Level level, Print&& print) noexcept {
    // Tested before locking, so a masked line costs one atomic load. With mask 24 (Warning and
    // Error), Debug gives 24 & 2 = 0 and is dropped, while Warning gives 8 and passes.
    if ((levelMask.load(std::memory_order_relaxed) & level) == 0) return;
    try {
        // Held through the print itself, which keeps lines from different threads whole and the
        // printer alive until it returns. A printer must therefore not log through Logger, as this
        // mutex is not recursive.
        std::lock_guard<std::mutex> lock(mutex);
        if (!EnsurePrinter()) return;
        print(*printer);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void Logger::LoggerImpl::Log(Level level, const char* levelTag, const char* tag, const char* fmt,
                             va_list args) noexcept {
    Send(level, [&](ILogPrinter& p) { p.PrintStringLiteral(level, levelTag, tag, fmt, args); });
}

void Logger::LoggerImpl::Log(Level level, const std::string& levelTag, const std::string& tag, const std::string& fmt,
                             va_list args) noexcept {
    Send(level, [&](ILogPrinter& p) { p.PrintString(level, levelTag, tag, fmt, args); });
}

// Takes ownership of newPrinter whether or not it is used.
void Logger::LoggerImpl::Install(ILogPrinter* newPrinter) noexcept {
    std::unique_ptr<ILogPrinter> candidate(newPrinter);
    std::unique_ptr<ILogPrinter> previous;
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int32_t before = refCount++;
        if (before == 0 && candidate != nullptr) {
            previous = std::move(printer);
            printer = std::move(candidate);
        }
    }
    // previous and a refused candidate are destroyed here, outside the lock.
}

void Logger::LoggerImpl::Release() noexcept {
    std::unique_ptr<ILogPrinter> dropped;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // After two installations the first Release takes the count from 2 to 1 and keeps the
        // printer; the second sees 1 and moves it out, to be destroyed after the lock is gone. A
        // later line that passes the mask creates a system printer again.
        const int32_t before = refCount--;
        if (before <= 1) dropped = std::move(printer);
    }
}

namespace {
Logger::LoggerImpl& Impl() { return Singleton<Logger::LoggerImpl>::Get(); }
}  // namespace

#define ZEZ_LEVEL_OP(name, level, levelTag)                    \
    void Logger::name(const char* tag, const char* fmt, ...) { \
        va_list args;                                          \
        va_start(args, fmt);                                   \
        Impl().Log(level, levelTag, tag, fmt, args);           \
        va_end(args);                                          \
    }
ZEZ_LEVEL_OP(D, Debug, "D ")
ZEZ_LEVEL_OP(I, Info, "I ")
ZEZ_LEVEL_OP(W, Warning, "W ")
ZEZ_LEVEL_OP(E, Error, "E ")
ZEZ_LEVEL_OP(V, Verbose, "V ")
#undef ZEZ_LEVEL_OP

void Logger::SendString(Level level, const char* levelTag, const std::string& tag, const std::string* fmt, ...) {
    // Building the level tag string may throw before Log is entered, outside the catch in Send, so
    // this needs its own.
    try {
        va_list args;
        va_start(args, fmt);
        Impl().Log(level, std::string(levelTag), tag, *fmt, args);
        va_end(args);
    } catch (...) {
    }
}

// Relaxed order is enough because the mask guards no other data; a thread already past the test
// still prints its line.
void Logger::SetLevel(Level mask) { Impl().levelMask.store(mask, std::memory_order_relaxed); }

// Every printer is built by the factory.
void Logger::InitSystemTiming() {
    Impl().Install(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::System>()).release());
}

void Logger::InitFileTiming(const std::string& path) {
    Impl().Install(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::File>(), path).release());
}

void Logger::InitConsoleTiming() {
    Impl().Install(LogPrinterFactory::Create(LogPrinterFactory::Category<LogPrinterFactory::Console>()).release());
}

void Logger::Release() { Impl().Release(); }

}  // namespace ZEZ
