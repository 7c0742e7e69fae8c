// Stage clocks and the timing lines of the stb layer.
#ifndef RUVOV3_CORE_STBTIMING_H
#define RUVOV3_CORE_STBTIMING_H

#include <sys/time.h>

#include <cstdio>

#include "logging/EisLog.h"

// Wall clock from construction, milliseconds.
struct StbClock {
    StbClock() { gettimeofday(&start, nullptr); }
    double ElapsedMs() const {
        timeval now;
        gettimeofday(&now, nullptr);
        return (now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_usec - start.tv_usec) / 1000.0;
    }
    timeval start;
};

// "[ALGOTIME]" line: info level and standard output, only while the time switch is on.
#define STB_TIME_LINE(name, clock)                                           \
    do {                                                                     \
        if (g_switch[SWITCH_TIME] != 0) {                                    \
            const float stbMs_ = static_cast<float>((clock).ElapsedMs());    \
            EIS_LOGI("[ALGOTIME] %36s cost: %8.2f ms", (name), stbMs_);      \
            std::printf("[ALGOTIME] %36s cost: %8.2f ms\n", (name), stbMs_); \
        }                                                                    \
    } while (0)

// "[DARE_DED]" line of the camera path: a general debug line.
#define STB_PATH_TIME_LINE(name, clock) \
    EIS_LOGD(SWITCH_GENERAL, "[DARE_DED]===[ %-40.40s ]=== cost: %10.3lf ms\n", (name), (clock).ElapsedMs())

#endif
