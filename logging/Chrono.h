// Local wall-clock time as text for line prefixes.
#ifndef RUVOV3_LOGGING_CHRONO_H
#define RUVOV3_LOGGING_CHRONO_H

#include <string>

namespace ZEZ {

class Chrono {
  public:
    // "YYYY-MM-DD HH:MM:SS.mmm" (23 characters), local time.
    static std::string NowToString();
};

}  // namespace ZEZ

#endif
