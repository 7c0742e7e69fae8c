// Per-frame camera-path step: per-row work, the 3-D, 2-D and 5-D steps and the crop output.
#include "core/CameraPathProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/camera_path/source/Eis20Smoother.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/EisFinalGrid.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisRowMotion.h"
#include "core/eis/EisWarp.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/CameraPath20.h"
#include "core/eis/camera_path/source/CameraPath30.h"
#include "core/eis/camera_path/source/KmeansFilter.h"
#include "core/orb/OrbFeatureFilter.h"
#include "core/tracking/BboxSmooth.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr const char* kFeature2dDisableSwitch = "vendor.vurava.feature2d_disable";
constexpr int kRowRotValues = 96;                // 32 grid rows x 3
// Converting a float outside the target's range to an unsigned integer is undefined, and 2^32 - 1
// itself is not a float, so values are capped here first.
constexpr float kUint32Ceiling = 4294967040.0f;  // largest float below 2^32

// Truncates towards zero after limiting the range: 12.7 gives 12 and -3.5 gives 0. The negated
// comparison is deliberate, since a NaN fails v > 0 and would pass a test for v <= 0.
uint32_t NonNegativeU32(float v) {
    if (!(v > 0.0f)) {
        return 0;  // negative and NaN
    }
    return static_cast<uint32_t>(std::min(v, kUint32Ceiling));
}

}  // namespace

// Sets the step flags on the newest frame. They stay with that frame, so CameraPathEstimation2D
// reads eis2dEnable only when the frame has become the delayed one, img_num frames back.
void GetEis5DStrategy(_stb_header_t* stb) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    n->eis2dEnable = 1;
    n->eis3dEnable = n->isSuperMarco == 0 ? 1 : 0;
    // The property overrides the default of 1 set above, so this test has to follow it.
    if (IsAdbSetProperty(kFeature2dDisableSwitch)) {
        n->eis2dEnable = 0;
    }
    if (stb->imMatchDataPackPtr != nullptr) {
        // With match data present, the pause needs both isSuperMarco and deviceOnTripod; either
        // one alone gives 0. Without match data the pause is set regardless of them.
        n->eis2dPause = (n->isSuperMarco != 0 && n->deviceOnTripod != 0) ? 1 : 0;
        EIS_LOGD(SWITCH_GENERAL, "stb->imMatchDataPackPtr.isValid:%d,num:%d", stb->imMatchDataPackPtr->isValid,
                 stb->imMatchDataPackPtr->matchInfo.matchNum);
    } else {
        n->eis2dPause = 1;
        EIS_LOGD(SWITCH_GENERAL, "stb->imMatchDataPackPtr is nullptr");
    }
    EIS_LOGD(SWITCH_GENERAL,
             "[s%d]stb->k:%d,sensorId:%d,zoomRatioVis:%f,isSuperMarco:%d,eis3dEnable:%d,eis2dEnable:%d,eis2dPause:%d",
             stb->streamFormat, stb->k, stb->sensorId, n->zoomRatioVis, n->isSuperMarco, n->eis3dEnable, n->eis2dEnable,
             n->eis2dPause);
}

// Moves the 2-D results from the path handle into stb, where the 5-D step reads them. It stops at
// the first copy that fails and returns that code, so fields copied before it are already new
// while the later ones keep their old values.
int32_t CopyResultToStb(_stb_header_t* stb, const EisPathHandleInfoTag* handle) {
    errno_t rc = memcpy_s(stb->deltaTransOldGridStep, sizeof(stb->deltaTransOldGridStep), handle->deltaTransOldGridStep,
                          sizeof(handle->deltaTransOldGridStep));
    if (rc != EOK) {
        EIS_LOGE("deltaTransOldGridStep memcpy error[%d]", rc);
        return rc;
    }
    rc = memcpy_s(stb->TransCur, sizeof(stb->TransCur), handle->TransCur, sizeof(handle->TransCur));
    if (rc != EOK) {
        EIS_LOGE("TransCur memcpy error[%d]", rc);
        return rc;
    }
    rc = memcpy_s(stb->TransOld, sizeof(stb->TransOld), handle->TransOld, sizeof(handle->TransOld));
    if (rc != EOK) {
        EIS_LOGE("TransOld memcpy error[%d]", rc);
        return rc;
    }
    rc = memcpy_s(&stb->imgDeltaTheta, sizeof(stb->imgDeltaTheta), &handle->imgDeltaTheta,
                  sizeof(handle->imgDeltaTheta));
    if (rc != EOK) {
        EIS_LOGE("imgDeltaTheta memcpy error[%d]", rc);
        return rc;
    }
    rc = memcpy_s(&stb->imgAccumTheta, sizeof(stb->imgAccumTheta), &handle->imgAccumTheta,
                  sizeof(handle->imgAccumTheta));
    if (rc != EOK) {
        EIS_LOGE("imgAccumTheta memcpy error[%d]", rc);
        return rc;
    }
    rc = memcpy_s(&stb->imgSmoothTheta, sizeof(stb->imgSmoothTheta), &handle->imgSmoothTheta,
                  sizeof(handle->imgSmoothTheta));
    if (rc != EOK) {
        EIS_LOGE("imgSmoothTheta memcpy error[%d]", rc);
        return rc;
    }
    return 0;
}

