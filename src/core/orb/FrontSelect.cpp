// Foreground/background classification: observed motion of each pair against the gyro prediction, four flagging
// stages bounded by a share of the pairs, and the split of the frame's pairs.
#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "core/debug/EisDebugDump.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/EisUtils.h"
#include "core/orb/FrontSelect.h"
#include "logging/EisLog.h"

namespace {

// Separates the matched pairs of a frame into background, which moves as the gyro predicts, and
// foreground, which does not. FilterOrbKPByGyro drives the work: FrontPointsFilterProcess builds
// statistics, asks JudgeFront about the frame and runs up to four flagging stages, after which
// flagged pairs leave the frame. The stages share one flag list indexed by pair number, and no
// stage clears a flag. Sorted lists carry the pair number in their entries, so a rank is not a
// pair number. Statistics cover unflagged pairs and must be recomputed after flagging.
constexpr float kAbsDiffThres = 20.0f;    // stage 1 and the mean-safe test, pixels
constexpr float kStd2ndThres = 5.0f;      // stage 2 spread limit
constexpr float kDiff2ndThres = 10.0f;    // stage 2 motion limit
constexpr float kGyroStdThres = 1.0f;     // a wider gyro spread makes the prediction unreliable
constexpr float kGyroMeanThres = 20.0f;   // ... and so does a larger mean gyro motion
constexpr int32_t kMinPairs = 5;          // pairs the classification needs, also the least left by stages 3, 4
constexpr float kNeedDeleteThres = 5.0f;  // gyro against flow mean difference that calls for stages 2 to 4
constexpr float kBigMeanThres = 5.0f;     // Cmp mean that calls for the next stage
constexpr float kAngleMargin = 5.0f;      // stage 4 threshold margin
constexpr float kHalfPiF = 1.5707964f;
constexpr float kQuarterPiF = 0.7853982f;
constexpr CVPointsDumpType kCvpForeground = 4;

// The stages return this count as their result, so it includes flags set before the stage ran, not
// just the new ones.
int32_t CountFlags(const std::vector<int32_t>& flags, int32_t n) {
    int32_t c = 0;
    for (int32_t i = 0; i < n; ++i) c += flags[static_cast<size_t>(i)] == 1 ? 1 : 0;
    return c;
}

// The lookup goes through the stored index because the lists are sorted and the position of an
// entry says nothing about its pair.
bool Unflagged(const std::vector<int32_t>& flags, const PointXY& p) { return flags[static_cast<size_t>(p.index)] == 0; }

void Flag(std::vector<int32_t>& flags, const PointXY& p) { flags[static_cast<size_t>(p.index)] = 1; }

// The value of larger magnitude, the stored one on a tie.
float Larger(float stored, float current) { return std::fabs(current) > std::fabs(stored) ? current : stored; }

// The sum is formed in double and rounded to float once, at the end.
float AddTwoPi(float a) { return static_cast<float>(static_cast<double>(a) + kAnglePi + kAnglePi); }

PointXY Entry(int32_t i, float v) { return PointXY{i, static_cast<double>(v)}; }

}  // namespace

// Share of the pairs that may be flagged, chosen so that about ten stay: n times the ratio is n -
// 10. 40 pairs give 0.75 and a limit of 30; ten or fewer give 0.
float CalcDeleteRatio(int32_t n) { return ClipValue(1.0f - 10.0f / static_cast<float>(n), 0.0f, 1.0f); }

// Expects angles as atan2 returns them, where quadrants 2 and 3 meet at the cut between pi and
// -pi. A value outside that range falls through to 4.
int32_t GetAngleQuadrant(float angle) {
    const double a = angle;
    if (angle >= 0.0f && angle <= kQuadrantBound) return 1;
    if (angle > kQuadrantBound && a <= kAnglePi) return 2;
    if (a >= -kAnglePi && angle <= -kQuadrantBound) return 3;
    return 4;
}

bool IsAngleValid(float a, float b1, float b2) {
    double x = a;
    double lo = b1;
    const double hi = b2;
    // A range from quadrant 3 to a positive angle is taken to run across the cut at pi, so
    // negative values move up a full turn. With b1 = -3.0 and b2 = 2.5 the range becomes 2.5 to
    // 3.283; an angle of -3.1 becomes 3.183 and lies inside, while 0 lies outside.
    if (GetAngleQuadrant(b1) == 3 && b2 > 0.0f) {
        lo += kAngleTwoPi;
        if (x < 0.0) x += kAngleTwoPi;
    }
    return x >= std::min(lo, hi) && x <= std::max(lo, hi);
}

// Mean and population deviation over the entries whose pair is unflagged. If none is left both
// results are zero, which the later threshold tests read as a small difference.
void CalcVectorStdDist(const std::vector<PointXY>& list, const std::vector<int32_t>& flags, float& mean, float& std) {
    float sum = 0.0f;
    int32_t c = 0;
    for (const PointXY& p : list) {
        if (!Unflagged(flags, p)) continue;
        sum = static_cast<float>(static_cast<double>(sum) + p.value);
        ++c;
    }
    if (c == 0) {
        mean = 0.0f;
        std = 0.0f;
        return;
    }
    mean = sum / static_cast<float>(c);
    float sq = 0.0f;
    for (const PointXY& p : list) {
        if (!Unflagged(flags, p)) continue;
        const float d = static_cast<float>(p.value - static_cast<double>(mean));
        sq = std::fma(d, d, sq);
    }
    std = std::sqrt(sq / static_cast<float>(c));
}

