// One frame's road through the stream, step by step; the steps themselves live with the adapter (WarpInfoAdapter),
// the lookups (VURAVAInterface, the configuration), the setters (STBFrameSetters) and the frame step (STBProcess).
#include "core/FrameRoad.h"

#include "core/EngineFacts.h"
#include "core/STBFrameSetters.h"
#include "core/STBHeader.h"
#include "core/STBProcess.h"
#include "core/VURAVAInterface.h"
#include "core/WarpInfoAdapter.h"
#include "logging/EisLog.h"

namespace {

// The host's description of the frame's camera; null, with its error line, when the camera was not configured.
const CameraSensorParam* FrameCamera(const VURAVAHandle* handle, const WarpInfoParam& frame, uint32_t key) {
    // A lookup that adds nothing: a camera that was never configured ends the frame instead of
    // running with default parameters.
    auto entry = handle->cameraSensorParams.find(key);
    if (entry == handle->cameraSensorParams.end()) {
        EIS_LOGE("cameraPos[%d] sensorId[%d] camKey[%d] not find cameraSensorParam", frame.cameraPosition,
                 frame.cameraIndex, key);
        return nullptr;
    }
    // The caller gets a pointer into the handle's map, not a copy, and uses it up to the
    // correction step. The entry must therefore not be removed while the frame is being processed.
    const CameraSensorParam& camera = entry->second;
    EIS_LOGD(SWITCH_WORKFLOW,
             "CameraSensorParam: cameraid[%d] sensorId[%d] minLensPosCode[%f] maxLensPosCode[%f] minLensPos[%f] "
             "maxLensPos[%f] lensType[%d]",
             camera.config.cameraPosition, camera.config.cameraIndex, camera.minLensPosCode, camera.maxLensPosCode,
             camera.minLensPos, camera.maxLensPos, camera.config.lensType);
    return &camera;
}

// The frame description into the stream's frame ring.
ResultCode SetFrame(VURAVAHandle* handle, const CalculateWarpInfoParam* param, const EisFrameInfo& info,
                    const CameraSensorParam& camera, const StbClock& frameInfoClock) {
    const WarpInfoParam& frame = param->warpInfoParam;
    _stb_header_t* stb = handle->stbHandle;
    // The log line reads stb->k, so it needs a stream; the call below is made in either case and
    // reports through its return code.
    if (stb != nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW,
                 "StbSetDynamicCropInfo: k[%d] streamType[%d] isDynamicCropNeeded[%d] isISPDynamicCroped[%d] "
                 "ispCropRoi[%f,%f,%f,%f] sensorWidth[%d] sensorHeight[%d]",
                 stb->k, handle->streamType, 0, frame.isISPDynamicCroped, frame.dynamicCrop.startX,
                 frame.dynamicCrop.startY, frame.dynamicCrop.width, frame.dynamicCrop.height, camera.config.sensorWidth,
                 camera.config.sensorHeight);
    }
    const int setFrame = StbSetFrameInfo(stb, &info, 0, frame.timeStamp, frame.isSuperMarco, param->srcBufferInfo);
    if (setFrame != 0) {
        EIS_LOGE("StbSetFrameInfo error[%d]", setFrame);
        return RC_Error;
    }
    // The clock was started in RunFrameRoad before ReceiveFrameInfo, so the time under this label
    // includes the lookups as well as the call above.
    RecordStageTime(handle, "StbSetFrameInfo", frameInfoClock.StageMs());
    return RC_OK;
}

