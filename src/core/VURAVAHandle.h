// One host instance: its configuration, camera and OIS tables, result queues and the running stream.
#ifndef RUVOV3_CORE_VURAVAHANDLE_H
#define RUVOV3_CORE_VURAVAHANDLE_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "core/RecyclingAllocator.h"
#include "core/STB.h"
#include "core/configparse/AlgorithmConfigParse.h"
#include "core/configparse/PQConfigParse.h"
#include "ruvov3.h"

// Camera key: position in the high 16 bits, index or-ed in; unsigned so that any position shifts safely.
inline uint32_t CameraKey(int32_t cameraPosition, int32_t cameraIndex) {
    return (static_cast<uint32_t>(cameraPosition) << 16) | static_cast<uint32_t>(cameraIndex);
}

// Per camera; a key missing from the start arrays reads as all zero.
struct CameraSensorParam {
    CameraSensorConfig config;
    bool fovcEnable;
    float minLensPosCode;
    float maxLensPosCode;
    float minLensPos;
    float maxLensPos;
};

// Per OIS module.
struct OISSensorParam {
    OISSensorConfig config;
    float translationGainX;
    float translationGainY;
    float oisAxisAngle;
    float offsetTime;  // 0 as the start builds it
    float ORC_ratio;   // -6.314e-5 as the start builds it
};

// Warp-size restriction from the algorithm configuration.
struct ISPWarpRestrict {
    bool enable;
    int32_t widthRestrictMax;   // pixels
    int32_t heightRestrictMax;  // pixels
};

#pragma pack(push, 1)
// Homography tag queued with every result (64 bytes); no step computes a homography.
struct HMatrixBetweenFrameTag {
    int32_t valid;
    float value;
    uint8_t extra[16];
    float matrix[9];
    uint8_t reserved[4];
};

// Bytes 4..398 of the last start record.
struct VURAVAStartCopy {
    EISAlgoConfig eisAlgoConfig;
    TNRAlgoConfig tnrAlgoConfig;
    const char* eisAlgo;  // host memory, valid only while the start runs
    const char* eisPQParameter;
    const char* reservedPath;
    const char* mainCameraTNR;
    const char* wideCameraTNR;
    const char* teleCameraTNR;
    const char* superTeleCameraTNR;
    uint8_t hostData335[64];
};

// Bytes 20..139 of the create record.
struct VURAVACreateCopy {
    void* callerHandle;
    void* warpPlatformHooks[3];
    uint8_t hostData52[64];
    void* dynamicCropCallBackFunc;
    void* reservedParamA;
    void* reservedParamB;
};
#pragma pack(pop)

static_assert(sizeof(HMatrixBetweenFrameTag) == 64, "HMatrixBetweenFrameTag is 64 bytes");
static_assert(sizeof(VURAVAStartCopy) == 395, "start copy is bytes 4..398");
static_assert(sizeof(VURAVACreateCopy) == 120, "create copy is bytes 20..139");

// Members in this order; they are destroyed in reverse.
struct VURAVAHandle {
    int32_t cameraScene = 0;
    int32_t resolutionType = 0;
    uint32_t streamType = 0;
    int32_t algoType = 0;
    VURAVAStartCopy startCopy{};
    Config::AlgorithmConfig algorithmConfig;
    Config::PQConfig pqConfig;
    uint8_t tnrFlag = 0;  // 1 for algoType 2 or 3
    zir_algo_mem_allocator_t allocator{};
    VURAVACreateCopy createCopy{};
    std::map<uint32_t, CameraSensorParam> cameraSensorParams;
    std::map<uint32_t, OISSensorParam> oisSensorParams;
    GyroSensorConfig gyroSensorConfig{};
    AccSensorConfig accSensorConfig{};
    LaserSensorConfig laserSensorConfig{};
    ISPWarpRestrict ispWarpRestrict{};
    uint8_t reservedByte = 0;
    int32_t frameCounter = 0;  // frames that passed the per-frame check
    std::deque<BufferInfo> srcImageQueue;
    std::deque<BufferInfo> dstImageQueue;
    // Results waiting for the result delay: each frame's node is a block the queue gave back before.
    std::deque<CalculateWarpInfoResult, ruvov3::RecyclingAllocator<CalculateWarpInfoResult>> resultQueue;
    std::deque<HMatrixBetweenFrameTag, ruvov3::RecyclingAllocator<HMatrixBetweenFrameTag>> hMatrixQueue;
    // Milliseconds per stage of the current frame; looked up by C string without building a key.
    std::map<std::string, float, std::less<>> stageTimes;
    std::map<std::string, float, std::less<>> reservedStageTimes;
    // The records the per-frame lookups fill, kept so that a frame builds no key strings.
    Config::ZoomStabilizationParams frameZoomParams;
    Config::SensorModeSwitchParams frameModeParams;
    Config::EISParams frameEisParams;
    Config::OISSensorParams frameOisParams;
    ResultCode lastResult = RC_Error;
    _stb_header_t* stbHandle = nullptr;  // owned
};

#endif
