// Timing layer over a printer: every line starts with the local time and one blank.
#ifndef RUVOV3_LOGGING_TIMINGLOGPRINTER_H
#define RUVOV3_LOGGING_TIMINGLOGPRINTER_H

#include <string>
#include <utility>

#include "logging/Chrono.h"

namespace ZEZ {

template <typename T>
class TimingLogPrinter : public T {
  public:
    template <typename... Args>
    explicit TimingLogPrinter(Args&&... args) : T(std::forward<Args>(args)...) {}
    std::string NowToString() override { return Chrono::NowToString() + " "; }
};

}  // namespace ZEZ

#endif
