// Whether tracking may run on a stream's newest frame: the stream's tracking flags, its tracker (waiting for the
// creation job on worker 2 first), the zoom and sensor of the frame and the host's process record.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGENABLE_H
#define RUVOV3_CORE_TRACKING_TRACKINGENABLE_H

#include "core/STBHeader.h"

constexpr int kTrackingEnabled = 0;
constexpr int kTrackingNotEnabled = 1;

extern "C" {
// 0 when tracking may run on the newest frame, 1 otherwise (with the first failing check's line).
int isTrackingEnable(_stb_header_t* stb);
}

#endif
