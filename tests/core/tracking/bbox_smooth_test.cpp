// Subject-box curves: the four programs against exact optima, the weight rules, the raw-curve intake, and the job
// on worker 3 with its hand-over in the next frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <vector>

#include "common/mthread.h"
#include "core/CameraPathProcess.h"
#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/QptTranslationWork.h"
#include "core/tracking/BboxSmooth.h"
#include "core/tracking/TrackingParam.h"
#include "ruvov3.h"
#include "support/LogCapture.h"
#include "support/LogMatch.h"
#include "support/RotationStream.h"
#include "support/StreamBuilder.h"

namespace {

constexpr int kLen = 7;
// The solver stops at eps_abs = eps_rel = 1e-3: inside the bounds it lands within a few hundredths of a pixel of
// the optimum, while an active bound is met only within eps_rel of the curve's scale (1000 pixels: 1 pixel).
// Equality rows are met far tighter.
constexpr double kOptimumTol = 0.05;
constexpr double kActiveBoundTol = 1.0;
constexpr double kEqualityTol = 1e-3;

struct Box {
    float cx, cy, w, h;
};

// A window of seven positions with the C interface's sizes: nB 6, n_f 1, n_j 2.
std::unique_ptr<QptParam> MakeQpt() { return std::make_unique<QptParam>(6, 1, 1, 1, 2, false); }

void SetRaw(QptParam& q, const std::vector<Box>& boxes, int isTracked = 1) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        q.bboxCenterRawpath[i] = BboxUXInfo{boxes[i].w, boxes[i].h, boxes[i].cx, boxes[i].cy, isTracked};
    }
}

// Weights (qrU, qrV, qrW, qrH, q1U, q1V, q1W, q1H, q2, q3), output position 5, the same room row at every position.
void SetCurve(QptParam& q, const float (&w)[10], const float* room) {
    TrackingCurveQptParam& t = q.trackingCurveQptParam;
    t.qrU = w[0];
    t.qrV = w[1];
    t.qrW = w[2];
    t.qrH = w[3];
    t.q1U = w[4];
    t.q1V = w[5];
    t.q1W = w[6];
    t.q1H = w[7];
    t.q2 = w[8];
    t.q3 = w[9];
    t.nB = kBboxOutputPos;
    for (std::vector<float>& row : t.trackingFixPadding) row.assign(room, room + 4);
}

const std::vector<Box> kMoving = {{1000.0f, 600.0f, 300.0f, 500.0f}, {1004.0f, 601.0f, 302.0f, 498.0f},
                                  {1009.0f, 603.5f, 301.0f, 503.0f}, {1015.0f, 602.0f, 305.0f, 501.0f},
                                  {1022.0f, 606.0f, 304.0f, 506.0f}, {1030.0f, 605.0f, 308.0f, 504.0f},
                                  {1039.0f, 609.5f, 307.0f, 509.0f}};
const std::vector<Box> kJump = {{1000.0f, 600.0f, 300.0f, 500.0f}, {1000.0f, 600.0f, 300.0f, 500.0f},
                                {1000.0f, 600.0f, 300.0f, 500.0f}, {1000.0f, 600.0f, 300.0f, 500.0f},
                                {1030.0f, 590.0f, 320.0f, 480.0f}, {1030.0f, 590.0f, 320.0f, 480.0f},
                                {1030.0f, 590.0f, 320.0f, 480.0f}};
constexpr float kStart[10] = {1.4f, 1.1f, 0.2f, 0.2f, 5.0f, 5.0f, 12.0f, 12.0f, 10.0f, 5.0f};
constexpr float kWide[4] = {60.0f, 60.0f, 60.0f, 60.0f};
constexpr float kTight[4] = {2.0f, 6.0f, 1.5f, 5.0f};  // a swap of below and above moves a bound by 4 pixels
// The last two smoothed boxes, which the continuity rows pin positions 3 and 4 to.
const Box kPrev[2] = {{1013.0f, 602.5f, 304.0f, 500.5f}, {1020.5f, 604.0f, 303.5f, 505.0f}};

struct ReferenceCase {
    const char* name;
    const std::vector<Box>* raw;
    const float* room;
    bool firstPeriod;
    float superPad;  // 0: not super mode
    int fixedPos;    // -1: none
    double tol;
    double optimum[4][kLen];  // U, V, W, H: bbox_curve_reference.py
};
void PrintTo(const ReferenceCase& c, std::ostream* os) { *os << c.name; }

