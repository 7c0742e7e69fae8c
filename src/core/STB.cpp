// Stream lifecycle of the stb layer: creation, per-start values, stop and release.
#include "core/STB.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>

#include "core/EisInitRelease.h"
#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/StbMemory.h"
#include "core/StbTiming.h"
#include "core/StreamNames.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/EisBinaryDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/EisWarp.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/motion/MotionDetect.h"
#include "core/orb/ORBProcess.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingStage.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Builds, starts, stops and frees one stream of the stb layer. A start reads the debug switches,
// checks the caller's record, then fills a zeroed _stb_header_t step by step: copied parameters,
// warp data, worker pool, camera path and optional tracker. Each later step reads fields that
// earlier ones stored, so the order in BuildStream matters. A failed step after the record exists
// goes through stb_header_destroy, which copes with a half-built stream because members not yet
// built are still null. The switches and the offline log are shared by the whole process, so one
// stream at most is marked as the log's owner per opening.
constexpr uint64_t kParamSize = sizeof(STBHeaderNewParamTag);
constexpr int32_t kProductIdMin = 8;
constexpr int32_t kProductIdMax = 2147483646;
constexpr int32_t kProductIdDefault = 29;
constexpr float kGyroFrequencyHz = 100.0f;
constexpr double kGyroIntervalS = 0.01;
constexpr int32_t kRestrictDefault = 1024;
constexpr float kZoomRatioFloor = 0.001f;
constexpr float kZoomRatioDefault = kTeleBaseZoomF;
constexpr int32_t kSuperMacroScene = 9;

// The position in this table is the index in g_dump that the property sets, so reordering the
// names would switch on the wrong dump.
const char* const kDumpProperties[RUVOV3_DUMP_COUNT] = {
    "vendor.vurava.eis_dump_open",      "vendor.vurava.others_dump_open",       "vendor.vurava.frame_dump_open",
    "vendor.vurava.grid_dump_open",     "vendor.vurava.featurePoint_dump_open", "vendor.vurava.debug_csv_dump_open",
    "vendor.vurava.debug_pts_dump_open"};

// Pairs an index of g_switch with the property that sets it. Because the index is explicit, the
// table may skip bytes and list them out of order: bytes 1 and 2, for instance, have no entry and
// keep whatever value they had.
struct SwitchProperty {
    int byte;
    const char* name;
};

// In the order they are read.
const SwitchProperty kSwitchProperties[] = {
    {0, "vendor.vurava.eis_switch_open"},  {3, "vendor.vurava.workflow_switch_open"},
    {4, "vendor.vurava.time_switch_open"}, {5, "vendor.vurava.detail_time_switch_open"},
    {6, "vendor.vurava.ois_switch_open"},  {7, "vendor.vurava.ois_repair_open"},
    {8, "vendor.vurava.fp_switch_open"},   {12, "vendor.vurava.bypass"},
    {11, "vendor.vurava.xml_switch_open"}, {14, "vendor.vurava.debug_log_switch_open"}};

// Reduces the answer to exactly 0 or 1, so that it fits the byte arrays and the flags of the
// record.
unsigned char PropertyBit(const char* name) { return IsAdbSetProperty(name) ? 1 : 0; }

// Overwrites the shared bytes at every start, so a property that was cleared since the last start
// turns its switch off again. Streams already running see the new values too.
void ReadDebugSwitches() {
    for (int i = 0; i < RUVOV3_DUMP_COUNT; ++i) g_dump[i] = PropertyBit(kDumpProperties[i]);
    for (const SwitchProperty& s : kSwitchProperties) g_switch[s.byte] = PropertyBit(s.name);
}

// Tells what the latest ReadDebugSwitches stored and does not ask the property again, so a change
// of the property counts only from the next start on.
bool BypassOn() { return g_switch[SWITCH_BYPASS] != 0; }

}  // namespace

