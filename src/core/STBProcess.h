// Frame step of a stream and the getters the per-frame adapter reads after it.
#ifndef RUVOV3_CORE_STBPROCESS_H
#define RUVOV3_CORE_STBPROCESS_H

#include <cstddef>
#include <cstdint>

#include "core/EngineFacts.h"
#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;

#pragma pack(push, 1)
// Debug record of the delivered frame (304 bytes, little-endian); bytes not named are not written.
struct RuvoAlgoDebugInfo {
    int32_t algoVersion;       // 0: 395
    float cetOis[2];           // 4: centre OIS correction x, y
    float rotCurZ;             // 12: z of the raw centre rotation, radians
    float rotOld[3];           // 16: smoothed rotation x, y, z, radians
    float ispWarpOffset[2];    // 28: even-pixel window offset x, y, pixels
    float rsTime;              // 36: rolling-shutter time, ms
    float cropRatioW;          // 40
    int32_t one;               // 44: 1
    int32_t gputime;           // 48: 0
    int32_t cycleBufCountIn;   // 52
    int32_t cycleBufCountOut;  // 56
    int32_t tripodGyroFlag;    // 60
    int32_t tripodOisFlag;     // 64
    int32_t blockWords[16];    // 68: fixed words
    int32_t gridWords[5];      // 132: fixed words
    uint8_t reserved152[152];  // 152: not written
};
#pragma pack(pop)
static_assert(sizeof(RuvoAlgoDebugInfo) == 304, "RuvoAlgoDebugInfo is 304 bytes");
static_assert(offsetof(RuvoAlgoDebugInfo, blockWords) == 68, "block words at 68");
static_assert(offsetof(RuvoAlgoDebugInfo, gridWords) == 132, "grid words at 132");

extern "C" {
// 0 a result is ready, 1 still delaying, -1 no stream, stream not initialised or no grid out.
int EISProcessInterface(_stb_header_t* stb, int64_t frameTimeNs, kel_warp_info* gridOut, int64_t* warpTimeOut,
                        ImgMatchDataPack* matchPack, void* tripodOut);
}

// EISProcessInterface without the copy of the grid: *grid points at the grid it would copy (the stream's, valid
// until the stream's next frame step or stop), or stays null where it copies none (the bypass switch).
int EisStepFrame(_stb_header_t* stb, int64_t frameTimeNs, const kel_warp_info** grid, int64_t* warpTimeOut,
                 ImgMatchDataPack* matchPack, void* tripodOut);

extern "C" {
// Warped output-window corners of the delivered frame (n points of x then y); 1 without a usable stream.
int stb_get_warp_corners(_stb_header_t* stb, double* corners, int n);
// Fills the debug record; size must be 304.
void stb_get_debug_info(_stb_header_t* stb, RuvoAlgoDebugInfo* info, unsigned size);
}

// Output crop region of the stream (x, y, width, height).
void StbGetOutCropRegion(const _stb_header_t* stb, int32_t region[4]);

void JudgeDeviceOnTripod(_stb_header_t* stb);
// valid: 0 without usable matches; a pack with isValid 0 gets matchNum 0.
void PreprocessOrbData(ImgMatchDataPack* pack, int& valid);
int SetOutWarpInfo(int k, const kel_warp_info& grid, kel_warp_info* out);
void EstimationCheckFrametimeStamp(_stb_header_t* stb, int64_t& timeNs, double& timeSec);
void GetWarpFrameTimeStamp(_stb_header_t* stb, int64_t timeNs, int64_t* out);
void AdjustTripodEisTouchInfo(StbFrameInfo* frame, float a, float b);
// The tracking step of a frame: collects the last detection, starts the newest frame's, lets the candidate rules
// adjust the frame before the newest and pushes its record into the history. The record is not read. Refused (one
// error line) without tracking state or with tracking off.
void GetTrackingBboxInfo(_stb_header_t* stb, ObjectDetectionInfoTag info);

#endif
