// Subject-tracking state of a stream: the bound tracking library, the stage machine's counters and memories and
// the history of the last frames' detection records. Exists only for a stream created with tracking enabled.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGPARAM_H
#define RUVOV3_CORE_TRACKING_TRACKINGPARAM_H

#include <cstdint>
#include <vector>

#include "core/eis/TrackingBody.h"

struct STBHeaderNewParamTag;
struct ZoRudezIvurodEveCreatPara;
struct ZoRudezIvurodEveProcessPara;

// Entries of the tracking library, bound by name at run time.
using ZoRudezIvurodEveCreateFunc = int (*)(void** handle, const ZoRudezIvurodEveCreatPara* para);
using ZoRudezIvurodEveProcessFunc = int (*)(void* handle, ZoRudezIvurodEveProcessPara* para, void* out);
using ZoRudezIvurodEveDestoryFunc = int (*)(void* handle);

constexpr int32_t kTrackingVecSize = 7;  // frames of detection history

class TrackingParam {
public:
    TrackingParam();
    ~TrackingParam() = default;
    TrackingParam(const TrackingParam&) = delete;
    TrackingParam& operator=(const TrackingParam&) = delete;

    // Copies the tracking values of the stream creation record.
    void UpdateTrackingConfigParam(const STBHeaderNewParamTag* param);
    // History: the first update fills every entry, later ones drop the oldest and append.
    void UpdateTrackingVecInfo(const TrackingBodyInfoStuct& info);
    void UpdateTrackingVecInfoFirstTime(const TrackingBodyInfoStuct& info);

    void* loadSmartTrackSoHanle = nullptr;  // loaded tracking library
    void* objectDetectHanle = nullptr;      // tracker instance, written by the library's create entry
    void* subThreadPool = nullptr;          // the stream's worker pool
    ZoRudezIvurodEveCreateFunc zoRudezIvurodEveCreateFunc = nullptr;
    ZoRudezIvurodEveProcessFunc zoRudezIvurodEveProcessFunc = nullptr;
    ZoRudezIvurodEveDestoryFunc zoRudezIvurodEveDestoryFunc = nullptr;
    void* smartTrackingProcessPara = nullptr;  // host's object-detection process record, not owned
    int32_t trackingEnable = 0;
    int32_t isFirstTrackingVecUpdate = 1;
    int32_t isValid = 0;
    float maxRangeRatio = 0.3f;
    int32_t windowSize = 5;
    int32_t trackOkSize = 4;
    int32_t smoOkSize = 4;
    int32_t inOkSize = 4;
    int32_t outOkSize = 4;
    float largeStepRatio = 0.0f;
    float startZoomRatio = 17.65f;
    uint8_t odInfoLoadSuccess = 0;
    int32_t inOkTimes = 0;
    int32_t tmpInOkTimes = 0;
    int32_t outOkTimes = 0;
    int32_t trackOkTimes = 0;
    int32_t smoOkTimes = 0;
    int32_t inStep = 15;
    int32_t fullInStep = -1;
    int32_t remainStep = -1;
    int32_t outStep = 20;
    int32_t transToTrackStep = 1;
    int32_t transToSmoStep = 3;
    int32_t sleepStep = 150;
    int32_t lastUxStatus = 5;
    int32_t uxStatus = 5;
    int32_t isTouchIn = 0;
    int32_t isTouchExit = 0;
    int32_t lastReturnUXType = 3;
    int32_t lastMostShowId = 0;
    int32_t lastTrackLockedId = 0;
    float maxRange = 100.0f;
    int32_t reuseTimeCount = 0;
    int32_t uxShowScence = 2;
    int32_t trackingVecSize = kTrackingVecSize;
    int32_t inStepLen = 15;
    float inStepLenX = 15.0f;
    float inStepLenY = 15.0f;
    float remainDoc[2] = {0.0f, 0.0f};
    int32_t trackDirect[2] = {1, 1};
    int32_t sleepTimeCounter = 0;
    std::vector<int32_t> step_group;
    std::vector<double> lastDoc = {0.0, 0.0};
    std::vector<double> startDoc = {0.0, 0.0};
    std::vector<double> targetDoc = {0.0, 0.0};
    std::vector<double> lastSmoDoc = {0.0, 0.0};
    std::vector<TrackingBodyInfoStuct> trackingInfoVec;
};

#endif
