// Factory of the timing printers, chosen by a tag type per printer kind.
#ifndef RUVOV3_LOGGING_LOGPRINTERFACTORY_H
#define RUVOV3_LOGGING_LOGPRINTERFACTORY_H

#include <memory>
#include <string>

#include "logging/LogPrinter.h"

namespace ZEZ {

class LogPrinterFactory {
  public:
    enum Type { System = 0, File = 1, Console = 2 };
    template <Type kind>
    struct Category {};

    // Each answers null when the allocation fails.
    static std::unique_ptr<ILogPrinter> Create(Category<System>);
    static std::unique_ptr<ILogPrinter> Create(Category<File>, const std::string& path);
    static std::unique_ptr<ILogPrinter> Create(Category<Console>);
};

}  // namespace ZEZ

#endif
