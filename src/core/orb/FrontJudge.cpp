// Front-frame decision: the stream's recent FrontSelectInfo records and the front flags of the frame ring.
#include <algorithm>
#include <cmath>

#include "common/SlideWindow.h"
#include "core/orb/FrontSelect.h"
#include "logging/EisLog.h"

namespace {

// Decides whether the current frame counts as a front frame by comparing observed flow with gyro
// motion over recent records. JudgeFront first runs JudgeIsFrontProcess, which tries the change
// since an older record, then the spread difference from CalcFrontVectorStd, then the persistence
// of the mean difference; the first hit decides. Failing that, flags of earlier frames in the ring
// can still decide early in the stream. The records are read with the newest at the end, and the
// current one must stay out of the list until the decision is made, after which
// AdvanceFrontHistory passes it in.
constexpr int kHistoryTestLen = 12;        // records the change and spread tests need
constexpr int kPersistLen = 3;             // records the persistent-motion test looks at
constexpr float kChangeRateThres = 55.0f;  // pixels
constexpr float kStdDiffThres = 6.0f;
constexpr float kCmpThres = 7.5f;
constexpr int32_t kFlagHistoryLastK = 24;  // the ring's flags count during frames 0 .. 24
constexpr int kRecentFlags = 5;            // frames 0 .. 4 back
constexpr int kEarlierFirst = 5;           // frames 5 .. 14 back, each with the 8 before it
constexpr int kEarlierLast = 14;
constexpr int kEarlierSpan = 8;
constexpr int kEarlierCount = 3;

}  // namespace

void CalcFrontVectorStd(const std::vector<FrontSelectInfo>& history, int32_t m, FrontHistoryStats& out) {
    out = FrontHistoryStats{};
    const int size = static_cast<int>(history.size());
    const int used = std::max(0, std::min(m, size));
    if (used == 0) return;
    const FrontSelectInfo& e0 = history[static_cast<size_t>(size - used)];
    // The rounded magnitude of the first used record is the unit for both series. The floor of 1
    // prevents a division by zero when that record is nearly still.
    const float rx = std::max(std::round(std::fabs(e0.meanGyroX)), 1.0f);
    const float ry = std::max(std::round(std::fabs(e0.meanGyroY)), 1.0f);
    // Shifts the flow so that both series start from the same value. With gyro 10 and flow 7
    // first, then 12 and 5, the unit is 10 and the shift 3: gyro becomes 1.0, 1.2 and flow 1.0,
    // 0.8.
    const float dx = e0.meanGyroX - e0.meanFlowX;
    const float dy = e0.meanGyroY - e0.meanFlowY;
    std::vector<float> gx, gy, fx, fy;
    for (int i = size - used; i < size; ++i) {
        const FrontSelectInfo& e = history[static_cast<size_t>(i)];
        gx.push_back(e.meanGyroX / rx);
        gy.push_back(e.meanGyroY / ry);
        fx.push_back((e.meanFlowX + dx) / rx);
        fy.push_back((e.meanFlowY + dy) / ry);
    }
    auto meanStd = [used](const std::vector<float>& v, float& mean, float& sd) {
        float sum = 0.0f;
        for (float x : v) sum += x;
        mean = sum / static_cast<float>(used);
        float sq = 0.0f;
        for (float x : v) sq += (x - mean) * (x - mean);
        sd = std::sqrt(sq / static_cast<float>(used));
    };
    meanStd(gx, out.meanGyroX, out.stdGyroX);
    meanStd(gy, out.meanGyroY, out.stdGyroY);
    meanStd(fx, out.meanFlowX, out.stdFlowX);
    meanStd(fy, out.meanFlowY, out.stdFlowY);
    EIS_LOGD(SWITCH_GENERAL,
             "initDiff:(%f,%f),firstRatio:(%f,%f),meanGyroX:%f,meanGyroY:%f,meanFlowX:%f,meanFlowY:%f,stdGyroX:%f,"
             "stdGyroY:%f,stdFlowX:%f,stdFlowY:%f",
             dx, dy, rx, ry, out.meanGyroX, out.meanGyroY, out.meanFlowX, out.meanFlowY, out.stdGyroX, out.stdGyroY,
             out.stdFlowX, out.stdFlowY);
}