// The spread is the mean squared deviation, with no root taken, unlike the deviation from
// CalcVectorStdDist. Frame 0 and a list without unflagged entries give zero for both results.
void CalcVectorStdAngle(int32_t k, const std::vector<PointXY>& list, const std::vector<int32_t>& flags, float& mean,
                        float& spread) {
    mean = 0.0f;
    spread = 0.0f;
    if (k == 0) return;
    float sum = 0.0f;
    int32_t c1 = 0;
    std::vector<float> q3;
    for (const PointXY& p : list) {
        if (!Unflagged(flags, p)) continue;
        const float a = static_cast<float>(p.value);
        // Quadrant 3 angles are kept apart because they may be close neighbours of quadrant 2
        // angles across the cut. Whether they must be unwrapped is decided after the plain mean is
        // known.
        if (GetAngleQuadrant(a) == 3) {
            q3.push_back(a);
        } else {
            sum = static_cast<float>(static_cast<double>(sum) + a);
            ++c1;
        }
    }
    const int32_t total = c1 + static_cast<int32_t>(q3.size());
    if (total < 1) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, meanCnt:%d, early returned.", k, c1);
        return;
    }
    // Without quadrant 3 angles no value lies just past the cut, so plain averaging works. c1
    // equals the total here and is at least 1.
    if (q3.empty()) {
        mean = sum / static_cast<float>(c1);
        EIS_LOGD(SWITCH_GENERAL, "we don't have points at Q3.");
        float sq = 0.0f;
        for (const PointXY& p : list) {
            if (!Unflagged(flags, p)) continue;
            const float d = static_cast<float>(p.value - static_cast<double>(mean));
            sq += d * d;
        }
        spread = sq / static_cast<float>(c1);
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,final meanAngle:%f, meanCnt:%d,stdAngle:%f", k, mean, c1, spread);
        return;
    }
    float all = sum;
    for (float a : q3) all += a;
    const float m0 = all / static_cast<float>(total);
    // A plain mean in quadrant 2 shows that the angles gather near pi, so the quadrant 3 ones get
    // a full turn added. Angles 3.0, four times 3.1 and -3.1 have a plain mean of 2.05; with -3.1
    // read as 3.183 the mean becomes 3.097.
    if (GetAngleQuadrant(m0) == 2) {
        EIS_LOGD(SWITCH_GENERAL, "total mean is at Q2.");
        float unwrapped = sum;
        float q3Sum = 0.0f;
        for (size_t i = 0; i < q3.size(); ++i) {
            const float u = AddTwoPi(q3[i]);
            if (i == 0) EIS_LOGD(SWITCH_GENERAL, "in Q3,ori angle:%f,change angle:%f", q3[i], u);
            unwrapped += u;
            q3Sum += u;
        }
        EIS_LOGD(SWITCH_GENERAL, "Q3 zone's meanAngle:%f,quadrant3Cnt:%d", q3Sum / static_cast<float>(q3.size()),
                 static_cast<int>(q3.size()));
        mean = unwrapped / static_cast<float>(total);
        // Unwrapped values can push the mean past pi, so it is brought back into the range
        // GetAngleQuadrant expects.
        if (static_cast<double>(mean) > kAnglePi)
            mean = static_cast<float>(static_cast<double>(mean) - kAnglePi - kAnglePi);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "total mean is not at Q2.");
        mean = m0;
    }
    const int32_t meanQuadrant = GetAngleQuadrant(mean);
    if (meanQuadrant == 2) {
        EIS_LOGD(SWITCH_GENERAL, "Calc Std, mean angle at Q2.");
    } else if (meanQuadrant == 3) {
        EIS_LOGD(SWITCH_GENERAL, "Calc Std, mean angle at Q3.");
    } else {
        EIS_LOGD(SWITCH_GENERAL, "Calc Std, mean angle at Q1/Q4.");
    }
    float sq = 0.0f;
    for (size_t i = 0; i < list.size(); ++i) {
        const PointXY& p = list[i];
        if (!Unflagged(flags, p)) continue;
        const float a = static_cast<float>(p.value);
        float d = a - mean;
        // Deviations need the same unwrapping as the mean. For a mean of 3.1 and an angle of -3.1
        // the difference is 3.183 - 3.1 = 0.083 instead of -6.2.
        if (meanQuadrant == 2 && GetAngleQuadrant(a) == 3) {
            d = AddTwoPi(a) - mean;
            if (i % 50 == 0) {
                EIS_LOGD(SWITCH_GENERAL, "i:%d, calc std, ori q3 angle:%f,change angle:%f,diff:%f", static_cast<int>(i),
                         a, AddTwoPi(a), d);
            }
        } else if (meanQuadrant == 3 && GetAngleQuadrant(a) == 2) {
            // The mirrored case: the mean lies past the cut, so the mean is the value that gets
            // the full turn.
            d = a - AddTwoPi(mean);
            if (i % 50 == 0) {
                EIS_LOGD(SWITCH_GENERAL, "i:%d, calc std, ori q3 mean angle:%f,change mean angle:%f.diff:%f",
                         static_cast<int>(i), mean, AddTwoPi(mean), d);
            }
        } else if ((meanQuadrant == 2 || meanQuadrant == 3) && i % 50 == 0) {
            EIS_LOGD(SWITCH_GENERAL, "i:%d, calc std, cur angle:%f,mean angle:%f", static_cast<int>(i), a, mean);
        }
        sq += d * d;
    }
    spread = sq / static_cast<float>(total);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,final meanAngle:%f,meanCnt:%d,stdAngle:%f", k, mean, total, spread);
}

