// The start's fill of the stream parameter record from the start record, the handle and both configurations.
#include "core/VURAVAInterface.h"

#include <cmath>
#include <limits>

#include "core/EngineFacts.h"
#include "logging/EisLog.h"

namespace {

// Used only when the camera table has no entry under the matching key below.
constexpr float kTeleBaseZoomDefault = 3.0f;
constexpr float kTele2BaseZoomDefault = 10.0f;
constexpr float kForceSwitchTele = 10.0f;
constexpr float kReservedRate = 8.333f;
constexpr int32_t kReservedWord88 = 20;
// Stands in for the telephoto module's own period when the OIS table has no entry for it.
constexpr int32_t kNoTeleOisPeriod = 0xffff;
// These keys have the form CameraKey builds. With the high 16 bits zero they mean position 0 and
// indices 8, 16 and 2; a camera with index 8 at position 1 has the key 0x10008 and does not match.
constexpr uint32_t kTeleCameraKey = 8;
constexpr uint32_t kTele2CameraKey = 16;
constexpr uint32_t kMainCameraKey = 2;
constexpr uint32_t kWarpPlatformInvalid = 0;
constexpr uint32_t kWarpPlatformOpenCL = 3;
constexpr uint32_t kWarpPlatformOpenGL = 4;
constexpr int32_t kAlgoTypeNoWarp = 4;

uint32_t ChooseWarpPlatform(int32_t algoType, const VURAVACreateCopy& create) {
    // Tested first, so type 4 gets the invalid platform even if the host supplied every hook.
    if (algoType == kAlgoTypeNoWarp) {
        return kWarpPlatformInvalid;
    }
    // OpenGL needs all three hooks. A single null one is enough to fall back to OpenCL.
    bool allHooks = create.warpPlatformHooks[0] != nullptr && create.warpPlatformHooks[1] != nullptr &&
                    create.warpPlatformHooks[2] != nullptr;
    return allHooks ? kWarpPlatformOpenGL : kWarpPlatformOpenCL;
}

// The file's float truncated toward zero, clamped into the int32 range (a cast of a value outside it is undefined);
// NaN gives the record's default.
int32_t FeatureThreshold(float value) {
    // NaN must be caught first: it fails both range comparisons below and would otherwise reach
    // the cast.
    if (std::isnan(value)) {
        return static_cast<int32_t>(Config::OrbParams().meanFeatrueThresh.second);
    }
    // 2^31 is exact as a float; every float below it and above -2^31 - 1 truncates into range.
    constexpr float kLimit = 2147483648.0f;
    // The limit itself is already one above the largest int32, hence >= and not >. For example 3e9
    // gives 2147483647.
    if (value >= kLimit) {
        return std::numeric_limits<int32_t>::max();
    }
    if (value <= -kLimit) {
        return std::numeric_limits<int32_t>::min();
    }
    // Only values in range get here: 12.9 becomes 12 and -12.9 becomes -12.
    return static_cast<int32_t>(value);
}

}  // namespace

// Fills the part of the header that needs no configuration file. StartAlgo must have stored
// tnrFlag and resolutionType in the handle first, and it sets the allocator, gyro frequency and
// OIS axis angle itself.
void ReceiveHeaderParam(const VURAVAStartParam* param, const VURAVAHandle* handle, const CameraSensorParam& startCamera,
                        STBHeaderNewParamTag& header) {
    const ImageInOutSize size = param->imageInOutSize;
    header.img_num = 0;
    header.frameWidth = size.srcWidth;
    header.frameHeight = size.srcHeight;
    header.outWidth = size.dstWidth;
    header.outHeight = size.dstHeight;
    header.focal_length = kStartFocalLength;
    header.minLensPos = startCamera.minLensPos;
    header.maxLensPos = startCamera.maxLensPos;
    header.minLensPosCode = startCamera.minLensPosCode;
    header.maxLensPosCode = startCamera.maxLensPosCode;
    header.tnrFlag = handle->tnrFlag;
    header.isStrideFixed = 1;
    // The current camera is passed on as two separate numbers, position and index, not as the
    // combined key used by the tables.
    header.cameraId = param->curCamPos;
    header.sensorId = param->curCamIndex;
    // The sense is turned round: the host's flag asks for a sub-thread, the header's for the main
    // thread. A host value of 0 gives 1, and any other value gives 0.
    header.warpInMainThread = param->eisAlgoConfig.isWarpInSubThread == 0 ? 1 : 0;
    header.reserved88 = kReservedWord88;
    header.warpPlatform = ChooseWarpPlatform(param->algoType, handle->createCopy);
    header.callerHandle = handle->createCopy.callerHandle;
    header.reservedParamA = handle->createCopy.reservedParamA;
    header.forceSwitchTele = kForceSwitchTele;
    header.cameraScene = param->cameraScene;
    header.frameFormat = param->imageColorSpace;
    header.streamType = static_cast<int32_t>(handle->streamType);
    header.resType = handle->resolutionType;
    header.reservedParamB = handle->createCopy.reservedParamB;
    header.reserved244 = kReservedRate;
}