bool OpenOfflineLog(const std::tm* local) {
    char stamp[kStbSaveNameLen] = {0};
    char path[kStbSaveNameLen] = {0};
    // An unreadable local time leaves the stamp empty; a path that cannot be formatted stays empty and the
    // open then fails like any other.
    if (local != nullptr) (void)EisDump::FormatSaveName(stamp, sizeof(stamp), *local);
    // With an empty stamp the name is just the folder followed by "_d0_EIS_debug.log". A negative
    // result means that the name could not be written in full, and the path is then emptied so
    // that no partial name is opened.
    const int ret = sprintf_s(path, sizeof(path), "%s%s_d%d_EIS_debug.log", EisDump::Directory(), stamp, 0);
    if (ret < 0) {
        EIS_LOGD(SWITCH_GENERAL, "sprintf failed, code %d", ret);
        path[0] = '\0';
    }
    if (path[0] != '\0' && OfflineLogOpen(path)) {
        EIS_LOGW("enable to open debug.log");
        std::printf("enable to open EISdebug.log\n");
        return true;
    }
    EIS_LOGW("failed to open debug.log");
    std::printf("failed to open EISdebug.log\n");
    return false;
}

namespace {

// The offline log named by the local time now.
bool OpenOfflineLogNow() {
    const time_t now = time(nullptr);
    tm local;
    // localtime_r answers null when it cannot convert the time. That null is passed on instead of
    // the unfilled local, and the log then gets a name without a stamp.
    return OpenOfflineLog(localtime_r(&now, &local) != nullptr ? &local : nullptr);
}

// Refuses a record before anything is allocated, so a false answer leaves nothing to release. The
// checks run from the outside in: the record itself, then its allocator, then the functions in it,
// since each one reads through the pointer tested before it.
bool CheckParam(const STBHeaderNewParamTag* param, uint64_t paramSize) {
    // The size must match exactly, and a larger record is refused like a smaller one. A caller
    // built with another layout would otherwise have its fields read at the wrong offsets. The
    // null test comes first and needs no read of the record.
    if (param == nullptr || paramSize != kParamSize) {
        EIS_LOGE("stb header created failed. paramSize[%ld] sizeof(STBHeaderNewParam)[%ld]",
                 static_cast<long>(paramSize), static_cast<long>(kParamSize));
        return false;
    }
    const zir_algo_mem_allocator_t* allocator = param->allocator;
    if (allocator == nullptr) {
        EIS_LOGE("param->allocator is null");
        return false;
    }
    if (allocator->malloc == nullptr || allocator->free == nullptr || allocator->get_ibuf == nullptr) {
        EIS_LOGE("one of input allocator function is null, malloc %p, free %p, get_ibuf %p.",
                 reinterpret_cast<void*>(allocator->malloc), reinterpret_cast<void*>(allocator->free),
                 reinterpret_cast<void*>(allocator->get_ibuf));
        return false;
    }
    if (param->callerHandle == nullptr) {
        EIS_LOGE("caller handle is null.");
        return false;
    }
    // Zero is accepted and means a stream without look-ahead; together with the next check the
    // valid range is 0 to kStbMaxLookAhead inclusive.
    if (param->img_num < 0) {
        EIS_LOGE("param->img_num[%d] param is invalid", param->img_num);
        return false;
    }
    // The step record keeps two slots per frame and the camera path one new frame per step.
    if (param->img_num > kStbMaxLookAhead) {
        EIS_LOGE("param->img_num[%d] is beyond the %d look-ahead frames the stream holds", param->img_num,
                 kStbMaxLookAhead);
        return false;
    }
    return true;
}

// Zero-filled record with its string and list constructed; null when it cannot be allocated.
_stb_header_t* AllocRecord() {
    // This is raw memory on which no constructor has run, so the members with constructors are set
    // up by hand below and destroyed by hand in stb_header_destroy.
    void* block = StbMalloc(sizeof(_stb_header_t));
    if (block == nullptr) {
        EIS_LOGE("stb_header malloc failed.");
        return nullptr;
    }
    // Zeroing is what makes an early failure releasable: every pointer member starts as null and
    // every flag as 0. It has to come before the two constructions below, because it would wipe
    // out their state afterwards.
    const errno_t ret = memset_s(block, sizeof(_stb_header_t), 0, sizeof(_stb_header_t));
    if (ret != EOK) {
        EIS_LOGE("memset_s error! errRet[%d]", ret);
        StbFree(block);
        return nullptr;
    }
    _stb_header_t* stb = static_cast<_stb_header_t*>(block);
    // A new member of class type needs the same pair of steps: a placement new here and an
    // explicit destructor call in stb_header_destroy.
    new (&stb->streamName) std::string();
    new (&stb->frontSelectList) std::vector<FrontSelectInfo>();
    return stb;
}

// Stores the values that decide whether and how stabilization runs. It comes first in BuildStream,
// and InitCameraPath later relies on the oisDelayNum set here.
void CopyStartParams(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    // Stabilization is off as a whole when the property is set or when both modes are off. With
    // normal 0 and macro 1 and no property, eisDisable is 0, xmlEisNormalDisable is 1 and
    // xmlEisMacroDisable is 0.
    stb->eisDisable =
        (PropertyBit("vendor.vurava.eis_disable") != 0 || (param->eisNormalEnable == 0 && param->eisMacroEnable == 0))
            ? 1
            : 0;
    stb->eisDisableForStream = stb->eisDisable;
    stb->xmlEisNormalDisable = param->eisNormalEnable == 0 ? 1 : 0;
    stb->xmlEisMacroDisable = param->eisMacroEnable == 0 ? 1 : 0;
    stb->eisBypass = PropertyBit("vendor.vurava.eis_bypass");
    EIS_LOGD(SWITCH_GENERAL, "eisDisable[%d],xmlEisNormalDisable:%d,xmlEisMacroDisable:%d,eisBypass[%d]",
             stb->eisDisable, stb->xmlEisNormalDisable, stb->xmlEisMacroDisable, stb->eisBypass);
    stb->oisDelayNum = 0;
    EIS_LOGD(SWITCH_WORKFLOW, "oisDelayNum: %d", stb->oisDelayNum);

    stb->frameFormat = param->frameFormat;
    stb->isUYVY = param->frameFormat == 4 ? 1 : 0;
    stb->resType = param->resType;
    stb->isStrideFixed = param->isStrideFixed;
    stb->oisAxisAngle = param->oisAxisAngle;
    stb->isOrcEnable = param->enableORC;
    stb->isITSEnbale = param->enableITS;
    stb->enableWarpAmend = 1;
    // Both bounds are inclusive and anything outside them becomes 29: an ID of 7 is replaced, 8 is
    // kept. The log in CopyDeviceParams prints the caller's ID, while the one here prints the ID
    // in use.
    const bool productKnown = param->productID >= kProductIdMin && param->productID <= kProductIdMax;
    stb->productID = productKnown ? param->productID : kProductIdDefault;
    InitFunctionPtr(stb);
    EIS_LOGD(SWITCH_WORKFLOW,
             "frameFormat: %d. isUYVY:%d. res type:%d.frameWidth %d,frameHeight %d, outWidth %d, outHeight %d.\n",
             stb->frameFormat, stb->isUYVY, stb->resType, param->frameWidth, param->frameHeight, param->outWidth,
             param->outHeight);
    EIS_LOGD(SWITCH_WORKFLOW, "param_mainLensType: %d", param->mainLensType);
    EIS_LOGD(SWITCH_WORKFLOW, "isStrideFixed[%d]", stb->isStrideFixed);
    EIS_LOGD(SWITCH_GENERAL, "productID:%d,isOrcEnable[%d],isITSEnbale[%d]", stb->productID, stb->isOrcEnable,
             stb->isITSEnbale);
}

// Stores allocator, camera and zoom values, replacing unset ones by defaults. CheckParam must have
// passed, since the allocator pointer is followed without a test.
void CopyDeviceParams(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    // The struct is copied, so the caller's own allocator struct need not outlive the start. The
    // functions it points to must stay valid as long as the stream uses them.
    stb->allocator = *param->allocator;
    stb->warpPlatform = param->warpPlatform;
    stb->cameraId = param->cameraId;
    stb->sensorId = param->sensorId;
    stb->baseWqr = param->baseWqr;
    EIS_LOGD(SWITCH_WORKFLOW, "baseWqr: %f", stb->baseWqr);
    // The caller's rate is only compared and logged. The stream runs at 100 Hz with a 0.01 s
    // interval whatever was passed, and the two constants must stay reciprocal if one is changed.
    if (param->gyroFrequency < kGyroFrequencyHz) {
        EIS_LOGW("gyro frequency(%f) less than %d", param->gyroFrequency, static_cast<int>(kGyroFrequencyHz));
    }
    stb->gyroFreq = kGyroFrequencyHz;
    stb->gyroInterval = kGyroIntervalS;
    EIS_LOGD(SWITCH_GENERAL, "gyro frequency %f Hz, sample interval %lf s", stb->gyroFreq, stb->gyroInterval);

    stb->warpRestrictEnable = param->warpRestrictEnable;
    stb->cameraScene = param->cameraScene;
    // Only an exact 0 counts as unset and becomes 1024; other values are taken over as they are.
    stb->widthRestrictMax = param->widthRestrictMax == 0 ? kRestrictDefault : param->widthRestrictMax;
    stb->heightRestrictMax = param->heightRestrictMax == 0 ? kRestrictDefault : param->heightRestrictMax;
    stb->callerHandle = param->callerHandle;
    stb->forceSwitchTele = param->forceSwitchTele;
    // A ratio must be above 0.001 to be used, so zero and negative values fall back to the
    // default. A NaN does too, because its comparison is false. This keeps the ratio positive for
    // later products such as the one in AdjustAbnormalResolution.
    stb->teleBaseZoomRatio = param->teleBaseZoomRatio > kZoomRatioFloor ? param->teleBaseZoomRatio : kZoomRatioDefault;
    stb->tele2BaseZoomRatio =
        param->tele2BaseZoomRatio > kZoomRatioFloor ? param->tele2BaseZoomRatio : kZoomRatioDefault;
    EIS_LOGD(SWITCH_WORKFLOW, "camera ID %d, sensor ID %d", stb->cameraId, stb->sensorId);
    EIS_LOGD(SWITCH_WORKFLOW, "tnr enable flag %d (0:disable, 1:enable)", param->tnrFlag);
    EIS_LOGD(SWITCH_WORKFLOW, "product ID %d, ", param->productID);
    EIS_LOGD(SWITCH_WORKFLOW, "oisAxisSwapFlag %d(0:swap, 1:normal), ", param->oisAxisSwapFlag);
    EIS_LOGD(SWITCH_WORKFLOW, "warp platform %u(0:invalid, 1:CPU, 2:ISP, 3:OpenCL, 4:OpenGL), ", stb->warpPlatform);
    EIS_LOGD(SWITCH_GENERAL, "stb->teleBaseZoomRatio:%f", stb->teleBaseZoomRatio);
    EIS_LOGD(SWITCH_WORKFLOW, "tele 2 base zoom ratio %f", stb->tele2BaseZoomRatio);
    EIS_LOGD(SWITCH_WORKFLOW, "warpRestrictEnable %d", stb->warpRestrictEnable);
    EIS_LOGD(SWITCH_WORKFLOW, "widthRestrictMax %d", stb->widthRestrictMax);
    EIS_LOGD(SWITCH_WORKFLOW, "heightRestrictMax %d", stb->heightRestrictMax);
    EIS_LOGD(SWITCH_WORKFLOW, "CameraScene: %d", stb->cameraScene);
    EIS_LOGD(SWITCH_WORKFLOW, "forceSwitchTele:%f", stb->forceSwitchTele);
    EIS_LOGD(SWITCH_WORKFLOW, "enableWarpAmend: %d", stb->enableWarpAmend);
    EIS_LOGD(SWITCH_WORKFLOW, "rs_time: %f,focal_length %f, exposure_time %f ", param->rs_time, param->focal_length,
             param->exposure_time);
}

// Stores the switches of the path calculation. It has to run before InitCameraPath, which copies
// isRansacOn into its own init record.
void CopyPathSettings(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    stb->enableOis2Gyro = 0;
    stb->streamFormat = param->streamType;
    stb->zoomRatioSmoRegion[0] = param->zoomRatioSmoRegion[0];
    stb->zoomRatioSmoRegion[1] = param->zoomRatioSmoRegion[1];
    EIS_LOGD(SWITCH_GENERAL, "enableOis2Gyro:%d,zoomRatioSmoRegion:(%f,%f)", stb->enableOis2Gyro,
             stb->zoomRatioSmoRegion[0], stb->zoomRatioSmoRegion[1]);
    stb->isRansacOn = 1;
    stb->enable2dZoomRatio = param->enable2dZoomRatio;
    stb->useOisRealData = param->usingRealOisData;
    stb->enableRSC = param->enableRSC;
    stb->tripodEnable = 1;
    EIS_LOGD(SWITCH_GENERAL, "stb get useOisRealData(%d),enableRSC(%d)", stb->useOisRealData, stb->enableRSC);
}

// Creates the camera path from values already stored in the record: img_num, oisDelayNum,
// cameraScene and isRansacOn must be final by now. The init record serves both ways, with settings
// going in and the handle coming back.
bool InitCameraPath(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    EisCameraPathInitParamTag& init = stb->pathInitParam;
    // Cleared so that a null after the call shows that no handle was made, even if the call itself
    // reports 0.
    init.handle = nullptr;
    // Counts the look-ahead frames left after the delay plus the current one. With img_num 5 and
    // oisDelayNum 0 this gives 6.
    init.inputFrameNum = stb->img_num - stb->oisDelayNum + 1;
    init.img_num = stb->img_num;
    init.oisDelayNum = stb->oisDelayNum;
    init.isSuperMode = stb->cameraScene == kSuperMacroScene ? 1 : 0;
    init.isRansacOn = stb->isRansacOn;
    EIS_LOGD(SWITCH_WORKFLOW, "stb->img_num %d,stb->oisDelayNum %d,stb->cameraScene %d,inputFrameNum %d", stb->img_num,
             stb->oisDelayNum, stb->cameraScene, init.inputFrameNum);
    const int32_t ret = EisCameraPathInit(&init, param);
    if (ret != 0 || init.handle == nullptr) {
        EIS_LOGE("eis path initial error. ret[%d] handle[%p]", ret, static_cast<void*>(init.handle));
        return false;
    }
    stb->pathHandle = init.handle;
    return true;
}

// Start values of the per-stream path state.
void InitPathState(_stb_header_t* stb, const STBHeaderNewParamTag* param) {
    // The name is taken from the process-wide variable at this moment. The assignment needs the
    // string that AllocRecord constructed.
    stb->streamName = g_previewStreamName;
    EIS_LOGD(SWITCH_WORKFLOW, "stream:%d", stb->streamFormat);
    InitEis20Param(stb);
    stb->padResetPending = 1;
    stb->ptsDumpHeaderPending = 1;
    stb->gyroDumpHeaderPending = 1;
    stb->isFrontHistoryHeader = 1;
    stb->isGyroWarpStdHeader = 1;
    // Gives the list its full length of default entries at once. The allocation may throw, which
    // ends in the catch block of stb_header_new and not in the fail path of BuildStream.
    stb->frontSelectList.assign(kStbFrontSelectLen, FrontSelectInfo{});
    LoadStabIntensityConfigParam(stb, param);
}

// Builds the stream into *out; on a failure releases what was built, clears *out and answers null.
_stb_header_t* BuildStream(const STBHeaderNewParamTag* param, uint64_t paramSize, _stb_header_t** out) {
    StbClock clock;
    EIS_LOGD(SWITCH_GENERAL, "inside sizeof(STBHeaderNewParam):%ld", static_cast<long>(kParamSize));
    if (!CheckParam(param, paramSize)) return nullptr;
    if (!CheckResolutionValid(param->frameWidth, param->frameHeight)) {
        EIS_LOGE("input param width %d, height %d is invalid", param->frameWidth, param->frameHeight);
    }
    // The record is handed to *out as soon as it exists. If a later step throws, stb_header_new
    // can still find and release it.
    _stb_header_t* stb = AllocRecord();
    if (stb == nullptr) return nullptr;
    *out = stb;
    EIS_LOGD(SWITCH_WORKFLOW, "img_num %d, stb addr %p", param->img_num, static_cast<void*>(stb));
    // Common exit for a failed step once the record exists. Clearing *out after the release keeps
    // the caller from holding a pointer to freed memory and destroying it a second time.
    auto fail = [out](_stb_header_t* s) -> _stb_header_t* {
        stb_header_destroy(s);
        *out = nullptr;
        return nullptr;
    };

    CopyStartParams(stb, param);
    stb->stageTimes = new (std::nothrow) std::map<std::string, float>();
    // The second map is tried only when the first one exists, so the single null test below covers
    // the failure of either.
    stb->stageTimesAux = stb->stageTimes == nullptr ? nullptr : new (std::nothrow) std::map<std::string, float>();
    if (stb->stageTimesAux == nullptr) {
        EIS_LOGE("malloc failed");
        return fail(stb);
    }
    CopyDeviceParams(stb, param);
    stb->rawRotWarp = new (std::nothrow) WarpParam(0, kWarpGridFloats);
    // The object is stored in the record before its data is created. If only CreateWarpParam
    // fails, stb_header_destroy still finds the object and deletes it.
    if (stb->rawRotWarp == nullptr || !stb->rawRotWarp->CreateWarpParam()) {
        EIS_LOGE("malloc failed");
        return fail(stb);
    }

    // InitializeHeader reports failure by clearing this flag. It must be raised first, because the
    // zeroed record would otherwise look like a failure every time.
    stb->initOK = 1;
    InitializeHeader(stb, param->img_num, param->gyroOffset, param->reserved36, param->focal_length, param->rs_time,
                     param->exposure_time, param->minLensPos, param->maxLensPos, param->minLensPosCode,
                     param->maxLensPosCode);
    if (stb->initOK == 0) {
        EIS_LOGE("Initialize stb header failed");
        return fail(stb);
    }
    const int warpRet = InitializeWarpParam(stb, param->frameWidth, param->frameHeight, param->outWidth,
                                            param->outHeight, param->cameraId, param->sensorId);
    if (warpRet != 0) {
        EIS_LOGE("InitializeWarpParam error, code %d", warpRet);
        stb_header_stop(stb);
        return fail(stb);
    }

    EIS_LOGD(SWITCH_WORKFLOW, "before subThread init.");
    stb->subThreadNum = kStbSubThreadNum;
    stb->threadPool = nullptr;
    void* pool = nullptr;
    // The worker count goes in as the wanted number and is compared again afterwards, so a pool
    // with fewer workers than asked for counts as a failure even when the call reports 0.
    const int threadRet = SubThreadInit(kStbSubThreadNum, &stb->subThreadNum, &pool);
    // Stored before the result is tested, so that a pool that was created in part is released by
    // the fail path.
    stb->threadPool = static_cast<MThreadPool*>(pool);
    if (threadRet != 0 || stb->subThreadNum != kStbSubThreadNum) {
        EIS_LOGE("TNR thread initial fail. error code %d", threadRet);
        return fail(stb);
    }
    InitInterfaceFrame(stb->img_num, &stb->interfaceFrames);
    CopyPathSettings(stb, param);
    if (!InitCameraPath(stb, param)) return fail(stb);
    InitPathState(stb, param);

    stb->motionDetectParam = new (std::nothrow) MotionDetectParam();
    if (stb->motionDetectParam == nullptr) {
        EIS_LOGE("stb->motionDetectParam initial error.");
        return fail(stb);
    }
    InitDynamic2dParam(stb);

    StbClock trackingClock;
    // Any nonzero request is stored as 1. The tracker comes last in the build, so the stream is
    // already complete when its set-up gives up and the early return can hand it out.
    stb->trackingEnable = param->trackingEnable != 0 ? 1 : 0;
    if (stb->trackingEnable != 0) {
        // No failure of the set-up fails the stream: it goes on without a tracker.
        if (!TrackingSetupForStream(stb, param)) return stb;
    } else {
        EIS_LOGD(SWITCH_GENERAL, "stb->trackingEnable:%d, tk5d not enabled", stb->trackingEnable);
    }
    STB_TIME_LINE("TrackerCreateProcess", trackingClock);
    STB_TIME_LINE("stb_header_new", clock);
    return stb;
}

}  // namespace