// Runs the 3-D fit and leaves its centre rotation in stb->smoothedCenterRot for the 5-D step. The
// result tells only whether that copy worked: 0, or the copy's error code, on which the caller
// skips the 2-D and 5-D steps.
int32_t CameraPathEstimation3D(_stb_header_t* stb, EisCameraPathProcessParamTag* param) {
    // The 5-D step rewrites the delayed frame's row homographies; nothing between reads them.
    CameraPathEstimationBlockBeforeRowRewrite(stb);
    CameraPathEstimation30PrepareData(stb, param);
    for (int i = 0; i < 3; ++i) {
        // Gives smoothedCenterRot a defined value before the fit: rot_old, which the 5-D step sets
        // from its smoothed rotation on each frame it handles.
        param->smoothedCenterRot[i] = stb->rot_old[i];
    }
    const int32_t fit = CameraPathEstimation30PathFit(stb, param);
    // The fit's result is logged and nothing more; it does not stop the frame.
    EIS_LOGD(SWITCH_GENERAL, "eis camera path process result %d", fit);
    const errno_t rc = memcpy_s(stb->smoothedCenterRot, sizeof(stb->smoothedCenterRot), param->smoothedCenterRot,
                                sizeof(param->smoothedCenterRot));
    if (rc != EOK) {
        EIS_LOGE("smoothedCenterRot memcpy error[%d]", rc);
        // No 5-D step follows: the row homographies are finished here.
        GetHomographyOfGridModOis(stb, stb->img_num - stb->oisDelayNum, &stb->smoothTraj[0][0], stb->oisDelayNum, 0);
        return rc;
    }
    return 0;
}

