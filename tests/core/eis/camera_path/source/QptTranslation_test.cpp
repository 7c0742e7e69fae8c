// Translation path: the two per-axis programs built from the windows, the hold, the fallback to the raw path,
// and the window updates around the solve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "support/PathTestStream.h"
#include "core/eis/camera_path/source/QptTranslation.h"
#include "support/LogCapture.h"

namespace {

using pathtest::kLen;
using pathtest::kNb;
using pathtest::PathStream;

// The solver stops at eps 1e-3: x lies within a few 1e-3 pixels of the exact optimum; equality rows far closer.
constexpr double kOptimumTol = 5e-3;
// A zero pad makes two one-sided rows, met only within eps_abs + eps_rel times the path's scale (7 pixels here).
constexpr double kZeroPadTol = 1e-2;

const std::vector<double> kRamp = {0.0, 1.5, 2.25, 4.0, 4.5, 6.75, 7.0};
const std::vector<double> kStep = {0.0, 0.0, 0.0, 0.0, 2.0, 2.0, 2.0};

struct SmoothCase {
    std::string name;
    bool firstPeriod;
    std::vector<double> rawU, rawV;
    float pads[4];                   // left, right, top, bottom
    double contU[2], contV[2];       // smoAccumTrans entries 5 and 6 (continuity of frames 4 and 5)
    std::vector<int32_t> fixed;      // isTransFixeds
    std::vector<double> expU, expV;  // exact optima (qpt_reference.py; zero pads: the raw path)
};

void PrintTo(const SmoothCase& c, std::ostream* os) { *os << c.name; }

// Weights 1, 10, 50, 200 on both axes.
void SetWeights(QptParam& q) {
    HandheldCurveQptParam& h = q.handheldQptParam;
    h.qrU = h.qrV = 1.0f;
    h.q1U = h.q1V = 10.0f;
    h.q2 = 50.0f;
    h.q3 = 200.0f;
    h.nB = kNb;
}

const std::vector<double> kFirstPeriodRamp = {2.000000000, 2.569439159, 3.135752801, 3.694169346,
                                              4.235466011, 4.750000000, 5.230961541};
const std::vector<double> kContinuityRamp = {2.000000000, 2.636627530, 3.308281321, 4.014666502,
                                             4.750000000, 5.500000000, 6.235376630};
const std::vector<double> kContinuityFixedRamp = {-0.457382002, 0.874803522, 2.250000000, 3.610063984,
                                                  4.750000000,  5.500000000, 5.925336386};
const std::vector<double> kBindStep = {-0.233459126, -0.250000000, 0.051435126, 0.750000000,
                                       1.750000000,  2.463578611,  2.750000000};

const SmoothCase kSmoothCases[] = {
    {"FirstPeriodNoEqualities",
     true,
     kRamp,
     kStep,
     {2, 2, 0.75f, 0.25f},
     {0, 0},
     {0, 0},
     {},
     kFirstPeriodRamp,
     kBindStep},
    {"ContinuityRows",
     false,
     kRamp,
     kRamp,
     {2, 2, 2, 2},
     {4.75, 5.5},
     {4.75, 5.5},
     {},
     kContinuityRamp,
     kContinuityRamp},
    {"ContinuityAndFixedFrame",
     false,
     kRamp,
     kRamp,
     {2, 2, 2, 2},
     {4.75, 5.5},
     {4.75, 5.5},
     {0, 0, 1, 0, 0, 0, 0},
     kContinuityFixedRamp,
     kContinuityFixedRamp},
    // A flag of 2 pins nothing: only flags equal to 1 make rows.
    {"FlagTwoPinsNothing",
     false,
     kRamp,
     kRamp,
     {2, 2, 2, 2},
     {4.75, 5.5},
     {4.75, 5.5},
     {0, 0, 2, 0, 0, 0, 0},
     kContinuityRamp,
     kContinuityRamp},
    {"ZeroPadsKeepRaw", true, kStep, kRamp, {0, 0, 0, 0}, {0, 0}, {0, 0}, {}, kStep, kRamp},
    // Negative pads count as 0 instead of inverting the bounds.
    {"NegativePadsKeepRaw", true, kStep, kRamp, {-3, -1, -2, -5}, {0, 0}, {0, 0}, {}, kStep, kRamp},
};

class SmoothWindow : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothWindow, SolutionMatchesTheExactOptimum) {
    const SmoothCase& c = GetParam();
    PathStream s;
    s.qpt.is1stQptSeg = c.firstPeriod ? 1 : 0;
    s.SetRaw(c.rawU, c.rawV);
    SetWeights(s.qpt);
    s.SetPads(c.pads[0], c.pads[1], c.pads[2], c.pads[3]);
    s.qpt.smoAccumTrans[5] = {c.contU[0], c.contV[0]};
    s.qpt.smoAccumTrans[6] = {c.contU[1], c.contV[1]};
    if (!c.fixed.empty()) s.qpt.isTransFixeds = c.fixed;
    ruvov3test::LogCapture log;
    qpt::Smooth2dRawAccumTransByQpt(s.stb.get(), &s.qpt);
    EXPECT_EQ(log.Count("osqp run lub failed"), 0u);
    for (int j = 0; j < kLen; ++j) {
        const double tol = c.name.find("Pads") != std::string::npos ? kZeroPadTol : kOptimumTol;
        EXPECT_NEAR(s.qpt.smoAccumTransAll[j][0], c.expU[j], tol) << "u of frame " << j;
        EXPECT_NEAR(s.qpt.smoAccumTransAll[j][1], c.expV[j], tol) << "v of frame " << j;
    }
    // The queue slid by one and took the output frame's solution.
    EXPECT_EQ(s.qpt.smoAccumTrans[5][0], c.contU[1]);
    EXPECT_EQ(s.qpt.smoAccumTrans[6][0], s.qpt.smoAccumTransAll[kNb][0]);
    EXPECT_EQ(s.qpt.smoAccumTrans[6][1], s.qpt.smoAccumTransAll[kNb][1]);
}