bool JudgeIsFrontProcess(const _stb_header_t* stb, const std::vector<FrontSelectInfo>& history, float cmpX, float cmpY,
                         float flowX, float flowY, float gyroX, float gyroY) {
    const int k = stb != nullptr ? stb->k : 0;
    const int size = static_cast<int>(history.size());
    // One record without valid gyro among the last twelve, or a shorter history, switches off the
    // first two tests; the third can still run.
    bool lastValid = size >= kHistoryTestLen;
    for (int i = size - kHistoryTestLen; lastValid && i < size; ++i) {
        lastValid = history[static_cast<size_t>(i)].gyroValid == 1;
    }
    if (lastValid) {
        const FrontSelectInfo& e = history[static_cast<size_t>(size - kHistoryTestLen)];
        // Change of the gyro motion minus change of the flow since the oldest of the twelve
        // records. Gyro going from 2 to 12 while flow goes from 5 to -50 gives 10 + 55 = 65, above
        // the limit of 55.
        const float rateX = (gyroX - e.meanGyroX) - (flowX - e.meanFlowX);
        const float rateY = (gyroY - e.meanGyroY) - (flowY - e.meanFlowY);
        const bool isX = std::fabs(rateX) > kChangeRateThres;
        const bool isY = std::fabs(rateY) > kChangeRateThres;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, 1st, changeRate diff(%f,%f),thres(%f),isXRateFront:%d,isYRateFront:%d", k,
                 rateX, rateY, kChangeRateThres, isX, isY);
        if (isX || isY) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, 1st isFront.", k);
            return true;
        }
        FrontHistoryStats s;
        CalcFrontVectorStd(history, kHistoryTestLen, s);
        // Both spreads are in the unit of the first used record, not in pixels, since
        // CalcFrontVectorStd divides by it.
        const bool isStdX = std::fabs(s.stdGyroX - s.stdFlowX) > kStdDiffThres;
        const bool isStdY = std::fabs(s.stdGyroY - s.stdFlowY) > kStdDiffThres;
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d, 2nd, gyro std:(%f,%f),flow std:(%f,%f),thres(%f),isXStdFront:%d,isYStdFront:%d", k,
                 s.stdGyroX, s.stdGyroY, s.stdFlowX, s.stdFlowY, kStdDiffThres, isStdX, isStdY);
        if (isStdX || isStdY) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, 2nd isFront.", k);
            return true;
        }
    }

    // Small differences on both axes end the decision here, whatever the older records show.
    if (std::fabs(cmpX) <= kCmpThres && std::fabs(cmpY) <= kCmpThres) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, 3rd pass. meanCmpDist:(%f,%f)", k, cmpX, cmpY);
        return false;
    }
    if (size < kPersistLen) return false;
    // The current frame is not in the history yet, so it casts the first vote by its sign; two
    // records of the same sign bring that counter to three.
    int xPos = std::fabs(cmpX) > kCmpThres && cmpX > 0.0f ? 1 : 0;
    int xNeg = std::fabs(cmpX) > kCmpThres && !(cmpX > 0.0f) ? 1 : 0;
    int yPos = std::fabs(cmpY) > kCmpThres && cmpY > 0.0f ? 1 : 0;
    int yNeg = std::fabs(cmpY) > kCmpThres && !(cmpY > 0.0f) ? 1 : 0;
    int examined = 0;
    // Runs from the oldest of the three records to the newest. A record without valid gyro ends
    // the walk before it is counted, and one with a small x ends it before its y is looked at.
    for (int i = size - kPersistLen; i < size; ++i) {
        const FrontSelectInfo& e = history[static_cast<size_t>(i)];
        if (e.gyroValid != 1) break;
        ++examined;
        if (std::fabs(e.meanCmpDistX) <= kCmpThres) break;
        (e.meanCmpDistX > 0.0f ? xPos : xNeg) += 1;
        if (std::fabs(e.meanCmpDistY) <= kCmpThres) break;
        (e.meanCmpDistY > 0.0f ? yPos : yNeg) += 1;
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d, 3rd, i:%d,gyroValidCnt:%d,meanCmpDistX:%f,meanCmpDistY:%f,thres:%f,XCnt:(%d,%d),"
                 "YCnt:(%d,%d)",
                 k, i, examined, e.meanCmpDistX, e.meanCmpDistY, kCmpThres, xPos, xNeg, yPos, yNeg);
    }
    const bool front = examined == kPersistLen - 1 && (xPos == 3 || xNeg == 3 || yPos == 3 || yNeg == 3);
    if (front) EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, 3rd isFront.", k);
    return front;
}

bool JudgeFront(_stb_header_t* stb, int32_t /*unused*/, const FrontSelectInfo& cur, float meanGyroX, float meanGyroY) {
    if (stb == nullptr) return false;
    if (JudgeIsFrontProcess(stb, stb->frontSelectList, cur.meanCmpDistX, cur.meanCmpDistY, cur.meanFlowX, cur.meanFlowY,
                            meanGyroX, meanGyroY)) {
        return true;
    }
    // The ring's flags are read in the first 25 frames of the stream; later the record tests
    // decide alone.
    if (stb->k > kFlagHistoryLastK || stb->frameRing == nullptr) return false;
    for (int j = 0; j < kRecentFlags; ++j) {
        if (StbFrameBack(stb, j)->isFront == 1) {
            EIS_LOGD(SWITCH_GENERAL, "due to history:%d,isFront = 1.", j);
            return true;
        }
    }
    // A window starts at a flagged frame and takes in the eight before it, so the search reaches
    // 22 frames back. Flags at 5, 7 and 12 back give a count of 3, which is enough.
    for (int h = kEarlierFirst; h <= kEarlierLast; ++h) {
        if (StbFrameBack(stb, h)->isFront != 1) continue;
        int count = 1;
        for (int b = h + 1; b <= h + kEarlierSpan; ++b) count += StbFrameBack(stb, b)->isFront == 1 ? 1 : 0;
        if (count >= kEarlierCount) {
            EIS_LOGD(SWITCH_GENERAL, "due to history:%d,addCnt:%d,isFront = 1.", h, count);
            return true;
        }
    }
    return false;
}

// Has to run after JudgeFront for the same frame, otherwise the current record would be compared
// with itself and vote twice in the persistence test.
void AdvanceFrontHistory(std::vector<FrontSelectInfo>& history, const FrontSelectInfo& info) {
    SlideWindow(history, info);
}
