// Per-frame motion detection of the stream.
#include "core/motion/MotionDetection.h"

#include <algorithm>
#include <cmath>

#include "core/debug/EisDebugDump.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"

namespace {
constexpr double kThetaStdScale = 0.015;  // radians of deviation per unit of gTStdCur

// Population deviation of one component over the last n entries of a history.
double TailStd(const MotionHistory& hist, int n, int comp) {
    const int size = static_cast<int>(hist.size());
    // A history shorter than n is used whole instead of being refused.
    n = std::min(n, size);
    if (n < 1) return 0.0;
    double mean = 0.0;
    double sd = 0.0;
    // Starts at the oldest of the last n entries: with 150 entries and n = 36 that is index 114.
    WindowMeanStd(hist.data() + (size - n), n, comp, &mean, &sd);
    return sd;
}

// Keeps the last rate as the first of the next frame's list, so CountShakes also sees a sign
// change between two frames. Lists of one or no entry stay as they are.
void CutToLast(std::vector<double>& v) {
    if (v.size() >= 2) v.erase(v.begin(), v.end() - 1);
}
}  // namespace

// The window ends offset entries before the newest. With 150 entries, n = 36 and offset = 6 it
// covers indices 108 to 143.
void CalGyroRMSE(const MotionHistory& hist, int n, int offset, double& stdX, double& stdY) {
    const int size = static_cast<int>(hist.size());
    const int begin = size - offset - n;
    // Unlike TailStd, a window that doesn't fit is refused with zeros, not shortened. The last
    // test catches a negative offset, which would read past the end.
    if (n < 1 || begin < 0 || size - offset > size) {
        stdX = 0.0;
        stdY = 0.0;
        return;
    }
    const std::array<double, 3>* entries = hist.data() + begin;
    double meanX = 0.0;
    double meanY = 0.0;
    WindowMeanStd(entries, n, 0, &meanX, &stdX);
    WindowMeanStd(entries, n, 1, &meanY, &stdY);
    EIS_LOGD(SWITCH_GENERAL, "tmpMean:(%f,%f),stdXY:(%f,%f)", meanX, meanY, stdX, stdY);
}

void PrepareMotionData(MotionParam* motion, const MotionHistory& velHist, const MotionHistory& thetaHist,
                       const MotionHistory& frameThetaHist, const std::vector<double>& frameRates, int axis,
                       int /*unused*/) {
    // Axis 1 reads component 0 and axis 2 component 1 for both statistics. Any other axis takes
    // its deviations from component 0 but its velocity sum from component 2.
    const int stdComp = axis == 2 ? 1 : 0;
    const int sumComp = axis == 1 ? 0 : (axis == 2 ? 1 : 2);
    // Only this deviation is scaled: 0.03 rad becomes 2.0. gTStdDelay stays in radians, the unit
    // of the kPanStd limits it is compared with.
    motion->gTStdCur = static_cast<float>(TailStd(thetaHist, kThetaStdLen, stdComp) / kThetaStdScale);
    motion->gTStdDelay = static_cast<float>(TailStd(frameThetaHist, kFrameThetaStdLen, stdComp));
    float sum = 0.0f;
    const int size = static_cast<int>(velHist.size());
    // Adds signed rates without a time step, so opposite movements cancel: twelve rates of 0.15
    // give 1.8, six of each sign give 0. A shorter history adds what it has.
    for (int i = std::max(size - kVelSumLen, 0); i < size; ++i) sum += static_cast<float>(velHist[i][sumComp]);
    motion->gVSum = sum;
    motion->shakeNum = CountShakes(frameRates.data(), static_cast<int>(frameRates.size()));
    EIS_LOGD(SWITCH_GENERAL, "cur shakeNum[%d]:%d", axis, motion->shakeNum);
    EIS_LOGD(SWITCH_GENERAL, "frameGyroNum:%d,stdLen:%d,velLen:%d,gTStdCur:%f,gTStdDelay:%f,gVSum:%f",
             kFrameThetaStdLen, kThetaStdLen, kVelSumLen, motion->gTStdCur, motion->gTStdDelay, motion->gVSum);
}

void DecidePanningFlagAndRatioByMotionData(MotionParam motion, float zoom, int modeFlag, bool& flagApproach,
                                           bool& flagPanning, float& inStepRatio, float& ratio2, int& direction,
                                           int /*unused*/) {
    DecidePanningFlagAndRatio(motion.gTStdCur, motion.gTStdDelay, motion.gVSum, zoom, modeFlag, flagApproach,
                              flagPanning, inStepRatio, ratio2, direction);
}