// Fills the lists and statistics the stages work on. Flags already set on entry are respected by
// the statistics, but flagged pairs still get list entries, so the lists hold n entries whatever
// the flags say.
void CalculatePointStatistic(int32_t k, int32_t n, const OrbResult& frame, const OrbResult& predict,
                             FrontPointLists& lists, const std::vector<int32_t>& flags, FrontPointStats& stats,
                             FrontSelectInfo& info) {
    std::vector<PointXY>* all[] = {&lists.cmpX,    &lists.cmpY,  &lists.cmpAngle, &lists.gtX,      &lists.gtY,
                                   &lists.gtAngle, &lists.flowX, &lists.flowY,    &lists.flowAngle};
    for (std::vector<PointXY>* l : all) l->assign(static_cast<size_t>(n), PointXY{0, 0.0});
    lists.flowVector.assign(static_cast<size_t>(n), FeaturePoint{0.0f, 0.0f});
    for (int32_t i = 0; i < n; ++i) {
        const float x1 = frame.preX[i], y1 = frame.preY[i];
        const float x2 = frame.curX[i], y2 = frame.curY[i];
        const float wx = predict.curX[i], wy = predict.curY[i];
        const size_t s = static_cast<size_t>(i);
        // Cmp is observed minus predicted position, gt the motion the gyro predicts and flow the
        // observed motion, hence cmp = flow - gt. For a point going from x 100 to 110 with a
        // prediction of 104, gt is 4, flow 10 and cmp 6.
        const float cx = x2 - wx, cy = y2 - wy;
        const float gx = wx - x1, gy = wy - y1;
        const float fx = x2 - x1, fy = y2 - y1;
        lists.cmpX[s] = Entry(i, cx);
        lists.cmpY[s] = Entry(i, cy);
        lists.cmpAngle[s] = Entry(i, std::atan2(cy, cx));
        lists.gtX[s] = Entry(i, gx);
        lists.gtY[s] = Entry(i, gy);
        lists.gtAngle[s] = Entry(i, std::atan2(gy, gx));
        lists.flowX[s] = Entry(i, fx);
        lists.flowY[s] = Entry(i, fy);
        lists.flowAngle[s] = Entry(i, std::atan2(fy, fx));
        lists.flowVector[s] = FeaturePoint{fx, fy};
        if (i % 50 == 0) {
            EIS_LOGD(SWITCH_GENERAL, "[%d] x1Ori:(%f,%f),x1Warp:(%f,%f),x2Ori:(%f,%f)", i, x1, y1, wx, wy, x2, y2);
        }
    }
    // The stages depend on this order: stage 1 takes entry 0 as the largest difference and stage 2
    // stops at the first small rank. The angle lists must stay unsorted, because stage 4 looks up
    // flowAngle by pair number.
    for (std::vector<PointXY>* l : {&lists.cmpX, &lists.cmpY, &lists.flowX, &lists.flowY}) {
        std::stable_sort(l->begin(), l->end(), CompGreater());
    }
    for (int32_t i = 0; i < std::min(n, 10); ++i) {
        const size_t s = static_cast<size_t>(i);
        EIS_LOGD(SWITCH_GENERAL,
                 "i:%d,ptCmpXSorted:(%d,%f),ptCmpYSorted:(%d,%f),ptFlowXSorted:(%d,%f),ptFlowYSorted:(%d,%f),"
                 "ptGyroXSorted:(%d,%f),ptGyroYSorted:(%d,%f)",
                 i, lists.cmpX[s].index, lists.cmpX[s].value, lists.cmpY[s].index, lists.cmpY[s].value,
                 lists.flowX[s].index, lists.flowX[s].value, lists.flowY[s].index, lists.flowY[s].value,
                 lists.gtX[s].index, lists.gtX[s].value, lists.gtY[s].index, lists.gtY[s].value);
    }
    CalcVectorStdDist(lists.flowX, flags, stats.meanFlowX, stats.stdFlowX);
    CalcVectorStdDist(lists.flowY, flags, stats.meanFlowY, stats.stdFlowY);
    CalcVectorStdDist(lists.gtX, flags, stats.meanGtX, stats.stdGtX);
    CalcVectorStdDist(lists.gtY, flags, stats.meanGtY, stats.stdGtY);
    CalcVectorStdDist(lists.cmpX, flags, stats.meanCmpX, stats.stdCmpX);
    CalcVectorStdDist(lists.cmpY, flags, stats.meanCmpY, stats.stdCmpY);
    CalcVectorStdAngle(k, lists.gtAngle, flags, stats.gtAngleMean, stats.gtAngleSpread);
    EIS_LOGD(SWITCH_GENERAL,
             "[GT]dist mean:(%f,%f),std:(%f,%f);angle mean:%f,std:%f;[Flow]dist mean:(%f,%f),std:(%f,%f)",
             stats.meanGtX, stats.meanGtY, stats.stdGtX, stats.stdGtY, stats.gtAngleMean, stats.gtAngleSpread,
             stats.meanFlowX, stats.meanFlowY, stats.stdFlowX, stats.stdFlowY);
    EIS_LOGD(SWITCH_GENERAL, "[Cmp]dist mean:(%f,%f),std:(%f,%f)", stats.meanCmpX, stats.meanCmpY, stats.stdCmpX,
             stats.stdCmpY);
    // Tells the history tests that this record holds statistics. It is set before
    // FrontPointsFilterProcess checks how reliable the gyro is, and that check does not take it
    // back.
    info.gyroValid = 1;
    info.meanGyroX = stats.meanGtX;
    info.meanGyroY = stats.meanGtY;
    info.meanFlowX = stats.meanFlowX;
    info.meanFlowY = stats.meanFlowY;
    info.meanCmpDistX = stats.meanCmpX;
    info.meanCmpDistY = stats.meanCmpY;
}