// Fills the handle's current feature record for the warp that follows: lens and video data, point
// pairs, raw row rotations, OIS data and smoothed rotations. smoothedAllFrameRot must hold 3 x
// kPathRecordSlots doubles: all x values, then all y, then all z.
void PrepareEis2DFeatureInfo(_stb_header_t* stb, EisPathHandleInfoTag* handle, int32_t luxIdx, const OrbResult& orb,
                             const double* smoothedAllFrameRot) {
    FrameFeatureInfo* f = handle->featureInfoCur;
    if (f == nullptr) {
        return;
    }
    // Frame size, row rotations and OIS data come from the frame oisDelayNum back, whereas the
    // caller passes luxIdx and orb from the frame img_num back.
    StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
    f->delayBuffer = 1;
    f->delayPrevBuffer = 2;
    f->UpdateLenInfo(stb->focal_length_seq[stb->img_num - stb->oisDelayNum], stb->lensPositionCur,
                     stb->lensPositionSmooth, static_cast<float>(lag->srcWidth), static_cast<float>(lag->srcHeight));
    f->UpdateVideoInfo(luxIdx, stb->rs_time, stb->fps, stb->dynamicFPS);
    // The lag-indexed mode words have no writer: 0.
    f->UpdateEisModeParam(0, handle->isTeleWindow != 0, stb->zoomRatioPre);
    // Bounds the match count before it is used as a list size and as an index into the orb arrays.
    // A negative count becomes 0 and gives empty lists.
    const int32_t pairs = std::clamp(orb.matchedNum, 0, kOrbMaxMatches);
    // Lists of the host thread kept between frames: after the first frame they hold their capacity, so a frame
    // allocates nothing here.
    thread_local std::vector<FeaturePoint> reference;
    thread_local std::vector<FeaturePoint> current;
    thread_local std::vector<double> rawRot;
    // The lists are taken into the feature buffers by a swap: they come back with storage of a frame's room.
    if (reference.capacity() < static_cast<size_t>(kOrbMaxMatches)) reference.reserve(kOrbMaxMatches);
    if (current.capacity() < static_cast<size_t>(kOrbMaxMatches)) current.reserve(kOrbMaxMatches);
    // pairs never exceeds kOrbMaxMatches, the room reserved above, so neither resize has to
    // allocate.
    reference.resize(static_cast<size_t>(pairs));
    current.resize(static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        reference[i] = FeaturePoint{orb.preX[i], orb.preY[i]};
        current[i] = FeaturePoint{orb.curX[i], orb.curY[i]};
    }
    // Zeroing all 96 values first means that any entry the copy does not cover reads as 0 and not
    // as the previous frame's value.
    rawRot.assign(kRowRotValues, 0.0);
    const errno_t rc = memcpy_s(rawRot.data(), rawRot.size() * sizeof(double), lag->gridRots, sizeof(lag->gridRots));
    if (rc != EOK) {
        EIS_LOGW("memcpy failed, %d", rc);
        // A failed copy must not leave part of the data behind, so the rotations go back to zero
        // and the frame carries on with them.
        std::fill(rawRot.begin(), rawRot.end(), 0.0);
    }
    // The three lists are handed over here. Their contents are not this frame's afterwards, so
    // they must not be read again before the next call refills them.
    f->TakeRawRotInfoAndKp(rawRot, lag, reference, current, stb->isRansacOn != 0, stb->isRansacSelected != 0,
                           lag->enableOis2Gyro);
    f->UpdateOISInfo(&lag->gridOisData[0][0]);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,oisDelayNum:%d,ois2Gyro:%d", stb->k, stb->oisDelayNum, lag->enableOis2Gyro);
    // Index 0 is the first x value and index kPathRecordSlots the first y value, as the axes are
    // stored one after the other.
    EIS_LOGD(SWITCH_GENERAL, "smoothedAllFrameRot[x/y][%d]:(%f, %f)", 0, smoothedAllFrameRot[0],
             smoothedAllFrameRot[kPathRecordSlots]);
    for (int slot = 0; slot < kPathRecordSlots; ++slot) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,smoothedCenterRot[x/y/z][%d]:(%f, %f, %f)", stb->k, slot,
                 smoothedAllFrameRot[slot], smoothedAllFrameRot[kPathRecordSlots + slot],
                 smoothedAllFrameRot[2 * kPathRecordSlots + slot]);
    }
    double smoothed[3 * kPathRecordSlots];
    // The size is that of the local array, so this reads 3 x kPathRecordSlots doubles from the
    // caller whatever it passed.
    std::memcpy(smoothed, smoothedAllFrameRot, sizeof(smoothed));
    f->UpdateSmoothRotAndCropRatio(smoothed, kPathRecordSlots);
}

// Works on the delayed frame. When 2-D is disabled for it, the function returns before
// CopyResultToStb, so the translation and theta fields in stb stay as they were and the 5-D step
// uses those.
void CameraPathEstimation2D(_stb_header_t* stb, EisPathHandleInfoTag* handle, const double* smoothedAllFrameRot) {
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    if (d->eis2dEnable == 0) {
        EIS_LOGD(SWITCH_GENERAL, "eis2dEnable:%d,early returned.", d->eis2dEnable);
        return;
    }
    ReceiveImgMatchDataPack(stb);
    PrepareEis2DFeatureInfo(stb, handle, d->luxIdx, d->orbResult, smoothedAllFrameRot);
    // Subject-box curves of a tracking stream, on worker 3 while this step goes on; the C entries start none.
    if (stb->trackingParam != nullptr && stb->trackingEnable != 0 && handle->qptParam != nullptr) {
        BboxSmoothSchedule(stb, handle->qptParam);
    }
    if (handle->featureInfoCur != nullptr) {
        FeatureWarpAfter3dSmoothNFrame(stb, *handle->featureInfoCur, handle->cornerParams,
                                       handle->deltaTransOldGridStep);
    }
    if (stb->motionDetectParam != nullptr && handle->qptParam != nullptr) {
        // The two firstTransToPann values come from the delayed frame d, the remaining motion
        // parameters from the frame oisDelayNum back.
        const StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
        handle->qptParam->UpdateMotionParam(d->motionParamX.firstTransToPann, d->motionParamY.firstTransToPann,
                                            lag->motionParamX, lag->motionParamY);
    }
    CameraPathEstimation20PathFit(stb, handle);
    // The copy has to follow the path fit, because the 5-D step reads stb and not the handle. A
    // failure is only logged, and the 5-D step still runs.
    if (CopyResultToStb(stb, handle) != 0) {
        EIS_LOGE("Copy2dResultToStb failed.");
    }
}

