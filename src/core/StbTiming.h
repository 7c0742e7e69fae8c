// The engine's stage clock and its timing lines.
#ifndef RUVOV3_CORE_STBTIMING_H
#define RUVOV3_CORE_STBTIMING_H

#include <sys/time.h>

#include <cstdint>
#include <cstdio>

#include "core/EngineFacts.h"
#include "logging/EisLog.h"

// Wall clock from construction (or the last Restart), microsecond resolution: every stage time and timing line of
// the engine reads one of these.
struct StbClock {
    StbClock() { Restart(); }
    // A clock not read yet; Restart starts it.
    struct Unstarted {};
    explicit StbClock(Unstarted) : start{} {}
    void Restart() { gettimeofday(&start, nullptr); }
    int64_t ElapsedUs() const {
        timeval now;
        gettimeofday(&now, nullptr);
        return UsSinceStart(now);
    }
    // Milliseconds in double, as the timing lines print them.
    double ElapsedMs() const {
        timeval now;
        gettimeofday(&now, nullptr);
        return (now.tv_sec - start.tv_sec) * 1000.0 + (now.tv_usec - start.tv_usec) / 1000.0;
    }
    // Milliseconds in float, as the stage-time maps hold them.
    float StageMs() const { return UsToMs(ElapsedUs()); }
    // StageMs, and the clock restarted at the same reading: the next stage of a run of stages starts where this
    // one ends, one reading between them.
    float LapMs() {
        timeval now;
        gettimeofday(&now, nullptr);
        const int64_t us = UsSinceStart(now);
        start = now;
        return UsToMs(us);
    }
    int64_t UsSinceStart(const timeval& now) const {
        return (static_cast<int64_t>(now.tv_sec) - start.tv_sec) * 1000000 + (now.tv_usec - start.tv_usec);
    }
    timeval start;
};

// "[ALGOTIME]" line of a stage that took ms milliseconds: info level and standard output, only while the time
// switch is on.
#define STB_TIME_LINE_MS(name, ms)                                           \
    do {                                                                     \
        if (g_switch[SWITCH_TIME] != 0) {                                    \
            const float stbMs_ = static_cast<float>(ms);                     \
            EIS_LOGI("[ALGOTIME] %36s cost: %8.2f ms", (name), stbMs_);      \
            std::printf("[ALGOTIME] %36s cost: %8.2f ms\n", (name), stbMs_); \
        }                                                                    \
    } while (0)

// The same line for the time since a clock started.
#define STB_TIME_LINE(name, clock) STB_TIME_LINE_MS(name, (clock).ElapsedMs())

// "[DARE_DED]" line of the camera path: a general debug line.
#define STB_PATH_TIME_LINE(name, clock) \
    EIS_LOGD(SWITCH_GENERAL, "[DARE_DED]===[ %-40.40s ]=== cost: %10.3lf ms\n", (name), (clock).ElapsedMs())

// Timing lines of consecutive stages of one call: the clock is read only while the time switch is on, so a
// per-frame stage pays nothing for its line otherwise.
class StbStageTimer {
  public:
    StbStageTimer() : on_(g_switch[SWITCH_TIME] != 0), clock_(StbClock::Unstarted{}) {
        if (on_) clock_.Restart();
    }
    // The line of the stage since the last report (or construction); the next stage starts now.
    void Report(const char* stage) {
        if (!on_) return;
        STB_TIME_LINE_MS(stage, clock_.StageMs());
        clock_.Restart();
    }

  private:
    bool on_;
    StbClock clock_;
};

#endif
