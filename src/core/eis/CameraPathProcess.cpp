// Per-frame camera-path step: per-row work, the 3-D, 2-D and 5-D steps, the match intake and the crop output.
#include "core/eis/CameraPathProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/Eis20Smoother.h"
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
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr const char* kFeature2dDisableSwitch = "vendor.vurava.feature2d_disable";
constexpr int32_t kMatchBottomMargin = 10;  // match-image rows at the bottom whose matches are dropped
constexpr int kCvpRaw = 0;                  // point-dump stages
constexpr int kCvpConverted = 2;
constexpr int kCvpGyroWarp = 3;
constexpr int kCvpFront = 6;
constexpr int kCvpStd = 7;
constexpr int kCvpFinal = 8;
constexpr int kRowRotValues = 96;                // 32 grid rows x 3
constexpr int kPointDumpSwitch = 6;              // g_dump byte of the point-pair dumps
constexpr float kUint32Ceiling = 4294967040.0f;  // largest float below 2^32

// Frame value of a point in the converted frame: match-image pixels through the match crop into source pixels.
float ConvertCoord(float v, int32_t crop, int32_t matchSize, int32_t offset, int32_t src, int32_t ispCrop) {
    // With v 320, crop 1920, matchSize 640, offset 40, src 4000 and ispCrop 2000: 320 * 1920 / 640
    // = 960, plus 40 is 1000, times 4000 / 2000 is 2000. A zero matchSize or ispCrop gives
    // infinity or NaN, which InsideOpen turns down.
    return ((v * static_cast<float>(crop)) / static_cast<float>(matchSize) + static_cast<float>(offset)) *
           static_cast<float>(src) / static_cast<float>(ispCrop);
}

// Both ends are excluded, so a point on the border fails. NaN fails as well, because every
// comparison with it is false.
bool InsideOpen(float v, float high) { return v > 0.0f && v < high; }

// The raw and the converted list of one frame receive the same geometry, so either can be traced
// back to the sizes its points were scaled with.
void SetOrbHeader(OrbResult* r, int32_t wc, int32_t hc, int32_t ws, int32_t hs, int32_t cw, int32_t ch, int32_t ow,
                  int32_t oh, int32_t offX, int32_t offY) {
    r->ispCropWH[0] = wc;
    r->ispCropWH[1] = hc;
    r->srcWidth = ws;
    r->srcHeight = hs;
    r->orbCropWH[0] = cw;
    r->orbCropWH[1] = ch;
    r->orbWH[0] = ow;
    r->orbWH[1] = oh;
    r->offsetXY[0] = offX;
    r->offsetXY[1] = offY;
}

uint32_t NonNegativeU32(float v) {
    if (!(v > 0.0f)) {
        return 0;  // negative and NaN
    }
    // Casting a float outside the range of uint32_t is undefined, hence the bound. The largest
    // uint32_t would itself round up to 2^32 as a float, so the float just below is used. The cast
    // drops the fraction: 7.9 becomes 7.
    return static_cast<uint32_t>(std::min(v, kUint32Ceiling));
}

}  // namespace

// Number of pairs that may be read from matches and written to the arrays of an OrbResult: 0 for a
// null list or a count below 1, otherwise at most kOrbMaxMatches.
int32_t MatchCountTaken(const ImgMatchInfo& info) {
    const int32_t count = info.matchNum;  // a copy: the packed field may be misaligned
    if (info.matches == nullptr || count < 1) {
        return 0;
    }
    return std::min(count, kOrbMaxMatches);
}