// Searches with find, so a missing camera is not added to the table and gets a default instead.
void RecieveSensorCamKey(STBHeaderNewParamTag& header, std::map<uint32_t, CameraSensorParam>& cameras,
                         const std::map<uint32_t, OISSensorParam>& oisModules) {
    auto tele = cameras.find(kTeleCameraKey);
    if (tele != cameras.end()) {
        EIS_LOGD(SWITCH_WORKFLOW, "camSensorTemp.config.baseZoomRate:%f", tele->second.config.baseZoomRate);
        // An entry under the key only decides between two constants; its own baseZoomRate goes to
        // the log and not into the header.
        header.teleBaseZoomRatio = kTeleBaseZoomF;
    } else {
        header.teleBaseZoomRatio = kTeleBaseZoomDefault;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "headerParam.teleBaseZoomRatio:%f", header.teleBaseZoomRatio);
    auto tele2 = cameras.find(kTele2CameraKey);
    // Here, unlike for the first telephoto camera, the entry's own rate is used. A rate changed
    // later by UpdateCameraSensorCfg does not alter this header, which is filled at the start.
    header.tele2BaseZoomRatio = tele2 != cameras.end() ? tele2->second.config.baseZoomRate : kTele2BaseZoomDefault;
    auto mainCamera = cameras.find(kMainCameraKey);
    header.mainLensType = mainCamera != cameras.end() ? mainCamera->second.config.lensType : 0;
    auto teleOis = oisModules.find(kTeleCameraKey);
    header.teleOisIndexMaxPeriod =
        teleOis != oisModules.end()
            ? static_cast<int32_t>(static_cast<uint32_t>(teleOis->second.config.oisIndexMaxPeriod))
            : kNoTeleOisPeriod;
}

// Copies the value half of each configuration pair. The configuration is taken by value, so the
// handle's copy cannot be changed from here.
void ReceiveAlgoXmlConfig(STBHeaderNewParamTag& header, ISPWarpRestrict& warpRestrict, Config::AlgorithmConfig config) {
    header.productID = config.productIdCap.second;
    header.orbImageMaxWidthCap = config.orbImageMaxWidthCap.second;
    header.orbImageMaxHeightCap = config.orbImageMaxHeightCap.second;
    header.enableRansac = config.enableRansac.second;
    header.enableORC = config.enableORC.second;
    header.enableFrontFilter = config.enableFrontFilter.second;
    header.enableITS = config.enableITS.second;
    // Any nonzero setting becomes 1. Most other switches in this method are passed on as they were
    // parsed.
    header.warpRestrictEnable = config.isWarpRestrictEnableCap.second != 0 ? 1 : 0;
    header.widthRestrictMax = config.widthRestrictMaxCap.second;
    header.heightRestrictMax = config.heightRestrictMaxCap.second;
    header.enableOis2Gyro = config.enableOis2Gyro.second;
    header.zoomRatioSmoRegion[0] = config.zoomRatioSmoStart.second;
    header.zoomRatioSmoRegion[1] = config.zoomRatioSmoEnd.second;
    header.enable2dZoomRatio = config.zoomRatioVis2dEnable.second;
    header.eisNormalEnable = config.eisNormalEnable.second != 0 ? 1 : 0;
    header.eisMacroEnable = config.eisMacroEnable.second;
    header.usingRealOisData = config.usingRealOisData.second;
    header.enableRSC = config.enableRSC.second;
    // The same three restriction values go into the handle as well, since the header is a local of
    // StartAlgo and is gone when the start returns. Both copies have to be kept in step.
    warpRestrict.enable = config.isWarpRestrictEnableCap.second != 0;
    warpRestrict.widthRestrictMax = config.widthRestrictMaxCap.second;
    warpRestrict.heightRestrictMax = config.heightRestrictMaxCap.second;
}

void AppendStabIntensityParam(STBHeaderNewParamTag& header, Config::StabIntensityParams params) {
    header.enableControlStabIntensity = params.enableControlStabIntensity.second;
    header.intensityMaxX = params.intensityMaxX.second;
    header.intensityMaxY = params.intensityMaxY.second;
    header.intensityMinX = params.intensityMinX.second;
    header.intensityMinY = params.intensityMinY.second;
    header.linearFirstStep = params.linearFirstStep.second;
    header.linearSecondStep = params.linearSecondStep.second;
}

void AppendQptParam(STBHeaderNewParamTag& header, Config::QptParams params) {
    header.qptPadding = params.qptPadding.second;
    header.qptWqrX = params.qptWqrX.second;
    header.qptWqrY = params.qptWqrY.second;
    // baseWqr has no setting of its own: it takes the X weight, so a change to qptWqrX moves both.
    header.baseWqr = params.qptWqrX.second;
    header.qptWq1 = params.qptWq1.second;
    header.qptWq2 = params.qptWq2.second;
    header.qptWq3 = params.qptWq3.second;
}

void AppendOrbParam(STBHeaderNewParamTag& header, Config::OrbParams params) {
    // The configuration holds this threshold as a float but the header needs an integer, so it
    // goes through the clamping conversion and not a plain cast.
    header.meanFeatrueThresh = FeatureThreshold(params.meanFeatrueThresh.second);
    header.stdFactor = params.stdFactor.second;
}

void AppendEISCapTrackingParam(STBHeaderNewParamTag& header, Config::TrackingParams params) {
    // Replaces whatever trackingEnable held before, so the order matters if a caller also sets
    // that field directly: the last write wins.
    header.trackingEnable = params.trackingEnable.second;
    header.startZoomRatio = params.startZoomRatio.second;
    header.ux_show_scence = params.ux_show_scence.second;
    header.window_size = params.window_size.second;
    header.track_ok_size = params.track_ok_size.second;
    header.smo_ok_size = params.smo_ok_size.second;
    header.in_ok_size = params.in_ok_size.second;
    header.out_ok_size = params.out_ok_size.second;
    header.in_step = params.in_step.second;
    header.out_step = params.out_step.second;
}
