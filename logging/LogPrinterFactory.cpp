// Factory of the timing printers.
#include "logging/LogPrinterFactory.h"

#include <new>

#include "logging/OStreamLogPrinter.h"
#include "logging/SystemLogPrinter.h"
#include "logging/TimingLogPrinter.h"

namespace ZEZ {

// Builds the printers the logger installs. An empty tag type selects the overload at compile time,
// and each one wraps its printer kind in TimingLogPrinter. The caller owns the result and has to
// expect null.
std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<System>) {
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<SystemLogPrinter>());
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<File>, const std::string& path) {
    try {
        // The nothrow form covers only the printer's own allocation; its constructor can still
        // throw.
        return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<FileLogPrinter>(path));
    } catch (...) {
        return nullptr;  // the stream's own construction failed
    }
}

std::unique_ptr<ILogPrinter> LogPrinterFactory::Create(Category<Console>) {
    return std::unique_ptr<ILogPrinter>(new (std::nothrow) TimingLogPrinter<ConsoleLogPrinter>());
}

}  // namespace ZEZ