// Joins the 3-D rotation and the 2-D translation and theta for the delayed frame: it stores them
// in the frame and the histories, then builds the row homographies from the smoothed rotation.
void CameraPathEstimation5DHomoggraphy(_stb_header_t* stb) {
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    EIS_LOGD(SWITCH_GENERAL, "delayFrame stb->k:%d, gridOisData[9]=(%f,%f)", stb->k, d->gridOisData[9][0],
             d->gridOisData[9][1]);
    const double* s = stb->smoothedCenterRot;
    // From here on rot_old is this frame's smoothed rotation. The copies into the frame, the
    // history call and smoothTraj below all read it, so this conversion comes first; it also seeds
    // the fit of the next frame.
    FromPathAxes(s, stb->rot_old);
    for (int i = 0; i < 3; ++i) {
        d->cetRotFor2d[i] = stb->rot_old[i];
    }
    EIS_LOGD(SWITCH_GENERAL, "indexInStep:%d,stb->imgAccumTheta[0]=%f,stb->imgAccumTheta[indexInStep]=%f", 0,
             stb->imgAccumTheta, stb->imgAccumTheta);
    d->imgDeltaTheta = stb->imgDeltaTheta;
    d->imgTheta = stb->imgAccumTheta;
    d->imgThetaSmoothed = stb->imgSmoothTheta;
    // Counts img_num entries back from the last one: with a history of 40 and img_num 10 that is
    // entry 29. Without a history the smoothed centre rotation stands in.
    const double* history = stb->gridRotHist != nullptr ? stb->gridRotHist[kStbRowHistLen - 1 - stb->img_num] : s;
    save_rot_old30(stb, d->isFrameDrop != 0, static_cast<unsigned long long>(d->timeStampNs), d->cetRot, history,
                   d->smo20CetRot, stb->rot_old);
    EIS_LOGD(SWITCH_GENERAL, "stb->k: %d,stb->rot_old: %lf, %lf, %lf", stb->k, stb->rot_old[0], stb->rot_old[1],
             stb->rot_old[2]);
    SaveTransCurAndOld(stb, stb->TransCur, stb->TransOld);
    // The frame's row count is limited to kStbGridRows before it drives the writes to smoothTraj;
    // a negative count writes no row.
    const int rows = std::clamp(d->gyro_grid_hnum, 0, kStbGridRows);
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < 3; ++i) {
            // Each row gets the same smoothed rotation, so the target orientation does not vary
            // over the height of the frame.
            stb->smoothTraj[r][i] = static_cast<float>(stb->rot_old[i]);
        }
    }
    // Reads smoothTraj, so it must come after the loop above. The closing 1 marks the regular
    // path; the copy failure in CameraPathEstimation3D passes 0.
    GetHomographyOfGridModOis(stb, stb->img_num - stb->oisDelayNum, &stb->smoothTraj[0][0], stb->oisDelayNum, 1);
}

