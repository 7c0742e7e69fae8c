// Scene judgements and the moon stage machine of the 2-D translation path.
#include "core/eis/camera_path/source/SceneStrategy.h"

#include <algorithm>
#include <cmath>

#include "common/SlideWindow.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/SinglePrecision.h"
#include "logging/EisLog.h"

namespace {

// Moves the 2-D translation path between the stages MOON_OUT and MOON_STATIC, one frame at a time.
// MoonStageTrans drives it: it records whether the frame is at rest, has the matching, pan and
// rest judgements fill their flags and queues, lets GetTransMoonState choose the stage, and stores
// that in the newest frame record, where the next frame reads it as the previous stage. The
// counters and flags between frames live in stb->moonParam and the queues in QptParam.
// JudgeImgMove is not called from MoonStageTrans, so the stage choice uses the image-move flag as
// it stood before the call.
constexpr int kCvWindow = 7;          // frames of the matching-quality test
constexpr int kCvFailRun = 3;         // more failures than this make the matching bad
constexpr int kPannRangeFrames = 20;  // frames of the image-pan range
constexpr float kPannRange = 30.0f;   // pixels
// The stay counts are compared with a counter's value before its increment, so 33 allows the
// change on the 34th counted frame, not the 33rd.
constexpr int kStayOutCnt = 33;
constexpr int kStayStaticCnt = 9;
constexpr int kStayMacroCnt = 6;
constexpr int kHitFrames = 7;
constexpr int kMacroGyroFrames = 5;

// A missing row or a row too short for the axis reads as 0.0, so callers can index short histories
// without checking; they cannot tell that case from a real zero.
double PairAt(const std::vector<std::vector<double>>& w, size_t i, int axis) {
    return i < w.size() && w[i].size() > static_cast<size_t>(axis) ? w[i][static_cast<size_t>(axis)] : 0.0;
}

void PushQueue(std::vector<int32_t>& queue, int32_t value) {
    SlideWindow(queue, value);
}

bool IsPanning(int32_t stage) { return stage == 2 || stage == 3; }

}  // namespace

void JudgeCVFailed(_stb_header_t* stb, int /*unused1*/, int /*unused2*/, Dynamic2dParam* moonParam) {
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    const int32_t received = newest->orbResult.oriMatchNum;
    int kpNumTh = 0;
    // Few received points get a fixed threshold, one lower in a moon scene. Above 100 it is a
    // tenth of the points, at most 30: 101 points give 10, 250 give 25 and 400 give 30.
    if (received <= 100) {
        kpNumTh = newest->isMoonScene != 0 ? 4 : 5;
    } else {
        kpNumTh = static_cast<int>(std::min(received * 0.1, 30.0));
    }
    const int32_t kpNum = newest->orbResult.matchedNum;
    // A count equal to the threshold is already bad. The flag has to be stored before the loop
    // below, which reads it back as the newest of its seven frames.
    newest->frameCVBad = kpNum <= kpNumTh ? 1 : 0;
    if (newest->frameCVBad != 0) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,kpNum:%d,kpNumTh(%d),set frameCVBad to 1", stb->k, kpNum, kpNumTh);
    }
    bool allOk = true;
    int cvFailCnt = 0;
    // The walk goes from the newest frame to the oldest. Failures at three, a good frame, then
    // three more end at 3 and pass; two, a good frame, then four end at 4 and count as bad.
    for (int i = 0; i < kCvWindow; ++i) {
        if (StbFrameBack(stb, i)->frameCVBad == 1) {
            allOk = false;
            ++cvFailCnt;
        } else if (cvFailCnt <= kCvFailRun) {
            // A run of more than three failures survives a good frame.
            cvFailCnt = 0;
        }
    }
    const bool valid = stb->isMatchDataValid != 0;
    // The three flags leave a middle ground: with valid data and one to three failures in the
    // window, matching is neither good enough to enter MOON_STATIC nor bad enough to leave it.
    moonParam->isCVNotWork = valid ? 0 : 1;
    moonParam->isCVSupportsIn = (valid && allOk) ? 1 : 0;
    moonParam->isCVBad = (!valid || cvFailCnt > kCvFailRun) ? 1 : 0;
    if (moonParam->isCVBad != 0) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, due to allOk(%d),cvFailCnt(%d),len(%d),isMatchDataValid(%d),set isCVBad",
                 stb->k, allOk, cvFailCnt, kCvWindow, stb->isMatchDataValid);
    }
}