const ReferenceCase kReferenceCases[] = {
    {"FirstPeriod", &kMoving, kWide, true, 0.0f, -1, kOptimumTol,
     {{1006.521173, 1009.397395, 1012.775439, 1016.608653, 1020.669587, 1024.656194, 1028.371559},
      {601.846261, 602.419579, 603.067784, 603.773506, 604.537549, 605.298175, 606.057146},
      {303.579832, 303.654713, 303.747296, 303.856460, 303.964917, 304.061901, 304.134880},
      {502.689080, 502.764352, 502.869251, 502.989939, 503.117448, 503.233000, 503.336930}}},
    {"Continuity", &kMoving, kWide, false, 0.0f, -1, kOptimumTol,
     {{1002.348976, 1004.524151, 1007.827918, 1013.000000, 1020.500000, 1026.730812, 1031.604321},
      {600.574542, 600.954908, 601.542939, 602.500000, 604.000000, 605.306070, 606.407241},
      {304.183538, 304.234170, 304.208550, 304.000000, 303.500000, 303.266723, 303.214558},
      {496.991376, 497.209199, 498.126678, 500.500000, 505.000000, 507.510937, 508.540958}}},
    {"ContinuityAndFixed", &kMoving, kWide, false, 0.0f, 1, kOptimumTol,
     {{1001.630630, 1004.000000, 1007.604180, 1013.000000, 1020.500000, 1026.700275, 1031.547242},
      {600.637357, 601.000000, 601.562071, 602.500000, 604.000000, 605.308782, 606.412383},
      {301.230766, 302.000000, 303.220927, 304.000000, 303.500000, 303.151847, 303.016060},
      {498.036531, 498.000000, 498.476254, 500.500000, 505.000000, 507.551598, 508.611217}}},
    {"PadsBind", &kJump, kTight, true, 0.0f, -1, kActiveBoundTol,
     {{1000.000000, 998.000000, 998.000000, 1006.000000, 1028.000000, 1036.000000, 1036.000000},
      {601.860799, 601.528507, 600.575097, 598.500000, 595.000000, 592.310064, 590.469316},
      {298.000000, 298.000000, 299.937728, 306.000000, 318.000000, 324.168186, 326.000000},
      {504.509245, 505.000000, 504.193941, 498.500000, 485.000000, 478.957083, 478.500000}}},
    {"SuperModePad", &kJump, kWide, true, 4.0f, -1, kActiveBoundTol,
     {{998.130841, 996.000000, 996.000000, 1004.000000, 1026.000000, 1034.000000, 1034.000000},
      {599.319190, 598.609824, 597.550323, 596.000000, 594.000000, 592.411361, 591.253765},
      {296.000000, 296.000000, 297.940053, 304.000000, 316.000000, 322.171500, 324.000000},
      {504.000000, 504.000000, 502.059947, 496.000000, 484.000000, 477.828500, 476.000000}}},
};

float Curve(const Box& b, int c) {
    const float v[4] = {b.cx, b.cy, b.w, b.h};
    return v[c];
}

std::unique_ptr<QptParam> ReferenceQpt(const ReferenceCase& c) {
    std::unique_ptr<QptParam> q = MakeQpt();
    SetRaw(*q, *c.raw);
    SetCurve(*q, kStart, c.room);
    for (int j = 0; j < 2; ++j) {
        const Box& p = kPrev[j];
        q->bboxCenterSmopath[static_cast<size_t>(kLen - 2 + j)] = BboxUXInfo{p.w, p.h, p.cx, p.cy, 1};
    }
    if (c.superPad > 0.0f) {
        q->isSuperMode = 1;
        q->qpt_pad = c.superPad;
    }
    if (c.fixedPos >= 0) q->trackingCurveQptParam.isTransFixeds[static_cast<size_t>(c.fixedPos)] = 1u;
    return q;
}

class BboxProgramReference : public ::testing::TestWithParam<ReferenceCase> {};

// Each curve's whole window meets the exact optimum, and the appended box is position 5 clipped into its room.
TEST_P(BboxProgramReference, CurvesMeetTheExactOptimumAndPositionFiveIsAppended) {
    const ReferenceCase& c = GetParam();
    std::unique_ptr<QptParam> q = ReferenceQpt(c);
    qpt::QptTranslationWork work;
    ASSERT_TRUE(SmoothBboxCurveByQpt(q.get(), work, c.firstPeriod));
    const std::vector<double>* solved[4] = {&work.rawU, &work.rawV, &work.smoU, &work.smoV};
    for (int curve = 0; curve < 4; ++curve) {
        for (int i = 0; i < kLen; ++i) {
            const double got = (*solved[curve])[static_cast<size_t>(i)];
            const bool pinned = (!c.firstPeriod && (i == 3 || i == 4)) || i == c.fixedPos;
            EXPECT_NEAR(got, c.optimum[curve][i], pinned ? kEqualityTol : c.tol)
                << "curve " << curve << " position " << i;
        }
    }
    const BboxUXInfo& out = q->bboxCenterSmopath.back();
    const float room[4] = {c.room[0], c.room[1], c.room[2], c.room[3]};
    const float got[4] = {out.centerX, out.centerY, out.width, out.height};
    for (int curve = 0; curve < 4; ++curve) {
        const float raw = Curve((*c.raw)[kBboxOutputPos], curve);
        const int low = curve == 0 || curve == 2 ? 0 : 2;
        const double clipped = std::min(std::max(c.optimum[curve][kBboxOutputPos], double(raw - room[low])),
                                        double(raw + room[low + 1]));
        EXPECT_NEAR(got[curve], clipped, c.tol) << "curve " << curve;
    }
    // The smoothed curve slid by one: the old last box moved to position 5.
    EXPECT_EQ(q->bboxCenterSmopath[kLen - 2].centerX, kPrev[1].cx);
}