// Writes the 2-D and 3-D switches onto the newest frame. They travel with it: eis2dPause is read
// while the frame is newest, eis2dEnable once it is img_num back, so a change of the switch
// reaches the 2-D path with that delay.
void GetEis5DStrategy(_stb_header_t* stb) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    n->eis2dEnable = 1;
    n->eis3dEnable = n->isSuperMarco == 0 ? 1 : 0;
    if (IsAdbSetProperty(kFeature2dDisableSwitch)) {
        n->eis2dEnable = 0;
    }
    if (stb->imMatchDataPackPtr != nullptr) {
        // With a data pack present, the pause needs both isSuperMarco and deviceOnTripod; without
        // a pack there is nothing to match and the 2-D step is paused in any case.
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

// Fills two lists from one pack. raw keeps each pair taken at its original index and in
// match-image pixels, while out holds only the accepted pairs, closed up and in source pixels. The
// same index therefore does not name the same pair in both.
void ConvertReceivedMatchResult(_stb_header_t* stb, const ImgMatchInfo& info, OrbResult* raw, OrbResult* out) {
    const StbFrameInfo* n = StbFrameBack(stb, 0);
    const int32_t wc = n->ispCropWH[2];
    const int32_t hc = n->ispCropWH[3];
    const int32_t ws = n->srcWidth;
    const int32_t hs = n->srcHeight;
    const int32_t cw = info.orbCropWidth;
    const int32_t ch = info.orbCropHeight;
    const int32_t ow = info.orbWidth;
    const int32_t oh = info.orbHeight;
    // The match crop is taken as centred in the ISP crop; its x and y are not used.
    const int32_t offX = static_cast<int32_t>((static_cast<int64_t>(wc) - cw) / 2);
    // The subtraction runs in 64 bits so extreme sizes cannot overflow. For hc 1500 and ch 1440
    // the offset is 30.
    const int32_t offY = static_cast<int32_t>((static_cast<int64_t>(hc) - ch) / 2);
    const int32_t taken = MatchCountTaken(info);
    if (info.matches != nullptr && info.matchNum > kOrbMaxMatches) {
        EIS_LOGW("stb->k:%d, matchNum %d above the capacity %d, the first %d taken", stb->k, info.matchNum,
                 kOrbMaxMatches, kOrbMaxMatches);
    }
    // For a match image 480 rows high the limit is 470, and a y of exactly 470 is already dropped.
    const float yLimit = static_cast<float>(static_cast<int64_t>(oh) - kMatchBottomMargin);
    const float fws = static_cast<float>(ws);
    const float fhs = static_cast<float>(hs);
    int32_t kept = 0;
    for (int32_t i = 0; i < taken; ++i) {
        const ImgMatchPoint& m = info.matches[i];
        raw->curX[i] = m.curX;
        raw->curY[i] = m.curY;
        raw->preX[i] = m.refX;
        raw->preY[i] = m.refY;
        const float cx = ConvertCoord(m.curX, cw, ow, offX, ws, wc);
        const float cy = ConvertCoord(m.curY, ch, oh, offY, hs, hc);
        const float px = ConvertCoord(m.refX, cw, ow, offX, ws, wc);
        const float py = ConvertCoord(m.refY, ch, oh, offY, hs, hc);
        // Both ends of a pair must pass, because a displacement needs the two of them. The y limit
        // is tested in match-image pixels, the frame borders after conversion.
        const bool keep = m.state != 0 && InsideOpen(m.refY, yLimit) && InsideOpen(m.curY, yLimit) &&
                          InsideOpen(cx, fws) && InsideOpen(px, fws) && InsideOpen(cy, fhs) && InsideOpen(py, fhs);
        if (!keep) {
            EIS_LOGD(SWITCH_FP, "delelte point,i:%d,oriPt:(%f,%f),(%f,%f),state:%d,eisPt:(%f,%f),(%f,%f)", i, m.curX,
                     m.curY, m.refX, m.refY, m.state, cx, cy, px, py);
            continue;
        }
        out->curX[kept] = cx;
        out->curY[kept] = cy;
        out->preX[kept] = px;
        out->preY[kept] = py;
        ++kept;
    }
    // The counts differ on purpose of use: out counts the accepted pairs, raw all that were taken,
    // so raw still shows the rejected ones.
    out->matchedNum = kept;
    raw->matchedNum = taken;
    SetOrbHeader(out, wc, hc, ws, hs, cw, ch, ow, oh, offX, offY);
    SetOrbHeader(raw, wc, hc, ws, hs, cw, ch, ow, oh, offX, offY);
    // The sums serve only the log lines, so the loop is skipped while that switch is off. They
    // average the raw pairs, in match-image pixels.
    if (g_switch[SWITCH_GENERAL] != 0) {
        double sumX = 0.0;
        double sumY = 0.0;
        for (int32_t i = 0; i < taken; ++i) {
            sumX += raw->curX[i] - raw->preX[i];
            sumY += raw->curY[i] - raw->preY[i];
        }
        // With no pair taken the divisor becomes 1 and the logged mean is 0.
        const double count = static_cast<double>(std::max(taken, 1));
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, matchedNum:%d,dx:%lf, dy:%lf are valid.", stb->k, taken, sumX / count,
                 sumY / count);
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,zoomRatio:%f,CV points matchNum from %d select to %d,ispcropWH(%d,%d),orbCrop(%d,%d,%d,%d),"
                 "orbWH(%d,%d),offset(%d,%d)",
                 stb->k, n->zoomRatioVis, taken, kept, wc, hc, info.orbCropX, info.orbCropY, cw, ch, ow, oh, offX,
                 offY);
    }
}

