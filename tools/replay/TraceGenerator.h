// The built-in trace: a deterministic telephoto stream with hand shake, a slow pan, OIS and matched points.
#ifndef RUVOV3_TOOLS_REPLAY_TRACEGENERATOR_H
#define RUVOV3_TOOLS_REPLAY_TRACEGENERATOR_H

#include <cstdint>

#include "tools/replay/Trace.h"

namespace replay {

constexpr int kBuiltInFrames = 180;  // 3 s at 60 frames per second

// The same trace on every run and machine for the same frame count; a shorter trace is the head of a longer one.
Trace BuiltInTrace(int frameCount = kBuiltInFrames);

// The built-in trace's frames one at a time, for traces longer than memory should hold: frame n of the
// generator equals frame n of BuiltInTrace.
class BuiltInTraceGenerator {
  public:
    BuiltInTraceGenerator();
    void Next(TraceFrame* frame);

  private:
    int next_ = 0;
    int64_t nextGyroNs_;
    int64_t nextOisNs_;
    uint64_t gyroCount_ = 0;
};

}  // namespace replay

#endif