void JudgePannMode(int k, const StbFrameInfo* newest, const std::vector<std::vector<double>>& accum,
                   const std::vector<std::vector<double>>& /*delta*/, std::vector<int32_t>& isPannQueue) {
    const int n = static_cast<int>(accum.size());
    bool isPannX = false;
    bool isPannY = false;
    if (n > 0) {
        // At most the newest 20 entries are looked at: 30 entries give indexes 10 to 29, and 5
        // entries give 1 to 4.
        const int m = std::min(n - 1, kPannRangeFrames);
        const size_t first = static_cast<size_t>(n - m);
        const size_t last = static_cast<size_t>(n - 1);
        float lo[2];
        float hi[2];
        for (int axis = 0; axis < 2; ++axis) {
            // The range is taken from the first and last entries only, so a swing that returns to
            // its start does not count as a pan however far it went.
            const float a = qpt::ToSingle(PairAt(accum, first, axis));
            const float b = qpt::ToSingle(PairAt(accum, last, axis));
            lo[axis] = std::min(a, b);
            hi[axis] = std::max(a, b);
        }
        const float rangeU = hi[0] - lo[0];
        const float rangeV = hi[1] - lo[1];
        isPannX = rangeU >= kPannRange;
        isPannY = rangeV >= kPannRange;
        if (!isPannX) EIS_LOGD(SWITCH_GENERAL, "val:%f < valTh, set isPannX=0", rangeU);
        if (!isPannY) EIS_LOGD(SWITCH_GENERAL, "val:%f < valTh, set isPannY=0", rangeV);
        // A pan runs between its end points: every frame in between lies within a pixel of their range.
        if ((isPannX || isPannY) && n > 1) {
            // Each axis can only lose its flag here, and one frame outside is enough. With end
            // points 0 and 40, a frame at 45 clears the axis while one at 40.5 does not.
            for (size_t i = first; i <= last; ++i) {
                const float u = qpt::ToSingle(PairAt(accum, i, 0));
                const float v = qpt::ToSingle(PairAt(accum, i, 1));
                isPannX = isPannX && u >= lo[0] - 1.0f && u <= hi[0] + 1.0f;
                isPannY = isPannY && v >= lo[1] - 1.0f && v <= hi[1] + 1.0f;
                EIS_LOGD(SWITCH_GENERAL, "[X]i:%zu,rawVal:%f,minVal:%f,maxVal:%f,isPannX:%d", i, u, lo[0], hi[0],
                         isPannX);
                EIS_LOGD(SWITCH_GENERAL, "[Y]i:%zu,rawVal:%f,minVal:%f,maxVal:%f,isPannY:%d", i, v, lo[1], hi[1],
                         isPannY);
            }
        }
    }
    // The gyro's verdict is joined by or, so motion modes 1 to 3 mark a pan even when the image
    // shows none.
    const bool isGyroPann = newest->outMotionMode >= 1 && newest->outMotionMode <= 3;
    const bool isPann = isPannX || isPannY || isGyroPann;
    // An entry is pushed on every call, 0 as well as 1, because JudgeStatic reads this queue and
    // the static queue with the same index.
    PushQueue(isPannQueue, isPann ? 1 : 0);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isPann:(%d,%d),isImgPann:%d,isGyroPann:%d,isPann:%d,", k, isPannX, isPannY,
             isPannX || isPannY, isGyroPann, isPann);
}