// Predicts where each reference point should appear in the current frame from rotation alone, by
// sending it backward through a warp grid built from the frame's row homographies. dst pairs the
// unchanged reference point with the prediction; flags marks the pairs for which there is none.
void GetGyroWarpResult(_stb_header_t* stb, const OrbResult& src, OrbResult& dst, std::vector<int32_t>& flags) {
    const int32_t pairs = std::clamp(src.matchedNum, 0, kOrbMaxMatches);
    // With no pairs, dst and flags are left as the caller set them, so the caller must have
    // initialised dst.matchedNum.
    if (pairs < 1) {
        return;
    }
    const StbFrameInfo* n = StbFrameBack(stb, 0);
    std::vector<std::vector<float>> rows(kStbGridRows, std::vector<float>(9, 1.0f));
    GetHomographyFrameRotReverse(stb, rows);
    WarpParam warp(0, kStbBlockFloats);
    // If the grid cannot be created the function also returns with dst untouched, and the caller's
    // preset count of 0 stands.
    if (!warp.CreateWarpParam()) {
        EIS_LOGD(SWITCH_GENERAL, "Fail to create warp param!");
        return;
    }
    WarpBlockGrids(n, rows, std::vector<float>(9, 0.0f), warp);
    std::vector<FeaturePoint> reference(static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        reference[i] = FeaturePoint{src.preX[i], src.preY[i]};
    }
    // Every result starts with the invalid marker in y, so a point the warp leaves unwritten is
    // recognised below.
    std::vector<FeaturePoint> warped(static_cast<size_t>(pairs), FeaturePoint{0.0f, kInvalidFeatureCoord});
    WarpPointsInGridBackward(n, warp, reference, warped);
    // resize zeroes only the entries it adds, and a valid pair never clears its flag. Callers must
    // therefore pass flags that are already zero.
    flags.resize(static_cast<size_t>(pairs), 0);
    for (int32_t i = 0; i < pairs; ++i) {
        dst.preX[i] = src.preX[i];
        dst.preY[i] = src.preY[i];
        // Exact comparison is right here: the marker is an assigned value, not a computed one.
        // Such a pair keeps its measured current point, so dst has no gaps.
        if (warped[i].x == kInvalidFeatureCoord || warped[i].y == kInvalidFeatureCoord) {
            flags[i] = 1;
            dst.curX[i] = src.curX[i];
            dst.curY[i] = src.curY[i];
            EIS_LOGD(SWITCH_FP, "stb->k:%d, i:%d, unvalid gyro warp:(%f,%f)", stb->k, i, warped[i].x, warped[i].y);
        } else {
            dst.curX[i] = warped[i].x;
            dst.curY[i] = warped[i].y;
        }
    }
    dst.matchedNum = src.matchedNum;
    const int32_t mid = pairs / 2;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,front warp,idx:%d,points:(%f,%f),pointsOrb:(%f,%f),pointWarp:(%f,%f)", stb->k,
             mid, src.preX[mid], src.preY[mid], src.curX[mid], src.curY[mid], dst.curX[mid], dst.curY[mid]);
}