INSTANTIATE_TEST_SUITE_P(Windows, SmoothWindow, ::testing::ValuesIn(kSmoothCases),
                         [](const ::testing::TestParamInfo<SmoothCase>& row) { return row.param.name; });

TEST(GetQptRealBound, BoundsAreRawPlusAndMinusThePadsInSinglePrecision) {
    PathStream s;
    s.SetRaw({0.1, 0, 0, 0, 0, 0, 1e8 + 3}, {0.2, 0, 0, 0, 0, 0, -5});
    s.SetPads(1.0f, 2.0f, 3.0f, 4.0f);
    qpt::GetQptRealBound(s.stb.get(), &s.qpt, &s.qpt.handheldQptParam);
    EXPECT_EQ(s.qpt.boundX[0][0], static_cast<double>(1.1f));
    EXPECT_EQ(s.qpt.boundX[0][1], static_cast<double>(static_cast<float>(0.1 - 2.0)));
    EXPECT_EQ(s.qpt.boundY[0][0], static_cast<double>(static_cast<float>(0.2 + 3.0)));
    EXPECT_EQ(s.qpt.boundY[0][1], static_cast<double>(static_cast<float>(0.2 - 4.0)));
    EXPECT_EQ(s.qpt.boundX[6][0], 100000000.0);  // 1e8 + 4 rounds to a float spacing of 8
    EXPECT_EQ(s.qpt.boundY[6][1], -9.0);
}

// Continuity values outside the bounds make both programs infeasible: the raw path is delivered, never the
// solver's sentinel, and the output queue stays finite.
TEST(SmoothWindowFailure, InfeasibleWindowDeliversTheRawPath) {
    PathStream s;
    s.qpt.is1stQptSeg = 0;
    s.SetRaw(kRamp, kStep);
    SetWeights(s.qpt);
    s.SetPads(2, 2, 0.5f, 0.5f);
    s.qpt.smoAccumTrans[5] = {10.0, 40.0};
    s.qpt.smoAccumTrans[6] = {5.5, 2.0};
    ruvov3test::LogCapture log;
    qpt::Smooth2dRawAccumTransByQpt(s.stb.get(), &s.qpt);
    EXPECT_EQ(log.Count("osqp run lub failed"), 2u);
    for (int j = 0; j < kLen; ++j) {
        EXPECT_EQ(s.qpt.smoAccumTransAll[j][0], kRamp[j]);
        EXPECT_EQ(s.qpt.smoAccumTransAll[j][1], kStep[j]);
    }
    for (const std::vector<double>& e : s.qpt.smoAccumTrans) {
        EXPECT_TRUE(std::isfinite(e[0]) && std::isfinite(e[1]));
        EXPECT_LT(std::fabs(e[0]), 1e6);
    }
    EXPECT_EQ(s.qpt.smoAccumTrans[6][0], 7.0);
}

TEST(SmoothWindowFailure, OneInfeasibleAxisLeavesTheOtherSolved) {
    PathStream s;
    s.qpt.is1stQptSeg = 0;
    s.SetRaw(kRamp, kRamp);
    SetWeights(s.qpt);
    s.SetPads(2, 2, 2, 2);
    s.qpt.smoAccumTrans[5] = {10.0, 4.75};
    s.qpt.smoAccumTrans[6] = {5.5, 5.5};
    qpt::Smooth2dRawAccumTransByQpt(s.stb.get(), &s.qpt);
    for (int j = 0; j < kLen; ++j) {
        EXPECT_EQ(s.qpt.smoAccumTransAll[j][0], kRamp[j]);
        EXPECT_NEAR(s.qpt.smoAccumTransAll[j][1], kContinuityRamp[j], kOptimumTol);
    }
}