// Combines the statistics already in cur with the stage and counters of prev, and writes the new
// stage data into cur. PrepareMotionData must therefore have filled cur first.
void GetPanningModeByMotion(int /*unused*/, MotionParam* cur, const MotionParam& prev, float zoom, int modeFlag,
                            int /*unused2*/, int hand) {
    const MotionParam copy = *cur;
    // DecidePanningFlagAndRatio sets these flags but doesn't clear them, so both must start false
    // on every call.
    bool flagApproach = false;
    bool flagPanning = false;
    float inStepRatio = 1.0f;
    float ratio2 = copy.ratio2;
    int direction = copy.direction;
    DecidePanningFlagAndRatioByMotionData(copy, zoom, modeFlag, flagApproach, flagPanning, inStepRatio, ratio2,
                                          direction, 0);
    // Works on copies, because prev is the earlier frame's record and must keep its own stage and
    // counters.
    int stage = prev.pannStage;
    float inCounter = prev.panningInCounter;
    float exitCounter = prev.panningExitCounter;
    float stepRatio = copy.stepRatio;
    DecidePanningStage(stage, flagApproach, flagPanning, hand, stepRatio, inStepRatio, inCounter, exitCounter);
    cur->pannStage = stage;
    cur->panningInCounter = inCounter;
    cur->panningExitCounter = exitCounter;
    cur->ratio2 = ClipValue(ratio2, 0.0f, 1.0f);
    cur->unitRatio = 1.0f;
    cur->stepRatio = ClipValue(stepRatio, 0.0f, 1.0f);
    cur->inStepRatio = inStepRatio;
    cur->direction = direction;
    cur->reservedByte = 0;
}

void RunMotionDetection(int /*k*/, int modeFlag, const MotionDetectParam* param, MotionParam* curX, MotionParam* curY,
                        const MotionParam& prevX, const MotionParam& prevY, float zoom, int hand) {
    // The two axes run independently; each needs its statistics in place before its stage step
    // reads them.
    PrepareMotionData(curX, param->velHist, param->thetaHist, param->frameThetaHist, param->frameGyroVecX, 1, 0);
    GetPanningModeByMotion(0, curX, prevX, zoom, modeFlag, 0, hand);
    PrepareMotionData(curY, param->velHist, param->thetaHist, param->frameThetaHist, param->frameGyroVecY, 2, 0);
    GetPanningModeByMotion(0, curY, prevY, zoom, modeFlag, 0, hand);
}

// Collects the shake counts of up to 50 frames, newest first as JudgeAxisPann expects, and judges
// each axis alone.
void JudgeGyroPannMode(_stb_header_t* stb, bool& transX, bool& transY, bool& isPannX, bool& isPannY) {
    int32_t shakeX[kPannRejudgeFrames] = {};
    int32_t shakeY[kPannRejudgeFrames] = {};
    const int frames = std::min(std::max(stb->k, 0), kPannRejudgeFrames);
    for (int i = 0; i < frames; ++i) {
        const StbFrameInfo* f = StbFrameBack(stb, i);
        shakeX[i] = f->motionParamX.shakeNum;
        shakeY[i] = f->motionParamY.shakeNum;
    }
    int cntX = 0;
    int cntY = 0;
    int posX = 0;
    int posY = 0;
    int reCntX = 0;
    int reCntY = 0;
    JudgeAxisPann(shakeX, stb->k, &transX, &isPannX, &cntX, &posX, 'X', &reCntX);
    JudgeAxisPann(shakeY, stb->k, &transY, &isPannY, &cntY, &posY, 'Y', &reCntY);
    EIS_LOGD(SWITCH_GENERAL, "cntXY:(%d,%d),shakePosXY:(%d,%d)", cntX, cntY, posX, posY);
    // The four flags are already final here; this return only skips the summary log.
    if (stb->k < kPannJudgeFrames) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d < len(%d),early returned.", stb->k, kPannJudgeFrames);
        return;
    }
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,total cnt:(%d,%d),transFlag:(%d,%d),reJudge:(%d,%d),reCnt:(%d,%d),isPannFlag:(%d,%d)", stb->k,
             cntX, cntY, transX, transY, cntX == 1, cntY == 1, reCntX, reCntY, isPannX, isPannY);
}