// Stores the mean displacement, current minus reference, of the newest frame's pairs. It has to
// run after the filters, since it averages whatever orbResult holds at that moment.
void GetDeltaDiff(_stb_header_t* stb) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    const OrbResult& orb = n->orbResult;
    const int32_t count = std::clamp(orb.matchedNum, 0, kOrbMaxMatches);
    double sumX = 0.0;
    double sumY = 0.0;
    for (int32_t i = 0; i < count; ++i) {
        sumX += orb.curX[i] - orb.preX[i];
        sumY += orb.curY[i] - orb.preY[i];
    }
    // Below kDeltaMinMatches the mean is not used and the displacement is reported as 0.
    if (count >= kDeltaMinMatches) {
        n->deltaX = static_cast<float>(sumX / count);
        n->deltaY = static_cast<float>(sumY / count);
    } else {
        n->deltaX = 0.0f;
        n->deltaY = 0.0f;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, matchedNum:%d,dx:%lf, dy:%lf are valid.", stb->k, count,
             static_cast<double>(n->deltaX), static_cast<double>(n->deltaY));
}

// Intake of the newest frame's matches: convert, note the count, filter by raw rotation, filter by
// spread, then average. Each stage works in place on n->orbResult and is dumped after it ran, so
// moving a dump changes which stage it shows.
void ReceiveImgMatchDataPack(_stb_header_t* stb) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    // CameraPathEstimationProcess returns early while k is below img_num, so k == img_num is the
    // first frame to get here. The flag stays raised for all dump calls of this frame and is
    // lowered at the end.
    if (stb->k == stb->img_num) {
        stb->ptsDumpHeaderPending = 1;
    }
    // Only the dumps read the unconverted pairs; left unfilled beyond the pairs taken.
    OrbResult raw;
    raw.matchedNum = 0;
    const ImgMatchDataPack* pack = stb->imMatchDataPackPtr;
    // The null test comes first because the last condition reads the pack. In all three cases the
    // count becomes 0, and the filters and the mean then work on an empty list.
    if (pack == nullptr || n->eis2dPause != 0 || pack->isValid == 0) {
        n->orbResult.matchedNum = 0;
    } else {
        ConvertReceivedMatchResult(stb, pack->matchInfo, &raw, &n->orbResult);
    }
    SaveCvpPts(stb, raw, kCvpRaw);
    // Recorded before the filters run, so oriMatchNum means the converted pairs and not those that
    // survive.
    n->orbResult.oriMatchNum = n->orbResult.matchedNum;
    SaveCvpPts(stb, n->orbResult, kCvpConverted);
    n->oriMatchNum = n->orbResult.matchedNum;
    // Judged on the converted count too: a frame with many matches does not become point-poor
    // because the filters removed them.
    n->isPointLack = n->orbResult.matchedNum < kPointLackMatches ? 1 : 0;

    // The gyro prediction of the pairs feeds only its point dump: it is made while that dump is on.
    if (g_dump[kPointDumpSwitch] != 0) {
        OrbResult predicted;
        // GetGyroWarpResult may return without writing, and this 0 then makes the dump see an
        // empty list instead of uninitialised points.
        predicted.matchedNum = 0;
        std::vector<int32_t> flags(static_cast<size_t>(std::clamp(n->orbResult.matchedNum, 0, kOrbMaxMatches)), 0);
        GetGyroWarpResult(stb, n->orbResult, predicted, flags);
        SaveCvpPts(stb, predicted, kCvpGyroWarp);
    }
    // While k is below oisDelayNum there is no frame that far back yet. The filter and its dump
    // are then skipped and frontSelectNum equals the converted count.
    if (stb->k >= stb->oisDelayNum) {
        FilterFrontPointsByRawRot(stb, n->orbResult);
        SaveCvpPts(stb, n->orbResult, kCvpFront);
    }
    const int32_t frontSelectNum = n->orbResult.matchedNum;
    const int isSuccessRet = stb->k >= stb->oisDelayNum ? 0 : 1;
    EIS_LOGD(SWITCH_GENERAL, "[*]stb->k:%d, isFrontFilterOn:%d,isSuccessRet:%d,call std selection.", stb->k, 0,
             isSuccessRet);
    // Runs in either case, on the pairs the front filter left or, where that was skipped, on all
    // converted pairs.
    FilterOrbKPByStd(stb->k, n->orbResult);
    if (g_switch[SWITCH_GENERAL] != 0) {
        const int methodFlag = pack != nullptr ? pack->matchInfo.methodFlag : -1;
        const int isHandStatic = (n->pannStageX < 2 && n->pannStageY < 2) ? 1 : 0;
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,luxIdx:%d,isRansacOn:%d,isRansacSelected:%d,methodFlag:%d,oriMatchNum:%d,"
                 "ransacMatchNum:%d,finalMatchNum:%d,isPointLack:%d,isHandStatic:%d",
                 stb->k, n->luxIdx, stb->isRansacOn, stb->isRansacSelected, methodFlag, n->oriMatchNum, n->oriMatchNum,
                 n->orbResult.matchedNum, n->isPointLack, isHandStatic);
        for (size_t i = 0; i < stb->frontSelectList.size(); ++i) {
            const FrontSelectInfo& f = stb->frontSelectList[i];
            EIS_LOGD(SWITCH_GENERAL, "after, frontPtsVec[%zu].gyroValid:%d,meanCmpDistX:%f,meanCmpDistY:%f", i,
                     f.gyroValid, f.meanCmpDistX, f.meanCmpDistY);
        }
    }
    SaveCvpPts(stb, n->orbResult, kCvpStd);
    // Nothing changes the list between the two dumps, so both stages hold the same pairs.
    SaveCvpPts(stb, n->orbResult, kCvpFinal);
    // Placed after the last filter so that deltaX and deltaY describe the surviving pairs;
    // SaveDeltaDiff below then prints the fresh values.
    GetDeltaDiff(stb);
    SaveDeltaDiff(stb, n->oriMatchNum, n->oriMatchNum, frontSelectNum, n->orbResult.matchedNum, n->deltaX, n->deltaY,
                  "EIS_evaPts_delta");
    if (stb->k == stb->img_num) {
        stb->ptsDumpHeaderPending = 0;
    }
}