int32_t FrontSelectionByEliminateDiff1st(int32_t n, FrontPointStats& stats, std::vector<int32_t>& flags,
                                         const FrontPointLists& lists, FrontSelectInfo& info) {
    // Entry 0 stands for the largest difference of its axis, so two small values mean there is
    // nothing to flag. The list must not be empty; the caller has already turned away frames with
    // fewer than five pairs.
    if (std::fabs(lists.cmpX[0].value) <= kAbsDiffThres && std::fabs(lists.cmpY[0].value) <= kAbsDiffThres) {
        EIS_LOGD(SWITCH_GENERAL, "cmp max diff:(%f,%f)<=diff thres(%f), no 1st", lists.cmpX[0].value,
                 lists.cmpY[0].value, kAbsDiffThres);
        return CountFlags(flags, n);
    }
    // This stage has no share limit: a pair more than 20 pixels off on either axis is flagged,
    // however many there are. The two axes are sorted separately, so one rank usually names two
    // different pairs.
    for (int32_t k = 0; k < n; ++k) {
        const PointXY& px = lists.cmpX[static_cast<size_t>(k)];
        const PointXY& py = lists.cmpY[static_cast<size_t>(k)];
        if (std::fabs(px.value) > kAbsDiffThres) {
            Flag(flags, px);
            EIS_LOGD(SWITCH_GENERAL, "1st delete,i:%d,deleteDiffX:%f,thresX(%f),deleIdx:%d;", k, px.value,
                     kAbsDiffThres, px.index);
        }
        if (std::fabs(py.value) > kAbsDiffThres) {
            Flag(flags, py);
            EIS_LOGD(SWITCH_GENERAL, "1st delete,i:%d,deleteDiffY:%f,thresX(%f),deleIdx:%d;", k, py.value,
                     kAbsDiffThres, py.index);
        }
    }
    CalcVectorStdDist(lists.cmpX, flags, stats.meanCmpX, stats.stdCmpX);
    CalcVectorStdDist(lists.cmpY, flags, stats.meanCmpY, stats.stdCmpY);
    CalcVectorStdDist(lists.flowX, flags, stats.meanFlowX, stats.stdFlowX);
    CalcVectorStdDist(lists.flowY, flags, stats.meanFlowY, stats.stdFlowY);
    // The record keeps the flow mean of larger magnitude from before and after this stage, while
    // stats takes the new value. A strong foreground motion thus stays visible to JudgeFront after
    // its pairs are flagged.
    info.meanFlowX = Larger(info.meanFlowX, stats.meanFlowX);
    info.meanFlowY = Larger(info.meanFlowY, stats.meanFlowY);
    EIS_LOGD(SWITCH_GENERAL, "after 1st, meanCmpDist(%f,%f), stdCmpDist(%f,%f),meanFlowDist(%f,%f), stdFlowDist(%f,%f)",
             stats.meanCmpX, stats.meanCmpY, stats.stdCmpX, stats.stdCmpY, stats.meanFlowX, stats.meanFlowY,
             stats.stdFlowX, stats.stdFlowY);
    return CountFlags(flags, n);
}

int32_t FrontSelectionByMinimizeStd2nd(int32_t n, int32_t isAllDelete, float deleteRatio, int32_t deleteCnt,
                                       const FrontPointLists& lists, std::vector<int32_t>& flags,
                                       const FrontPointStats& stats) {
    // Flagging is skipped when flow and difference are both tight on both axes and the mean
    // difference stays below 20 pixels, since no group of pairs then stands out.
    const bool stdFine = stats.stdFlowX < kStd2ndThres && stats.stdFlowY < kStd2ndThres &&
                         std::fabs(stats.meanCmpX) < kAbsDiffThres && std::fabs(stats.meanCmpY) < kAbsDiffThres &&
                         stats.stdCmpX <= kStd2ndThres && stats.stdCmpY <= kStd2ndThres;
    if (stdFine) {
        EIS_LOGD(SWITCH_GENERAL, "Cmp distX std:(%f,%f), unvalid thres(%f),isCmpStdValid:%d,isStdFine:%d,no need 2nd.",
                 stats.stdCmpX, stats.stdCmpY, kStd2ndThres, 1, 1);
        return CountFlags(flags, n);
    }
    int32_t t = 0;
    // Working copies: stats is read-only here, so the caller has to recompute its own values after
    // this stage.
    float sx = stats.stdCmpX, sy = stats.stdCmpY;
    float mx = stats.meanCmpX, my = stats.meanCmpY;
    for (int32_t k = 0; k < n; ++k) {
        const PointXY& px = lists.cmpX[static_cast<size_t>(k)];
        const PointXY& py = lists.cmpY[static_cast<size_t>(k)];
        // With sorted lists, two small values at this rank mean that later ranks are small too.
        // When isAllDelete is set the walk continues, though the 10 pixel tests below still hold
        // for each flag.
        if (isAllDelete == 0 && std::fabs(px.value) <= kDiff2ndThres && std::fabs(py.value) <= kDiff2ndThres) {
            EIS_LOGD(SWITCH_GENERAL, "isAllDelete:%d,diff < thres(%f),stop 2nd delete.", isAllDelete, kDiff2ndThres);
            break;
        }
        // An axis contributes while its own spread is above 5. The spread is the one from the last
        // refresh, so it can be a few ranks old.
        if (sx > kStd2ndThres && Unflagged(flags, px) && std::fabs(px.value) > kDiff2ndThres) {
            Flag(flags, px);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "2nd delete,i:%d,deleteDiffX:%f,thresX(%f),deleIdx:%d;", k, px.value,
                     kDiff2ndThres, px.index);
        }
        // The flag is read again after the x step, so a pair found on both axes at the same rank
        // is counted once in t.
        if (sy > kStd2ndThres && Unflagged(flags, py) && std::fabs(py.value) > kDiff2ndThres) {
            Flag(flags, py);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "2nd delete,i:%d,deleteDiffY:%f,thresY(%f),deleIdx:%d;", k, py.value,
                     kDiff2ndThres, py.index);
        }
        // The spread is refreshed at ranks 0, 5, 10 and so on, and only once something has been
        // flagged, because a refresh walks both lists.
        if (k % 5 == 0 && t >= 1) {
            CalcVectorStdDist(lists.cmpX, flags, mx, sx);
            CalcVectorStdDist(lists.cmpY, flags, my, sy);
            const bool stdValid = sx <= kStd2ndThres && sy <= kStd2ndThres;
            EIS_LOGD(SWITCH_GENERAL,
                     "2nd delete,i:%d,tmpCnt:%d,deleteDiff:(%f,%f),after cmp mean(%f,%f),std(%f,%f),isStdValid:%d", k,
                     t, px.value, py.value, mx, my, sx, sy, stdValid);
            // The share limit is looked at only on a refresh, so the count can pass it by several
            // pairs. With 40 pairs and a ratio of 0.75 the walk ends at the first refresh that
            // finds more than 30 flags; a ratio of 1 removes the limit.
            if (stdValid || static_cast<float>(deleteCnt + t) > static_cast<float>(n) * deleteRatio) {
                EIS_LOGD(SWITCH_GENERAL, "stop 2nd delete.isStdValid:%d or deleCnt enough.", stdValid);
                break;
            }
        }
    }
    return CountFlags(flags, n);
}

