// Sanity checks of a trace's values: the signs of a wrong unit or of an impossible frame, each told once.
#ifndef RUVOV3_TOOLS_REPLAY_WARNINGS_H
#define RUVOV3_TOOLS_REPLAY_WARNINGS_H

#include <cstdint>
#include <iosfwd>
#include <string>

#include "tools/replay/Trace.h"

namespace replay {

enum WarningKind {
    kWarnGyroRate = 0,   // rates of a size that suggests deg/s
    kWarnSampleClock,    // sample time stamps far from the frame clock (another unit or clock)
    kWarnNoGyro,         // a frame without gyro samples
    kWarnIspCrop,        // the ISP crop leaves the ISP input
    kWarnOutputSize,     // the output window is larger than the source
    kWarnExposure,       // exposure or readout time of a size that suggests us
    kWarningKinds
};

// Name of a kind in the summary file (warnings_<name>=count).
const char* WarningKey(WarningKind kind);

constexpr double kMaxGyroRate = 5.0;               // rad/s; a hand-held turn stays well below
constexpr int64_t kMaxSampleDistanceNs = 1'000'000'000;  // from the frame's time
constexpr double kMaxFrameTimeMs = 1000.0;        // exposure or readout

struct WarningCounts {
    int frames[kWarningKinds] = {};  // frames that showed each kind
    int Total() const;
};

// Checks frames in order; the first frame of each kind is told on `out` in one line, all are counted.
class SanityCheck {
  public:
    explicit SanityCheck(std::ostream* out) : out_(out) {}
    void Check(const TraceFrame& frame);
    const WarningCounts& Counts() const { return counts_; }

  private:
    void Note(WarningKind kind, const TraceFrame& frame, const std::string& what);

    std::ostream* out_;
    WarningCounts counts_;
};

}  // namespace replay

#endif