// Carries the outcome of the 2-D path from the handle to the stream, where the homography step and
// the dumps read it. The first failing copy ends the function with its code; fields listed after
// it keep their previous values, so the stream can then hold a mixture of two frames.
int32_t CopyResultToStb(_stb_header_t* stb, const EisPathHandleInfoTag* handle) {
    // memcpy_s compares the source size with the size of the destination, so if the two
    // declarations drift apart the copy is refused instead of running over the next field.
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

// Prepares the block data, fits the 3-D path and copies the smoothed centre rotation to the
// stream. The order matters: the fit works on what the two calls before it have set up.
int32_t CameraPathEstimation3D(_stb_header_t* stb, EisCameraPathProcessParamTag* param) {
    CameraPathEstimationBlock(stb);
    CameraPathEstimation30PrepareData(stb, param);
    for (int i = 0; i < 3; ++i) {
        // rot_old holds what CameraPathEstimation5DHomoggraphy stored at the end of an earlier
        // frame, so the fit begins with the previous result in place.
        param->smoothedCenterRot[i] = stb->rot_old[i];
    }
    const int32_t fit = CameraPathEstimation30PathFit(stb, param);
    // The code of the fit is only logged. The return value speaks for the copy below alone, so 0
    // does not mean that the fit succeeded.
    EIS_LOGD(SWITCH_GENERAL, "eis camera path process result %d", fit);
    const errno_t rc = memcpy_s(stb->smoothedCenterRot, sizeof(stb->smoothedCenterRot), param->smoothedCenterRot,
                                sizeof(param->smoothedCenterRot));
    if (rc != EOK) {
        EIS_LOGE("smoothedCenterRot memcpy error[%d]", rc);
        return rc;
    }
    return 0;
}

// Gathers the inputs of the 2-D step into featureInfoCur. Two frames are involved: the pairs and
// luxIdx come from the caller's frame, while sizes, row rotations and OIS data come from the frame
// oisDelayNum back. Without a featureInfoCur nothing is done.
void PrepareEis2DFeatureInfo(_stb_header_t* stb, EisPathHandleInfoTag* handle, int32_t luxIdx, const OrbResult& orb,
                             const double* smoothedAllFrameRot) {
    FrameFeatureInfo* f = handle->featureInfoCur;
    if (f == nullptr) {
        return;
    }
    StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
    f->delayBuffer = 1;
    f->delayPrevBuffer = 2;
    // The sequence ends with the newest frame at entry img_num, so this entry matches lag: img_num
    // 30 with a delay of 10 reads entry 20. The index is not clamped, so oisDelayNum must lie
    // within 0 to img_num.
    f->UpdateLenInfo(stb->focal_length_seq[stb->img_num - stb->oisDelayNum], stb->lensPositionCur,
                     stb->lensPositionSmooth, static_cast<float>(lag->srcWidth), static_cast<float>(lag->srcHeight));
    f->UpdateVideoInfo(luxIdx, stb->rs_time, stb->fps, stb->dynamicFPS);
    // The lag-indexed mode words have no writer: 0.
    f->UpdateEisModeParam(0, handle->isTeleWindow != 0, stb->zoomRatioPre);
    const int32_t pairs = std::clamp(orb.matchedNum, 0, kOrbMaxMatches);
    // Lists of the host thread kept between frames: after the first frame they hold their capacity, so a frame
    // allocates nothing here.
    thread_local std::vector<FeaturePoint> reference;
    thread_local std::vector<FeaturePoint> current;
    thread_local std::vector<double> rawRot;
    // The lists still hold the previous frame's points; resizing sets the length and the loop
    // below overwrites every entry.
    reference.resize(static_cast<size_t>(pairs));
    current.resize(static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        reference[i] = FeaturePoint{orb.preX[i], orb.preY[i]};
        current[i] = FeaturePoint{orb.curX[i], orb.curY[i]};
    }
    // Zeroes all values on each call, so nothing of the previous frame remains where the copy does
    // not reach.
    rawRot.assign(kRowRotValues, 0.0);
    const errno_t rc = memcpy_s(rawRot.data(), rawRot.size() * sizeof(double), lag->gridRots, sizeof(lag->gridRots));
    if (rc != EOK) {
        EIS_LOGW("memcpy failed, %d", rc);
        // A failed copy hands on zero rotations, and the step continues.
        std::fill(rawRot.begin(), rawRot.end(), 0.0);
    }
    f->UpdateRawRotInfoAndKp(rawRot, lag, reference, current, stb->isRansacOn != 0, stb->isRansacSelected != 0,
                             lag->enableOis2Gyro);
    f->UpdateOISInfo(&lag->gridOisData[0][0]);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,oisDelayNum:%d,ois2Gyro:%d", stb->k, stb->oisDelayNum, lag->enableOis2Gyro);
    EIS_LOGD(SWITCH_GENERAL, "smoothedAllFrameRot[x/y][%d]:(%f, %f)", 0, smoothedAllFrameRot[0],
             smoothedAllFrameRot[kPathRecordSlots]);
    // The array is laid out by axis, not by slot: all x values, then all y, then all z. The z of
    // slot 2 is at 2 * kPathRecordSlots + 2.
    for (int slot = 0; slot < kPathRecordSlots; ++slot) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,smoothedCenterRot[x/y/z][%d]:(%f, %f, %f)", stb->k, slot,
                 smoothedAllFrameRot[slot], smoothedAllFrameRot[kPathRecordSlots + slot],
                 smoothedAllFrameRot[2 * kPathRecordSlots + slot]);
    }
    // The input is const, so the update receives a local copy, which ends with this function.
    double smoothed[3 * kPathRecordSlots];
    std::memcpy(smoothed, smoothedAllFrameRot, sizeof(smoothed));
    f->UpdateSmoothRotAndCropRatio(smoothed, kPathRecordSlots);
}