int32_t FrontSelectionByStd3nd(int32_t n, int32_t isAllDelete, float deleteRatio, int32_t keepLeast, int32_t deleteCnt,
                               const FrontPointLists& lists, std::vector<int32_t>& flags, const FrontPointStats& stats,
                               uint8_t& isCntValid, uint8_t& isCmpDistValid) {
    // Both answers go back to the caller, and the one on the spread is passed on to stage 4. The
    // least number of pairs is compared once on entry; inside the loop deleteRatio is the limit.
    isCntValid = n - deleteCnt >= keepLeast ? 1 : 0;
    // One axis with a spread of at most 10 is enough, since the thresholds below are derived from
    // these spreads.
    isCmpDistValid = stats.stdCmpX <= kDiff2ndThres || stats.stdCmpY <= kDiff2ndThres ? 1 : 0;
    if (isCmpDistValid == 0 || isCntValid == 0) {
        EIS_LOGD(SWITCH_GENERAL, "Cmp dist std(%f,%f) valid thres(%f), isCntValid(%d),no 3rd.", stats.stdCmpX,
                 stats.stdCmpY, kStd2ndThres, isCntValid);
        return CountFlags(flags, n);
    }
    // The smaller of the two mean differences widens both thresholds, then the clip bounds them. A
    // spread of 6 with means of 8 and 5 gives 11, which stays 11 in the normal range of 10 to 15
    // but is cut to 10 when isAllDelete is set.
    const float a = std::min(std::fabs(stats.meanCmpX), std::fabs(stats.meanCmpY));
    const float low = isAllDelete != 0 ? 5.0f : 10.0f;
    const float high = isAllDelete != 0 ? 10.0f : 15.0f;
    const float thrX = ClipValue(stats.stdCmpX + a, low, high);
    const float thrY = ClipValue(stats.stdCmpY + a, low, high);
    EIS_LOGD(SWITCH_GENERAL, "Thres for 3rd, max cmpDiffX:%f,cmpDiffY:%f", thrX, thrY);
    int32_t t = 0;
    for (int32_t k = 0; k < n; ++k) {
        const PointXY& px = lists.cmpX[static_cast<size_t>(k)];
        const PointXY& py = lists.cmpY[static_cast<size_t>(k)];
        if (std::fabs(px.value) >= thrX && Unflagged(flags, px)) {
            Flag(flags, px);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "3rd delete,idx:%d,diffX(%f) is larger than thresX(%f)", px.index, px.value, thrX);
        }
        if (std::fabs(py.value) >= thrY && Unflagged(flags, py)) {
            Flag(flags, py);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "3rd delete,idx:%d,diffY(%f) is larger than thresY(%f)", py.index, py.value, thrY);
        }
        // Checked after each rank, which can add two flags, so the total ends at most two above
        // the point where it still fitted: with a limit of 30 the walk stops at 31 or 32 when it
        // began below the limit.
        if (static_cast<float>(deleteCnt + t) > static_cast<float>(n) * deleteRatio) {
            EIS_LOGD(SWITCH_GENERAL, "cnt enough, stop 3rd delete.");
            break;
        }
    }
    return CountFlags(flags, n);
}