// Runs a start from outside and turns every failure into null, exceptions included. It also
// decides who owns the offline log, since BuildStream knows nothing of it.
_stb_header_t* stb_header_new(STBHeaderNewParamTag* param, uint64_t paramSize) {
    // Has to be the first step, because the bypass test, the log lines and the choice to open the
    // offline log all depend on the bytes it stores.
    ReadDebugSwitches();
    // Under bypass the caller gets null just as after a failure. Nothing has been allocated or
    // opened at this point.
    if (BypassOn()) return nullptr;
    EIS_LOGD(SWITCH_GENERAL, "g_debugSwitch eis[%d] tnr[%d] gpu[%d] workFlow[%d] time[%d] ois[%d]", int{g_switch[0]},
             int{g_switch[1]}, int{g_switch[2]}, int{g_switch[3]}, int{g_switch[4]}, int{g_switch[6]});
    // The switch is tested first, so no file is touched when it is off. The result says whether
    // this call holds the log and has to account for it below.
    const bool openedLog = g_switch[SWITCH_OFFLINE_LOG] != 0 && OpenOfflineLogNow();
    _stb_header_t* stb = nullptr;
    // Two pointers are kept apart on purpose: stb follows the record while it is being built, and
    // built is set only when BuildStream returns normally.
    _stb_header_t* built = nullptr;
    try {
        built = BuildStream(param, paramSize, &stb);
    } catch (...) {
        // A list of the record could not grow: release what was built.
        EIS_LOGE("stb_header_new failed: out of memory");
        if (stb != nullptr) stb_header_destroy(stb);
        built = nullptr;
    }
    // The stream that opened the shared offline log closes it; a failed creation closes it at once.
    if (built != nullptr) {
        // Recorded only now, so stb_header_destroy on a failed build finds 0 and leaves the log
        // open. It is then closed once, in the branch below.
        built->ownsOfflineLog = openedLog ? 1 : 0;
    } else if (openedLog) {
        OfflineLogClose();
    }
    return built;
}