void JudgeInstantStatic(_stb_header_t* stb, QptParam* qpt, int32_t motionMode, int32_t isSuperMarco,
                        int32_t /*preStage*/) {
    double minU = 0.0, maxU = 0.0, minV = 0.0, maxV = 0.0;
    for (size_t i = 0; i < qpt->rawAccumTrans.size(); ++i) {
        const double u = PairAt(qpt->rawAccumTrans, i, 0);
        const double v = PairAt(qpt->rawAccumTrans, i, 1);
        // The first entry seeds both bounds, so the ranges do not depend on the zero start values.
        // An empty list leaves both ranges at 0 and therefore counts as instantly static.
        minU = i == 0 ? u : std::min(minU, u);
        maxU = i == 0 ? u : std::max(maxU, u);
        minV = i == 0 ? v : std::min(minV, v);
        maxV = i == 0 ? v : std::max(maxV, v);
    }
    const double rangeU = maxU - minU;
    const double rangeV = maxV - minV;
    // The isSuperMarco limit of 8 takes precedence over the zoom, which otherwise chooses 10 above
    // 30 and 6 up to it.
    const double thr = isSuperMarco != 0 ? 8.0 : (stb->zoomRatioCurVis > 30.0f ? 10.0 : 6.0);
    qpt->isInstantStatic = (std::fabs(rangeU) < thr && std::fabs(rangeV) < thr) ? 1 : 0;
    // The two flags are not opposites: a range of 15 sets neither at motion mode 0, and a range of
    // 2 at motion mode 5 sets both.
    qpt->isMoveFast = (motionMode > 4 || rangeU > 25.0 || rangeV > 25.0) ? 1 : 0;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,len:%zu,motionMode:%d,moveXY:(%f,%f),isInstantStatic:%d,isMoveFast:%d", stb->k,
             qpt->rawAccumTrans.size(), motionMode, rangeU, rangeV, qpt->isInstantStatic, qpt->isMoveFast);
}

