// One frame's road through the stream: from the checked host record to the result handed over.
#ifndef RUVOV3_CORE_FRAMEROAD_H
#define RUVOV3_CORE_FRAMEROAD_H

#include "core/StbTiming.h"
#include "core/VURAVAHandle.h"
#include "ruvov3.h"

// Everything one frame goes through after the entry checked its record: the frame's camera, its description with
// the zoom-stabilisation and sensor-mode lookups, the frame setter, the OIS module lookup and setter, the EIS lookup
// and calibration setter, the FOV correction, the sensor samples, the frame step and the result. Each call's time
// goes into the handle's stage times, "CalculateWarpInfo" measured from entryClock; nothing is reported, so a caller
// may read them first. RC_Error on the first step that fails.
ResultCode RunFrameRoad(VURAVAHandle* handle, const CalculateWarpInfoParam* param, CalculateWarpInfoResult* result,
                        const StbClock& entryClock);

#endif
