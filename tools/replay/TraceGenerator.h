// The built-in trace: a deterministic telephoto stream with hand shake, a slow pan, OIS and matched points.
#ifndef RUVOV3_TOOLS_REPLAY_TRACEGENERATOR_H
#define RUVOV3_TOOLS_REPLAY_TRACEGENERATOR_H

#include "tools/replay/Trace.h"

namespace replay {

constexpr int kBuiltInFrames = 180;  // 3 s at 60 frames per second

// The same trace on every run and machine for the same frame count; a shorter trace is the head of a longer one.
Trace BuiltInTrace(int frameCount = kBuiltInFrames);

}  // namespace replay

#endif