struct HoldCase {
    std::string name;
    int sensorId;
    float zoomVis;
    uint8_t zooming;
    int superMacro;
    int tripod;
    double lastSmoU;  // last entry of smoAccumTrans
    bool held;
    double heldU;  // the output frame's u when held
};

void PrintTo(const HoldCase& c, std::ostream* os) { *os << c.name; }

// Raw u ramp: output frame 7.0 with pads 2 ([5, 9]), previous output frame raw 6.75.
const HoldCase kHoldCases[] = {
    {"ZoomingKeepsTheOffset", 2, 1.0f, 1, 0, 0, 6.0, true, 7.0 - 0.75},
    {"HeldValueIsClampedToItsBound", 2, 1.0f, 1, 0, 0, 2.0, true, 5.0},
    {"TeleBelowFourHolds", 8, 3.9f, 1, 0, 0, 6.0, true, 6.25},
    {"TeleFromFourSmooths", 8, 4.0f, 1, 0, 0, 6.0, false, 0.0},
    {"SuperMacroOnTripodHolds", 8, 10.0f, 0, 1, 1, 7.5, true, 7.75},
    {"TripodAloneSmooths", 2, 1.0f, 0, 0, 1, 6.0, false, 0.0},
};

class ZoomTripodHold : public ::testing::TestWithParam<HoldCase> {};

TEST_P(ZoomTripodHold, OutputFrameKeepsThePreviousOffsetOnlyWhenHeld) {
    const HoldCase& c = GetParam();
    PathStream s;
    s.SetRaw(kRamp, kRamp);
    SetWeights(s.qpt);
    s.SetPads(2, 2, 2, 2);
    s.stb->sensorId = c.sensorId;
    s.stb->zoomRatioCurVis = c.zoomVis;
    s.Newest().frameChanged = c.zooming;
    s.Newest().isSuperMarco = c.superMacro;
    s.Newest().deviceOnTripod = c.tripod;
    s.qpt.smoAccumTrans[6] = {c.lastSmoU, 6.75};
    qpt::Smooth2dRawAccumTransByQpt(s.stb.get(), &s.qpt);
    if (c.held) {
        EXPECT_NEAR(s.qpt.smoAccumTransAll[kNb][0], c.heldU, 1e-6);
        EXPECT_NEAR(s.qpt.smoAccumTransAll[kNb][1], 7.0, 1e-6);
    } else {
        EXPECT_NEAR(s.qpt.smoAccumTransAll[kNb][0], kFirstPeriodRamp[kNb], kOptimumTol);
    }
    // Other frames keep the solution.
    EXPECT_NEAR(s.qpt.smoAccumTransAll[3][0], kFirstPeriodRamp[3], kOptimumTol);
    EXPECT_EQ(s.qpt.smoAccumTrans.back()[0], s.qpt.smoAccumTransAll[kNb][0]);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ZoomTripodHold, ::testing::ValuesIn(kHoldCases),
                         [](const ::testing::TestParamInfo<HoldCase>& row) { return row.param.name; });

TEST(ReAccumulate, FirstPeriodSumsTheWholeWindowLaterOnlyTheNewFrames) {
    PathStream s;
    for (int i = 0; i < kLen; ++i) s.qpt.rawDeltaTrans[i] = {1.0 + i, -0.5 * i};
    s.qpt.rawAccumTrans[0] = {100.0, 100.0};  // entry 0 keeps its value in the first period
    qpt::ReAccumulate2dRawAccumTrans(&s.qpt);
    const double firstU[kLen] = {100, 102, 105, 109, 114, 120, 127};
    for (int i = 0; i < kLen; ++i) EXPECT_EQ(s.qpt.rawAccumTrans[i][0], firstU[i]) << i;
    EXPECT_EQ(s.qpt.rawAccumTrans[6][1], 100.0 - 0.5 * 21);
    EXPECT_EQ(s.qpt.rawAccumTransVec.back()[0], 127.0);
    EXPECT_EQ(s.qpt.rawDeltaTransVec.back()[0], 7.0);

    // Later: the window slides, a changed older delta no longer matters, frame 6 = frame 5 + its delta.
    s.qpt.is1stQptSeg = 0;
    s.qpt.rawDeltaTrans[2] = {1000.0, 0.0};
    s.qpt.rawDeltaTrans[6] = {0.25, 1.0};
    qpt::ReAccumulate2dRawAccumTrans(&s.qpt);
    EXPECT_EQ(s.qpt.rawAccumTrans[0][0], 102.0);
    EXPECT_EQ(s.qpt.rawAccumTrans[5][0], 127.0);
    EXPECT_EQ(s.qpt.rawAccumTrans[6][0], 127.25);
    EXPECT_EQ(s.qpt.rawAccumTransVec.back()[0], 127.25);
    EXPECT_EQ(s.qpt.rawAccumTransVec[s.qpt.rawAccumTransVec.size() - 2][0], 127.0);
}