int32_t FrontSelectionByAngleStd4nd(int32_t n, int32_t isAllDelete, float margin, float deleteRatio, int32_t keepLeast,
                                    int32_t deleteCnt, const FrontPointLists& lists, std::vector<int32_t>& flags,
                                    const FrontPointStats& stats, uint8_t& isCntValid, uint8_t isCmpDistValid,
                                    float angleMean, float angleSpread) {
    float c = angleMean;
    // A wide spread makes the average of the single angles meaningless, so the direction of the
    // mean gyro motion replaces it. The negated comparison sends a NaN spread this way too.
    if (!(angleSpread <= kHalfPiF)) {
        c = std::atan2(stats.meanGtY, stats.meanGtX);
        EIS_LOGD(SWITCH_GENERAL, "gyro angle std(%f) > valid thres(%f), use mean angle(%f) to select.", angleSpread,
                 kHalfPiF, c);
    }
    isCntValid = n - deleteCnt >= keepLeast ? 1 : 0;
    // Runs only for frames where everything may be flagged, where stage 3 found a usable spread
    // and where enough pairs are left.
    if (isCmpDistValid == 0 || isAllDelete == 0 || isCntValid == 0) {
        EIS_LOGD(SWITCH_GENERAL, "isCmpDistValid:%d,isCntValid(%d),isAllDelete(%d),no need 4th", isCmpDistValid,
                 isCntValid, isAllDelete);
        return CountFlags(flags, n);
    }
    const float thrX = ClipValue(stats.stdCmpX + margin, 5.0f, 10.0f);
    const float thrY = ClipValue(stats.stdCmpY + margin, 5.0f, 10.0f);
    // Half width of the accepted directions, from 45 to 90 degrees on either side of the centre. A
    // spread of zero, as the caller passes, gives 45.
    const float h = ClipValue(angleSpread, kQuarterPiF, kHalfPiF);
    float upper = c + h;
    float lower = c - h;
    // At most one end can leave the range of -pi to pi, because the half width is no more than
    // half pi. For a centre of 3.0 and a half width of 0.785 the upper end 3.785 becomes -2.498
    // and the lower stays 2.215.
    if (static_cast<double>(upper) > kAnglePi) {
        upper = static_cast<float>(static_cast<double>(upper) - kAngleTwoPi);
    } else if (static_cast<double>(lower) < -kAnglePi) {
        lower = static_cast<float>(static_cast<double>(lower) + kAngleTwoPi);
    }
    const float lo = std::min(upper, lower);
    const float hi = std::max(upper, lower);
    EIS_LOGD(SWITCH_GENERAL, "unvalid thres for 4th,needJudge DiffX:%f,DiffY:%f,angle thres:(%f,%f)", thrX, thrY, lo,
             hi);
    // After wrapping, the smaller number is the far end of the window, so the accepted part lies
    // outside lo to hi. In the example above the test becomes 2.215 to 3.785 with negative angles
    // raised by a full turn; -3.0 reads as 3.283 and is inside.
    const bool crossesPi = GetAngleQuadrant(lo) == 3 && hi > 0.0f;
    auto inside = [&](double a) {
        if (crossesPi) {
            const double x = a < 0.0 ? a + kAngleTwoPi : a;
            return x >= hi && x <= static_cast<double>(lo) + kAngleTwoPi;
        }
        return a >= lo && a <= hi;
    };
    int32_t t = 0;
    for (int32_t k = 0; k < n; ++k) {
        const PointXY& px = lists.cmpX[static_cast<size_t>(k)];
        const PointXY& py = lists.cmpY[static_cast<size_t>(k)];
        // The angle belongs to the pair, not to the rank, so it is fetched by index from the
        // unsorted list.
        const double angleX = lists.flowAngle[static_cast<size_t>(px.index)].value;
        // A large difference alone is not enough here: a pair whose observed motion points the way
        // the gyro does is kept, even if its length is off.
        if (std::fabs(px.value) >= thrX && Unflagged(flags, px) && !inside(angleX)) {
            Flag(flags, px);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "4th delete, idx:%d, diffX(%f) is out thresX(%f),angle(%f) is off range(%f,%f)",
                     px.index, px.value, thrX, angleX, lo, hi);
        }
        const double angleY = lists.flowAngle[static_cast<size_t>(py.index)].value;
        if (std::fabs(py.value) >= thrY && Unflagged(flags, py) && !inside(angleY)) {
            Flag(flags, py);
            ++t;
            EIS_LOGD(SWITCH_GENERAL, "4th delete, idx:%d, diffY(%f) is out thresY(%f),angle(%f) is off range(%f,%f)",
                     py.index, py.value, thrY, angleY, lo, hi);
        }
        if (static_cast<float>(deleteCnt + t) > static_cast<float>(n) * deleteRatio) {
            EIS_LOGD(SWITCH_GENERAL, "cnt enough, stop 4th delete.");
            break;
        }
    }
    return CountFlags(flags, n);
}