void JudgeStatic(_stb_header_t* stb, int /*unused*/, const std::vector<int32_t>& isStatic,
                 const std::vector<int32_t>& isPann, bool& isStaticEnough) {
    const int len = static_cast<int>(isStatic.size());
    // The required run is 25 frames below zoom 25 and 35 from there on, but no longer than the
    // queue itself.
    const int cntLen = std::min(stb->zoomRatioCur < 25.0f ? 25 : 35, len);
    // Until the step number passes the queue length the answer is false, so rest cannot be
    // declared from the first frames.
    if (stb->k <= len) {
        isStaticEnough = false;
    } else {
        isStaticEnough = true;
        for (int idx = len - cntLen; idx < len; ++idx) {
            const int32_t pann = idx < static_cast<int>(isPann.size()) ? isPann[static_cast<size_t>(idx)] : 0;
            EIS_LOGD(SWITCH_OFFLINE_LOG, "idx:%d,isStatic:%d,isPann:%d.", idx, isStatic[static_cast<size_t>(idx)],
                     pann);
            // Every entry of the run must be static, but only the newest ten must also be free of
            // a pan. For a queue of 40 at zoom 30 the run covers indexes 5 to 39, and a pan
            // matters from 30 on.
            if (isStatic[static_cast<size_t>(idx)] != 1 || (idx >= len - 10 && pann == 1)) {
                EIS_LOGD(SWITCH_GENERAL, "idx:%d,motionMode:%d,isPann:%d,out of static.", idx,
                         isStatic[static_cast<size_t>(idx)], pann);
                isStaticEnough = false;
                break;
            }
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,cntLen:%d,isStaticEnough:%d", stb->k, cntLen, isStaticEnough);
}

void GetTransMoonState(_stb_header_t* stb, const StbFrameInfo* newest, Dynamic2dParam* mp, int isStaticEnough,
                       bool isPann, int preStage, int& curStage) {
    const bool macro = newest->isSuperMarco != 0;
    // With isSuperMarco set, both stages share the short stay count, so changes in either
    // direction come sooner.
    const int stayOutCnt = macro ? kStayMacroCnt : kStayOutCnt;
    const int stayStaticCnt = macro ? kStayMacroCnt : kStayStaticCnt;
    // With 2-D stabilisation off the method returns before any counter moves, so such frames do
    // not count towards a stay.
    if (newest->eis2dEnable == 0) {
        curStage = MOON_OUT;
        EIS_LOGD(SWITCH_GENERAL, "curFrame->eis2dEnable:%d, stay MOON_OUT", newest->eis2dEnable);
        return;
    }
    if (preStage == MOON_STATIC) {
        // The counter advances on every frame spent in this stage, whether or not the frame leaves
        // it, and the old value is what gets tested.
        const int before = mp->staticCnt++;
        // In a moon scene a run of poor matches is tolerated and only invalid match data counts;
        // elsewhere either is a reason to leave.
        const bool cvOut = mp->isCVNotWork != 0 || (mp->isCVBad != 0 && newest->isMoonScene == 0);
        // The minimum stay holds back even an image move, which keeps the stage from flipping
        // straight after entry.
        if (before >= stayStaticCnt && (cvOut || mp->isRawImgMove != 0)) {
            curStage = MOON_OUT;
            EIS_LOGD(SWITCH_GENERAL, "isCVOut:%d,isMoonScene:%d,isRawImgMove:%d is true, force to trans MOON_OUT",
                     cvOut, newest->isMoonScene, mp->isRawImgMove);
        }
    } else if (preStage == MOON_OUT) {
        const int before = mp->outCnt++;
        // Entering needs everything at once: the stay served, a long enough rest, seven good
        // matching frames and no pan on the newest frame. One missing condition leaves curStage as
        // the caller set it.
        if (before >= stayOutCnt && isStaticEnough != 0 && mp->isCVSupportsIn != 0 && !isPann) {
            curStage = MOON_STATIC;
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,outCnt:%d,isStaicEnough:%d,isCVSupportsIn:%d", stb->k, before,
                     isStaticEnough, mp->isCVSupportsIn);
        }
    }
    if (mp->isPowerMode != 0) {
        const int before = mp->powerCnt++;
        // The automatic way out needs invalid match data after the stay count; poor but valid
        // matching is not enough.
        const bool isAutoOut = before >= stayStaticCnt && mp->isCVNotWork != 0;
        if (newest->tripodTouchMode == TOUCH_OUT || isAutoOut) {
            mp->powerCnt = 0;
            mp->outCnt = 0;
            mp->staticCnt = 0;
            mp->isPowerMode = 1;
            mp->isPowerLeaking = 1;
            EIS_LOGD(SWITCH_GENERAL, "touchMode is TOUCH_OUT || isAutoOut:%d, force to trans NORMAL-MOON_OUT",
                     isAutoOut);
        }
    } else if (newest->tripodTouchMode == TOUCH_IN) {
        // All three counters restart on a touch-in, so stays are counted from the touch and not
        // from earlier frames.
        mp->powerCnt = 0;
        mp->outCnt = 0;
        mp->staticCnt = 0;
        mp->isPowerMode = 1;
        mp->isPowerLeaking = 0;
        EIS_LOGD(SWITCH_GENERAL, "touchMode is TOUCH_IN, force to trans POWER-MOON_STATIC");
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stayOutCnt:%d,stayStaticCnt:%d,moonParam->isPowerMode:%d,isPowerLeaking:%d",
             stb->k, stayOutCnt, stayStaticCnt, mp->isPowerMode, mp->isPowerLeaking);
}

void MoonStageTrans(_stb_header_t* stb, QptParam* qpt) {
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    StbFrameInfo* prev = StbFrameBack(stb, 1);
    // A record never visited, and the first frame's predecessor, count as MOON_OUT.
    if (stb->k == stb->img_num || prev->moonStage <= 4) prev->moonStage = MOON_OUT;
    // The stage is read after the correction above, so the code below does not meet an unset value
    // from the previous record.
    const int preStage = prev->moonStage;
    // The two axes are tested against different pan stages.
    const bool isGyroPann = newest->pannStageX == 2 || newest->pannStageY == 3;
    // Motion mode 0 alone is not enough for a static entry; the pan stages must agree.
    const bool isStatic = newest->outMotionMode == 0 && !isGyroPann;
    PushQueue(qpt->isStaticQueue, isStatic ? 1 : 0);
    // The clearing follows the push on purpose: it wipes this frame's entry too, so after a frame
    // with 2-D stabilisation off the whole rest run has to be collected again.
    if (prev->eis2dEnable == 0) std::fill(qpt->isStaticQueue.begin(), qpt->isStaticQueue.end(), 0);
    Dynamic2dParam* mp = &stb->moonParam;
    // The order matters: the match flags and this frame's pan entry must be in place before
    // JudgeStatic and GetTransMoonState read them.
    JudgeCVFailed(stb, 0, 0, mp);
    JudgePannMode(stb->k, newest, qpt->rawAccumTransVec, qpt->rawDeltaTransVec, qpt->isPannQueue);
    JudgeInstantStatic(stb, qpt, newest->outMotionMode, newest->isSuperMarco, preStage);
    bool isStaticEnough = false;
    JudgeStatic(stb, 0, qpt->isStaticQueue, qpt->isPannQueue, isStaticEnough);
    // The previous stage is the starting value because GetTransMoonState writes curStage only when
    // it decides on a stage.
    int curStage = preStage;
    const bool isPann = !qpt->isPannQueue.empty() && qpt->isPannQueue.back() != 0;
    GetTransMoonState(stb, newest, mp, isStaticEnough ? 1 : 0, isPann, preStage, curStage);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,zoomRatioVis:%f,preStage:%d,curStage:%d,isStaicEnough:%d,tripodEisTouchMode:%d",
             stb->k, stb->zoomRatioCurVis, preStage, curStage, isStaticEnough, newest->tripodTouchMode);
    // The rest history is dropped on leaving for MOON_OUT, on any zoom change while in MOON_OUT,
    // and after a frame with the device on a tripod. MOON_STATIC then needs both the stay and the
    // rest run afresh.
    if ((preStage != MOON_OUT && curStage == MOON_OUT) ||
        (preStage == MOON_OUT && stb->zoomRatioCur != stb->zoomRatioPre) || prev->deviceOnTripod != 0) {
        mp->outCnt = 0;
        std::fill(qpt->isStaticQueue.begin(), qpt->isStaticQueue.end(), 0);
    }
    // The count restarts only on entry, so the first frame spent in MOON_STATIC is tested against
    // 0.
    if (preStage != MOON_STATIC && curStage == MOON_STATIC) mp->staticCnt = 0;
    // The stored value becomes preStage on the next call, so it must be written after all
    // judgements that still need the old stage.
    newest->moonStage = curStage;
    SaveMoonModeTrans(stb, isStaticEnough ? 1 : 0, isPann ? 1 : 0, newest->tripodTouchMode, preStage, curStage);
}

