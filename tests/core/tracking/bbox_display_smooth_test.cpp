// Display smoothing of the subject box: the change limit, the triangular weights, the outlier statistics and the
// range rule over hand-built windows of detection records.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "core/STBHeader.h"
#include "core/tracking/BboxDisplaySmooth.h"
#include "support/CountingNew.h"
#include "support/RowPrinter.h"
#include "support/StreamBuilder.h"

namespace {

TrackingBodyInfoStuct Centre(double x, double y) {
    TrackingBodyInfoStuct r{};
    r.bboxCenterX = x;
    r.bboxCenterY = y;
    return r;
}

std::vector<TrackingBodyInfoStuct> Window(const std::vector<double>& xs, const std::vector<double>& ys) {
    std::vector<TrackingBodyInfoStuct> w;
    for (size_t i = 0; i < xs.size(); ++i) w.push_back(Centre(xs[i], ys[i]));
    return w;
}

// --- AdjustValue: follows curVal, moving by at most max(12, 10 % of lastVal).

struct AdjustCase {
    const char* name;
    float cur;
    float last;
    float expected;
};
RUVOV3_PRINT_ROW_BY_NAME(AdjustCase)

class AdjustValueTable : public ::testing::TestWithParam<AdjustCase> {};

TEST_P(AdjustValueTable, StepIsLimited) {
    const AdjustCase& c = GetParam();
    EXPECT_FLOAT_EQ(AdjustValue(c.cur, c.last), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Display, AdjustValueTable,
                         ::testing::Values(AdjustCase{"UpByTwelveBelow120", 100, 50, 62},
                                           AdjustCase{"UpByTenPercentAbove120", 300, 200, 220},
                                           AdjustCase{"UpWithinTheStepReachesCur", 55, 50, 55},
                                           AdjustCase{"DownByTwelveBelow120", 10, 50, 38},
                                           AdjustCase{"DownByTenPercentAbove120", 100, 200, 180},
                                           AdjustCase{"DownWithinTheStepReachesCur", 45, 50, 45},
                                           AdjustCase{"EqualStays", 5, 5, 5}),
                         [](const ::testing::TestParamInfo<AdjustCase>& p) { return std::string(p.param.name); });

TEST(AdjustValue, ANanOperandAnswersCurVal) {
    EXPECT_FLOAT_EQ(AdjustValue(7.0f, std::nanf("")), 7.0f);
    EXPECT_TRUE(std::isnan(AdjustValue(std::nanf(""), 7.0f)));
}

// --- SegGauseSmooth: a one-hot window answers the weight of its record over the weight sum.

struct GaussCase {
    const char* name;
    int oisDelayNum;
    std::vector<float> weights;  // oldest first
    float sum;
};
RUVOV3_PRINT_ROW_BY_NAME(GaussCase)

class SegGaussWeights : public ::testing::TestWithParam<GaussCase> {};

TEST_P(SegGaussWeights, OneHotWindowGivesTheWeightOverTheSum) {
    const GaussCase& c = GetParam();
    ruvov3test::BuiltStream stream{ruvov3test::StreamOptions{}};
    stream.stb->oisDelayNum = c.oisDelayNum;
    for (size_t j = 0; j < c.weights.size(); ++j) {
        std::vector<TrackingBodyInfoStuct> w(c.weights.size(), Centre(0, 0));
        w[j] = Centre(1000.0, -2000.0);
        float smoX = -1;
        float smoY = -1;
        SegGauseSmooth(stream.stb.get(), w, smoX, smoY);
        EXPECT_NEAR(smoX, 1000.0f * c.weights[j] / c.sum, 1e-3) << "record " << j;
        EXPECT_NEAR(smoY, -2000.0f * c.weights[j] / c.sum, 1e-3) << "record " << j;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Display, SegGaussWeights,
    ::testing::Values(GaussCase{"NewestFrame",
                                0,
                                {-0.041176468f, 0.0f, 0.041176468f, 0.082352936f, 0.1235294f, 0.16470587f, 0.3f},
                                0.67058825f},
                      GaussCase{"ThreeBack",
                                3,
                                {0.082352936f, 0.1235294f, 0.16470587f, 0.3f, 0.16470587f, 0.1235294f, 0.082352936f},
                                1.0411766f}),
    [](const ::testing::TestParamInfo<GaussCase>& p) { return std::string(p.param.name); });

TEST(SegGauseSmooth, ASteadyWindowAnswersItsCentre) {
    ruvov3test::BuiltStream stream{ruvov3test::StreamOptions{}};
    float smoX = 0;
    float smoY = 0;
    SegGauseSmooth(stream.stb.get(), std::vector<TrackingBodyInfoStuct>(7, Centre(640.5, 360.25)), smoX, smoY);
    EXPECT_NEAR(smoX, 640.5f, 1e-3);
    EXPECT_NEAR(smoY, 360.25f, 1e-3);
}

// No record, and weights that cancel (three records 6, 5 and 4 positions from the centre: -1, 0 and 1 steps), give
// zeros rather than 0 / 0.
TEST(SegGauseSmooth, NoRecordOrCancellingWeightsGiveZeros) {
    ruvov3test::BuiltStream stream{ruvov3test::StreamOptions{}};
    float smoX = -1;
    float smoY = -1;
    SegGauseSmooth(stream.stb.get(), {}, smoX, smoY);
    EXPECT_EQ(smoX, 0.0f);
    EXPECT_EQ(smoY, 0.0f);
    stream.stb->oisDelayNum = -4;  // centre 4 positions past the last of the three
    smoX = smoY = -1;
    SegGauseSmooth(stream.stb.get(), Window({10, 20, 30}, {30, 40, 50}), smoX, smoY);
    EXPECT_EQ(smoX, 0.0f);
    EXPECT_EQ(smoY, 0.0f);
}

// --- Outlier statistics: window means from the given sums, bounds at 1.5 sample deviations.

struct RangeCase {
    const char* name;
    std::vector<double> xs;
    std::vector<double> ys;
    float meanX, minX, maxX;
    float meanY, minY, maxY;
    std::vector<int32_t> outliers;
};
RUVOV3_PRINT_ROW_BY_NAME(RangeCase)

class OutlierRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(OutlierRange, BoundsAndOutliers) {
    const RangeCase& c = GetParam();
    const std::vector<TrackingBodyInfoStuct> w = Window(c.xs, c.ys);
    float sumX = 0;
    float sumY = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        sumX += static_cast<float>(c.xs[i]);
        sumY += static_cast<float>(c.ys[i]);
    }
    float meanX = -1, meanY = -1, minX = -1, maxX = -1, minY = -1, maxY = -1;
    CalcOutliersRange(w, sumX, sumY, meanX, meanY, minX, maxX, minY, maxY);
    EXPECT_FLOAT_EQ(meanX, c.meanX);
    EXPECT_FLOAT_EQ(minX, c.minX);
    EXPECT_FLOAT_EQ(maxX, c.maxX);
    EXPECT_FLOAT_EQ(meanY, c.meanY);
    EXPECT_FLOAT_EQ(minY, c.minY);
    EXPECT_FLOAT_EQ(maxY, c.maxY);
    std::vector<int32_t> outliers;
    PickOutliersIndex(w, minX, maxX, minY, maxY, outliers);
    EXPECT_EQ(outliers, c.outliers);
}

constexpr float kInf = std::numeric_limits<float>::infinity();

// The jump: x sums 770 over 7, mean 110; squared deviations 6 x 100 + 3600 = 4200, sample deviation sqrt(700) =
// 26.457513, so the bounds are 110 -/+ 39.68627. y is steady: both bounds on the mean, and a centre on a bound
// stays.
INSTANTIATE_TEST_SUITE_P(
    Display, OutlierRange,
    ::testing::Values(
        RangeCase{"OneJumpInSeven",
                  {100, 100, 100, 100, 100, 100, 170},
                  {50, 50, 50, 50, 50, 50, 50},
                  110.0f,
                  110.0f - 39.68627f,
                  110.0f + 39.68627f,
                  50.0f,
                  50.0f,
                  50.0f,
                  {6}},
        // Deviations 2, 2, -2, -2, 0 of mean 10: sample deviation 2, bounds 7 and 13; y jumps at record 1 only.
        RangeCase{"BothAxesInOrder",
                  {12, 8, 12, 8, 10},
                  {0, 100, 0, 0, 0},
                  10.0f,
                  7.0f,
                  13.0f,
                  20.0f,
                  20.0f - 1.5f * 44.72136f,
                  20.0f + 1.5f * 44.72136f,
                  {1}},
        // A single record has no spread: every centre lies within.
        RangeCase{"OneRecordHasNoOutlier", {123.5}, {-7.25}, 123.5f, -kInf, kInf, -7.25f, -kInf, kInf, {}},
        RangeCase{"NoRecordGivesZeros", {}, {}, 0, 0, 0, 0, 0, 0, {}}),
    [](const ::testing::TestParamInfo<RangeCase>& p) { return std::string(p.param.name); });

// Comparisons are strict: a centre on a bound is no outlier, one just past it is; NaN bounds keep every record.
TEST(PickOutliersIndex, OnTheBoundStaysAndNanBoundsKeepAll) {
    const std::vector<TrackingBodyInfoStuct> w = Window({13.0, 13.000001, 7.0, 6.999999, 10}, {0, 0, 0, 0, -4.5});
    std::vector<int32_t> outliers;
    PickOutliersIndex(w, 7.0f, 13.0f, -4.5f, 4.5f, outliers);
    EXPECT_EQ(outliers, (std::vector<int32_t>{1, 3}));
    std::vector<int32_t> none = {9};  // appended to, never cleared
    const float nan = std::nanf("");
    PickOutliersIndex(w, nan, nan, nan, nan, none);
    EXPECT_EQ(none, (std::vector<int32_t>{9}));
}

TEST(SmoOutliers, ListedRecordsTakeTheMeanOthersStay) {
    const std::vector<TrackingBodyInfoStuct> w = Window({1, 2, 3, 4}, {5, 6, 7, 8});
    std::vector<TrackingBodyInfoStuct> selected = w;
    SmoOutliers({0, 2, 17, -1}, w, selected, 2.5f, 6.5f);  // positions outside the window are passed over
    EXPECT_EQ(selected[0].bboxCenterX, 2.5);
    EXPECT_EQ(selected[0].bboxCenterY, 6.5);
    EXPECT_EQ(selected[1].bboxCenterX, 2.0);
    EXPECT_EQ(selected[2].bboxCenterX, 2.5);
    EXPECT_EQ(selected[2].bboxCenterY, 6.5);
    EXPECT_EQ(selected[3].bboxCenterY, 8.0);
}

// Values widen from what the caller passed; each new value is the centre truncated toward zero.
TEST(FindSegMinMaxValue, WidensByTruncatedCentres) {
    int minX = 4000, maxX = -1, minY = 3000, maxY = -1;
    findSegMinMaxValue(Window({100.9, -3.7, 250.2}, {10.5, 20.99, 5.1}), minX, maxX, minY, maxY);
    EXPECT_EQ(minX, -3);
    EXPECT_EQ(maxX, 250);
    EXPECT_EQ(minY, 5);
    EXPECT_EQ(maxY, 20);
    minX = 0, maxX = 0;
    findSegMinMaxValue(Window({std::nan(""), 1e300}, {0, 0}), minX, maxX, minY, maxY);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, std::numeric_limits<int>::max());
}

TEST(PreMeanSmooth, MeanSizeAndZerosForNoBox) {
    float w = -1;
    float h = -1;
    PreMeanSmooth({BboxUXInfo{10, 20, 0, 0, 1}, BboxUXInfo{20, 40, 0, 0, 1}, BboxUXInfo{60, 30, 0, 0, 0}}, w, h);
    EXPECT_FLOAT_EQ(w, 30.0f);
    EXPECT_FLOAT_EQ(h, 30.0f);
    PreMeanSmooth({}, w, h);
    EXPECT_EQ(w, 0.0f);
    EXPECT_EQ(h, 0.0f);
}

// --- SmoothBboxCurveForUX: the box curves advanced and solved within the call.

namespace curves {

// A tracking stream of the C interface's window (7 frames, output position 5) with wide 2-D pads.
// With cameraPath the stream holds the camera-path handle, and with it the box-curve job's storage.
struct CurveStream : ruvov3test::BuiltStream {
    explicit CurveStream(bool cameraPath = false) : BuiltStream(Options(cameraPath)), qpt(6, 1, 1, 1, 2, false) {
        for (std::vector<float>& row : qpt.qptPads) row = {100, 100, 100, 100};
    }
    static ruvov3test::StreamOptions Options(bool cameraPath) {
        ruvov3test::StreamOptions o;
        o.newestIndex = 10;
        o.cameraPath = cameraPath;
        return o;
    }
    // The detection of the frame before the newest, the one the call appends.
    TrackingBodyInfoStuct& Detection() { return Frame(1)->bboxInfo; }
    // Sets that detection's tracked flag, size and centre.
    TrackingBodyInfoStuct& Detect(int isTracked, int width, int height, double x, double y) {
        TrackingBodyInfoStuct& det = Detection();
        det.hero.isTracked = isTracked;
        det.hero.width = width;
        det.hero.height = height;
        det.bboxCenterX = x;
        det.bboxCenterY = y;
        return det;
    }
    QptParam qpt;
};

struct ForUxCase {
    const char* name;
    int imgNum;
};
RUVOV3_PRINT_ROW_BY_NAME(ForUxCase)

class SmoothForUx : public ::testing::TestWithParam<ForUxCase> {};

// The first tracked box after none: both curves restart from it, so the solved curve is that box, and it lands in
// the frame img_num back.
TEST_P(SmoothForUx, FirstTrackedBoxRestartsTheCurvesAndReachesTheDeliveredFrame) {
    CurveStream s;
    s.stb->img_num = GetParam().imgNum;
    s.Detect(1, 80, 160, 640.25, 360.75);
    SmoothBboxCurveForUX(s.stb.get(), &s.qpt);
    for (const BboxUXInfo& b : s.qpt.bboxCenterRawpath) {
        EXPECT_EQ(b.centerX, 640.25f);
        EXPECT_EQ(b.width, 80.0f);
    }
    EXPECT_EQ(s.qpt.bboxCenterRawpath.back().isTracked, 1);
    EXPECT_EQ(s.qpt.bboxCenterRawpath.front().isTracked, 0);  // earlier records keep their flag
    const TrackingBodyInfoStuct& out = s.Frame(GetParam().imgNum)->bboxSmoInfo;
    EXPECT_NEAR(out.bboxCenterX, 640.25, 1e-3);
    EXPECT_NEAR(out.bboxCenterY, 360.75, 1e-3);
    EXPECT_EQ(out.hero.width, 80);
    EXPECT_EQ(out.hero.height, 160);
    for (int back = 0; back < 3; ++back) {
        if (back != GetParam().imgNum) {
            EXPECT_EQ(s.Frame(back)->bboxSmoInfo.hero.width, 0) << back;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Display, SmoothForUx, ::testing::Values(ForUxCase{"ImgNum0", 0}, ForUxCase{"ImgNum2", 2}),
                         [](const ::testing::TestParamInfo<ForUxCase>& p) { return std::string(p.param.name); });

// A tracked detection without a width: the raw curve repeats its last box and the new record is still tracked.
TEST(SmoothBboxCurveForUX, TrackedWithoutAWidthRepeatsTheLastBox) {
    CurveStream s;
    s.stb->img_num = 0;
    for (BboxUXInfo& b : s.qpt.bboxCenterRawpath) b = BboxUXInfo{50, 60, 300, 200, 1};
    s.qpt.bboxCenterRawpath.back() = BboxUXInfo{55, 66, 310, 210, 1};
    s.Detect(1, 0, 90, 900, 900);
    SmoothBboxCurveForUX(s.stb.get(), &s.qpt);
    const BboxUXInfo& appended = s.qpt.bboxCenterRawpath.back();
    EXPECT_EQ(appended.width, 55.0f);
    EXPECT_EQ(appended.height, 66.0f);
    EXPECT_EQ(appended.centerX, 310.0f);
    EXPECT_EQ(appended.centerY, 210.0f);
    EXPECT_EQ(appended.isTracked, 1);
    EXPECT_EQ(s.qpt.bboxCenterRawpath[5].centerX, 310.0f);  // the earlier last box moved up one place
    EXPECT_EQ(s.qpt.bboxCenterRawpath[4].centerX, 300.0f);
}

// An untracked detection with a size is taken as it is: the rule asks only for a size.
TEST(SmoothBboxCurveForUX, UntrackedDetectionWithASizeIsAppended) {
    CurveStream s;
    s.Detect(0, 40, 30, 123.5, 77.25);
    SmoothBboxCurveForUX(s.stb.get(), &s.qpt);
    const BboxUXInfo& appended = s.qpt.bboxCenterRawpath.back();
    EXPECT_EQ(appended.width, 40.0f);
    EXPECT_EQ(appended.centerX, 123.5f);
    EXPECT_EQ(appended.isTracked, 0);
    EXPECT_EQ(s.qpt.bboxCenterRawpath[5].width, 0.0f);  // no restart without a tracked box
}

// With the stream's camera-path handle the programs run in the held storage of the box-curve job: no allocation
// once the storage has its size.
TEST(SmoothBboxCurveForUX, HeldStorageAllocatesNothingAfterTheFirstCall) {
    CurveStream s(true);
    ASSERT_EQ(s.initResult, 0);
    TrackingBodyInfoStuct& det = s.Detect(1, 80, 160, 640, 360);
    SmoothBboxCurveForUX(s.stb.get(), &s.qpt);
    ruvov3test::AllocationCounter counter;
    for (int i = 0; i < 3; ++i) {
        det.bboxCenterX += 5.0;
        SmoothBboxCurveForUX(s.stb.get(), &s.qpt);
    }
    EXPECT_EQ(counter.Count(), 0u);
    EXPECT_GT(s.qpt.bboxCenterSmopath.back().centerX, 640.0f);
}

}  // namespace curves

// --- SmoTrackedBboxInfo: the outlier-corrected centre of the frame oisDelayNum back, over the last seven frames.

namespace outliers {

struct SegCase {
    const char* name;
    std::vector<double> xs;  // centres of the last seven frames, oldest first
    std::vector<double> ys;
    int untrackedAt;  // window position of an untracked frame, -1 for none
    int oisDelayNum;
    bool changed;
    double x, y;  // the frame's centre afterwards when changed
};
RUVOV3_PRINT_ROW_BY_NAME(SegCase)

class SegmentFilter : public ::testing::TestWithParam<SegCase> {};

TEST_P(SegmentFilter, FrameCentre) {
    const SegCase& c = GetParam();
    ruvov3test::StreamOptions o;
    o.newestIndex = 30;
    ruvov3test::BuiltStream s(o);
    s.stb->oisDelayNum = c.oisDelayNum;
    for (int i = 0; i < 7; ++i) {
        TrackingBodyInfoStuct& b = s.Frame(6 - i)->bboxInfo;
        b.hero.isTracked = i == c.untrackedAt ? 0 : 1;
        b.bboxCenterX = c.xs[static_cast<size_t>(i)];
        b.bboxCenterY = c.ys[static_cast<size_t>(i)];
        b.srcWidth = 4000;
        b.srcHeight = 3000;
    }
    StbFrameInfo* target = s.Frame(20);  // any frame record of the stream
    target->bboxInfo.bboxCenterX = -1;
    target->bboxInfo.bboxCenterY = -1;
    SmoTrackedBboxInfo(s.stb.get(), target);
    EXPECT_EQ(target->bboxInfo.bboxCenterX, c.changed ? c.x : -1.0);
    EXPECT_EQ(target->bboxInfo.bboxCenterY, c.changed ? c.y : -1.0);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(s.Frame(6 - i)->bboxInfo.bboxCenterX, c.xs[static_cast<size_t>(i)]) << "window record " << i;
    }
}

// Sample deviations make 3 outliers on one axis impossible (the squared scores sum to 6), so the rows combine the
// axes: x 300 -/+ a at two positions is 1.73 deviations out, y likewise. Replaced records take the window mean
// (300, 200); four outliers leave the window as detected and the range rule then runs on it.
INSTANTIATE_TEST_SUITE_P(Display, SegmentFilter,
                         ::testing::Values(SegCase{"SteadyNewestFrame",
                                                   {300, 301, 302, 303, 304, 305, 306},
                                                   {200, 201, 202, 203, 204, 205, 206},
                                                   -1,
                                                   0,
                                                   true,
                                                   306,
                                                   206},
                                           SegCase{"SteadyThreeBack",
                                                   {300, 301, 302, 303, 304, 305, 306},
                                                   {200, 200, 200, 200, 200, 200, 201},
                                                   -1,
                                                   3,
                                                   true,
                                                   303,
                                                   200},
                                           SegCase{"NewestFrameUntracked",
                                                   {300, 301, 302, 303, 304, 305, 306},
                                                   {200, 200, 200, 200, 200, 200, 200},
                                                   6,
                                                   1,
                                                   false,
                                                   0,
                                                   0},
                                           SegCase{"NewestOutlierTakesTheMean",
                                                   {300, 300, 300, 300, 300, 270, 330},
                                                   {200, 200, 200, 200, 170, 200, 230},
                                                   -1,
                                                   0,
                                                   true,
                                                   300,
                                                   200},
                                           SegCase{"ThreeOutliersBigJumpsStillUpdate",
                                                   {340, 260, 300, 300, 300, 300, 300},
                                                   {240, 200, 160, 200, 200, 200, 200},
                                                   -1,
                                                   6,
                                                   true,
                                                   300,
                                                   200},
                                           SegCase{"FourOutliersKeptWithinRange",
                                                   {300, 300, 300, 300, 300, 270, 330},
                                                   {200, 200, 170, 230, 200, 200, 200},
                                                   -1,
                                                   0,
                                                   true,
                                                   330,
                                                   200},
                                           SegCase{"FourOutliersKeptBeyondRange",
                                                   {300, 300, 300, 300, 300, 260, 340},
                                                   {200, 200, 170, 230, 200, 200, 200},
                                                   -1,
                                                   0,
                                                   false,
                                                   0,
                                                   0},
                                           SegCase{"RangeOfSeventyUpdates",
                                                   {300, 300, 300, 370, 370, 370, 335},
                                                   {200, 200, 200, 200, 200, 200, 200},
                                                   -1,
                                                   0,
                                                   true,
                                                   335,
                                                   200},
                                           SegCase{"RangeOfSeventyOneLeavesIt",
                                                   {300, 300, 300, 371, 371, 371, 335.5},
                                                   {200, 200, 200, 200, 200, 200, 200},
                                                   -1,
                                                   0,
                                                   false,
                                                   0,
                                                   0},
                                           SegCase{"LagBeyondTheWindowLeavesIt",
                                                   {300, 301, 302, 303, 304, 305, 306},
                                                   {200, 200, 200, 200, 200, 200, 200},
                                                   -1,
                                                   7,
                                                   false,
                                                   0,
                                                   0}),
                         [](const ::testing::TestParamInfo<SegCase>& p) { return std::string(p.param.name); });

}  // namespace outliers

}  // namespace