// Runs the 2-D part of a frame: take in matches, fill the feature info, warp, update the motion
// parameters, fit the path, copy the result out. Every step uses what the one before it left in
// the handle or the frame.
void CameraPathEstimation2D(_stb_header_t* stb, EisPathHandleInfoTag* handle, const double* smoothedAllFrameRot) {
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    // With 2-D off for this frame, no matches are taken in either, and the 2-D fields of the
    // stream keep the values of the last frame that ran.
    if (d->eis2dEnable == 0) {
        EIS_LOGD(SWITCH_GENERAL, "eis2dEnable:%d,early returned.", d->eis2dEnable);
        return;
    }
    // This fills the newest frame, while the lines below read the pairs of the frame img_num back.
    // What arrives now enters the 2-D path only when this frame has moved to that place.
    ReceiveImgMatchDataPack(stb);
    PrepareEis2DFeatureInfo(stb, handle, d->luxIdx, d->orbResult, smoothedAllFrameRot);
    if (handle->featureInfoCur != nullptr) {
        FeatureWarpAfter3dSmoothNFrame(stb, *handle->featureInfoCur, handle->cornerParams,
                                       handle->deltaTransOldGridStep);
    }
    // The first-transition values come from the output frame and the parameter sets from the frame
    // oisDelayNum back; the update has to precede the path fit.
    if (stb->motionDetectParam != nullptr && handle->qptParam != nullptr) {
        const StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
        handle->qptParam->UpdateMotionParam(d->motionParamX.firstTransToPann, d->motionParamY.firstTransToPann,
                                            lag->motionParamX, lag->motionParamY);
    }
    CameraPathEstimation20PathFit(stb, handle);
    // A failed copy is logged and processing goes on, so the homography step still runs.
    if (CopyResultToStb(stb, handle) != 0) {
        EIS_LOGE("Copy2dResultToStb failed.");
    }
}