// Ten frames through the windows and the solve, the raw path shaking by 6 pixels against pads of 5: the
// smoothed value delivered for frame t is the one the solves of frames t + 1 and t + 2 keep for it (the
// continuity rows), and the queue of output values holds it for the frames after.
TEST(TranslationWindows, DeliveredValueIsKeptByTheNextTwoSolves) {
    PathStream s;
    s.stb->zoomRatioCurVis = 30.0f;  // a minimum pad of 5
    s.stb->zoomRatioCur = 30.0f * 1.105f;
    std::vector<std::vector<double>> delivered;
    std::vector<std::vector<std::vector<double>>> solutions;
    FrameFeatureInfo info(0, 0, 32, &s.qpt, false);
    double largest = 0.0;
    for (int t = 0; t < 10; ++t) {
        if (t > 0) s.NextFrame();
        s.Newest().eis3dEnable = 0;
        s.Newest().eis2dEnable = 1;
        const double du = t % 2 == 0 ? 6.0 : -5.0;
        const double dv = 0.5 * t - 2.0;
        s.qpt.UpdateRawDeltaTransLastInFirstOut({du, dv}, 0, {50.0f, 50.0f, 50.0f, 50.0f});
        qpt::ReAccumulate2dRawAccumTrans(&s.qpt);
        qpt::QptRun(s.stb.get(), &s.qpt);
        s.qpt.is1stQptSeg = 0;
        solutions.push_back(s.qpt.smoAccumTransAll);
        double cur[2];
        double old[2];
        double d = 0, a = 0, th = 0;
        qpt::GetPerSmoothedTransCurAndOld(info, cur, old, d, a, th, 0);
        delivered.push_back({old[0], old[1]});
        EXPECT_EQ(old[0], solutions[t][kNb][0]) << t;  // the output frame's smoothed value
        EXPECT_LE(std::fabs(cur[0] - old[0]), 5.0 + 1e-2) << t;
        largest = std::max(largest, std::fabs(cur[0] - old[0]));
    }
    // The raw path is not simply followed: the solve corrects it.
    EXPECT_GT(largest, 1.0);
    for (int t = 0; t + 2 < 10; ++t) {
        for (int axis = 0; axis < 2; ++axis) {
            EXPECT_NEAR(solutions[t + 1][kNb - 1][axis], delivered[t][axis], 2e-3) << "frame " << t << " axis " << axis;
            EXPECT_NEAR(solutions[t + 2][kNb - 2][axis], delivered[t][axis], 2e-3) << "frame " << t << " axis " << axis;
        }
    }
    // The queue of output values, newest last, holds the last seven delivered ones.
    for (int i = 0; i < kLen; ++i) EXPECT_EQ(s.qpt.smoAccumTrans[i][0], delivered[3 + i][0]) << i;
}

TEST(OutputQueue, TransOldIsTheValueJustOutputThenAZeroPair) {
    PathStream s;
    s.SetRaw(kRamp, kStep);
    s.qpt.smoAccumTrans.back() = {6.5, 1.5};
    s.qpt.isTransFixeds[kNb] = 1;
    qpt::FetchNfSmoothedTransOlds(&s.qpt);
    FrameFeatureInfo info(0, 0, 32, &s.qpt, false);
    double cur[2];
    double old[2];
    double d = -1, a = -1, t = -1;
    qpt::GetPerSmoothedTransCurAndOld(info, cur, old, d, a, t, 0);
    EXPECT_EQ(cur[0], 7.0);
    EXPECT_EQ(cur[1], 2.0);
    EXPECT_EQ(old[0], 6.5);
    EXPECT_EQ(old[1], 1.5);
    EXPECT_EQ(info.frameTransCur[0], 7.0);
    EXPECT_EQ(info.frameTransOld[1], 1.5);
    EXPECT_EQ(info.transFixedOut, 1);
    EXPECT_EQ(s.qpt.transOlds[0][0], 0.0);
    EXPECT_EQ(s.qpt.isTransFixedOlds[0], 0);
}

}  // namespace