void GetMotionMode(_stb_header_t* stb) {
    if (stb->motionDetectParam == nullptr || stb->frameRing == nullptr) return;
    StbFrameInfo* newest = StbFrameBack(stb, 0);
    const StbFrameInfo* prev = StbFrameBack(stb, 1);
    MotionModeInput in{};
    // Feeds back the previous frame's confirmed mode, which DecideMotionMode needs to hold a pan
    // or count a change.
    in.lastMode = stb->k == 0 ? 0 : prev->outMotionMode;
    // The average spans img_num + 6 frames but at most k. With img_num 4 that is 10 frames, or 3
    // when k is 3.
    const int b = std::min(std::max(stb->img_num, 0) + 6, stb->k);
    if (stb->k == 0 || b < 1) {
        in.avgX = newest->motionParamX.gTStdCur;
        in.avgY = newest->motionParamY.gTStdCur;
    } else {
        float sx = 0.0f;
        float sy = 0.0f;
        for (int i = 0; i < b; ++i) {
            sx += StbFrameBack(stb, i)->motionParamX.gTStdCur;
            sy += StbFrameBack(stb, i)->motionParamY.gTStdCur;
        }
        in.avgX = sx / static_cast<float>(b);
        in.avgY = sy / static_cast<float>(b);
    }
    const int32_t stageX = newest->motionParamX.pannStage;
    const int32_t stageY = newest->motionParamY.pannStage;
    in.isMoveX = stageX == 2 || stageX == 3;
    in.isMoveY = stageY == 2 || stageY == 3;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,motionStageXY:(%d,%d),isMoveX:%d,isModeY:%d", stb->k, stageX, stageY,
             in.isMoveX, in.isMoveY);
    in.onTripod = newest->deviceOnTripod != 0;
    // On a tripod the pan and reversal flags keep the false values of the zero-initialised input.
    if (!in.onTripod) JudgeGyroPannMode(stb, in.transX, in.transY, in.isPannX, in.isPannY);
    MotionDetectParam& m = *stb->motionDetectParam;
    // DecideMotionMode works on this copy, so the three counters must be written back afterwards;
    // otherwise no mode change could gather its confirming frames.
    MotionModeState state{m.lastCntMode, m.modeInCnt, m.pannOutCnt};
    DecideMotionMode(in, &state, &newest->outMotionMode, &newest->outMotionDirect);
    m.lastCntMode = state.lastCntMode;
    m.modeInCnt = state.modeInCnt;
    m.pannOutCnt = state.pannOutCnt;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,xyStd:(%f,%f),final outMotionMode:%d,outMotionDirect:%d", stb->k, in.avgX,
             in.avgY, newest->outMotionMode, newest->outMotionDirect);
}

// Updates the statistics and stages of the frame oisDelayNum back, then the mode of the newest
// frame, then trims the rate lists. Answers 0 without the detection state or the frame ring,
// otherwise what SaveHandMotion returns.
extern "C" int RunMotionDetectionProcess(_stb_header_t* stb) {
    if (stb == nullptr || stb->motionDetectParam == nullptr || stb->frameRing == nullptr) return 0;
    StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    // The frame just before f supplies the stage to continue from. The cast comes before the
    // addition, so the sum can't overflow int.
    StbFrameInfo* p = StbFrameBack(stb, static_cast<int64_t>(stb->oisDelayNum) + 1);
    // The first frame has no real predecessor, so the stage machine is made to start from stage 0
    // with empty counters.
    if (stb->k == 0) {
        for (MotionParam* m : {&p->motionParamX, &p->motionParamY}) {
            m->pannStage = 0;
            m->panningInCounter = 0.0f;
            m->panningExitCounter = 0.0f;
        }
    }
    // The final 0 is hand, which sets both the entry and exit limits of the stage machine to 3.
    RunMotionDetection(stb->k, f->isSuperMarco, stb->motionDetectParam, &f->motionParamX, &f->motionParamY,
                       p->motionParamX, p->motionParamY, stb->zoomRatioCurVis, 0);
    f->pannStageX = f->motionParamX.pannStage;
    f->pannStageY = f->motionParamY.pannStage;
    // Must follow the detection above, since it reads the stages, deviations and shake counts
    // stored in the frames.
    GetMotionMode(stb);
    MotionDetectParam& m = *stb->motionDetectParam;
    // Trimming waits until CountShakes has used the rates. The X list decides for both, so Y is
    // left whole when X has fewer than two entries.
    if (m.frameGyroVecX.size() >= 2) {
        CutToLast(m.frameGyroVecX);
        CutToLast(m.frameGyroVecY);
    }
    EIS_LOGD(SWITCH_GENERAL, "gTStdCur:%f,", f->motionParamX.gTStdCur);
    return SaveHandMotion(stb, f);
}