// Entry point for one frame. The grid, rotation and pad calls run for every frame, even while the
// delay line is still filling, and only the path steps wait. Those go 3-D, 2-D, 5-D, each using
// what the one before left in stb or param.
void CameraPathEstimationProcess(_stb_header_t* stb) {
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    StackCurrentFrameBlockGridPositionOIS(stb);
    stackCurrentFrameRotationBlock_GridPosition(stb);
    StackCurrentFrameRotationBloackGridPositionXY2angle(stb);
    if (stb->isOrcEnable != 0) {
        CalibDistorsionOIS(stb, stb->img_num - stb->oisDelayNum);
    }
    CalcOisCompensationPad(stb, newest);
    CalcEISPadAssignment(stb, newest);
    // With img_num 10, frames with k from 0 to 9 end here and k 10 is the first to go through the
    // path steps.
    if (stb->k < stb->img_num) {
        EIS_LOGD(SWITCH_GENERAL, "waiting for start eis camera path process [frame index %d]", stb->k);
        return;
    }
    // A reference into stb, not a local copy, so what the steps write to param stays there after
    // the call.
    EisCameraPathProcessParamTag& param = stb->pathProcessParam;
    param.handle = stb->pathHandle;
    param.reservedFloat = 0.0f;
    param.baseWqr = stb->baseWqr;
    param.superEisCornerMode = 0;
    // On an error the 3-D step has already built the row homographies itself, so returning here
    // does not leave the delayed frame without them.
    const int32_t r = CameraPathEstimation3D(stb, &param);
    if (r != 0) {
        EIS_LOGE("CameraPathEstimation3D memcpy error[%d]", r);
        return;
    }
    // Without a path handle only the 2-D step is left out; the 5-D step still runs. periodId
    // advances even when the 2-D step returned early because it is disabled.
    if (param.handle != nullptr) {
        CameraPathEstimation2D(stb, param.handle, &param.smoothedAllFrameRot[0][0]);
        param.handle->periodId += 1;
    }
    CameraPathEstimation5DHomoggraphy(stb);
}

// Writes the delayed frame's crop to out as four 32-bit words: left, top, width, height. out needs
// room for 16 bytes, and a null out still produces the displacement log lines.
void ReturnCropInfoForUXMoon(_stb_header_t* stb, void* out) {
    const StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    // Takes the displacement at the middle of the grid to stand for the whole frame. The clamps
    // keep the block index inside the grid even if the frame's counts are out of range.
    const int row = std::clamp(d->gyro_grid_hnum / 2, 0, kStbGridRows - 1);
    const int col = std::clamp(d->gyro_grid_wnum / 2, 0, kStbGridPoints - 1);
    const float dx = stb->gyro_block_diff[BlockIndex(row, col, 0)];
    const float dy = stb->gyro_block_diff[BlockIndex(row, col, 1)];
    // A screen turned by a quarter sees the displacement turned with it.
    const float ox = d->screenWorkMode == 1 ? -dy : dx;
    // With screenWorkMode 1, a displacement of dx 3 and dy 5 becomes ox -5 and oy 3; in other
    // modes it stays 3 and 5.
    const float oy = d->screenWorkMode == 1 ? dx : dy;
    EIS_LOGD(SWITCH_GENERAL, "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 0)]:%f, outFrame->ispWarpXOffset:%d, offsetX:%f",
             stb->gyro_block_diff[0], d->ispWarpXOffset, ox);
    EIS_LOGD(SWITCH_GENERAL, "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 1)]:%f, outFrame->ispWarpYOffset:%d, offsetY:%f",
             stb->gyro_block_diff[1], d->ispWarpYOffset, oy);
    if (out == nullptr) {
        return;
    }
    // Centres the output in the source, then shifts it. A source width of 1920 and an output width
    // of 1600 leave 160 on the left, and ox -5 moves that to 155.
    const float x = static_cast<float>(d->srcWidth - d->outWidth) * 0.5f + ox;
    const float y = static_cast<float>(d->srcHeight - d->outHeight) * 0.5f + oy;
    // Only the lower end of the corner is limited, at 0; a shift that moves the crop past the
    // right or bottom edge is passed on as it is.
    const uint32_t words[4] = {NonNegativeU32(x), NonNegativeU32(y), static_cast<uint32_t>(d->outWidth),
                               static_cast<uint32_t>(d->outHeight)};
    std::memcpy(out, words, sizeof(words));
    EIS_LOGD(
        SWITCH_GENERAL, "zoomRatioVis:%f,srcWH:(%d,%d),dstWH:(%d,%d),ori dstConner[leftTop]:(%f,%f),warped:(%d,%d)",
        d->zoomRatioVis, d->srcWidth, d->srcHeight, d->outWidth, d->outHeight,
        static_cast<float>(d->srcWidth - d->outWidth) * 0.5f, static_cast<float>(d->srcHeight - d->outHeight) * 0.5f,
        static_cast<int>(words[0]), static_cast<int>(words[1]));
}