// Resets the values of a built stream to those of a new start and keeps its buffers and workers.
// It does nothing under bypass, on null or when the record is marked as not usable.
void stb_header_initialize(_stb_header_t* stb, int imgNum, int resType, float gyroOffset, float rsTime,
                           float focalLength, float exposure, float unused, float minLensPos, float maxLensPos,
                           float minLensPosCode, float maxLensPosCode) {
    EIS_LOGD(SWITCH_WORKFLOW, "enter %s", __func__);
    if (BypassOn()) return;
    if (stb == nullptr) {
        EIS_LOGE("stb pointer null");
        return;
    }
    // The flag is also cleared while frames are configured, for example by ConfigWarpParam when
    // the grid cannot cover the source. Such a stream is not started again from here.
    if (stb->initOK == 0) {
        EIS_LOGE("stb->initOK is %d", stb->initOK);
        return;
    }
    StbClock clock;
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    EIS_LOGD(SWITCH_WORKFLOW, "imgNum %d, stb addr %p", imgNum, static_cast<void*>(stb));
    EIS_LOGD(SWITCH_WORKFLOW, "gyro_grid_hnum %d, gyro_grid_wnum %d, cgsize_exp_h %d, cgsize_exp_v %d",
             newest->gyro_grid_hnum, newest->gyro_grid_wnum, newest->cgsize_exp_h, newest->cgsize_exp_v);
    // The callee takes focalLength before rsTime, the reverse of this function's own list, and
    // resType last as a float. Nearly all of these are floats, so the compiler would not notice a
    // swap.
    InitializeHeaderValue(stb, imgNum, gyroOffset, unused, focalLength, rsTime, exposure, minLensPos, maxLensPos,
                          minLensPosCode, maxLensPosCode, static_cast<float>(resType));
    STB_TIME_LINE("stb_header_initialize_STB_initialize", clock);
    UpdateInterfaceFrameInfo(&stb->interfaceFrames, stb->img_num);
    InitDumpFrameParam(stb, 0);
    STB_TIME_LINE("stb_header_initialize", clock);
}

