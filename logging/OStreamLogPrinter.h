// Stream printers: one line per message on a std::ostream (console or a file of their own).
#ifndef RUVOV3_LOGGING_OSTREAMLOGPRINTER_H
#define RUVOV3_LOGGING_OSTREAMLOGPRINTER_H

#include <fstream>
#include <ostream>
#include <string>

#include "logging/LogPrinter.h"

namespace ZEZ {

// Line: time prefix, pid and tid right-aligned in 6 columns, level tag, "Tessfold." + tag, ": ", text.
// A stream in fail or bad state prints nothing.
class OStreamLogPrinter : public ITimingLogPrinter {
  public:
    explicit OStreamLogPrinter(std::ostream* out) : stream(out) {}
    void PrintStringLiteral(Logger::Level level, const char* levelTag, const char* tag, const char* fmt,
                            va_list args) override;
    void PrintString(Logger::Level level, const std::string& levelTag, const std::string& tag, const std::string& fmt,
                     va_list args) override;

  protected:
    std::ostream* stream;  // not owned

  private:
    void WriteLine(const char* levelTag, const char* tag, const char* fmt, va_list args);
};

class ConsoleLogPrinter : public OStreamLogPrinter {
  public:
    ConsoleLogPrinter();
};

// Opens path emptied (out | trunc | binary); a file that fails to open leaves the printer silent.
class FileLogPrinter : public OStreamLogPrinter {
  public:
    explicit FileLogPrinter(const std::string& path);
    ~FileLogPrinter() override;

  private:
    std::ofstream file;
};

}  // namespace ZEZ

#endif