// The OIS module's parameters, when the frame brings OIS samples.
ResultCode ReceiveFrameOisParams(VURAVAHandle* handle, const WarpInfoParam& frame, const OISDataPack& ois, uint32_t key,
                                 int resolution) {
    EIS_LOGD(SWITCH_GENERAL, "oisDataPack.isValid:%d, zoomRatio:%f,isSuperMarco:%d", ois.isValid, frame.zoomRate,
             frame.isSuperMarco);
    // A frame without OIS samples is normal, not a failure: the lookup is skipped and the frame
    // goes on.
    if (ois.isValid == 0) return RC_OK;
    const ResultCode ret =
        ReceiveOISSensorParams(handle, key, frame.index, frame.camSensorMode, frame.cameraPosition, frame.cameraIndex,
                               frame.camSensorMode, resolution, frame.isSuperMarco);
    if (ret != RC_OK) {
        EIS_LOGE("ReceiveOISSensorParams failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    return RC_OK;
}

// Gyro, the other motion sensors, the laser distance and the OIS samples into the stream.
void ReceiveSamples(VURAVAHandle* handle, const CalculateWarpInfoParam* param) {
    const WarpInfoParam& frame = param->warpInfoParam;
    const OISDataPack& ois = param->oisDataPack;
    StbClock sensorClock;
    // The stage time covers this call alone; the OIS update comes after the clock has been read.
    ReceiveSensorDataPack(handle, param->gyroDataPack, param->accDataPack, param->orienDataPack,
                          param->magneticDataPack, param->rotationVectorDataPack, param->laserDataPack,
                          frame.timeStamp);
    RecordStageTime(handle, "stb_sensor_update", sensorClock.StageMs());
    // Called even when isValid is 0, with the flag passed along. The host's nanoseconds become the
    // seconds of the motion core: 2,500,000,000 gives 2.5.
    StbUpdateOISData(handle->stbHandle, ois.oisData, UsableOisSampleCount(ois), ois.isValid,
                     NsToSeconds(frame.timeStamp));
}

// The frame step and the result it gives the host.
ResultCode StepAndHandOver(VURAVAHandle* handle, const CalculateWarpInfoParam* param, CalculateWarpInfoResult* result) {
    const WarpInfoParam& frame = param->warpInfoParam;
    // The stream's grid is copied once, into the host's record; no grid handed out is a zero grid.
    static const kel_warp_info kNoGrid{};
    // Both outputs start as "nothing produced", a null grid and time 0, in case the step returns
    // without setting them.
    const kel_warp_info* grid = nullptr;
    int64_t warpTime = 0;
    StbClock stepClock;
    const int answer = EisStepFrame(handle->stbHandle, frame.timeStamp, &grid, &warpTime, param->imgMatchDataPack,
                                    result->tripodEisOutInfo);
    RecordStageTime(handle, "EISProcessInterface", stepClock.StageMs());
    // 0 and 1 are both regular answers and reach the host unchanged in gridCalculateResult. Any
    // other value ends the frame before that field is written.
    if (answer != 0 && answer != 1) {
        EIS_LOGE("EISProcessInterface error[%d]", answer);
        return RC_Error;
    }
    result->gridCalculateResult = answer;
    // The step may leave the grid null; the zero grid then takes its place, so the null pointer is
    // never dereferenced.
    const ResultCode ret = UpdateWarpResult(handle, warpTime, grid != nullptr ? *grid : kNoGrid, frame, result);
    if (ret != RC_OK) {
        EIS_LOGE("UpdateWarpResult failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    return RC_OK;
}

}  // namespace

// Takes a frame from the host's description to its result. The camera lookup comes first because
// nearly every later step needs its parameters; then the stream gets the frame record, the OIS and
// stabilisation parameters, the field-of-view correction and the samples, and last the frame step
// runs on all of it. The first failure ends the road with RC_Error, and what earlier steps already
// stored in the stream is not undone. handle, param and result are used without a null test.
ResultCode RunFrameRoad(VURAVAHandle* handle, const CalculateWarpInfoParam* param, CalculateWarpInfoResult* result,
                        const StbClock& entryClock) {
    const WarpInfoParam& frame = param->warpInfoParam;
    const uint32_t key = CameraKey(frame.cameraPosition, frame.cameraIndex);
    const CameraSensorParam* camera = FrameCamera(handle, frame, key);
    if (camera == nullptr) return RC_Error;
    // Copies: the host's record is packed, and the lookup takes references.
    const int srcWidth = frame.srcWidth;
    const int srcHeight = frame.srcHeight;
    const int resolution = Config::PQConfig::GetResolutionType(handle->resolutionType, srcWidth, srcHeight);

    StbClock frameInfoClock;
    // Zeroed first, so a field that no lookup fills reads as 0, not as leftover memory.
    EisFrameInfo info{};
    ResultCode ret = ReceiveFrameInfo(handle, frame, info, frame.cameraPosition, frame.cameraIndex, resolution,
                                      camera->config.lensType);  // zoom-stabilisation and sensor-mode lookups
    // The detailed code goes to the log only; the caller sees RC_Error for a failure at any step.
    if (ret != RC_OK) {
        EIS_LOGE("ReceiveFrameInfo failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }
    if (SetFrame(handle, param, info, *camera, frameInfoClock) != RC_OK) return RC_Error;
    if (ReceiveFrameOisParams(handle, frame, param->oisDataPack, key, resolution) != RC_OK) return RC_Error;
    if (ReceiveEisParams(handle, frame, info, *camera, resolution) != RC_OK) return RC_Error;

    // Either side can ask for the correction: a host flag of 0 with fovcEnable set still gives
    // true. The function below is called in both cases and is told the outcome.
    const bool fovNeeded = frame.isZoomCorrectNeeded != 0 || camera->fovcEnable;
    EIS_LOGD(SWITCH_GENERAL, "isZoomCorrectNeeded[%d],isFovCorrectionNeeded[%d]", frame.isZoomCorrectNeeded,
             fovNeeded ? 1 : 0);
    ret = CallFOVCorrectionFunc(handle, *camera, fovNeeded, frame);
    if (ret != RC_OK) {
        EIS_LOGE("CallFOVCorrectionFunc failed, ret[%s]", ResultCodeName(ret));
        return RC_Error;
    }

    // Returns nothing, so a problem with the samples cannot stop the frame here. It must come
    // before the step, which works on the samples stored in the stream.
    ReceiveSamples(handle, param);
    if (StepAndHandOver(handle, param, result) != RC_OK) return RC_Error;
    // entryClock was started by the caller, so this total includes the time spent before this
    // function was entered. Failed frames return earlier and record no total.
    RecordStageTime(handle, "CalculateWarpInfo", entryClock.StageMs());
    return RC_OK;
}
