// Logger facade and its process-wide state: level masking, lazy default printer, installation.
#include "logging/Logger.h"

#include <new>

#include "logging/LoggerImpl.h"
#include "logging/OStreamLogPrinter.h"
#include "logging/Singleton.h"
#include "logging/SystemLogPrinter.h"
#include "logging/TimingLogPrinter.h"

namespace ZEZ {

Logger::LoggerImpl::~LoggerImpl() {
    std::lock_guard<std::mutex> lock(mutex);
    printer.reset();
    refCount = 0;
}

bool Logger::LoggerImpl::EnsurePrinter() noexcept {
    if (printer != nullptr) return true;
    ILogPrinter* created = new (std::nothrow) TimingLogPrinter<SystemLogPrinter>();
    if (created == nullptr) return false;
    printer.reset(created);
    refCount = 1;
    return true;
}

template <typename Print>
void Logger::LoggerImpl::Send(Level level, Print&& print) noexcept {
    if ((levelMask.load(std::memory_order_relaxed) & level) == 0) return;
    try {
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
    try {
        va_list args;
        va_start(args, fmt);
        Impl().Log(level, std::string(levelTag), tag, *fmt, args);
        va_end(args);
    } catch (...) {
    }
}

void Logger::SetLevel(Level mask) { Impl().levelMask.store(mask, std::memory_order_relaxed); }

void Logger::InitSystemTiming() {
    Logger::LoggerImpl& impl = Impl();
    impl.Install(new (std::nothrow) TimingLogPrinter<SystemLogPrinter>());
}

void Logger::InitFileTiming(const std::string& path) {
    Logger::LoggerImpl& impl = Impl();
    ILogPrinter* p = nullptr;
    try {
        p = new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path);
    } catch (...) {
        p = nullptr;
    }
    impl.Install(p);
}

void Logger::InitConsoleTiming() {
    Logger::LoggerImpl& impl = Impl();
    impl.Install(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
}

void Logger::Release() { Impl().Release(); }

}  // namespace ZEZ
