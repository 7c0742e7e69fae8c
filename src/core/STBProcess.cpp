// Frame step of a stream and the getters the per-frame adapter reads after it.
//
// EISProcessInterface, one frame (the setters have filled the newest ring entry and the sensor rings):
//   frame clock and warp time        AdvanceFrameClock, PushWarpTime; the bypass hands the last grid back
//   tripod vote, header dumps        JudgeDeviceOnTripod, save_header_data, save_eis_frame_data, SaveEisCrop
//   focal-length window, matches     focal_length_seq shifted; PreprocessOrbData checks the host's match pack
//   motion detection                 RunMotionDetectionProcess (motion)
//   frame kind and 2-D/3-D enables   eisDisable, GetEis5DStrategy, frameChanged, tripodTouchMode
//   camera path, once k >= delay     CameraPathEstimationProcess (path driver, CameraPathProcess)
//   final grid, once k >= img_num    CalcOutFinalDiff (EisFinalGrid), ReturnCropInfoForUXMoon,
//                                    ReturnTripodEisModeForUXMoon, SaveWarpGridToFile
//   grid out                         k += 1, SetOutWarpInfo; 1 while the look-ahead still fills
#include "core/STBProcess.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/EngineFacts.h"
#include "core/STBFrameConfig.h"
#include "core/STBHeader.h"
#include "core/StbTiming.h"
#include "core/debug/EisBinaryDump.h"
#include "core/debug/EisDebugDump.h"
#include "core/debug/TrackingDump.h"
#include "core/CameraPathProcess.h"
#include "core/eis/EisFinalGrid.h"
#include "core/motion/MotionDetection.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingCandidates.h"
#include "core/tracking/TripodEisMode.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr int kTripodWindow = 10;          // frames of the tripod vote
constexpr int kMatchLogStride = 50;        // every 50th match is printed
constexpr int kFrameChangeFirstK = 5;      // zoom-change test from the sixth frame on
constexpr int kFrameChangePairs = 4;       // pairs of consecutive frames compared
constexpr int32_t kTrackingStageHold = 5;  // stage of the frame before the first delivered one
constexpr double kIntervalKeep = 0.95;     // weight of the old frame interval
constexpr double kIntervalTake = 0.05;     // weight of the new one
constexpr int kTripodOutCropOffset = 16;   // crop part of the host's display record
constexpr int kSwitchTrackingStep = 13;    // g_switch byte of the tracking step's lines
constexpr int32_t kFixedBlockWords[16] = {0, 1, 0, 0, 1, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1};
constexpr int32_t kFixedGridWords[5] = {1, 400, 224, 400, 224};

// 2^63 as a double: every double below it and at or above -2^63 converts to int64.
constexpr double kInt64Limit = 9223372036854775808.0;

