// The six C entries over VURAVAHandle and their per-frame steps; the record checks and the stream parameter record
// have files of their own.
#include "core/VURAVAInterface.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "core/EngineFacts.h"
#include "core/FrameRoad.h"
#include "core/STB.h"
#include "core/STBFrameSetters.h"
#include "core/StbTiming.h"
#include "core/WarpInfoAdapter.h"
#include "core/StreamNames.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

namespace {

constexpr const char* kBypassSwitch = "vendor.vurava.eis_bypass_open";
constexpr const char* kWorkflowSwitch = "vendor.vurava.workflow_switch_open";

// Interface record sizes the entries demand.
constexpr uint64_t kCreateParamSize = sizeof(VURAVACreateParam);
constexpr uint64_t kCreateResultSize = sizeof(VURAVACreateResult);
constexpr uint64_t kStartParamSize = sizeof(VURAVAStartParam);
constexpr uint64_t kStartResultSize = sizeof(VURAVAStartResult);
constexpr uint64_t kWarpParamSize = sizeof(CalculateWarpInfoParam);
constexpr uint64_t kWarpResultSize = sizeof(CalculateWarpInfoResult);
constexpr uint64_t kImageParamSize = sizeof(ProcessImageParam);
constexpr uint64_t kImageResultSize = sizeof(ProcessImageResult);

// Start values of the stream parameter record and of the per-start defaults.
constexpr float kStartGyroOffset = 0.558f;
constexpr float kStartRollingShutterTime = 13.0f;
constexpr float kStartExposureTime = 10.0f;
constexpr float kStartUnusedValue = 1.0f;
constexpr float kOisOrcRatio = -6.314e-5f;

// Asks the property again at every use, so a change of the switch also reaches handles that
// already exist. Five of the six entries test it before they look at their arguments and return
// RC_Error when it is on; StopAlgo does not test it.
bool BypassOn() { return IsAdbSetProperty(kBypassSwitch); }

// Stops and releases the handle's stream, if one runs. Results still queued are dropped with it: a later
// stream must not hand them over, nor write the homography buffers they name.
void ReleaseStream(VURAVAHandle* handle) {
    // Both queues are cleared even when no stream runs, so the next start begins with no result
    // carried over.
    handle->resultQueue.clear();
    handle->hMatrixQueue.clear();
    if (handle->stbHandle != nullptr) {
        // Stop comes before destroy, and the pointer is nulled last. StartAlgo and DestroyAlgo
        // read a non-null stbHandle as a running stream, and a second call here finds null and
        // skips the block.
        stb_header_stop(handle->stbHandle);
        stb_header_destroy(handle->stbHandle);
        handle->stbHandle = nullptr;
    }
}

}  // namespace

const std::string g_previewStreamName = "preview";
const std::string g_recordStreamName = "record";

// ---- Per-frame steps -------------------------------------------------------------------------------------------

ResultCode UpdateCameraSensorCfg(VURAVAHandle* handle, const SensorCfgInfo* info) {
    if (handle == nullptr || info == nullptr || info->cameraSensorConfig == nullptr) {
        return RC_Error;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], isSensorCfgUpdated[%d]", __func__, info->isSensorCfgUpdated);
    // With the flag at 0 the table keeps its entries, the host's array is not read and the call
    // still counts as a success.
    if (info->isSensorCfgUpdated == 0) {
        return RC_OK;
    }
    // A count of zero or less runs no pass, but the stream update after the loop is still made.
    for (int32_t i = 0; i < info->sensorCfgNum; ++i) {
        const CameraSensorConfig entry = info->cameraSensorConfig[i];
        // The key packs both numbers: position 1 with index 2 gives 0x10002. A camera not yet in
        // the table is added here with its lens limits at zero.
        CameraSensorParam& camera = handle->cameraSensorParams[CameraKey(entry.cameraPosition, entry.cameraIndex)];
        camera.config = entry;
        // Only config and fovcEnable are rewritten. The four lens limits keep what StartAlgo
        // looked up, because the host's record carries no new values for them here.
        camera.fovcEnable = false;
        EIS_LOGD(SWITCH_WORKFLOW, "camPos[%d] camIndex[%d] baseZoomRate[%f]", entry.cameraPosition, entry.cameraIndex,
                 entry.baseZoomRate);
    }
    StbUpdateSensorZoomRate(handle->stbHandle, info);
    return RC_OK;
}

