// Tail of the per-frame entry: the frame's result record, the result and homography queues, stage times.
#ifndef RUVOV3_CORE_WARPINFOADAPTER_H
#define RUVOV3_CORE_WARPINFOADAPTER_H

#include <cstdint>

#include "core/EisFrameInfo.h"
#include "core/STBProcess.h"
#include "core/StbTiming.h"
#include "core/VURAVAHandle.h"
#include "ruvov3.h"

// One output-window corner, source pixels.
struct Point2D {
    double x;
    double y;
};

// Sets (not adds) a stage's milliseconds; the key is made on first use and stays.
void RecordStageTime(VURAVAHandle* handle, const char* stage, float ms);

// Result delay: the start's isWarpInSubThread byte plus tnrFlag.
int ResultDelay(const VURAVAHandle* handle);

// Debug record of the result from the stream's debug record and the corners.
void SetResultDebugInfo(WarpInfoDebugInfo& out, const RuvoAlgoDebugInfo& info, const Point2D* corners);

// Fills the caller's result from the frame step's grid and the getters, queues it and hands the due record over.
ResultCode UpdateWarpResult(VURAVAHandle* handle, int64_t warpTime, const kel_warp_info& grid,
                            const WarpInfoParam& frame, CalculateWarpInfoResult* result);

// Queues the result in the caller's record with its tag; once more results wait than the delay, the oldest is
// copied over the caller's whole record and, when that record names a 121-byte buffer of length 1, its tag fills it.
// lastResult becomes the record's gridCalculateResult.
ResultCode QueueAndHandOver(VURAVAHandle* handle, CalculateWarpInfoResult* result, const HMatrixBetweenFrameTag& tag);

// OIS parameter set of the frame's camera into the stream; RC_Error when the camera has no OIS module.
ResultCode ReceiveOISSensorParams(VURAVAHandle* handle, uint32_t camKey, int frameIndex, int sensorMode,
                                  int cameraPosition, int cameraIndex, int sensorModeAgain, int resolution,
                                  int isSuperMarco);
// Zoom correction and the autofocus limits and window, when the frame or its camera needs FOV correction.
ResultCode CallFOVCorrectionFunc(VURAVAHandle* handle, const CameraSensorParam& camera, bool needed,
                                 const WarpInfoParam& frame);
// Gyro samples, the other motion sensors and the laser distance into the stream.
void ReceiveSensorDataPack(const VURAVAHandle* handle, const GyroDataPack& gyro, const AccDataPack& acc,
                           const OrienDataPack& orientation, const MagneticDataPack& magnetic,
                           const RotationVectorDataPack& rotation, const LaserDataPack& laser, int64_t frameTimeNs);
// EIS parameter set of the frame's camera and the calibration setter with it.
ResultCode ReceiveEisParams(VURAVAHandle* handle, const WarpInfoParam& frame, const EisFrameInfo& info,
                            const CameraSensorParam& camera, int resolution);

// Reports this frame's stage times (detail switch: one line each; else the list above 0.1 ms) and clears them.
void ReportStageTimes(VURAVAHandle* handle);

#endif