int CheckImgMove(_stb_header_t* stb, int /*unused*/, float moveThres) {
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    // One axis over the limit is enough, and a shift exactly equal to the limit does not count.
    if (moveThres < std::fabs(newest->deltaX) || moveThres < std::fabs(newest->deltaY)) {
        EIS_LOGD(SWITCH_GENERAL, "rawDeltaX:%f,rawDeltaY:%f > moveThres:%f", newest->deltaX, newest->deltaY, moveThres);
        return 1;
    }
    return 0;
}

void GetImgHitAndMoveFlag(_stb_header_t* stb, const StbFrameInfo* newest, QptParam* qpt, Dynamic2dParam* mp) {
    // The flag is cleared first so that the early return for a dropped frame leaves it at 0 and
    // not at an earlier frame's value.
    mp->isRawImgMove = 0;
    if (newest->isFrameDrop != 0) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,due to frameDrop,set isRawImgMove=0.", stb->k);
        return;
    }
    const float zoom = stb->zoomRatioCurVis;
    // These values apply from zoom 40 up. The allowed distance shrinks with zoom, from 90 below 20
    // to 60 here, while the limit on a single shift is 20 below zoom 30 and 30 above.
    float moveThres = 30.0f;
    float padThres = 60.0f;
    if (zoom < 20.0f) {
        moveThres = 20.0f;
        padThres = 90.0f;
    } else if (zoom < 30.0f) {
        moveThres = 20.0f;
        padThres = 80.0f;
    } else if (zoom < 40.0f) {
        moveThres = 30.0f;
        padThres = 70.0f;
    }
    // A moon scene or power mode replaces the zoom's limits. For the distance the moon scene goes
    // first, so 120 applies and not 200 when both are set.
    if (newest->isMoonScene != 0 || mp->isPowerMode != 0) moveThres = 50.0f;
    if (newest->isMoonScene != 0) {
        padThres = 120.0f;
    } else if (mp->isPowerMode != 0) {
        padThres = 200.0f;
    }
    const std::vector<std::vector<double>>& deltas = qpt->rawDeltaTransVec;
    // An empty list gives index 0, which PairAt answers with 0.0, so missing data does not report
    // a move.
    const size_t lastDelta = deltas.empty() ? 0 : deltas.size() - 1;
    const double curU = PairAt(deltas, lastDelta, 0);
    const double curV = PairAt(deltas, lastDelta, 1);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,zoomRatioCurVis:%f,tmpCur(%f,%f),moveThres:%f", stb->k, zoom, curU, curV,
             moveThres);
    // A single large shift is enough by itself; the distance test below is for slow drift that
    // stays under this limit.
    if (std::fabs(curU) > moveThres || std::fabs(curV) > moveThres) {
        mp->isRawImgMove = 1;
        return;
    }
    const std::vector<std::vector<double>>& accum = qpt->rawAccumTransVec;
    int hitCnt = 0;
    // The newest seven entries must all lie too far from initRaw on at least one axis. At a
    // distance limit of 80 and a start of 100, that means above 180 or below 20. The first entry
    // inside ends the walk, and a history shorter than seven cannot reach the count.
    for (; hitCnt < kHitFrames && hitCnt < static_cast<int>(accum.size()); ++hitCnt) {
        const size_t i = accum.size() - 1 - static_cast<size_t>(hitCnt);
        const bool outX = std::fabs(PairAt(accum, i, 0) - stb->initRaw[0]) > padThres;
        const bool outY = std::fabs(PairAt(accum, i, 1) - stb->initRaw[1]) > padThres;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,i:%zu,curRaw(%f,%f),initRaw(%f,%f),hitPadThres:%f,isOut:(%d,%d),hitCnt:%d",
                 stb->k, i, PairAt(accum, i, 0), PairAt(accum, i, 1), stb->initRaw[0], stb->initRaw[1], padThres, outX,
                 outY, hitCnt);
        if (!outX && !outY) break;
        // A change of zoom voids the hits, since the positions were compared with a start taken
        // before it.
        if (!IsFloatEqual(stb->zoomRatioCur, stb->zoomRatioPre)) {
            hitCnt = 0;
            break;
        }
    }
    mp->isRawImgMove = hitCnt == kHitFrames ? 1 : 0;
}