// Returns 0 after a classification and 1 when the frame is left unclassified. Flags are changed in
// place, and out and info may already be filled on a return of 1, so the caller has to look at the
// result before using the flags.
int32_t FrontPointsFilterProcess(_stb_header_t* stb, OrbResult& frame, const OrbResult& predict,
                                 std::vector<int32_t>& flags, FrontMotionOutputs& out, FrontSelectInfo& info,
                                 uint8_t& gyroChecked) {
    if (stb == nullptr) return 1;
    const int32_t k = stb->k;
    // The first frame has no earlier frame its pairs could be compared with.
    if (k < 1) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d < 1, early returned.", k);
        return 1;
    }
    const int32_t n = frame.matchedNum;
    // The loops below index flags, frame and predict with the same pair number, so the lengths
    // have to cover n before anything is read.
    if (n < 0 || n > kOrbMaxMatches || static_cast<int64_t>(flags.size()) < n || predict.matchedNum < n) {
        EIS_LOGE("stb->k:%d, %d matches need as many flags (%zu) and predictions (%d), not classified.", k, n,
                 flags.size(), predict.matchedNum);
        return 1;
    }
    float deleteRatio = CalcDeleteRatio(n);
    int32_t deleteCnt = CountFlags(flags, n);
    EIS_LOGD(SWITCH_GENERAL, "\n=============================Start of B/F Classification=============================");
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, filter front points base on %d matches", k, n);

    FrontPointLists lists;
    FrontPointStats stats{};
    CalculatePointStatistic(k, n, frame, predict, lists, flags, stats, info);
    SaveGyroWarpStd(stb, stats.meanGtX, stats.meanGtY, stats.stdGtX, stats.stdGtY, stats.meanFlowX, stats.meanFlowY,
                    stats.stdFlowX, stats.stdFlowY);
    // Stored before the reliability checks, so a caller gets the whole-frame means even when the
    // classification stops there.
    out.meanGyroX = stats.meanGtX;
    out.meanGyroY = stats.meanGtY;
    out.meanFlowX = stats.meanFlowX;
    out.meanFlowY = stats.meanFlowY;

    // The prediction is the yardstick for the stages. If it varies by more than 1 pixel across the
    // points, or its mean exceeds 20 pixels on either axis, differences from it say little about
    // the scene.
    const bool gyroStdBad = stats.stdGtX > kGyroStdThres || stats.stdGtY > kGyroStdThres;
    const bool gyroDistBad = std::fabs(stats.meanGtX) > kGyroMeanThres || std::fabs(stats.meanGtY) > kGyroMeanThres;
    if (gyroStdBad || gyroDistBad) {
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d, gyro isGyroStdUnValid(%d),isGyroDistUnValid(%d),not reliable,early returned.", k,
                 gyroStdBad, gyroDistBad);
        return 1;
    }
    gyroChecked = 1;
    // Comes after the statistics on purpose of order: small frames still deliver their means and
    // history record, but no flags. It also ensures that the stages find at least one list entry.
    if (n < kMinPairs) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, matchNum(%d) is too small for thres(%d), early returned.", k, n,
                 kMinPairs);
        return 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "isGyroStdUnValid:%d,isGyroDistUnValid:%d,deleteRatio:%f", gyroStdBad, gyroDistBad,
             deleteRatio);

    // Stage 1 works on copies of the flow means, so the outputs keep the values before it.
    deleteCnt = FrontSelectionByEliminateDiff1st(n, stats, flags, lists, info);
    EIS_LOGD(SWITCH_GENERAL, "[*]1st absolute select, delteCnt:%d", deleteCnt);
    // Stage 1 lowers the mean difference by flagging its outliers, so the record keeps the larger
    // magnitude of before and after. This has to happen before JudgeFront, which reads these
    // fields.
    info.meanCmpDistX = Larger(info.meanCmpDistX, stats.meanCmpX);
    info.meanCmpDistY = Larger(info.meanCmpDistY, stats.meanCmpY);

    // Uses the history without the current record, which FilterOrbKPByGyro passes in after this
    // function returns.
    const bool isFront = JudgeFront(stb, 0, info, stats.meanGtX, stats.meanGtY);
    if (stb->frameRing != nullptr) StbFrameBack(stb, stb->img_num)->isFront = isFront ? 1 : 0;
    // One axis within 20 pixels is enough to count as safe.
    const bool isMeanSafe = std::fabs(stats.meanCmpX) <= kAbsDiffThres || std::fabs(stats.meanCmpY) <= kAbsDiffThres;
    // A front frame, or a mean difference still large on both axes after stage 1, lifts the share
    // limit: with a ratio of 1 the count cannot exceed n, so the later stages are free to flag the
    // whole frame.
    if (!(isMeanSafe && !isFront)) {
        deleteRatio = 1.0f;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isMeanSafe(%d),isFront(%d),we can delete all pts now.", k, isMeanSafe,
                 isFront);
    }
    // Compares the gyro mean with the flow mean after stage 1. If the remaining pairs follow the
    // gyro within 5 pixels on both axes, stages 2 to 4 are skipped.
    const bool needDelete = std::fabs(stats.meanGtX - stats.meanFlowX) > kNeedDeleteThres ||
                            std::fabs(stats.meanGtY - stats.meanFlowY) > kNeedDeleteThres;
    // Implies a deleteRatio of 1, because its second part is the same condition that lifted the
    // limit above.
    const bool isAllDelete = needDelete && (isFront || !isMeanSafe);

    if (needDelete) {
        deleteCnt = FrontSelectionByMinimizeStd2nd(n, isAllDelete ? 1 : 0, deleteRatio, deleteCnt, lists, flags, stats);
        EIS_LOGD(SWITCH_GENERAL, "[*]till 2nd absolute select, needDelete:%d,delteCnt:%d", needDelete, deleteCnt);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "[*]2nd absolute select passed.");
    }
    // Brings stats up to date with the flags, which stages 3 and 4 need for their thresholds, and
    // lets the record grow towards the largest mean difference seen. The answer is whether either
    // axis is still more than 5 pixels off; after a skipped stage the values simply stay the same.
    auto recompute = [&]() {
        CalcVectorStdDist(lists.cmpX, flags, stats.meanCmpX, stats.stdCmpX);
        CalcVectorStdDist(lists.cmpY, flags, stats.meanCmpY, stats.stdCmpY);
        info.meanCmpDistX = Larger(info.meanCmpDistX, stats.meanCmpX);
        info.meanCmpDistY = Larger(info.meanCmpDistY, stats.meanCmpY);
        return std::fabs(stats.meanCmpX) > kBigMeanThres || std::fabs(stats.meanCmpY) > kBigMeanThres;
    };
    const bool big2 = recompute();
    EIS_LOGD(SWITCH_GENERAL, "[Diff]after 2nd selection,cmp dist mean:(%f,%f),std:(%f,%f)", stats.meanCmpX,
             stats.meanCmpY, stats.stdCmpX, stats.stdCmpY);

    // Both stay zero if stage 3 is skipped. Stage 4 needs the second one from stage 3, so the
    // order of the two calls matters.
    uint8_t isCntValid = 0;
    uint8_t isCmpDistValid = 0;
    // Each stage runs only if the previous one left a large mean difference, so a frame that
    // already agrees with the gyro loses no more pairs.
    if (needDelete && big2) {
        deleteCnt = FrontSelectionByStd3nd(n, isAllDelete && big2 ? 1 : 0, deleteRatio, kMinPairs, deleteCnt, lists,
                                           flags, stats, isCntValid, isCmpDistValid);
        EIS_LOGD(SWITCH_GENERAL, "[*]till 3rd relative selection, delteCnt:%d", deleteCnt);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "[*]3rd relative selection passed.");
    }
    const bool big3 = recompute();
    EIS_LOGD(SWITCH_GENERAL, "[Diff]after 3rd selection,cmp dist mean:(%f,%f),std:(%f,%f)", stats.meanCmpX,
             stats.meanCmpY, stats.stdCmpX, stats.stdCmpY);

    // The zero spread keeps gtAngleMean as the centre and gives the narrowest direction window, 45
    // degrees to either side. That mean dates from before stage 1, as the gyro statistics are not
    // recomputed.
    if (needDelete && big2 && big3) {
        deleteCnt = FrontSelectionByAngleStd4nd(n, isAllDelete && big2 && big3 ? 1 : 0, kAngleMargin, deleteRatio,
                                                kMinPairs, deleteCnt, lists, flags, stats, isCntValid, isCmpDistValid,
                                                stats.gtAngleMean, 0.0f);
        EIS_LOGD(SWITCH_GENERAL, "[*]till 4th relative select, delteCnt:%d", deleteCnt);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "[*]4th relative selection passed.");
    }
    if (n - deleteCnt <= 4) EIS_LOGD(SWITCH_GENERAL, "[*]points too small");

    // Mean flow of the pairs that stay unflagged, the background's motion. With no pair left both
    // means are zero, and the function still reports a finished classification.
    float stdFlowX = 0.0f, stdFlowY = 0.0f;
    CalcVectorStdDist(lists.flowX, flags, out.backMeanFlowX, stdFlowX);
    CalcVectorStdDist(lists.flowY, flags, out.backMeanFlowY, stdFlowY);
    EIS_LOGD(SWITCH_GENERAL, "final [GT]dist mean:(%f,%f),std:(%f,%f);[Flow]dist mean:(%f,%f),std:(%f,%f)",
             stats.meanGtX, stats.meanGtY, stats.stdGtX, stats.stdGtY, out.backMeanFlowX, out.backMeanFlowY, stdFlowX,
             stdFlowY);
    EIS_LOGD(SWITCH_GENERAL, "=============================End of B/F Classification=============================");
    if (deleteCnt == n) EIS_LOGD(SWITCH_GENERAL, "Front selection left no feature map!!!\n");
    return 0;
}