INSTANTIATE_TEST_SUITE_P(Programs, BboxProgramReference, ::testing::ValuesIn(kReferenceCases),
                         [](const ::testing::TestParamInfo<ReferenceCase>& i) { return std::string(i.param.name); });

// A curve whose solve fails follows its raw curve, with the warning; the other three keep their optimum.
TEST(BboxProgramFailure, FailedCurveFollowsItsRawCurveTheOthersAreSolved) {
    ruvov3test::LogCapture logs;
    const ReferenceCase& ref = kReferenceCases[0];
    std::unique_ptr<QptParam> q = ReferenceQpt(ref);
    q->trackingCurveQptParam.qrV = std::numeric_limits<float>::quiet_NaN();
    qpt::QptTranslationWork work;
    ASSERT_TRUE(SmoothBboxCurveByQpt(q.get(), work, true));
    EXPECT_EQ(ruvov3test::CountMessage(logs, LOG_WARN, "osqp run lub failed"), 1u);
    for (int i = 0; i < kLen; ++i) {
        EXPECT_EQ(work.rawV[static_cast<size_t>(i)], double(kMoving[static_cast<size_t>(i)].cy));
        EXPECT_NEAR(work.rawU[static_cast<size_t>(i)], ref.optimum[0][i], kOptimumTol);
        EXPECT_NEAR(work.smoV[static_cast<size_t>(i)], ref.optimum[3][i], kOptimumTol);
    }
    EXPECT_EQ(q->bboxCenterSmopath.back().centerY, kMoving[kBboxOutputPos].cy);
}

// ---- Weight rules ----

struct IntervalCase {
    const char* name;
    float x;
    float expected;
};
void PrintTo(const IntervalCase& c, std::ostream* os) { *os << c.name; }

class IntervalTable : public ::testing::TestWithParam<IntervalCase> {};

