// Foreground/background classification and the front-frame decision: hand-worked statistics, constructed
// histories and frame flags, and the split of a frame's pairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/orb/FrontSelect.h"
#include "support/LogCapture.h"
#include "support/RowPrinter.h"
#include "support/TestStream.h"

namespace {

using ruvov3test::LogCapture;
using ruvov3test::TestStream;

// Checks from the bottom up how matched point pairs are split into foreground and background and
// how a whole frame is judged to be front. The first part covers the helpers for ratios, angles
// and history statistics, and the middle part the front decision from past records and flags. The
// last part builds frames whose pairs have a known gyro motion and a known extra motion, then runs
// the complete filter. The filter changes its inputs: it compacts the frame's pairs in place and
// appends to the stream's history, so each test fills the frame first and keeps a copy where it
// needs the old pairs.
std::vector<PointXY> Angles(const std::vector<float>& values) {
    std::vector<PointXY> out;
    for (size_t i = 0; i < values.size(); ++i) out.push_back(PointXY{static_cast<int32_t>(i), values[i]});
    return out;
}

// ---- deleteRatio --------------------------------------------------------------------------------------------

struct RatioRow {
    const char* name;
    int32_t n;
    float ratio;
};
RUVOV3_PRINT_ROW_BY_NAME(RatioRow)

class DeleteRatio : public ::testing::TestWithParam<RatioRow> {};

TEST_P(DeleteRatio, IsOneMinusTenOverNClippedInFloat) {
    EXPECT_FLOAT_EQ(CalcDeleteRatio(GetParam().n), GetParam().ratio);
}

// For n = 20 the ratio is 1 - 10/20 = 0.5. Five pairs would give -1 and are clipped to 0, and zero
// pairs must also end at 0 instead of a division result.
INSTANTIATE_TEST_SUITE_P(Rows, DeleteRatio,
                         ::testing::Values(RatioRow{"no_pairs", 0, 0.0f}, RatioRow{"five", 5, 0.0f},
                                           RatioRow{"ten", 10, 0.0f}, RatioRow{"twenty", 20, 0.5f},
                                           RatioRow{"hundred", 100, 0.9f}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- angle helpers ------------------------------------------------------------------------------------------

struct QuadrantRow {
    const char* name;
    float angle;
    int32_t quadrant;
};
RUVOV3_PRINT_ROW_BY_NAME(QuadrantRow)

class Quadrant : public ::testing::TestWithParam<QuadrantRow> {};

TEST_P(Quadrant, FollowsTheBoundsInFloatAndDouble) {
    EXPECT_EQ(GetAngleQuadrant(GetParam().angle), GetParam().quadrant);
}

// The float nearest to pi, 3.14159274, is slightly larger than pi in double precision, so it lies
// outside the second quadrant and ends in 4, as does its negative. NaN fails every comparison and
// ends there too, so 4 doubles as the result for values that fit no other range.
INSTANTIATE_TEST_SUITE_P(Rows, Quadrant,
                         ::testing::Values(QuadrantRow{"zero", 0.0f, 1}, QuadrantRow{"bound", 1.5707f, 1},
                                           QuadrantRow{"above_bound", 1.5708f, 2}, QuadrantRow{"below_pi", 3.14159f, 2},
                                           QuadrantRow{"float_pi", 3.14159274f, 4},
                                           QuadrantRow{"minus_float_pi", -3.14159274f, 4},
                                           QuadrantRow{"minus_three", -3.0f, 3},
                                           QuadrantRow{"minus_bound", -1.5707f, 3}, QuadrantRow{"minus_half", -0.5f, 4},
                                           QuadrantRow{"nan", std::numeric_limits<float>::quiet_NaN(), 4}),
                         [](const auto& row) { return std::string(row.param.name); });

struct RangeRow {
    const char* name;
    // The two ends may come in either order: 0.5 lies inside 1.0 and 0.0 as well.
    float a, b1, b2;
    bool inside;
};
RUVOV3_PRINT_ROW_BY_NAME(RangeRow)

class AngleRange : public ::testing::TestWithParam<RangeRow> {};

// With the first bound in the third quadrant the valid range runs across pi, so it is the outside
// of the two bounds: -3.0 is below -2.4979 and 2.5 is above 2.2146, both valid, while 1.5 lies
// between them and is not. Otherwise the range is the plain interval, with its ends included.
TEST_P(AngleRange, CrossesPiFromTheThirdQuadrant) {
    const RangeRow& r = GetParam();
    EXPECT_EQ(IsAngleValid(r.a, r.b1, r.b2), r.inside);
}

// Mean 3.0 with half-width pi / 4: the bounds are 3.0 + 0.785 - 2 pi = -2.498 and 2.215.
INSTANTIATE_TEST_SUITE_P(Rows, AngleRange,
                         ::testing::Values(RangeRow{"across_pi_inside", -3.0f, -2.4979f, 2.2146f, true},
                                           RangeRow{"across_pi_near_upper", 2.5f, -2.4979f, 2.2146f, true},
                                           RangeRow{"across_pi_outside", 1.5f, -2.4979f, 2.2146f, false},
                                           RangeRow{"plain_inside", 0.5f, 1.0f, 0.0f, true},
                                           RangeRow{"plain_end", 1.0f, 0.0f, 1.0f, true},
                                           RangeRow{"plain_outside", -0.1f, 0.0f, 1.0f, false}),
                         [](const auto& row) { return std::string(row.param.name); });

struct AngleStatRow {
    const char* name;
    int32_t k;
    std::vector<float> angles;
    std::vector<int32_t> flags;  // empty: none flagged
    float mean;
    // Mean squared deviation, not its root: 3 and -3 around mean 0 give (9 + 9) / 2 = 9.
    float spread;
};
RUVOV3_PRINT_ROW_BY_NAME(AngleStatRow)

class AngleStatistics : public ::testing::TestWithParam<AngleStatRow> {};

// A plain mean up to pi / 2 is kept as it is, as 1.55 shows. Four angles of 3 and one of -3
// average 1.8, in the second quadrant, so -3 is unwrapped to 3.283 and the mean becomes 3.0566.
// With the mean in the third quadrant it stays at -2, but the spread measures 2 as -4.283: (4 x 1
// + 5.213) / 5 = 1.8426.
TEST_P(AngleStatistics, MeanAndSpreadAsWorked) {
    const AngleStatRow& r = GetParam();
    // The flags must run parallel to the angles, so an empty list is expanded to one zero per
    // angle.
    std::vector<int32_t> flags = r.flags.empty() ? std::vector<int32_t>(r.angles.size(), 0) : r.flags;
    // Started at -1 so that the rows expecting 0 prove the call wrote its outputs, even when it
    // has nothing to average.
    float mean = -1.0f, spread = -1.0f;
    CalcVectorStdAngle(r.k, Angles(r.angles), flags, mean, spread);
    EXPECT_NEAR(mean, r.mean, 1e-5f);
    EXPECT_NEAR(spread, r.spread, 1e-5f);
}

// Golden values from float32 arithmetic by hand (a short Python model of the rule gives the same digits).
INSTANTIATE_TEST_SUITE_P(
    Rows, AngleStatistics,
    ::testing::Values(AngleStatRow{"frame_zero", 0, {3.0f, 3.0f}, {}, 0.0f, 0.0f},
                      AngleStatRow{"all_flagged", 5, {3.0f, 3.0f}, {1, 1}, 0.0f, 0.0f},
                      AngleStatRow{"no_third_quadrant", 5, {3.0f, 100.0f}, {0, 1}, 3.0f, 0.0f},
                      AngleStatRow{"plain_mean_zero", 5, {3.0f, -3.0f}, {}, 0.0f, 9.0f},
                      AngleStatRow{"plain_mean_one", 5, {3.0f, 3.0f, -3.0f}, {}, 1.0f, 8.0f},
                      AngleStatRow{"plain_mean_below_bound", 5, {3.1f, 3.1f, 3.1f, -3.1f}, {}, 1.55f, 7.2075f},
                      AngleStatRow{
                          "unwrapped_in_second", 5, {3.0f, 3.0f, 3.0f, 3.0f, -3.0f}, {}, 3.0566370f, 0.0128310f},
                      AngleStatRow{"mean_in_third", 5, {-3.0f, -3.0f, -3.0f, -3.0f, 2.0f}, {}, -2.0f, 1.8425872f}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- front-frame decision -------------------------------------------------------------------------------

FrontSelectInfo Valid(float gyroX, float flowX, float cmpX = 0.0f, float cmpY = 0.0f) {
    // Positional initialisation: the leading 1 marks the record valid, and the y parts of gyro and
    // flow stay 0 so that the x values alone decide. Reordering the struct's fields would shift
    // these values without an error wherever the types still fit.
    return FrontSelectInfo{1, gyroX, 0.0f, flowX, 0.0f, cmpX, cmpY};
}

// The first record of the window sets both numbers: its gyro is the normaliser, and its gyro minus
// its flow is the shift added to each flow. For 20 and 10 the flows 10, 30, 50 become 20, 40, 60
// and then 1, 2, 3, whose standard deviation is sqrt(2/3).
TEST(FrontVectorStd, ScalesByTheFirstGyroAndShiftsTheFlow) {
    // Normaliser 20, shift 10: gyro 1, 2, 3 and flow 1, 2, 3.
    const std::vector<FrontSelectInfo> history = {Valid(20, 10), Valid(40, 30), Valid(60, 50)};
    // A window of 12 over three records must give the same as a window of 3, so a list shorter
    // than the window is used whole.
    for (int32_t m : {3, 12}) {
        FrontHistoryStats s;
        CalcFrontVectorStd(history, m, s);
        EXPECT_FLOAT_EQ(s.meanGyroX, 2.0f) << m;
        EXPECT_FLOAT_EQ(s.meanFlowX, 2.0f) << m;
        EXPECT_NEAR(s.stdGyroX, 0.8164966f, 1e-6f) << m;
        EXPECT_NEAR(s.stdFlowX, 0.8164966f, 1e-6f) << m;
        EXPECT_FLOAT_EQ(s.meanGyroY, 0.0f) << m;
    }
    FrontHistoryStats last;
    // The window takes the newest records, so the reference moves to (40, 30): gyro 1 and 1.5,
    // flow (30 + 10) / 40 = 1 and (50 + 10) / 40 = 1.5, both with mean 1.25.
    CalcFrontVectorStd(history, 2, last);  // 40 and 60: normaliser 40, shift 10
    EXPECT_FLOAT_EQ(last.meanGyroX, 1.25f);
    EXPECT_FLOAT_EQ(last.meanFlowX, 1.25f);
}

struct HistoryRow {
    const char* name;
    std::vector<FrontSelectInfo> history;  // oldest first
    // Values of the frame being judged, which is not yet part of the history.
    float cmpX, cmpY, flowX, gyroX;
    bool front;
};
RUVOV3_PRINT_ROW_BY_NAME(HistoryRow)

std::vector<FrontSelectInfo> Zeros(int n) {
    return std::vector<FrontSelectInfo>(static_cast<size_t>(n), FrontSelectInfo{});
}

// Gyro and flow are constant over the list, so their spreads are 0 and just the change between the
// current frame and the one 12 back can make the frame front.
std::vector<FrontSelectInfo> ChangeHistory() {
    std::vector<FrontSelectInfo> h(14, Valid(10, 10));
    h[2] = Valid(10, 10);  // 12 back
    return h;
}

// Starting from i - 2 puts gyro 1 at the start of the 12-record window, which makes the normaliser
// 1 and leaves the spread unscaled. The row's current values of -39 differ from the record 12 back
// by 40 in both gyro and flow, so the change rule sees 0 and the spread alone decides.
std::vector<FrontSelectInfo> SpreadHistory() {
    std::vector<FrontSelectInfo> h;
    for (int i = 0; i < 14; ++i) h.push_back(Valid(1.0f + 20.0f * static_cast<float>(i - 2), 1.0f));
    return h;
}

// Eleven empty records bring the list to the full 14. The two valid ones have a large compensated
// motion, and the caller's last record sets whether the decision examines two or three.
std::vector<FrontSelectInfo> Persist(FrontSelectInfo last) {
    std::vector<FrontSelectInfo> h = Zeros(11);
    h.push_back(Valid(0, 0, 8, 8));
    h.push_back(Valid(0, 0, 10, -9));
    h.push_back(last);
    return h;
}

// Returns its argument unchanged; the name marks rows whose list is deliberately shorter than the
// full history.
std::vector<FrontSelectInfo> Short(std::vector<FrontSelectInfo> tail) { return tail; }

class FrontHistory : public ::testing::TestWithParam<HistoryRow> {};

TEST_P(FrontHistory, DecidesAsWorked) {
    const HistoryRow& r = GetParam();
    TestStream stb;
    // The y parts of flow and gyro are passed as 0, matching the histories, which have no motion
    // in y either.
    EXPECT_EQ(JudgeIsFrontProcess(stb.get(), r.history, r.cmpX, r.cmpY, r.flowX, 0.0f, r.gyroX, 0.0f), r.front);
}

// The persistence rows share their two large records. A current motion of 7.5 is too small for a
// front frame and 9 is enough, but a third valid record turns the answer back to false. List
// length matters as well: two records alone are not judged front, while the same two followed by
// an empty one are.
INSTANTIATE_TEST_SUITE_P(
    Rows, FrontHistory,
    ::testing::Values(
        HistoryRow{"as_created", Zeros(14), 30, 30, 0, 0, false},
        // 12 back: gyro 10, flow 10; now gyro 80, flow 15: 70 - 5 = 65 > 55.
        HistoryRow{"change_against_twelve_back", ChangeHistory(), 0, 0, 15, 80, true},
        // Gyro 80 and flow 40: the observed motion changed too, 70 - 30 = 40.
        HistoryRow{"change_seen_in_the_flow", ChangeHistory(), 0, 0, 40, 80, false},
        // Gyro 1, 21, ..., 221 scaled by 1 against a constant flow: spreads 69 and 0.
        HistoryRow{"spread_over_twelve", SpreadHistory(), 0, 0, -39, -39, true},
        HistoryRow{"small_compensated_motion", Persist(FrontSelectInfo{}), 7.5f, -7.5f, 0, 0, false},
        HistoryRow{"persistent_over_two", Persist(FrontSelectInfo{}), 9, 0, 0, 0, true},
        HistoryRow{"persistent_over_three", Persist(Valid(0, 0, 9, 9)), 9, 0, 0, 0, false},
        // Three examined with x and y counters at exactly 3: only two examined records make a front frame.
        HistoryRow{"three_examined_counts_of_three", Short({Valid(0, 0, -8, 8), Valid(0, 0, 9, 9), Valid(0, 0, 9, -9)}),
                   9, 9, 0, 0, false},
        HistoryRow{"short_list_persistent", Short({Valid(0, 0, 8, 8), Valid(0, 0, 10, -9), FrontSelectInfo{}}), 9, 0, 0,
                   0, true},
        HistoryRow{"two_records", Short({Valid(0, 0, 8, 8), Valid(0, 0, 10, -9)}), 9, 0, 0, 0, false},
        HistoryRow{"empty_list", {}, 9, 9, 0, 0, false}),
    [](const auto& row) { return std::string(row.param.name); });

struct FlagRow {
    const char* name;
    int32_t k;
    std::vector<int> back;  // frames back whose front flag is set
    bool front;
};
RUVOV3_PRINT_ROW_BY_NAME(FlagRow)

class FrontFlags : public ::testing::TestWithParam<FlagRow> {};

TEST_P(FrontFlags, CountDuringTheFirstFrames) {
    const FlagRow& r = GetParam();
    TestStream stb;
    stb->k = r.k;
    // An all-empty history cannot make a front frame by itself, so each result comes from the
    // flags and k.
    stb->frontSelectList.assign(kStbFrontSelectLen, FrontSelectInfo{});
    for (int b : r.back) stb.Frame(b)->isFront = 1;
    const FrontSelectInfo cur{1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(JudgeFront(stb.get(), 0, cur, 0.0f, 0.0f), r.front);
}

// At k 20 one flag three frames back is enough; at k 30 the same flag no longer counts. Older
// flags need company: 9, 11 and 14 back together suffice, but not 9 and 11 alone, nor 5, 14 and
// 22, which lie too far apart.
INSTANTIATE_TEST_SUITE_P(Rows, FrontFlags,
                         ::testing::Values(FlagRow{"recent_flag_early", 20, {3}, true},
                                           FlagRow{"recent_flag_late", 30, {3}, false},
                                           FlagRow{"three_within_nine", 20, {9, 11, 14}, true},
                                           FlagRow{"two_within_nine", 20, {9, 11}, false},
                                           FlagRow{"three_spread_wide", 20, {5, 14, 22}, false},
                                           FlagRow{"none", 0, {}, false}),
                         [](const auto& row) { return std::string(row.param.name); });

// The length must stay at 14, because the rules above find the record 12 back by its place in the
// list. Record 0 goes, so 1 becomes the front and 13 moves to index 12.
TEST(FrontHistoryAdvance, DropsTheOldestAndAppends) {
    std::vector<FrontSelectInfo> h;
    for (int i = 0; i < kStbFrontSelectLen; ++i) h.push_back(Valid(static_cast<float>(i), 0));
    AdvanceFrontHistory(h, Valid(99, 0));
    ASSERT_EQ(h.size(), 14u);
    EXPECT_FLOAT_EQ(h.front().meanGyroX, 1.0f);
    EXPECT_FLOAT_EQ(h[12].meanGyroX, 13.0f);
    EXPECT_FLOAT_EQ(h.back().meanGyroX, 99.0f);
}

// ---- classification -------------------------------------------------------------------------------------

struct Pair {
    float gtX, gtY;    // gyro-predicted motion
    float cmpX, cmpY;  // observed minus predicted
};

// Reference points on a lattice; the frame's current point = reference + gyro + compensated motion.
void FillPairs(OrbResult& frame, OrbResult& predict, const std::vector<Pair>& pairs) {
    // Both results are cleared whole, so nothing from an earlier fill remains beyond the pairs
    // written below. The number of pairs must fit the fixed arrays.
    std::memset(&frame, 0, sizeof(frame));
    std::memset(&predict, 0, sizeof(predict));
    const int32_t n = static_cast<int32_t>(pairs.size());
    frame.matchedNum = predict.matchedNum = n;
    for (int32_t i = 0; i < n; ++i) {
        const Pair& p = pairs[static_cast<size_t>(i)];
        // Twenty points per row, 30 pixels apart: pair 23 lies at (190, 130). The spacing keeps
        // the reference points distinct.
        const float x = 100.0f + 30.0f * static_cast<float>(i % 20);
        const float y = 100.0f + 30.0f * static_cast<float>(i / 20);
        frame.preX[i] = predict.preX[i] = x;
        frame.preY[i] = predict.preY[i] = y;
        predict.curX[i] = x + p.gtX;
        predict.curY[i] = y + p.gtY;
        // Built on the predicted point, so subtracting the prediction gives back the compensated
        // motion, up to float rounding.
        frame.curX[i] = predict.curX[i] + p.cmpX;
        frame.curY[i] = predict.curY[i] + p.cmpY;
    }
}

// The noise cycles through -0.25, 0 and 0.25, so it averages almost to 0: the mean over 40 pairs
// is -0.00625, well inside the 0.05 tolerance used by the tests.
std::vector<Pair> Background(int n, float gtX = 2.0f, float gtY = 1.0f) {
    std::vector<Pair> v;
    for (int i = 0; i < n; ++i) v.push_back(Pair{gtX, gtY, 0.25f * static_cast<float>(i % 3 - 1), 0.0f});
    return v;
}

// Holds the stream and the gyro prediction that the filter compares. Fill has to run before the
// filter, since it gives both results their contents and equal match counts.
class Classification : public ::testing::Test {
  protected:
    void SetUp() override {
        // Late enough that single front flags of earlier frames no longer count, so a test has to
        // lower k to use them.
        stb_->k = 40;
        stb_->frontSelectList.assign(kStbFrontSelectLen, FrontSelectInfo{});
        predict_.reset(new OrbResult);
    }
    // A reference into the stream's newest slot, so the pairs the filter takes out are gone here
    // too after the call.
    OrbResult& Frame() { return stb_.Frame(0)->orbResult; }
    void Fill(const std::vector<Pair>& pairs) { FillPairs(Frame(), *predict_, pairs); }

    TestStream stb_;
    std::unique_ptr<OrbResult> predict_;
};

struct GyroRow {
    const char* name;
    int32_t k;
    std::vector<Pair> pairs;
    uint8_t gyroChecked;
    int32_t infoValid;
};
RUVOV3_PRINT_ROW_BY_NAME(GyroRow)

std::vector<Pair> WideGyro() {
    std::vector<Pair> v = Background(20);
    // Alternating 0.5 and 3.5 keeps the mean at the usual 2 and raises only the spread to 1.5, so
    // the row fails on the spread and not on the mean.
    for (size_t i = 0; i < v.size(); ++i) v[i].gtX = i % 2 == 0 ? 0.5f : 3.5f;  // spread 1.5
    return v;
}

class EarlyReturn : public Classification, public ::testing::WithParamInterface<GyroRow> {};

TEST_P(EarlyReturn, LeavesFlagsAndPairs) {
    const GyroRow& r = GetParam();
    stb_->k = r.k;
    Fill(r.pairs);
    // A full copy, because the final check compares every byte and so also catches pairs moved
    // beyond matchedNum.
    const auto before = std::make_unique<OrbResult>(Frame());
    std::vector<int32_t> flags(r.pairs.size(), 0);
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    uint8_t checked = 0;
    EXPECT_EQ(FrontPointsFilterProcess(stb_.get(), Frame(), *predict_, flags, out, info, checked), 1);
    EXPECT_EQ(checked, r.gyroChecked);
    EXPECT_EQ(info.gyroValid, r.infoValid);
    EXPECT_EQ(flags, std::vector<int32_t>(r.pairs.size(), 0));
    EXPECT_EQ(std::memcmp(before.get(), &Frame(), sizeof(OrbResult)), 0);
}

// The rows stop at successive points. Frame 0 leaves even the record invalid; a wide spread or a
// mean of 25 fills the record but fails the gyro check; four pairs pass that check and are then
// too few to classify.
INSTANTIATE_TEST_SUITE_P(Rows, EarlyReturn,
                         ::testing::Values(GyroRow{"first_frame", 0, Background(20), 0, 0},
                                           GyroRow{"gyro_spread_wide", 40, WideGyro(), 0, 1},
                                           GyroRow{"gyro_mean_large", 40, Background(20, 0.0f, 25.0f), 0, 1},
                                           GyroRow{"four_pairs", 40, Background(4), 1, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(Classification, ShortFlagListOrPredictionIsRefusedWithALine) {
    Fill(Background(20));
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    int32_t frontCnt = 0;
    {
        LogCapture log;
        EXPECT_TRUE(FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(19, 0), *predict_, false, frontCnt, out));
        EXPECT_TRUE(log.Contains("20 matches need as many flags (19) and predictions (20), not classified."));
    }
    // Only the count shrinks while the arrays keep their 20 points, so it must be the count that
    // the refusal goes by.
    predict_->matchedNum = 10;
    {
        LogCapture log;
        EXPECT_TRUE(FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(20, 0), *predict_, false, frontCnt, out));
        EXPECT_TRUE(log.Contains("20 matches need as many flags (20) and predictions (10), not classified."));
    }
    // A refusal returns true, like the other early exits, and leaves all 20 pairs and the newest
    // history record as they were.
    EXPECT_EQ(Frame().matchedNum, 20);
    EXPECT_EQ(info.gyroValid, 0);
    EXPECT_EQ(stb_->frontSelectList.back().gyroValid, 0);
}

// 40 background pairs follow the gyro; 10 pairs move 40 pixels further. Stage 1 flags the 10; the background
// then agrees with the gyro, so no further stage runs.
std::vector<Pair> MovingSubject() {
    std::vector<Pair> v = Background(40);
    // Each insertion lands behind the earlier ones, so the final positions are 2, 6, ..., 38.
    // Mixing the subject in makes the filter compact the arrays instead of just cutting off their
    // tail.
    for (int i = 0; i < 10; ++i) v.insert(v.begin() + 4 * i + 2, Pair{2.0f, 1.0f, 40.0f, 0.0f});
    return v;
}

TEST_F(Classification, SplitsTheMovingSubjectOffAndAdvancesTheHistory) {
    const std::vector<Pair> pairs = MovingSubject();
    Fill(pairs);
    const auto before = std::make_unique<OrbResult>(Frame());
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    int32_t frontCnt = 0;
    EXPECT_FALSE(
        FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(pairs.size(), 0), *predict_, false, frontCnt, out));
    EXPECT_EQ(frontCnt, 10);
    ASSERT_EQ(Frame().matchedNum, 40);
    // Index j walks the compacted frame while i walks the old one; the survivors must keep their
    // order and their coordinates.
    int32_t j = 0;
    for (size_t i = 0; i < pairs.size(); ++i) {
        // Exact comparison holds because 40 was stored as a literal and never computed.
        if (pairs[i].cmpX == 40.0f) continue;
        EXPECT_EQ(Frame().curX[j], before->curX[i]) << "background " << j;
        EXPECT_EQ(Frame().preY[j], before->preY[i]) << "background " << j;
        ++j;
    }
    EXPECT_FLOAT_EQ(out.meanGyroX, 2.0f);
    EXPECT_NEAR(out.meanFlowX, 2.0f + 8.0f, 0.05f);  // before the stages: 10 of 50 pairs moved 40 further
    // Mean over the remaining pairs, taken after the split: without the subject the flow falls
    // back from 10 to the gyro's 2.
    EXPECT_NEAR(out.backMeanFlowX, 2.0f, 0.05f);
    EXPECT_EQ(info.gyroValid, 1);
    EXPECT_NEAR(info.meanCmpDistX, 8.0f, 0.05f);  // the larger magnitude of the means before and after stage 1
    // The filter itself advances the history, dropping one record for the one it adds, and the
    // newest one carries the same values as the info it returns.
    EXPECT_EQ(stb_->frontSelectList.size(), 14u);
    EXPECT_EQ(stb_->frontSelectList.back().gyroValid, 1);
    EXPECT_FLOAT_EQ(stb_->frontSelectList.back().meanCmpDistX, info.meanCmpDistX);
    // A moving subject of 10 pairs in 50 does not make the whole frame front.
    EXPECT_EQ(stb_.Frame(0)->isFront, 0);
}

TEST_F(Classification, SmallCompensatedMotionFlagsNothing) {
    Fill(Background(30));
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    int32_t frontCnt = 0;
    EXPECT_FALSE(FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(30, 0), *predict_, false, frontCnt, out));
    EXPECT_EQ(frontCnt, 0);
    EXPECT_EQ(Frame().matchedNum, 30);
}

TEST_F(Classification, ForegroundRecordStopsAtItsCapacity) {
    const std::vector<Pair> pairs = MovingSubject();
    Fill(pairs);
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    // The count is both input and output, a running total that may already hold earlier foreground
    // pairs. Room for 4 is left and 10 are flagged.
    int32_t frontCnt = kOrbMaxMatches - 4;
    EXPECT_FALSE(
        FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(pairs.size(), 0), *predict_, false, frontCnt, out));
    EXPECT_EQ(frontCnt, kOrbMaxMatches);
    // All ten still leave the background, although only four of them could be counted.
    EXPECT_EQ(Frame().matchedNum, 40);
}

TEST_F(Classification, PairsFlaggedOnEntryLeaveEveryStatisticAndTheFrame) {
    std::vector<Pair> pairs = Background(20);
    // An outlier large enough to show: were it averaged in, the mean flow x would be near 27 and
    // the mean compensated y 25 instead of 0.
    pairs[7] = Pair{2.0f, 1.0f, 500.0f, 500.0f};
    Fill(pairs);
    std::vector<int32_t> flags(20, 0);
    flags[7] = 1;
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    int32_t frontCnt = 0;
    EXPECT_FALSE(FilterOrbKPByGyro(stb_.get(), info, flags, *predict_, false, frontCnt, out));
    EXPECT_NEAR(out.meanFlowX, 2.0f, 0.05f);
    EXPECT_NEAR(info.meanCmpDistY, 0.0f, 1e-6f);
    // A pair flagged by the caller is counted as foreground and removed like one the stages flag.
    EXPECT_EQ(frontCnt, 1);
    EXPECT_EQ(Frame().matchedNum, 19);
}

// Background pairs with compensated motion x of base (plus noise) and `moving` pairs of compensated motion x
// `shift`, every fifth position from 2 on.
std::vector<Pair> Mixed(int background, float base, int moving, float shift) {
    std::vector<Pair> v;
    for (int i = 0; i < background; ++i)
        v.push_back(Pair{2.0f, 1.0f, base + 0.25f * static_cast<float>(i % 3 - 1), 0.0f});
    // The minimum keeps the insertion point within the vector. With 35 background and 15 moving
    // pairs, i = 9 asks for position 47 in 44 elements, so from there on the pairs are appended.
    for (int i = 0; i < moving; ++i)
        v.insert(v.begin() + std::min<int>(5 * i + 2, static_cast<int>(v.size())), Pair{2.0f, 1.0f, shift, 0.0f});
    return v;
}

struct StageRow {
    const char* name;
    std::vector<Pair> pairs;
    // Also used to recognise leftovers: a kept pair may not lie within 1 pixel of this motion.
    float shift;  // compensated motion x of the pairs that must leave
    int32_t front;
    float backFlowX;
    const char* line;  // the stage's count line
    // The default suits the rows that need no front frame. The fourth row lowers k to 10 and flags
    // the previous frame, as such a flag counts only early in a stream.
    int32_t k = 40;
    int frontBack = -1;  // frame record, this many back, judged front earlier; -1 none
};
RUVOV3_PRINT_ROW_BY_NAME(StageRow)

// 47 pairs with compensated motion (9, 9) and 3 moving against the gyro's direction by (-9.8, -9.8).
std::vector<Pair> AgainstTheGyro() {
    std::vector<Pair> v;
    for (int i = 0; i < 47; ++i) v.push_back(Pair{2.0f, 1.0f, 9.0f + 0.25f * static_cast<float>(i % 3 - 1), 9.0f});
    // The insertion points 3, 10 and 17 put the three pairs among the others. The mean stays at
    // (47 x 9 - 3 x 9.8) / 50 = 7.9, close to the background's own motion.
    for (int i = 0; i < 3; ++i) v.insert(v.begin() + 7 * i + 3, Pair{2.0f, 1.0f, -9.8f, -9.8f});
    return v;
}

class StageSplit : public Classification, public ::testing::WithParamInterface<StageRow> {};

TEST_P(StageSplit, TakesTheMovingPairsOut) {
    const StageRow& r = GetParam();
    stb_->k = r.k;
    // Must be set before the filter runs, since the front decision reads the flags of past frames
    // during the call.
    if (r.frontBack >= 0) stb_.Frame(r.frontBack)->isFront = 1;
    Fill(r.pairs);
    FrontMotionOutputs out{};
    FrontSelectInfo info{};
    int32_t frontCnt = 0;
    LogCapture log;
    // Stage counts are read from the log, so the switch is on just for this call and off before
    // the checks.
    g_switch[SWITCH_GENERAL] = 1;
    EXPECT_FALSE(
        FilterOrbKPByGyro(stb_.get(), info, std::vector<int32_t>(r.pairs.size(), 0), *predict_, false, frontCnt, out));
    g_switch[SWITCH_GENERAL] = 0;
    // The totals alone would not tell which stage removed the pairs; the line does.
    EXPECT_TRUE(log.Contains(r.line)) << r.line;
    EXPECT_EQ(frontCnt, r.front);
    EXPECT_EQ(Frame().matchedNum, static_cast<int32_t>(r.pairs.size()) - r.front);
    for (int32_t j = 0; j < Frame().matchedNum; ++j) {
        // Subtracting 2, the gyro motion x of each constructed pair, leaves the compensated
        // motion. In relative_14 a kept pair has about 8, some 6 away from the 14 that had to
        // leave.
        EXPECT_GT(std::fabs(Frame().curX[j] - Frame().preX[j] - 2.0f - r.shift), 1.0f) << "kept pair " << j;
    }
    EXPECT_NEAR(out.backMeanFlowX, r.backFlowX, 0.05f);
}

// - absolute_20: 40 pixels is above stage 1's 20.
// - spread_18: 15 of 50 at 18 (mean 5.4, spread 8.2): stage 2 drops motions above 10 while the spread stays above 5.
// - relative_14: 10 of 50 at 14 over 40 at 8 (mean 9.2, spread 2.4): stage 3 drops 10 = ClipValue(2.4 + 0, 10, 15)
//   and up; the background keeps its own 8.
// - direction_against_gyro: a front frame (flag one frame back at frame 10) lets every stage flag, yet 9 and 9.8 stay
//   below stages 2 and 3 (10 and ClipValue(4.5 + 7.9, 5, 10)); stage 4 drops the 3 whose flow (-7.8, -8.8) points
//   away from the gyro's (2, 1) by more than pi / 4 and reach ClipValue(4.5 + 5, 5, 10).
INSTANTIATE_TEST_SUITE_P(Rows, StageSplit,
                         ::testing::Values(StageRow{"absolute_20", Mixed(40, 0.0f, 10, 40.0f), 40.0f, 10, 2.0f,
                                                    "[*]1st absolute select, delteCnt:10"},
                                           StageRow{"spread_18", Mixed(35, 0.0f, 15, 18.0f), 18.0f, 15, 2.0f,
                                                    "[*]till 2nd absolute select, needDelete:1,delteCnt:15"},
                                           StageRow{"relative_14", Mixed(40, 8.0f, 10, 14.0f), 14.0f, 10, 10.0f,
                                                    "[*]till 3rd relative selection, delteCnt:10"},
                                           StageRow{"direction_against_gyro", AgainstTheGyro(), -9.8f, 3, 11.0f,
                                                    "[*]till 4th relative select, delteCnt:3", 10, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