void JudgeImgMove(_stb_header_t* stb, QptParam* qpt, Dynamic2dParam* mp, int preStage, int curStage) {
    mp->isRawImgMove = 0;
    if (curStage != MOON_STATIC) return;
    if (preStage == MOON_STATIC) {
        GetImgHitAndMoveFlag(stb, StbFrameBack(stb, 0), qpt, mp);
        if (mp->isRawImgMove != 0) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,motionMode:%d,trans to isRawImgMove.", stb->k,
                     StbFrameBack(stb, 0)->outMotionMode);
        }
    } else {
        // On the frame that enters MOON_STATIC the position at window index nB becomes the
        // reference for the distance test of later frames. It comes from rawAccumTrans while the
        // test reads rawAccumTransVec, so both must use the same origin.
        const size_t nb = static_cast<size_t>(qpt->nB);
        stb->initRaw[0] = qpt::ToSingle(PairAt(qpt->rawAccumTrans, nb, 0));
        stb->initRaw[1] = qpt::ToSingle(PairAt(qpt->rawAccumTrans, nb, 1));
    }
}

void JudgeMacroImgMove(_stb_header_t* stb, QptParam* /*qpt*/, int /*preStage*/, int curStage, uint8_t& isRawImgMove) {
    isRawImgMove = 0;
    if (curStage != MOON_STATIC) return;
    const int isImgMoveFlag = CheckImgMove(stb, 0, 30.0f);
    // The gyro test starts only once the step number is more than 6 past img_num; before that the
    // image shift decides alone.
    bool isGyroMoveFlag = stb->k > stb->img_num + 6;
    for (int i = 0; isGyroMoveFlag && i < kMacroGyroFrames; ++i) {
        const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum + i);
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,idx:%d,pannX:%d,pannY:%d,cnt:%d", stb->k, i, f->pannStageX, f->pannStageY,
                 i);
        // Both axes must be panning in all five frames, counted back from the one oisDelayNum
        // behind the newest; the first frame that fails ends the loop with the flag cleared.
        isGyroMoveFlag = IsPanning(f->pannStageX) && IsPanning(f->pannStageY);
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isImgMoveFlag:%d,isGyroMoveFlag:%d", stb->k, isImgMoveFlag, isGyroMoveFlag);
    // Either sign is enough, so a large image shift counts even while the gyro shows no pan.
    isRawImgMove = (isImgMoveFlag != 0 || isGyroMoveFlag) ? 1 : 0;
    if (isRawImgMove != 0) EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,trans to isRawImgMove.", stb->k);
}