// Knees 0.5, 1.0, 2.0 with values 1.1, 1.5, 2.0 (the centre table's first profile).
TEST_P(IntervalTable, PiecewiseLinearBetweenTheKnees) {
    float result = -1.0f;
    float* at = AdjustValByInterval(GetParam().x, 0.5f, 1.0f, 2.0f, result, 1.1f, 1.5f, 2.0f);
    EXPECT_EQ(at, &result);
    EXPECT_NEAR(result, GetParam().expected, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Knees, IntervalTable,
                         ::testing::Values(IntervalCase{"BelowLowKnee", -3.0f, 1.1f},
                                           IntervalCase{"AtLowKnee", 0.5f, 1.1f},
                                           IntervalCase{"HalfwayToMid", 0.75f, 1.3f},
                                           IntervalCase{"AtMidKnee", 1.0f, 1.5f},
                                           IntervalCase{"HalfwayToHigh", 1.5f, 1.75f},
                                           IntervalCase{"AtHighKnee", 2.0f, 2.0f},
                                           IntervalCase{"AboveHighKnee", 9.0f, 2.0f}),
                         [](const ::testing::TestParamInfo<IntervalCase>& i) { return std::string(i.param.name); });

struct SteadinessCase {
    const char* name;
    bool sizeTable;
    float stdX, stdY;
    int rotation;
    bool panX, panY;
    float qrX, qrY;  // expected, from the starting 7.0, 7.0
};
void PrintTo(const SteadinessCase& c, std::ostream* os) { *os << c.name; }

class SteadinessTable : public ::testing::TestWithParam<SteadinessCase> {};

TEST_P(SteadinessTable, WeightsFollowTheirProfile) {
    const SteadinessCase& c = GetParam();
    float qrX = 7.0f;
    float qrY = 7.0f;
    AdjustQptParamByBboxStd(c.stdX, c.stdY, qrX, qrY, c.rotation, c.panX, c.panY,
                            c.sizeTable ? kBboxSizeChoices : kBboxCenterChoices);
    EXPECT_NEAR(qrX, c.qrX, 1e-6f);
    EXPECT_NEAR(qrY, c.qrY, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, SteadinessTable,
    ::testing::Values(
        // Rotation 0: x on the second profile (1.4, 1.7, 2.5 from 0.2), y on the first (1.1, 1.5, 2.0 from 0.5).
        SteadinessCase{"CentreSteady", false, 0.0f, 0.0f, 0, false, false, 1.4f, 1.1f},
        SteadinessCase{"CentreAtMidKnee", false, 1.0f, 1.0f, 0, false, false, 1.7f, 1.5f},
        SteadinessCase{"CentreBetween", false, 0.6f, 0.75f, 180, false, false, 1.55f, 1.3f},
        SteadinessCase{"CentreRestless", false, 2.0f, 5.0f, 0, false, false, 2.5f, 2.0f},
        SteadinessCase{"CentreRotated90Swaps", false, 0.0f, 0.0f, 90, false, false, 1.1f, 1.4f},
        SteadinessCase{"CentreRotated270Swaps", false, 2.0f, 1.0f, 270, false, false, 2.0f, 1.7f},
        SteadinessCase{"OtherRotationKeeps", false, 1.0f, 1.0f, 45, false, false, 7.0f, 7.0f},
        SteadinessCase{"PanningXKeepsX", false, 1.0f, 1.0f, 0, true, false, 7.0f, 1.5f},
        SteadinessCase{"PanningYKeepsY", false, 1.0f, 1.0f, 0, false, true, 1.7f, 7.0f},
        // Sizes: a steadier size gets the larger weight.
        SteadinessCase{"SizeSteady", true, 0.0f, 0.0f, 0, false, false, 0.2f, 0.2f},
        SteadinessCase{"SizeAtMidKnee", true, 1.0f, 1.0f, 0, false, false, 0.1f, 0.1f},
        SteadinessCase{"SizeRestless", true, 3.0f, 1.5f, 0, false, false, 0.05f, 0.075f}),
    [](const ::testing::TestParamInfo<SteadinessCase>& i) { return std::string(i.param.name); });

// ---- Stream-level steps ----

// A hand-built stream whose newest frame is ring entry 10, with a window state of its own and, when asked, a
// worker pool of four.
class BboxStream : public ::testing::Test {
  protected:
    void SetUp() override {
        ruvov3test::StreamOptions o;
        o.newestIndex = 10;
        built_ = std::make_unique<ruvov3test::BuiltStream>(o);
        stb_ = built_->stb.get();
        std::strcpy(stb_->eisDebugSaveName, "1_2_3");
        qpt_ = MakeQpt();
    }
    void TearDown() override {
        if (stb_->threadPool != nullptr) MThread_Destroy(stb_->threadPool);
        stb_->threadPool = nullptr;
        stb_->trackingParam = nullptr;
    }
    void StartPool() {
        int created = 0;
        stb_->threadPool = MThread_Create(kStbSubThreadNum, nullptr, &created);
        ASSERT_EQ(created, kStbSubThreadNum);
    }
    StbFrameInfo* Frame(int back) { return StbFrameBack(stb_, back); }
    // Every check of the enable test passes: a tracking state with the host's records, the telephoto sensor at
    // the zoom tracking starts from.
    void MakeLive() {
        stb_->trackingParam = &tracking_;
        stb_->trackingEnable = 1;
        tracking_.trackingEnable = 1;
        stb_->sensorId = 8;
        stb_->zoomRatioCur = tracking_.startZoomRatio;
        input_.pushPullMode = 1;
        tracking_.smartTrackingProcessPara = &process_;
    }
    void NextFrame() {
        stb_->newestIndex = (stb_->newestIndex + 1) % kStbRingSize;
        ++stb_->k;
    }
    void Detect(StbFrameInfo* f, const Box& b, int isTracked = 1) {
        f->bboxInfo.hero.isTracked = static_cast<uint8_t>(isTracked);
        f->bboxInfo.hero.width = static_cast<int32_t>(b.w);
        f->bboxInfo.hero.height = static_cast<int32_t>(b.h);
        f->bboxInfo.bboxCenterX = b.cx;
        f->bboxInfo.bboxCenterY = b.cy;
    }

    std::unique_ptr<ruvov3test::BuiltStream> built_;
    _stb_header_t* stb_ = nullptr;
    std::unique_ptr<QptParam> qpt_;
    TrackingParam tracking_;
    ObjectDetectionInputParam input_{};
    ObjectDetectionOutputParam output_{};
    ObjectDetectionProcessPara process_{&input_, &output_, nullptr};
};

TEST_F(BboxStream, FirstTrackedBoxResetsBothCurvesALostOneRepeatsTheLast) {
    SetRaw(*qpt_, kMoving, 0);
    Detect(Frame(0), {800.5f, 400.25f, 200.0f, 350.0f});
    PrepareBboxCenterRawpath(stb_, qpt_.get(), Frame(0));
    for (const std::vector<BboxUXInfo>* curve : {&qpt_->bboxCenterRawpath, &qpt_->bboxCenterSmopath}) {
        for (const BboxUXInfo& b : *curve) {
            EXPECT_EQ(b.centerX, 800.5f);
            EXPECT_EQ(b.centerY, 400.25f);
            EXPECT_EQ(b.width, 200.0f);
            EXPECT_EQ(b.height, 350.0f);
        }
    }
    EXPECT_EQ(qpt_->bboxCenterRawpath.back().isTracked, 1);
    EXPECT_EQ(qpt_->bboxCenterRawpath.front().isTracked, 0);  // the reset leaves the flags
    // A second tracked box only slides in; a lost one repeats the last box with its own flag.
    Detect(Frame(0), {810.0f, 401.0f, 202.0f, 352.0f});
    PrepareBboxCenterRawpath(stb_, qpt_.get(), Frame(0));
    EXPECT_EQ(qpt_->bboxCenterRawpath[kLen - 2].centerX, 800.5f);
    EXPECT_EQ(qpt_->bboxCenterRawpath.back().centerX, 810.0f);
    EXPECT_EQ(qpt_->bboxCenterSmopath.back().centerX, 800.5f);
    Detect(Frame(0), {0.0f, 0.0f, 0.0f, 0.0f}, 0);
    PrepareBboxCenterRawpath(stb_, qpt_.get(), Frame(0));
    const BboxUXInfo& lost = qpt_->bboxCenterRawpath.back();
    EXPECT_EQ(lost.centerX, 810.0f);
    EXPECT_EQ(lost.width, 202.0f);
    EXPECT_EQ(lost.isTracked, 0);
}

// Steadiness of the smoothed centres over frames img_num .. img_num + 6 back, and of the raw sizes.
TEST_F(BboxStream, SteadinessOfCentresAndSizes) {
    stb_->img_num = 1;
    const float xs[7] = {10, 20, 30, 40, 50, 60, 70};  // population std 20
    for (int s = 0; s < 7; ++s) {
        Frame(1 + s)->bboxSmoInfo.bboxCenterX = xs[s];
        Frame(1 + s)->bboxSmoInfo.bboxCenterY = 5.0;
    }
    Frame(0)->bboxSmoInfo.bboxCenterX = 1e6;  // newest frame not read with img_num 1
    float stdX = -1.0f;
    float stdY = -1.0f;
    stb_->k = 8;  // k < 7 + img_num + 1: too young, unchanged
    CalcBboxSmoDiff(stb_, 7, stdX, stdY);
    EXPECT_EQ(stdX, -1.0f);
    stb_->k = 9;
    CalcBboxSmoDiff(stb_, 7, stdX, stdY);
    EXPECT_NEAR(stdX, 2.0f, 1e-5f);
    EXPECT_EQ(stdY, 0.0f);
    std::vector<Box> sizes = kMoving;
    const float ws[7] = {1, 2, 3, 4, 5, 6, 7};  // population std 2
    for (int i = 0; i < 7; ++i) sizes[static_cast<size_t>(i)].w = ws[i];
    SetRaw(*qpt_, sizes);
    float stdW = 0.0f;
    float stdH = 0.0f;
    CalcBboxWHDiff(qpt_.get(), stdW, stdH);
    EXPECT_NEAR(stdW, 0.2f, 1e-6f);
    EXPECT_NEAR(stdH, 0.34641f, 1e-5f);  // heights 500 498 503 501 506 504 509: mean 503
}

struct StartCase {
    const char* name;
    int rotation;
    int pannStageX, pannStageY;
    float qr[4];         // expected qrU, qrV, qrW, qrH
    float padRow[4];     // expected row of position 2
};
void PrintTo(const StartCase& c, std::ostream* os) { *os << c.name; }

class StartingWeights : public BboxStream, public ::testing::WithParamInterface<StartCase> {};

// A young stream (steadiness 0) with a steady size: the curve weights and the room rows from the 2-D pads.
TEST_P(StartingWeights, WeightsAndRoomOfAYoungStream) {
    const StartCase& c = GetParam();
    std::vector<Box> steady(7, Box{1000.0f, 600.0f, 300.0f, 500.0f});
    SetRaw(*qpt_, steady);
    qpt_->qpt_pad = 100.0f;
    // 2-D pads (left, right, top, bottom) of position 2; NaN counts as the default pad.
    qpt_->qptPads[2] = {30.0f, 150.0f, std::numeric_limits<float>::quiet_NaN(), 20.0f};
    Frame(0)->bboxInfo.rotation = c.rotation;
    Frame(0)->pannStageX = c.pannStageX;
    Frame(0)->pannStageY = c.pannStageY;
    UpdateBboxCurveQptParam(stb_, qpt_.get());
    const TrackingCurveQptParam& t = qpt_->trackingCurveQptParam;
    EXPECT_FLOAT_EQ(t.qrU, c.qr[0]);
    EXPECT_FLOAT_EQ(t.qrV, c.qr[1]);
    EXPECT_FLOAT_EQ(t.qrW, c.qr[2]);
    EXPECT_FLOAT_EQ(t.qrH, c.qr[3]);
    EXPECT_EQ(t.q1U, 5.0f);
    EXPECT_EQ(t.q1V, 5.0f);
    EXPECT_EQ(t.q1W, 12.0f);
    EXPECT_EQ(t.q1H, 12.0f);
    EXPECT_EQ(t.q2, 10.0f);
    EXPECT_EQ(t.q3, 5.0f);
    EXPECT_EQ(t.nB, 5);
    EXPECT_EQ(t.lenSeg, kLen);
    EXPECT_EQ(t.pad, 100.0f);
    EXPECT_EQ(t.trackingFixPadding[2], std::vector<float>(c.padRow, c.padRow + 4));
    EXPECT_EQ(t.isTransFixeds, std::vector<uint32_t>(kLen, 0u));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, StartingWeights,
    ::testing::Values(
        // Room (right, left, bottom, top) each capped at the default pad 100.
        StartCase{"Rotation0", 0, 0, 0, {1.4f, 1.1f, 0.2f, 0.2f}, {100.0f, 30.0f, 20.0f, 100.0f}},
        StartCase{"Rotation90", 90, 1, 0, {1.1f, 1.4f, 0.2f, 0.2f}, {100.0f, 30.0f, 20.0f, 100.0f}},
        StartCase{"OtherRotationKeepsStartingWeights", 30, 0, 0, {2.0f, 2.0f, 0.2f, 0.2f},
                  {100.0f, 30.0f, 20.0f, 100.0f}},
        StartCase{"PanningXHalfPadAndStartingX", 0, 2, 0, {2.0f, 1.1f, 0.2f, 0.2f}, {50.0f, 50.0f, 20.0f, 100.0f}},
        StartCase{"PanningBothAxes", 0, 3, 2, {2.0f, 2.0f, 0.2f, 0.2f}, {50.0f, 50.0f, 50.0f, 50.0f}}),
    [](const ::testing::TestParamInfo<StartCase>& i) { return std::string(i.param.name); });

TEST(TrackingCurveCopy, CopiesEveryScalarAndBothLists) {
    TrackingCurveQptParam a;
    a.qrU = 1;
    a.qrV = 2;
    a.qrW = 3;
    a.qrH = 4;
    a.q1U = 5;
    a.q1V = 6;
    a.q1W = 7;
    a.q1H = 8;
    a.q2 = 9;
    a.q3 = 10;
    a.nB = 11;
    a.lenSeg = 12;
    a.pad = 13;
    a.isTransFixeds = {0u, 1u, 0u};
    a.trackingFixPadding = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    const TrackingCurveQptParam b(a);
    const float got[13] = {b.qrU, b.qrV, b.qrW, b.qrH, b.q1U, b.q1V, b.q1W, b.q1H, b.q2, b.q3,
                           float(b.nB), float(b.lenSeg), b.pad};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(got[i], float(i + 1));
    EXPECT_EQ(b.isTransFixeds, a.isTransFixeds);
    EXPECT_EQ(b.trackingFixPadding, a.trackingFixPadding);
}

// ---- The job on worker 3 ----

class BboxJob : public BboxStream {
  protected:
    void SetUp() override {
        BboxStream::SetUp();
        StartPool();
        SetRaw(*qpt_, kMoving);
        for (int j = 0; j < 2; ++j) {
            const Box& p = kPrev[j];
            qpt_->bboxCenterSmopath[static_cast<size_t>(kLen - 2 + j)] = BboxUXInfo{p.w, p.h, p.cx, p.cy, 1};
        }
        stb_->k = 3;
        for (std::vector<float>& row : qpt_->qptPads) row = {60.0f, 60.0f, 60.0f, 60.0f};
        // The previous frame's detection is the one the job appends: the next box of the moving subject.
        Detect(Frame(1), {1048.0f, 612.0f, 309.0f, 511.0f});
        Frame(0)->bboxInfo.bodyNum = 2;
        Frame(0)->bboxInfo.hero.id = 7;
        Frame(0)->bboxSmoInfo.bboxCenterX = 123.0;  // the newest frame's box before the job
    }
    const MThreadSlot& Worker(int i) const { return stb_->threadPool->slots[i]; }
};

// Started in one frame on worker 3; its box reaches the frame only at the next frame's schedule, which starts the
// next job. While tracking is not live, the schedule still collects but starts nothing.
TEST_F(BboxJob, StartedOnWorkerThreeCollectedInTheNextFrame) {
    MakeLive();
    StbFrameInfo* started = Frame(0);
    ASSERT_EQ(BboxSmoothSchedule(stb_, qpt_.get()), 0);
    EXPECT_NE(Worker(SUB_THREAD_BBOX_SMOOTH).job, nullptr);
    for (int i : {SUB_THREAD_ORB, SUB_THREAD_BBOX_DETECT, SUB_THREAD_TRACKER_CREATE}) EXPECT_EQ(Worker(i).job, nullptr);
    EXPECT_EQ(qpt_->bboxCenterRawpath.back().centerX, 1048.0f);  // appended on the host before the start
    const BboxSmoothThreadParam& job = stb_->bboxSmoothThreadParam;
    EXPECT_EQ(job.frame, started);
    EXPECT_EQ(job.k, 3);
    EXPECT_STREQ(job.eisDebugSaveName, "1_2_3");
    EXPECT_EQ(job.frameBodyNum, 2);
    EXPECT_EQ(job.frameId, 7);

    NextFrame();
    Detect(Frame(1), {1057.0f, 615.0f, 310.0f, 512.0f});
    ASSERT_EQ(BboxSmoothSchedule(stb_, qpt_.get()), 0);
    EXPECT_NE(Worker(SUB_THREAD_BBOX_SMOOTH).job, nullptr);
    EXPECT_EQ(job.frame, Frame(0));
    MThread_Clean(stb_->threadPool, SUB_THREAD_BBOX_SMOOTH);  // the second job has ended and slid the curve once
    // The first job's box, as its frame shows it: the box that job appended.
    const BboxUXInfo firstBox = qpt_->bboxCenterSmopath[kLen - 2];
    EXPECT_EQ(started->bboxSmoInfo.bboxCenterX, double(firstBox.centerX));
    EXPECT_EQ(started->bboxSmoInfo.bboxCenterY, double(firstBox.centerY));
    EXPECT_EQ(started->bboxSmoInfo.hero.width, int32_t(firstBox.width));
    EXPECT_EQ(started->bboxSmoInfo.hero.height, int32_t(firstBox.height));
    // Smoothed, not the raw 1039 of position 5, and inside its room.
    EXPECT_GT(std::fabs(firstBox.centerX - 1039.0f), 0.5f);
    EXPECT_NEAR(firstBox.centerX, 1039.0f, 60.0f);

    // A third frame while no job runs: tracking is no longer live, so the schedule only collects.
    NextFrame();
    stb_->trackingParam->smartTrackingProcessPara = nullptr;
    StbFrameInfo* second = Frame(1);
    EXPECT_EQ(BboxSmoothSchedule(stb_, qpt_.get()), RC_Error);
    EXPECT_EQ(Worker(SUB_THREAD_BBOX_SMOOTH).job, nullptr);
    const BboxUXInfo& secondBox = qpt_->bboxCenterSmopath.back();
    EXPECT_EQ(second->bboxSmoInfo.bboxCenterX, double(secondBox.centerX));
    EXPECT_EQ(Frame(0)->bboxSmoInfo.bboxCenterX, 0.0);  // the new frame is left alone
}

// The translation step clears is1stQptSeg and the doc step reads the newest frame's box while the job runs: the job
// keeps the flag it started with, and the frame shows the box it had before the job until the next schedule.
TEST_F(BboxJob, JobKeepsItsFlagAndTheFrameItsBoxUntilTheHandOver) {
    qpt_->is1stQptSeg = 1;
    ASSERT_EQ(BboxSmoothStartJob(stb_, qpt_.get()), 0);
    qpt_->is1stQptSeg = 0;                                   // what the translation step does meanwhile
    const double seen = Frame(0)->bboxSmoInfo.bboxCenterX;   // what the doc step reads meanwhile
    const int32_t seenWidth = Frame(0)->bboxSmoInfo.hero.width;
    EXPECT_EQ(seen, 123.0);
    EXPECT_EQ(seenWidth, 0);
    MThread_Clean(stb_->threadPool, SUB_THREAD_BBOX_SMOOTH);  // the job has ended
    EXPECT_EQ(Frame(0)->bboxSmoInfo.bboxCenterX, 123.0);

    // The same inputs solved as a first period on the host.
    std::unique_ptr<QptParam> ref = MakeQpt();
    SetRaw(*ref, kMoving);
    ref->bboxCenterSmopath = std::vector<BboxUXInfo>(kLen, BboxUXInfo{});
    ref->bboxCenterRawpath = qpt_->bboxCenterRawpath;
    ref->trackingCurveQptParam = qpt_->trackingCurveQptParam;
    qpt::QptTranslationWork work;
    ASSERT_TRUE(SmoothBboxCurveByQpt(ref.get(), work, true));
    EXPECT_NEAR(qpt_->bboxCenterSmopath.back().centerX, ref->bboxCenterSmopath.back().centerX, 1e-4f);
    EXPECT_NEAR(qpt_->bboxCenterSmopath.back().centerY, ref->bboxCenterSmopath.back().centerY, 1e-4f);
}

// The job's indices hold only for n_j <= 5 and 5 + n_f <= lenSeg: otherwise no job, one line, curves untouched.
struct FitCase {
    const char* name;
    int nB, nF, nJ;  // QptParam sizes; lenSeg = nB + 1
};
void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }

class PositionsFit : public BboxStream, public ::testing::WithParamInterface<FitCase> {};

TEST_P(PositionsFit, NoJobAndOneLineWhenTheWindowCannotHoldThePositions) {
    const FitCase& c = GetParam();
    StartPool();
    ruvov3test::LogCapture logs;
    QptParam q(c.nB, c.nF, 1, 1, c.nJ, false);
    const std::vector<BboxUXInfo> before = q.bboxCenterRawpath;
    Detect(Frame(1), {1048.0f, 612.0f, 309.0f, 511.0f});
    MakeLive();
    EXPECT_EQ(BboxSmoothSchedule(stb_, &q), RC_Error);
    EXPECT_EQ(stb_->threadPool->slots[SUB_THREAD_BBOX_SMOOTH].job, nullptr);
    EXPECT_EQ(stb_->bboxSmoothThreadParam.running, 0);
    EXPECT_EQ(q.bboxCenterRawpath.back().centerX, before.back().centerX);
    EXPECT_EQ(ruvov3test::CountMessageStart(logs, "box curves skipped"), 1u);
}

INSTANTIATE_TEST_SUITE_P(Windows, PositionsFit,
                         ::testing::Values(FitCase{"ContinuityBeyondPositionFive", 6, 1, 6},
                                           FitCase{"OutputBeyondTheWindow", 4, 1, 2},
                                           FitCase{"TwoOutputsBeyondTheWindow", 5, 2, 2}),
                         [](const ::testing::TestParamInfo<FitCase>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// The 2-D step schedules the box curves only for a stream with a tracking state and its enable byte: the previous
// job's box then reaches its frame before the translation path step.
struct DriverCase {
    const char* name;
    bool trackingState;
    int trackingEnable;
    bool collected;
};
void PrintTo(const DriverCase& c, std::ostream* os) { *os << c.name; }

class DriverSchedule : public ::testing::TestWithParam<DriverCase> {};

TEST_P(DriverSchedule, PreviousJobCollectedOnlyForATrackingStream) {
    const DriverCase& c = GetParam();
    ruvov3test::RotationStream stream;
    _stb_header_t* s = stream.stb.get();
    StbFrameInfo* previous = StbFrameBack(s, 0);
    StbFrameInfo* f = stream.NextFrame();
    f->eis2dEnable = 1;
    std::unique_ptr<TrackingParam> tracking(c.trackingState ? new TrackingParam() : nullptr);
    s->trackingParam = tracking.get();
    s->trackingEnable = static_cast<uint8_t>(c.trackingEnable);
    // A job of the previous frame that has ended with its box.
    BboxSmoothThreadParam& job = s->bboxSmoothThreadParam;
    job.frame = previous;
    job.running = 1;
    job.hasResult = 1;
    job.smoWidth = 310;
    job.smoHeight = 520;
    job.smoCenterX = 1001.5;
    job.smoCenterY = 602.25;
    const double rot[6] = {};
    CameraPathEstimation2D(s, stream.Handle(), rot);
    s->trackingParam = nullptr;
    EXPECT_EQ(previous->bboxSmoInfo.bboxCenterX, c.collected ? 1001.5 : 0.0);
    EXPECT_EQ(previous->bboxSmoInfo.bboxCenterY, c.collected ? 602.25 : 0.0);
    EXPECT_EQ(previous->bboxSmoInfo.hero.width, c.collected ? 310 : 0);
    EXPECT_EQ(previous->bboxSmoInfo.hero.height, c.collected ? 520 : 0);
    EXPECT_EQ(job.running, c.collected ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(Streams, DriverSchedule,
                         ::testing::Values(DriverCase{"TrackingStream", true, 1, true},
                                           DriverCase{"EnableByteOff", true, 0, false},
                                           DriverCase{"NoTrackingState", false, 1, false}),
                         [](const ::testing::TestParamInfo<DriverCase>& i) { return std::string(i.param.name); });

}  // namespace