int64_t ToInt64Saturated(double v) {
    if (!(v < kInt64Limit)) return v > 0.0 ? std::numeric_limits<int64_t>::max() : 0;  // NaN gives 0
    if (v < -kInt64Limit) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t AddSaturated(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

bool Bypassed() { return g_switch[SWITCH_BYPASS] != 0; }

// frameInterval from the last two frame times, then the clock moves on; a frame time earlier than the last one is
// replaced by the last one plus the interval.
// The host's times are any 64-bit values: the interval is worked out in double and held to the int64 range, and
// the clock saturates at the range's ends instead of wrapping.
int64_t AdvanceFrameClock(_stb_header_t* stb, int64_t frameTimeNs) {
    if (stb->k < 2) {
        stb->frameTimePrev = stb->frameTimeLast;
        stb->frameTimeLast = frameTimeNs;
        return frameTimeNs;
    }
    const double interval =
        kIntervalKeep * static_cast<double>(stb->frameInterval) +
        kIntervalTake * (static_cast<double>(stb->frameTimeLast) - static_cast<double>(stb->frameTimePrev));
    stb->frameInterval = ToInt64Saturated(interval);
    const int64_t last = stb->frameTimeLast;
    stb->frameTimePrev = last;
    stb->frameTimeLast = last > frameTimeNs ? AddSaturated(last, stb->frameInterval) : frameTimeNs;
    return stb->frameTimeLast;
}

// Delay line of img_num + 1 frame times, oldest first; answers the oldest.
int64_t PushWarpTime(_stb_header_t* stb, int64_t frameTimeNs) {
    const int n = stb->img_num;
    if (stb->k == 0) {
        for (int i = 0; i <= n; ++i) {
            stb->warpTimeDelay[i] = frameTimeNs;
        }
    } else {
        for (int i = 0; i < n; ++i) {
            stb->warpTimeDelay[i] = stb->warpTimeDelay[i + 1];
        }
        stb->warpTimeDelay[n] = frameTimeNs;
    }
    return stb->warpTimeDelay[0];
}

bool ZoomStateDiffers(const StbFrameInfo* a, const StbFrameInfo* b) {
    return a->zoomRatioVis != b->zoomRatioVis || a->postZoomRate != b->postZoomRate;
}

}  // namespace

void JudgeDeviceOnTripod(_stb_header_t* stb) {
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    if (stb->k < stb->oisDelayNum + kTripodWindow) {
        newest->deviceOnTripod = newest->frameTripodFlag;
    } else {
        int flagged = 0;
        for (int i = 0; i < kTripodWindow; ++i) {
            flagged += StbFrameBack(stb, stb->oisDelayNum + i)->frameTripodFlag == 1 ? 1 : 0;
        }
        if (flagged == kTripodWindow) {
            newest->deviceOnTripod = 1;
        } else if (flagged == 0) {
            newest->deviceOnTripod = 0;
        } else {
            newest->deviceOnTripod = StbFrameBack(stb, 1)->deviceOnTripod;
        }
    }
    save_tripod(stb);
}

void PreprocessOrbData(ImgMatchDataPack* pack, int& valid) {
    if (pack == nullptr) {
        valid = 0;
        return;
    }
    if (pack->isValid == 0) {
        valid = 0;
        pack->matchInfo.matchNum = 0;
        return;
    }
    if (pack->matchInfo.matches == nullptr) {
        valid = 0;
        return;
    }
    valid = 1;
    if (g_switch[SWITCH_GENERAL] != 0) {
        const int32_t n = MatchCountTaken(pack->matchInfo);
        for (int32_t i = 0; i < n; i += kMatchLogStride) {
            const ImgMatchPoint& m = pack->matchInfo.matches[i];
            EIS_LOGD(SWITCH_GENERAL, "i:%d,refPts:(%f,%f),curPts:(%f,%f),matchNum:%d,methodFlag:%d", i, m.refX, m.refY,
                     m.curX, m.curY, pack->matchInfo.matchNum, pack->matchInfo.methodFlag);
        }
    }
}

namespace {

// The header line of a grid handed out (the copy's line).
void LogHandedGrid(int k, const kel_warp_info& grid) {
    const kel_grid_info& g = grid.grid_info_float;
    EIS_LOGD_IN(
        SWITCH_GENERAL, "SetOutWarpInfo",
        "stb->k:%d,stb->warp_info.grid_info_float.cgrid_offset_h %d,        "
        "stb->warp_info.grid_info_float.cgrid_offset_v %d,        "
        "stb->warp_info.grid_info_float.cgrid_size_exp_h %d,        "
        "stb->warp_info.grid_info_float.cgrid_size_exp_v %d,        "
        "stb->warp_info.grid_info_float.cgrid_sector_h %d,        "
        "stb->warp_info.grid_info_float.cgrid_sector_v %d,        stb->warp_info.image_info.inputwidth %d,        "
        "stb->warp_info.image_info.inputheight %d,        stb->warp_info.image_info.outputwidth %d,        "
        "stb->warp_info.image_info.outputheight %d",
        k, g.cgrid_offset_h, g.cgrid_offset_v, g.cgrid_size_exp_h, g.cgrid_size_exp_v, g.cgrid_sector_h,
        g.cgrid_sector_v, grid.image_info.inputwidth, grid.image_info.inputheight, grid.image_info.outputwidth,
        grid.image_info.outputheight);
}

}  // namespace

int SetOutWarpInfo(int k, const kel_warp_info& grid, kel_warp_info* out) {
    const errno_t rc = memcpy_s(out, sizeof(*out), &grid, sizeof(grid));
    if (rc != EOK) {
        EIS_LOGE("memcpy failed");
        return rc;
    }
    LogHandedGrid(k, grid);
    return 0;
}

// The frame step's clock, with the replaced time handed back: any 64-bit host times saturate, never wrap.
void EstimationCheckFrametimeStamp(_stb_header_t* stb, int64_t& timeNs, double& timeSec) {
    const bool replaced = stb->k >= 2 && timeNs < stb->frameTimeLast;
    timeNs = AdvanceFrameClock(stb, timeNs);
    if (replaced) {
        timeSec = NsToSeconds(timeNs);
    }
}

void GetWarpFrameTimeStamp(_stb_header_t* stb, int64_t timeNs, int64_t* out) { *out = PushWarpTime(stb, timeNs); }

void AdjustTripodEisTouchInfo(StbFrameInfo* frame, float a, float b) {
    if (a < b) {
        frame->tripodTouchMode = 2;
    }
}

void GetTrackingBboxInfo(_stb_header_t* stb, ObjectDetectionInfoTag info) {
    (void)info;
    if (stb->trackingParam == nullptr) {
        EIS_LOGE("stb->trackingParam is nullptr, early returned.");
        return;
    }
    if (stb->trackingEnable == 0) {
        EIS_LOGE("stb->trackingEnable is 0, early returned.");
        return;
    }
    StbStageTimer timer;
    WaitAndGetLastTrackerBbox(stb);
    const ResultCode code = GetBboxProcessSchedule(stb);
    if (code != 0) {
        EIS_LOGD(kSwitchTrackingStep, "Get Tracking Bbox process failed, code %d", code);
    }
    StbFrameInfo* last = StbFrameBack(stb, 1);
    if (AdjustBboxData(stb, last) == 0) {
        stb->trackingParam->reuseTimeCount = 0;
    } else {
        EIS_LOGD(kSwitchTrackingStep, "stb->k:%d, newFrame.isTracked is adjusted to %d.", stb->k,
                 last->bboxInfo.hero.isTracked);
    }
    stb->trackingParam->UpdateTrackingVecInfo(last->bboxInfo);
    save_bbox_center_thread2(stb);
    timer.Report("GetTrackingBboxInfo");
}

void StbGetOutCropRegion(const _stb_header_t* stb, int32_t region[4]) {
    if (stb == nullptr) {
        return;
    }
    region[0] = stb->roiX;
    region[1] = stb->roiY;
    region[2] = stb->roiW;
    region[3] = stb->roiH;
}

namespace {

// The frame step. Its grid goes to the host's copy when copyTo is given, else *handTo points at the stream's grid
// (left null under the bypass switch, which hands out no grid). Named as the entry: its lines name it.
int EISProcessInterface(_stb_header_t* stb, int64_t frameTimeNs, kel_warp_info* copyTo, const kel_warp_info** handTo,
                        int64_t* warpTimeOut, ImgMatchDataPack* matchPack, void* tripodOut) {
    if (Bypassed()) {
        return 0;
    }
    StbClock clock;
    if (stb == nullptr || stb->initOK == 0) {
        EIS_LOGE("stb is NULL or initial is not success");
        return -1;
    }
    if (copyTo == nullptr && handTo == nullptr) {
        EIS_LOGE("warp_info is nullptr!");
        return -1;
    }
    int64_t warpTimeLocal = 0;
    int64_t* warpTime = warpTimeOut != nullptr ? warpTimeOut : &warpTimeLocal;

    StbFrameInfo* newest = StbFrameBack(stb, 0);
    if (stb->k >= stb->img_num) {
        UpdateWarpInfoStruct(StbFrameBack(stb, stb->img_num), &stb->warp_info);
    }
    JudgeDeviceOnTripod(stb);
    save_header_data(stb);
    EIS_LOGD(SWITCH_GENERAL, "stb->k: %d, frametimeStamp_cur:%lld, zoom:%f, focal_length:%f, expo:%f\n", stb->k,
             static_cast<long long>(frameTimeNs), stb->zoomArea, stb->focal_length, stb->exposure);
    save_eis_frame_data(stb, static_cast<long long>(frameTimeNs));
    SaveEisCrop(stb);
    // The three per-frame files share one row counter: each writes its header with the stream's first row only.
    if (stb->frameDumpCnt < std::numeric_limits<int32_t>::max()) stb->frameDumpCnt += 1;
    stb->processCount += 1;

    AdvanceFrameClock(stb, frameTimeNs);
    *warpTime = PushWarpTime(stb, frameTimeNs);
    EIS_LOGD(SWITCH_GENERAL, "stb->k = %d, frametimeStampWarp = %lld, stb->dynamicFPS = %d", stb->k,
             static_cast<long long>(*warpTime), stb->dynamicFPS);

    if (stb->eisBypass != 0 && stb->k > stb->img_num) {
        StbSetOutCropROI(stb);
        stb->k += 1;
        if (copyTo == nullptr) {
            *handTo = &stb->warp_info;
        } else if (memcpy_s(copyTo, sizeof(*copyTo), &stb->warp_info, sizeof(stb->warp_info)) != EOK) {
            EIS_LOGE("memcpy failed");
        }
        return 0;
    }

    const int focalEntries = std::max(stb->img_num, 1);
    for (int i = 0; i < focalEntries; ++i) {
        stb->focal_length_seq[i] = stb->focal_length_seq[i + 1];
    }
    stb->focal_length_seq[focalEntries] = stb->focal_length;
    if (stb->k == 0) {
        stb->focal_length_seq[0] = stb->focal_length;
    }

    int matchValid = 0;
    PreprocessOrbData(matchPack, matchValid);
    stb->isMatchDataValid = matchValid;
    stb->imMatchDataPackPtr = matchPack;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isMatchDataValid:%d", stb->k, matchValid);

    if (stb->motionDetectParam != nullptr) {
        StbStageTimer motionTimer;  // reads the clock only for its line
        RunMotionDetectionProcess(stb);
        motionTimer.Report("RunMotionDetection");
    } else {
        EIS_LOGE("stb->motionDetectParam is nullptr.");
    }

    if (stb->k == stb->img_num) {
        StbFrameInfo* before = StbFrameBack(stb, 1);
        before->trackingStage = kTrackingStageHold;
        before->trackingStageNext = kTrackingStageHold;
    }

    newest->exposure = stb->exposure;
    newest->isPointLack = 0;
    newest->frameChanged = 0;
    newest->enableOis2Gyro = stb->enableOis2Gyro;
    newest->focal_length = stb->focal_length;
    newest->zoomArea = stb->zoomArea;

    // A disabled kind of frame gets zero displacements; the frames of the other kind keep theirs. The stream-wide
    // disable (the property, or both kinds off) holds for every frame.
    const bool kindDisabled = (newest->isSuperMarco != 0 && stb->xmlEisMacroDisable != 0) ||
                              (newest->isSuperMarco == 0 && stb->xmlEisNormalDisable != 0);
    const uint8_t frameDisable = (stb->eisDisableForStream != 0 || kindDisabled) ? 1 : 0;
    if (frameDisable != stb->eisDisable) {
        stb->eisDisable = frameDisable;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isSuperMacro:%d,reset stb->eisDisable to %d", stb->k, newest->isSuperMarco,
                 stb->eisDisable);
    }

    GetEis5DStrategy(stb);
    if (stb->k > kFrameChangeFirstK) {
        for (int i = 0; i < kFrameChangePairs; ++i) {
            if (ZoomStateDiffers(StbFrameBack(stb, i), StbFrameBack(stb, i + 1))) {
                newest->frameChanged = 1;
                break;
            }
        }
    }
    if (stb->zoomRatioCurVis < stb->enable2dZoomRatio) {
        newest->tripodTouchMode = 2;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,zoomRatio:%f,sensorId:%d,isSuperMarco:%d,eis3dEnable:%d,eis2dEnable:%d", stb->k,
             stb->zoomRatioCurVis, stb->sensorId, newest->isSuperMarco, newest->eis3dEnable, newest->eis2dEnable);

    StbFrameBack(stb, stb->oisDelayNum)->oisLagFrame = stb->k - stb->oisDelayNum;
    if (stb->k >= stb->oisDelayNum) {
        CameraPathEstimationProcess(stb);
    }

    if (stb->k >= stb->img_num) {
        EIS_LOGD(SWITCH_GENERAL, "go to final warp");
        CalcOutFinalDiff(stb, stb->img_num, &stb->warp_info, stb->gyro_block_ref, stb->gyro_block_warp,
                         stb->gyro_block_diff);
        if (tripodOut != nullptr) {
            ReturnCropInfoForUXMoon(stb, static_cast<uint8_t*>(tripodOut) + kTripodOutCropOffset);
            // The host's record may lie at any address: its mode word is read and written by bytes.
            int32_t mode = 0;
            std::memcpy(&mode, tripodOut, sizeof(mode));
            ReturnTripodEisModeForUXMoon(stb, &mode);
            std::memcpy(tripodOut, &mode, sizeof(mode));
        } else {
            EIS_LOGE("tripodEisOutInfo is nullptr.");
        }
        SaveWarpGridToFile(stb, stb->img_num, static_cast<long long>(*warpTime));
    }

    stb->k += 1;
    if (copyTo == nullptr) {
        *handTo = &stb->warp_info;
        LogHandedGrid(stb->k, stb->warp_info);
    } else {
        SetOutWarpInfo(stb->k, stb->warp_info, copyTo);
    }

    const float ms = clock.StageMs();
    if (stb->stageTimes != nullptr) {
        static const std::string kStageKey("EISProcessInterface");
        (*stb->stageTimes)[kStageKey] = ms;
    }
    STB_TIME_LINE_MS("EISProcessInterface", ms);
    if (stb->k > stb->img_num) {
        return 0;
    }
    EIS_LOGD(SWITCH_WORKFLOW, "on delaying, img num %d, k %d", stb->img_num, stb->k);
    return 1;
}

}  // namespace