// Builds the frame description in two layers: the host's values first, then minRatio,
// inflectionPoint and remosaicModeCoeff from the picture-quality configuration. Whatever code a
// failed lookup gives, the caller gets RC_Error, and info is then only partly filled and must not
// be used.
ResultCode ReceiveFrameInfo(VURAVAHandle* handle, const WarpInfoParam& frame, EisFrameInfo& info, int cameraPosition,
                            int cameraIndex, int resolution, int lensType) {
    // Has to run before the lookups: their three values are written over whatever this fill leaves
    // in those fields.
    FillEisFrameInfo(frame, info);
    EIS_LOGD(SWITCH_GENERAL, "sensorMode:%d,ori ispCrop:(%d,%d,%d,%d),isMoonMode:%d", info.sensorMode,
             info.ispCropWH[0], info.ispCropWH[1], info.ispCropWH[2], info.ispCropWH[3], info.isMoonScene);
    EIS_LOGD(SWITCH_GENERAL,
             "recieved eisFrameInfo.frameID:%d,sensorId:%d,cameraId:%d,scalingMode:%d,srcWH:(%d,%d),dstWH:(%d,%d),"
             "dstXY:(%d,%d),tripodTouchMode:%d",
             info.frameID, info.sensorId, info.cameraId, info.scalingMode, info.srcWidth, info.srcHeight, info.dstWidth,
             info.dstHeight, info.dstDiffXY[0], info.dstDiffXY[1], info.tripodTouchMode);

    // The two lookups' times from one clock: the second starts at the first's end.
    StbClock lookupClock;
    // A reference to the record in the handle, not a local copy. Its contents last from frame to
    // frame and are shared by all calls on this handle, so two threads must not run this step on
    // one handle together.
    Config::ZoomStabilizationParams& zoom = handle->frameZoomParams;
    ResultCode ret =
        handle->pqConfig.UpdateZoomStabilizationParams(cameraPosition, cameraIndex, lensType, resolution, zoom);
    // The time is recorded before ret is tested, so a failed lookup still shows up in the stage
    // times.
    RecordStageTime(handle, "UpdateZoomStabilizationParams", lookupClock.LapMs());
    if (ret != RC_OK) {
        EIS_LOGE("UpdateZoomStabilizationParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    info.minRatio = zoom.minRatio.second;
    info.inflectionPoint = zoom.inflectionPoint.second;

    Config::SensorModeSwitchParams& mode = handle->frameModeParams;
    // Reached only when the zoom lookup succeeded. Unlike that lookup, this one does not depend on
    // the lens type.
    ret = handle->pqConfig.UpdateSensorModeSwitchParams(cameraPosition, cameraIndex, resolution, mode);
    RecordStageTime(handle, "UpdateSensorModeSwitchParams", lookupClock.StageMs());
    if (ret != RC_OK) {
        EIS_LOGE("UpdateSensorModeSwitchParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    info.remosaicModeCoeff = mode.remosaicModeCoeff.second;
    return RC_OK;
}

// ---- C entries -------------------------------------------------------------------------------------------------

extern "C" ResultCode CreateAlgo(VURAVAHandle** handle, const VURAVACreateParam* param, uint64_t paramSize,
                                 VURAVACreateResult* result, uint64_t resultSize) try {
    EIS_LOGE("Enable all loglevels for ohos.");
    // Log level and workflow switch are set before any check, so even a refused create changes
    // them. Neither belongs to the handle: a later create sets them anew for handles made earlier
    // too.
    ZEZ::Logger::SetLevel(ZEZ::Logger::All);
    EIS_LOGI("%s", kAlgoVersionLine);
    g_switch[SWITCH_WORKFLOW] = IsAdbSetProperty(kWorkflowSwitch) ? 1 : 0;

    if (BypassOn()) {
        return RC_Error;
    }
    // Sizes must match exactly. A host built with another layout of the records is turned away
    // here, before any field is read through the wrong offsets.
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kCreateParamSize ||
        resultSize != kCreateResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(VURAVACreateParam)[%lu]resultSize[%lu] "
            "sizeof(VURAVACreateResult)[%lu]",
            paramSize, kCreateParamSize, resultSize, kCreateResultSize);
        return RC_InvalidArgument;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, param->streamType);
    ResultCode ret = CheckCreateAlgoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckCreateAlgoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    VURAVAHandle* created = nullptr;
    try {
        // The nothrow form gives null only when the handle's own block cannot be had. Allocations
        // made by its members while they are constructed can still throw, which is why the try
        // block is needed as well.
        created = new (std::nothrow) VURAVAHandle();
    } catch (const std::bad_alloc&) {
        created = nullptr;  // a member's own allocation failed: the same as no handle
    }
    if (created == nullptr) {
        EIS_LOGE("VURAVAHandle new failed!");
        *handle = nullptr;
        return RC_NullPointer;
    }
    // From here the handle has its own copies of what it needs from the create record. Pointers
    // inside are copied as pointers, so what they point to still belongs to the host.
    created->streamType = param->streamType;
    std::memcpy(&created->allocator, param->allocator, sizeof(created->allocator));
    // Copies one run of 120 bytes that begins at callerHandle. VURAVACreateCopy must list the same
    // fields in the same order without padding; a field added to one record only would shift
    // everything after it.
    std::memcpy(&created->createCopy,
                reinterpret_cast<const uint8_t*>(param) + offsetof(VURAVACreateParam, callerHandle),
                sizeof(created->createCopy));
    *handle = created;
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s] , streamType[%d]", __func__, created->streamType);
    return RC_OK;
} catch (...) {
    // The function-level try covers the whole body, so no C++ exception passes through the C
    // interface to the host. The other entries end the same way.
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

// Checks the record, releases an earlier stream, stores the host's values, parses both
// configurations, fills the camera and OIS tables, builds the header from all of these and finally
// creates and initialises the stream. Each stage reads what the ones before it stored, so the
// order matters. A record refused by the checks leaves an earlier stream running; a failure after
// the release leaves the handle without one.
extern "C" ResultCode StartAlgo(VURAVAHandle* handle, const VURAVAStartParam* param, uint64_t paramSize,
                                VURAVAStartResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kStartParamSize ||
        resultSize != kStartResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr,paramSize[%lu] sizeof(VURAVAStartParam)[%lu]resultSize[%lu]  "
            "sizeof(VURAVAStartResult)[%lu]",
            paramSize, kStartParamSize, resultSize, kStartResultSize);
        return RC_InvalidArgument;
    }
    StbClock entryClock;
    StbClock timeLineClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    ResultCode ret = CheckStartAlgoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckStartAlgoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    // A handle holds one stream: a stream left running by the host is stopped and released, never leaked.
    if (handle->stbHandle != nullptr) {
        EIS_LOGW("stream still running, stopped before the new start");
        ReleaseStream(handle);
    }

    handle->algoType = param->algoType;
    // Clearing the lowest bit maps 2 and 3 both to 2, so these two types give 1. Type 4 stays 4
    // and gives 0.
    handle->tnrFlag = (param->algoType & ~1) == 2 ? 1 : 0;
    // Copies 395 bytes beginning at eisAlgoConfig, so VURAVAStartCopy must match that part of the
    // start record byte for byte. For the configuration texts only the pointers are copied.
    std::memcpy(&handle->startCopy, reinterpret_cast<const uint8_t*>(param) + offsetof(VURAVAStartParam, eisAlgoConfig),
                sizeof(handle->startCopy));
    handle->cameraScene = param->cameraScene;
    handle->resolutionType = param->resolutionType;
    const GyroSensorConfigArray gyros = param->gyroSensorConfigs;
    const AccSensorConfigArray accs = param->accSensorConfigs;
    const LaserSensorConfigArray lasers = param->laserSensorConfigs;
    // Only the first element of each sensor array is used. An empty or null array is no error: the
    // handle keeps the values it had, which are zero before the first start and otherwise those of
    // an earlier one.
    if (gyros.gyroSensorConfigArrayLen != 0 && gyros.gyroSensorConfig != nullptr) {
        handle->gyroSensorConfig = gyros.gyroSensorConfig[0];
    }
    if (accs.accSensorConfigArrayLen != 0 && accs.accSensorConfig != nullptr) {
        handle->accSensorConfig = accs.accSensorConfig[0];
    }
    if (lasers.laserSensorConfigArrayLen != 0 && lasers.laserSensorConfig != nullptr) {
        handle->laserSensorConfig = lasers.laserSensorConfig[0];
    }

    {
        // The inner block ends the parser's life before its result is examined, so the two parsers
        // never exist at the same time. What is needed later lives in algorithmConfig.
        Config::AlgorithmConfigParse algoConfigParse(param->eisAlgo, &handle->allocator);
        ret = algoConfigParse.Parse(handle->algorithmConfig);
    }
    if (ret != RC_OK) {
        EIS_LOGE("algoConfigParse.Parse failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    EIS_LOGD(SWITCH_GENERAL, "algoConfigParse.Parse passed");
    {
        // This parse must come before the camera loop and the three header lookups further down,
        // since they all read pqConfig.
        Config::PQConfigParse pqConfigParse(param->eisPQParameter, &handle->allocator);
        ret = pqConfigParse.Parse(handle->pqConfig);
    }
    if (ret != RC_OK) {
        EIS_LOGE("pqConfigParse.Parse failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    EIS_LOGD(SWITCH_GENERAL, "pqConfigParse.Parse passed");

    const CameraSensorConfigArray cams = param->cameraSensorConfigs;
    // Count32 keeps the low 32 bits as a signed number: a length of 0x100000001 gives one pass,
    // and one with bit 31 set turns negative and gives none.
    for (int32_t i = 0; i < Count32(cams.camSensorConfigArrayLen); ++i) {
        const CameraSensorConfig element = cams.camSensorConfig[i];
        Config::AFParams af;
        // Looked up before the table is touched, so a camera whose lookup fails gets no new entry.
        // Cameras handled earlier in the loop keep theirs, although the start as a whole fails.
        ret = handle->pqConfig.UpdateAFParams(element.cameraPosition, element.cameraIndex, af);
        if (ret != RC_OK) {
            EIS_LOGE("UpdateAFParams failed, ret[%s]", ResultCodeName(ret));
            return ret;
        }
        const uint32_t key = CameraKey(element.cameraPosition, element.cameraIndex);
        // Overwrites all six fields of the entry, so nothing from an earlier start survives under
        // this key. Entries under other keys are left alone.
        CameraSensorParam& camera = handle->cameraSensorParams[key];
        camera.config = element;
        camera.fovcEnable = af.fovcEnable.second > 0;
        camera.minLensPosCode = af.minLensPosCode.second;
        camera.maxLensPosCode = af.maxLensPosCode.second;
        camera.minLensPos = af.minLensPos.second;
        camera.maxLensPos = af.maxLensPos.second;
        EIS_LOGD(SWITCH_WORKFLOW,
                 "CameraSensorParam: camKey[%d] cameraid[%d] sensorId[%d] minLensPosCode[%f] maxLensPosCode[%f] "
                 "minLensPos[%f] maxLensPos[%f]",
                 key, element.cameraPosition, element.cameraIndex, camera.minLensPosCode, camera.maxLensPosCode,
                 camera.minLensPos, camera.maxLensPos);
    }
    const OISSensorConfigArray oisArray = param->oisSensorConfigs;
    for (int32_t i = 0; i < Count32(oisArray.oisSensorConfigArrayLen); ++i) {
        const OISSensorConfig element = oisArray.oisSensorConfig[i];
        OISSensorParam& module = handle->oisSensorParams[CameraKey(element.cameraPosition, element.cameraIndex)];
        // Resets the whole entry first, so the gains, the axis angle and the offset time go back
        // to zero instead of keeping older values. Only config and ORC_ratio are then filled.
        module = OISSensorParam{};
        module.config = element;
        module.ORC_ratio = kOisOrcRatio;
    }
    const uint32_t startKey = CameraKey(param->curCamPos, param->curCamIndex);
    // Indexing adds an all-zero entry when the current camera was not in the array.
    // RecieveSensorCamKey searches the same tables afterwards and finds such an entry as if the
    // host had supplied it.
    const CameraSensorParam startCamera = handle->cameraSensorParams[startKey];
    const OISSensorParam startOis = handle->oisSensorParams[startKey];

    STBHeaderNewParamTag header;
    // Clears padding as well as fields, so whatever the fill steps below do not write reaches the
    // stream as zero.
    std::memset(&header, 0, sizeof(header));
    header.focal_length = kStartFocalLength;
    header.oisAxisAngle = startOis.oisAxisAngle;
    header.gyroFrequency = handle->gyroSensorConfig.frequency;
    // Points into the handle, so the handle must stay at its address while the stream may use the
    // allocator. DestroyAlgo therefore releases the stream before it deletes the handle.
    header.allocator = &handle->allocator;
    // Reads tnrFlag, resolutionType and createCopy from the handle, which is why those had to be
    // stored before this point.
    ReceiveHeaderParam(param, handle, startCamera, header);
    RecieveSensorCamKey(header, handle->cameraSensorParams, handle->oisSensorParams);
    ReceiveAlgoXmlConfig(header, handle->ispWarpRestrict, handle->algorithmConfig);

    Config::StabIntensityParams intensity;
    // The same pattern is used three times: look up a parameter group, give up on failure, append
    // it to the header. No stream exists yet, so an early return has nothing to release.
    ret = handle->pqConfig.UpdateStabIntensityXmlParams(intensity);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateStabIntensity failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendStabIntensityParam(header, intensity);
    // Tracking is off for every stream started here; the other tracking fields of the header stay
    // at the zeros from the memset.
    header.trackingEnable = 0;
    Config::QptParams qpt;
    ret = handle->pqConfig.UpdateQptXmlParams(qpt);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateQptXmlParams failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendQptParam(header, qpt);
    Config::OrbParams orb;
    ret = handle->pqConfig.UpdateOrbXmlParams(orb);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateOrbXmlParams failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    AppendOrbParam(header, orb);

    handle->stbHandle = stb_header_new(&header, sizeof(header));
    if (handle->stbHandle == nullptr) {
        EIS_LOGE("handleTemp->stbHandle is nullptr");
        return RC_InitFailed;
    }
    EIS_LOGD(SWITCH_WORKFLOW,
             "before stb_header_initialize img_num:%d,imageDelayCount:%lu,resType:%d,streamFormat:%d,"
             "rollingShutterTime:%f",
             header.img_num, 0UL, handle->resolutionType, handle->streamType, kStartRollingShutterTime);
    // The lens limits go in as both positions first, then both codes. They are all zero when the
    // start camera had no entry of its own. The focal length is the same constant the header
    // carries.
    stb_header_initialize(handle->stbHandle, 0, handle->resolutionType, kStartGyroOffset, kStartRollingShutterTime,
                          kStartFocalLength, kStartExposureTime, kStartUnusedValue, startCamera.minLensPos,
                          startCamera.maxLensPos, startCamera.minLensPosCode, startCamera.maxLensPosCode);
    // Written only on full success. On any other path result is left untouched, so the host has to
    // go by the return value.
    result->result = static_cast<int32_t>(RC_OK);
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s], streamType[%d] ret[%s]", __func__, handle->streamType, ResultCodeName(RC_OK));
    EIS_LOGD(SWITCH_GENERAL, "[ALGOTIME] StartAlgo cost: %8.2f ms", entryClock.StageMs());
    STB_TIME_LINE_MS(__func__, timeLineClock.StageMs());
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

// Handles one frame: check the record, count it, apply new sensor settings, then let RunFrameRoad
// do the work and fill result. A return code other than RC_OK from there is passed on unchanged,
// without the stage-time report.
extern "C" ResultCode CalculateWarpInfo(VURAVAHandle* handle, const CalculateWarpInfoParam* param, uint64_t paramSize,
                                        CalculateWarpInfoResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kWarpParamSize ||
        resultSize != kWarpResultSize) {
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(CalculateWarpInfoParam)[%lu]"
            "resultSize[%lu] sizeof(CalculateWarpInfoResult)[%lu]",
            paramSize, kWarpParamSize, resultSize, kWarpResultSize);
        return RC_InvalidArgument;
    }
    StbClock entryClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    // Set to an error before the frame is checked, so a rejected record or an exception before
    // RunFrameRoad cannot leave the previous frame's result standing.
    handle->lastResult = RC_Error;
    ResultCode ret = CheckCalculateWarpInfoParam(param);
    if (ret != RC_OK) {
        EIS_LOGE("CheckCalculateWarpInfoParam failed, ret[%s]", ResultCodeName(ret));
        return ret;
    }
    // Counted after the check but before the work: a rejected record does not advance the number,
    // while a frame that fails in RunFrameRoad does.
    handle->frameCounter++;
    const ImgMatchDataPack* match = param->imgMatchDataPack;
    // The match pack is optional, and here it is only logged.
    if (match != nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "Get ImgMatchDataPack->isValid:%d,matchNum:%d", match->isValid,
                 match->matchInfo.matchNum);
    }
    // Comes before the frame's work so that this frame already sees the new settings. The return
    // value is ignored on purpose of flow: with a null sensorCfgInfo nothing changes and the frame
    // goes on with the table as it is.
    UpdateCameraSensorCfg(handle, param->sensorCfgInfo);
    // The null test guards only this log line. A frame that arrives without a running stream is
    // still handed to RunFrameRoad.
    if (handle->stbHandle != nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW, "initOk:%d, zoomRate:%f", handle->stbHandle->initOK, param->warpInfoParam.zoomRate);
    }

    ret = RunFrameRoad(handle, param, result, entryClock);
    if (ret != RC_OK) {
        return ret;
    }
    ReportStageTimes(handle);
    EIS_LOGD(SWITCH_WORKFLOW,
             "exit[%s], streamType[%d] isCloseOISNeeded[%d] gridCalculateResult[%d] warpCornersResult[%d] "
             "roiCalculateResult[%d] tnrWarpInfoResult[%d]",
             __func__, handle->streamType, result->isCloseOISNeeded, result->gridCalculateResult,
             result->warpCornersResult, result->roiCalculateResult, result->tnrWarpInfoResult);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

// Checks the pointers and sizes, logs and returns RC_OK. It reads nothing from param and writes
// nothing to result.
extern "C" ResultCode ProcessImage(VURAVAHandle* handle, const ProcessImageParam* param, uint64_t paramSize,
                                   ProcessImageResult* result, uint64_t resultSize) try {
    if (BypassOn()) {
        return RC_Error;
    }
    if (handle == nullptr || param == nullptr || result == nullptr || paramSize != kImageParamSize ||
        resultSize != kImageResultSize) {
        // The message hosts know: the parameter's expected size is printed as the result's.
        EIS_LOGE(
            "handle or param or result could be nullptr, paramSize[%lu] sizeof(ProcessImageResult)[%lu]"
            "resultSize[%lu] sizeof(ProcessImageResult)[%lu]",
            paramSize, kImageResultSize, resultSize, kImageResultSize);
        return RC_InvalidArgument;
    }
    StbClock entryClock;
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    STB_TIME_LINE_MS(__func__, entryClock.StageMs());
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

// Ends the stream but keeps the handle with its tables and configurations, so StartAlgo can follow
// on the same handle. With no stream running it still returns RC_OK.
extern "C" ResultCode StopAlgo(VURAVAHandle* handle) try {
    if (handle == nullptr) {
        EIS_LOGE("handle is nullptr");
        return RC_NullPointer;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    ReleaseStream(handle);
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s], streamType[%d]", __func__, handle->streamType);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}

extern "C" ResultCode DestroyAlgo(VURAVAHandle* handle) try {
    if (BypassOn()) {
        EIS_LOGE("debug vendor.vurava.eis_bypass_open=1, vurava algorithm process pass by!\n");
        return RC_Error;
    }
    // Reached only with the bypass off. While it is on, the handle is not touched and remains
    // allocated.
    if (handle == nullptr) {
        EIS_LOGE("handle is nullptr");
        return RC_NullPointer;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "enter[%s], streamType[%d]", __func__, handle->streamType);
    // A stream the host left running is stopped and released with its handle, never leaked.
    if (handle->stbHandle != nullptr) {
        EIS_LOGW("stream still running, stopped before destroy");
        ReleaseStream(handle);
    }
    // The handle's destructor does not release stbHandle, a plain pointer, so the stream has to be
    // gone by now. The log line after this one must not read the handle any more.
    delete handle;
    EIS_LOGD(SWITCH_WORKFLOW, "exit[%s]", __func__);
    return RC_OK;
} catch (...) {
    EIS_LOGE("unexpected exception, ret[%s]", ResultCodeName(RC_Error));
    return RC_Error;
}