// Only waits: the workers and the record stay alive, and stb_header_destroy is still needed
// afterwards. Null gives -1.
int stb_header_stop(_stb_header_t* stb) {
    EIS_LOGD(SWITCH_WORKFLOW, "enter %s", __func__);
    // The bypass byte is process-wide and another instance's start may have latched it: a running stream is still
    // waited for, whatever it says.
    if (stb == nullptr) {
        EIS_LOGE("stb is NULL");
        return -1;
    }
    const SubThreadID order[] = {SUB_THREAD_ORB, SUB_THREAD_TRACKER_CREATE, SUB_THREAD_BBOX_DETECT,
                                 SUB_THREAD_BBOX_SMOOTH};
    int ret = 0;
    // Each wait overwrites ret, so the answer is that of SUB_THREAD_BBOX_SMOOTH, the last in the
    // list. Changing the order also changes which result the caller sees.
    for (SubThreadID id : order) ret = WaitForSubThreadDone(stb->threadPool, id);
    return ret;
}

void stb_header_destroy(_stb_header_t* stb) {
    // Released whatever the process-wide bypass byte says: a stream built before it was latched holds workers.
    EIS_LOGD(SWITCH_WORKFLOW, "enter %s", __func__);
    if (stb == nullptr) {
        EIS_LOGE("stb is NULL");
        return;
    }
    // Has to come before every other release, because the workers use the ORB and tracker objects
    // freed further down.
    SubThreadRelease(stb->threadPool);
    stb->threadPool = nullptr;
    stb_header_release(stb);
    CloseWarpGridFile(stb->gridFile);
    stb->gridFile = nullptr;
    CloseFPFile(stb->fpFile);
    stb->fpFile = nullptr;
    EisCameraPathDestroy(stb->pathHandle);
    stb->pathHandle = nullptr;
    // The init record holds a second copy of the path handle. It is cleared as well so that no
    // pointer to the destroyed path remains.
    stb->pathInitParam.handle = nullptr;
    // Deleting null does nothing, so these members need no test when the build stopped before
    // creating them. The ORB and tracker members are tested because their own release functions
    // are called first.
    delete stb->stageTimesAux;
    stb->stageTimesAux = nullptr;
    delete stb->stageTimes;
    stb->stageTimes = nullptr;
    if (stb->ORBHandle != nullptr) {
        OrbDestroy(stb->ORBHandle);  // the pool was released first, so worker 0 has finished
        stb->ORBHandle = nullptr;
    }
    delete stb->motionDetectParam;
    stb->motionDetectParam = nullptr;
    if (stb->trackingParam != nullptr) {
        TrackerDestoryAll(stb->trackingParam);  // the pool was released first, so workers 1 and 2 have finished
        // The trackers are reached through this object, so they must be destroyed before it is
        // deleted.
        delete stb->trackingParam;
        stb->trackingParam = nullptr;
    }
    delete stb->rawRotWarp;
    stb->rawRotWarp = nullptr;
    // A stream that did not open the log leaves it alone, since another one may still be writing
    // to it.
    if (stb->ownsOfflineLog != 0) {
        OfflineLogClose();
        stb->ownsOfflineLog = 0;
    }
    using FrontList = std::vector<FrontSelectInfo>;
    // StbFree gives back memory without running destructors. Without these two explicit calls, the
    // storage held by the list and the string would be lost. They come late, so that the release
    // steps above still see intact members.
    stb->frontSelectList.~FrontList();
    using String = std::string;
    stb->streamName.~String();
    StbFree(stb);
}