int EISProcessInterface(_stb_header_t* stb, int64_t frameTimeNs, kel_warp_info* gridOut, int64_t* warpTimeOut,
                        ImgMatchDataPack* matchPack, void* tripodOut) {
    return EISProcessInterface(stb, frameTimeNs, gridOut, nullptr, warpTimeOut, matchPack, tripodOut);
}

int EisStepFrame(_stb_header_t* stb, int64_t frameTimeNs, const kel_warp_info** grid, int64_t* warpTimeOut,
                 ImgMatchDataPack* matchPack, void* tripodOut) {
    if (grid != nullptr) *grid = nullptr;
    return EISProcessInterface(stb, frameTimeNs, nullptr, grid, warpTimeOut, matchPack, tripodOut);
}

int stb_get_warp_corners(_stb_header_t* stb, double* corners, int n) {
    if (Bypassed()) {
        return 1;
    }
    if (stb == nullptr || stb->initOK == 0) {
        EIS_LOGE("stb is nullptr");
        return 1;
    }
    return GetWarpCorners(stb, corners, n, stb->img_num);
}

void stb_get_debug_info(_stb_header_t* stb, RuvoAlgoDebugInfo* info, unsigned size) {
    if (stb == nullptr || info == nullptr || size != sizeof(RuvoAlgoDebugInfo)) {
        EIS_LOGE("stb[%p] debugInfo[%p] size[%d] sizeof(RuvoAlgoDebugInfo)[%ld]", static_cast<void*>(stb),
                 static_cast<void*>(info), static_cast<int>(size), static_cast<long>(sizeof(RuvoAlgoDebugInfo)));
        return;
    }
    const StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    const InterfaceFrameBlock& slots = stb->interfaceFrames;
    info->algoVersion = kAlgoVersion;
    info->cetOis[0] = stb->cetOis[0];
    info->cetOis[1] = stb->cetOis[1];
    info->rotCurZ = stb->rot_cur[2];
    for (int i = 0; i < 3; ++i) {
        info->rotOld[i] = static_cast<float>(stb->rot_old[i]);
    }
    info->ispWarpOffset[0] = static_cast<float>(d->ispWarpXOffset);
    info->ispWarpOffset[1] = static_cast<float>(d->ispWarpYOffset);
    info->rsTime = stb->rs_time;
    info->cropRatioW = static_cast<float>(d->cropRatioW);
    info->one = 1;
    info->gputime = 0;
    info->cycleBufCountIn = slots.delayNum;
    info->cycleBufCountOut = ((slots.cycleWriteIndex % kStbInterfaceSlots) -
                              (slots.cycleReadIndex % kStbInterfaceSlots) + kStbInterfaceSlots) %
                             kStbInterfaceSlots;
    info->tripodGyroFlag = stb->tripodFlagGyro;
    info->tripodOisFlag = stb->oisTripodFlag;
    std::memcpy(info->blockWords, kFixedBlockWords, sizeof(info->blockWords));
    std::memcpy(info->gridWords, kFixedGridWords, sizeof(info->gridWords));
    EIS_LOGD(SWITCH_GENERAL, "debugInfo->rot_cur(cetOis):(%f,%f)", info->cetOis[0], info->cetOis[1]);
    EIS_LOGD(SWITCH_WORKFLOW,
             "algoVersion[%d] gputime[%d] cycleBufCountIn[%d] cycleBufCountOut[%d] tripodGyroFlag[%d] "
             "tripodOisFlag[%d]",
             info->algoVersion, info->gputime, info->cycleBufCountIn, info->cycleBufCountOut, info->tripodGyroFlag,
             info->tripodOisFlag);
}