// Turns the smoothed path into the row homographies of the frame img_num back. It also leaves
// rot_old behind as the starting value of the next 3-D fit, so it has to run after the 3-D and 2-D
// steps.
void CameraPathEstimation5DHomoggraphy(_stb_header_t* stb) {
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    EIS_LOGD(SWITCH_GENERAL, "delayFrame stb->k:%d, gridOisData[9]=(%f,%f)", stb->k, d->gridOisData[9][0],
             d->gridOisData[9][1]);
    // Back from the path's axis order (x = -rotation y, y = -rotation x, z = -rotation z).
    const double* s = stb->smoothedCenterRot;
    // Swaps the first two components and negates all three: (0.01, 0.02, 0.03) becomes (-0.02,
    // -0.01, -0.03).
    stb->rot_old[0] = -s[1];
    stb->rot_old[1] = -s[0];
    stb->rot_old[2] = -s[2];
    for (int i = 0; i < 3; ++i) {
        d->cetRotFor2d[i] = stb->rot_old[i];
    }
    EIS_LOGD(SWITCH_GENERAL, "indexInStep:%d,stb->imgAccumTheta[0]=%f,stb->imgAccumTheta[indexInStep]=%f", 0,
             stb->imgAccumTheta, stb->imgAccumTheta);
    d->imgDeltaTheta = stb->imgDeltaTheta;
    d->imgTheta = stb->imgAccumTheta;
    d->imgThetaSmoothed = stb->imgSmoothTheta;
    // Picks the row rotations of the same frame d, counted back from the last history entry.
    // Without a history the smoothed rotation is passed so that the dump still gets a readable
    // pointer.
    const double* history = stb->gridRotHist != nullptr ? stb->gridRotHist[kStbRowHistLen - 1 - stb->img_num] : s;
    save_rot_old30(stb, d->isFrameDrop != 0, static_cast<unsigned long long>(d->timeStampNs), d->cetRot, history,
                   d->smo20CetRot, stb->rot_old);
    EIS_LOGD(SWITCH_GENERAL, "stb->k: %d,stb->rot_old: %lf, %lf, %lf", stb->k, stb->rot_old[0], stb->rot_old[1],
             stb->rot_old[2]);
    SaveTransCurAndOld(stb, stb->TransCur, stb->TransOld);
    const int rows = std::clamp(d->gyro_grid_hnum, 0, kStbGridRows);
    // Every row is given the same smoothed rotation, so the whole output frame follows one camera
    // pose.
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < 3; ++i) {
            stb->smoothTraj[r][i] = static_cast<float>(stb->rot_old[i]);
        }
    }
    // The two arguments add up to img_num, the place of frame d, in the counting
    // GetHomographyOfGridModOisBound uses as well.
    GetHomographyOfGridModOis(stb, stb->img_num - stb->oisDelayNum, &stb->smoothTraj[0][0], stb->oisDelayNum, 1);
}

