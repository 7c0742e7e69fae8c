// Local time text with milliseconds.
#include "logging/Chrono.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace ZEZ {

// Reads the clock once, so the date and the fraction describe the same instant: 1700000000123 ms
// gives second 1700000000 and ".123". The date buffer holds exactly 19 characters plus the
// terminator, and a failed strftime leaves just the milliseconds.
std::string Chrono::NowToString() {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[20];
    if (std::strftime(date, sizeof(date), "%Y-%m-%d %H:%M:%S", &local) == 0) date[0] = '\0';
    char millis[8];
    std::snprintf(millis, sizeof(millis), ".%03d", static_cast<int>(ms % 1000));
    return std::string(date) + millis;
}

}  // namespace ZEZ