// Returns false once the pairs have been split and true when the frame keeps its pairs. flags is
// taken by value, so the stages mark a private copy and the caller's list does not change.
bool FilterOrbKPByGyro(_stb_header_t* stb, FrontSelectInfo& info, std::vector<int32_t> flags, const OrbResult& predict,
                       bool dumpFront, int32_t& frontCnt, FrontMotionOutputs& out) {
    if (stb == nullptr || stb->frameRing == nullptr) return true;
    OrbResult& frame = StbFrameBack(stb, 0)->orbResult;
    const int32_t k = stb->k;
    const int32_t n = frame.matchedNum;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,orbFrameResult.matchedNum:%d,orbFrameResultFront.matchedNum:%d", k, n,
             predict.matchedNum);
    // Checked before the allocation and the history update, so a frame with mismatched lengths
    // leaves out, info and the history untouched.
    if (n < 0 || n > kOrbMaxMatches || static_cast<int64_t>(flags.size()) < n || predict.matchedNum < n) {
        EIS_LOGE("stb->k:%d, %d matches need as many flags (%zu) and predictions (%d), not classified.", k, n,
                 flags.size(), predict.matchedNum);
        return true;
    }
    // The non-throwing form turns a failed allocation into an unsplit frame.
    std::unique_ptr<OrbResult> front(new (std::nothrow) OrbResult);
    if (front == nullptr) {
        EIS_LOGE("stb->k:%d, no memory for the foreground record.", k);
        return true;
    }
    front->matchedNum = 0;
    uint8_t gyroChecked = 0;
    const int32_t ret = FrontPointsFilterProcess(stb, frame, predict, flags, out, info, gyroChecked);
    // Placed after the classification because JudgeFront compares against earlier records, and
    // before the result is tested so that an unclassified frame also enters the history.
    AdvanceFrontHistory(stb->frontSelectList, info);
    if (ret != 0) {
        // Without a split the whole frame counts as background, so its flow means take the place
        // of the background means.
        out.backMeanFlowX = out.meanFlowX;
        out.backMeanFlowY = out.meanFlowY;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,origin matchedNum:%d, frontCnt:%d,backCnt:%d", k, n, frontCnt, 0);
        return true;
    }
    // The foreground record holds at most kOrbMaxMatches pairs, whatever index the caller starts from.
    frontCnt = std::max(frontCnt, 0);
    int32_t back = 0;
    // Background pairs are moved forward within the frame's own arrays. That cannot overwrite an
    // unread pair, because back is never larger than i: with flags 0, 1, 0 pair 0 stays and pair 2
    // moves to slot 1.
    for (int32_t i = 0; i < n; ++i) {
        if (flags[static_cast<size_t>(i)] == 1) {
            // The foreground record takes its positions from predict, so it holds the gyro's
            // predicted points, not the observed ones. Past the capacity a flagged pair is not
            // recorded but still leaves the frame.
            if (frontCnt < kOrbMaxMatches) {
                front->preX[frontCnt] = predict.preX[i];
                front->preY[frontCnt] = predict.preY[i];
                front->curX[frontCnt] = predict.curX[i];
                front->curY[frontCnt] = predict.curY[i];
                ++frontCnt;
            }
        } else {
            frame.preX[back] = frame.preX[i];
            frame.preY[back] = frame.preY[i];
            frame.curX[back] = frame.curX[i];
            frame.curY[back] = frame.curY[i];
            ++back;
        }
    }
    // Set after the loop, which runs over the old count. Entries from back onward keep stale
    // values and no longer belong to the frame; zero is possible when every pair was flagged.
    frame.matchedNum = back;
    front->matchedNum = frontCnt;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,origin matchedNum:%d, frontCnt:%d,backCnt:%d", k, n, frontCnt, back);
    // Needs matchedNum to be set first, since the record is handed over whole.
    if (dumpFront) SaveCvpPts(stb, *front, kCvpForeground);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,final gyro select frontNum:%d from origin matchNum:%d,frontRate:%f", k,
             frontCnt, predict.matchedNum,
             static_cast<float>(frontCnt) / static_cast<float>(std::max(predict.matchedNum, 1)));
    return false;
}