// Per-frame entry. The row stacking and the pads are done for each frame, because later frames
// look back on them; the path steps start only when enough frames have gathered. The output always
// concerns the frame img_num back.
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
    // With img_num 30, k 29 still returns here, and k 30 is the first to have a frame 30 back.
    if (stb->k < stb->img_num) {
        EIS_LOGD(SWITCH_GENERAL, "waiting for start eis camera path process [frame index %d]", stb->k);
        return;
    }
    // A reference into the stream, so the parameter block lives on between frames. Only the fields
    // set below are renewed here; the others keep what the previous steps wrote.
    EisCameraPathProcessParamTag& param = stb->pathProcessParam;
    param.handle = stb->pathHandle;
    param.reservedFloat = 0.0f;
    param.baseWqr = stb->baseWqr;
    param.superEisCornerMode = 0;
    const int32_t r = CameraPathEstimation3D(stb, &param);
    // On a failed 3-D step the 2-D and homography steps are skipped: rot_old keeps its value and
    // periodId does not advance.
    if (r != 0) {
        EIS_LOGE("CameraPathEstimation3D memcpy error[%d]", r);
        return;
    }
    // Without a handle only the 2-D step is left out; the homographies are then built from the 3-D
    // result.
    if (param.handle != nullptr) {
        CameraPathEstimation2D(stb, param.handle, &param.smoothedAllFrameRot[0][0]);
        // Counts frames that had a handle, including those for which the 2-D step returned early.
        param.handle->periodId += 1;
    }
    CameraPathEstimation5DHomoggraphy(stb);
}

// Writes the crop window of the output frame to out as four 32-bit unsigned words: left, top,
// width, height. The window is the centred one, moved by the warp displacement at the middle grid
// point. out needs room for 16 bytes.
void ReturnCropInfoForUXMoon(_stb_header_t* stb, void* out) {
    const StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    // A grid of 17 rows gives row 8. The clamp keeps an odd grid size from indexing outside the
    // block array.
    const int row = std::clamp(d->gyro_grid_hnum / 2, 0, kStbGridRows - 1);
    const int col = std::clamp(d->gyro_grid_wnum / 2, 0, kStbGridPoints - 1);
    const float dx = stb->gyro_block_diff[BlockIndex(row, col, 0)];
    const float dy = stb->gyro_block_diff[BlockIndex(row, col, 1)];
    // A screen turned by a quarter sees the displacement turned with it.
    const float ox = d->screenWorkMode == 1 ? -dy : dx;
    // For a displacement of (5, 2) the turned screen gets (-2, 5).
    const float oy = d->screenWorkMode == 1 ? dx : dy;
    EIS_LOGD(SWITCH_GENERAL, "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 0)]:%f, outFrame->ispWarpXOffset:%d, offsetX:%f",
             stb->gyro_block_diff[0], d->ispWarpXOffset, ox);
    EIS_LOGD(SWITCH_GENERAL, "stb->gyro_block_diff[BLOCK_INDEX(0, 0, 1)]:%f, outFrame->ispWarpYOffset:%d, offsetY:%f",
             stb->gyro_block_diff[1], d->ispWarpYOffset, oy);
    // Tested only here, so a call without a buffer still logs the displacement.
    if (out == nullptr) {
        return;
    }
    // With srcWidth 2000, outWidth 1600 and ox 5, x is 400 * 0.5 + 5 = 205.
    const float x = static_cast<float>(d->srcWidth - d->outWidth) * 0.5f + ox;
    const float y = static_cast<float>(d->srcHeight - d->outHeight) * 0.5f + oy;
    // A window pushed past the left or top border is set to 0 there. Right and bottom are not
    // limited, and the size is never reduced.
    const uint32_t words[4] = {NonNegativeU32(x), NonNegativeU32(y), static_cast<uint32_t>(d->outWidth),
                               static_cast<uint32_t>(d->outHeight)};
    // Copying bytes makes no demand on the alignment of out, whose type is unknown here.
    std::memcpy(out, words, sizeof(words));
    EIS_LOGD(
        SWITCH_GENERAL, "zoomRatioVis:%f,srcWH:(%d,%d),dstWH:(%d,%d),ori dstConner[leftTop]:(%f,%f),warped:(%d,%d)",
        d->zoomRatioVis, d->srcWidth, d->srcHeight, d->outWidth, d->outHeight,
        static_cast<float>(d->srcWidth - d->outWidth) * 0.5f, static_cast<float>(d->srcHeight - d->outHeight) * 0.5f,
        static_cast<int>(words[0]), static_cast<int>(words[1]));
}
