// Rotation-path weights and penalty matrices: Dk'Dk against explicit products and row templates, spreads,
// peaks, axis weights and the weight schedules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "../numerical/ArrayTestValues.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/RotationPathQp.h"
#include "support/LogCapture.h"
#include "support/PenaltyPatterns.h"
#include "support/RotationTestStream.h"
#include "support/RowPrinter.h"

namespace {

using arraytest::Make;
using arraytest::Values;
using zuvi::NdimArray;

// Maps an order to its setter, so tests can loop over k. Any k outside 1 to 4 matches no branch
// and leaves m untouched.
void SetQ(int k, NdimArray<double>& m, int n) {
    if (k == 1) SetQ1(m, n);
    if (k == 2) SetQ2(m, n);
    if (k == 3) SetQ3(m, n);
    if (k == 4) SetQ4(m, n);
}

// Dk' Dk by the explicit product of the (n - k) x n difference matrix, built by differencing I k times.
std::vector<double> ExplicitPenalty(int k, int n) {
    // Starts as the n x n identity. Each pass below replaces it with the differences of
    // neighbouring rows, so it loses one row per pass.
    std::vector<std::vector<double>> d(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(n), 0.0));
    for (int i = 0; i < n; ++i) d[i][i] = 1.0;
    for (int step = 0; step < k; ++step) {
        std::vector<std::vector<double>> next;
        // Written as r + 1 < d.size() because d can run empty when k >= n. With d.size() - 1 the
        // unsigned size would wrap at 0. An empty d then simply stays empty through the remaining
        // passes.
        for (size_t r = 0; r + 1 < d.size(); ++r) {
            std::vector<double> row(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c) row[c] = d[r + 1][c] - d[r][c];
            next.push_back(row);
        }
        d = next;
    }
    std::vector<double> q(static_cast<size_t>(n * n), 0.0);
    // Sums the outer product of each remaining row. For k = 1, n = 2 the single row is {-1, 1} and
    // q becomes {1, -1, -1, 1}. With no rows left (n <= k) q stays all zero. All terms are small
    // integers, so the sums are exact in double and callers can compare with EXPECT_EQ.
    for (const auto& row : d)
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) q[a * n + b] += row[a] * row[b];
    return q;
}

// Fills the matrix before the setter runs. A non-zero fill shows which entries the setter wrote,
// and a fill of 0 gives the complete penalty matrix.
NdimArray<double> Built(int k, int n, double fill) {
    NdimArray<double> m(static_cast<unsigned>(n), static_cast<unsigned>(n));
    m.fill(fill);
    SetQ(k, m, n);
    return m;
}

// The parameter is the pair (k, n): difference order first, window length second.
class PenaltyAnyLength : public ::testing::TestWithParam<std::tuple<int, int>> {};

// Every order at every window length, the short ones (n < 2k, overlapping end rows) included.
TEST_P(PenaltyAnyLength, EqualsTheExplicitProductAndLeavesZeros) {
    const int k = std::get<0>(GetParam());
    const int n = std::get<1>(GetParam());
    NdimArray<double> m = Built(k, n, 0.5);
    std::vector<double> e = ExplicitPenalty(k, n);
    for (int i = 0; i < n * n; ++i) {
        // A non-zero product entry must be assigned, not added, or the 0.5 would show up in it.
        // Where the product is zero the setter must not write at all, so the 0.5 has to survive.
        // For n <= k that holds for the whole matrix.
        EXPECT_EQ(m.mData[i], e[i] == 0.0 ? 0.5 : e[i]) << "row " << i / n << " col " << i % n;
    }
}

INSTANTIATE_TEST_SUITE_P(OrdersAndLengths, PenaltyAnyLength,
                         ::testing::Combine(::testing::Values(1, 2, 3, 4), ::testing::Values(1, 2, 3, 4, 5, 7, 8, 12)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                             // gtest accepts only letters, digits and underscores in parameter
                             // names and needs them unique, which gives names such as Q3_n8.
                             return "Q" + std::to_string(std::get<0>(i.param)) + "_n" +
                                    std::to_string(std::get<1>(i.param));
                         });

class PenaltyTemplates : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(PenaltyTemplates, EqualTheRowTemplatesWhereTheyFit) {
    const int k = std::get<0>(GetParam());
    const int n = std::get<1>(GetParam());
    // Built on a zero fill, because the setters leave the zero entries unwritten and the template
    // matrix is compared as a whole.
    EXPECT_EQ(Values(Built(k, n, 0.0)), ruvov3test::PatternPenalty(k, n));
}

// The templates fit from n = 2k on: Q1 .. Q3 at 7 and 12, Q4 at 12.
INSTANTIATE_TEST_SUITE_P(Fitting, PenaltyTemplates,
                         ::testing::Values(std::make_tuple(1, 7), std::make_tuple(2, 7), std::make_tuple(3, 7),
                                           std::make_tuple(1, 12), std::make_tuple(2, 12), std::make_tuple(3, 12),
                                           std::make_tuple(4, 12)),
                         [](const ::testing::TestParamInfo<std::tuple<int, int>>& i) {
                             return "Q" + std::to_string(std::get<0>(i.param)) + "_n" +
                                    std::to_string(std::get<1>(i.param));
                         });

TEST(PenaltyTemplatesShort, Q4AtSevenHasItsOverlappedMiddleRowAndStaysInside) {
    NdimArray<double> m = Built(4, 7, 0.0);
    // Row 3 of a row-major 7 x 7 matrix covers elements 21 to 27. At n = 7 the fourth difference
    // has only three rows of {1, -4, 6, -4, 1}, and column 3 meets them at -4, 6 and -4. The
    // diagonal is therefore 16 + 36 + 16 = 68, not the 70 of a row far from both ends.
    std::vector<double> row3(m.mData + 21, m.mData + 28);
    EXPECT_EQ(row3, (std::vector<double>{-4, 22, -52, 68, -52, 22, -4}));
    EXPECT_EQ(Values(m), ExplicitPenalty(4, 7));
    // n = 2k is the shortest length where the end rows do not overlap: two rows {1, -2, 1} shifted
    // by one give the diagonal 1, 5, 5, 1.
    EXPECT_EQ(Values(Built(2, 4, 0.0)), (std::vector<double>{1, -2, 1, 0, -2, 5, -4, 1, 1, -4, 5, -2, 0, 1, -2, 1}));
}

TEST(PenaltyTemplatesShort, NothingForFewerThanOneSample) {
    NdimArray<double> m = zuvi::zeros(2, 2);
    // Lengths of zero and below must be accepted as "nothing to do", although the matrix passed in
    // has room for two samples.
    SetQ4(m, 0);
    SetQ1(m, -3);
    EXPECT_EQ(Values(m), std::vector<double>(4, 0.0));
}

// One call of the block builder: window length n, axis 0 to 2 selecting the diagonal block, qr
// added on that block's diagonal, and w[0] to w[3] scaling the penalties of order 1 to 4.
struct KeptBlockCase {
    const char* name;
    int32_t n;
    int32_t axis;
    float qr;
    float w[4];
};
RUVOV3_PRINT_ROW_BY_NAME(KeptBlockCase)

// Run in order on one kept storage: same shape again (stale values to clear), a larger and a smaller window.
const KeptBlockCase kKeptBlockCases[] = {
    {"SevenFramesAxisX", 7, 0, 0.1f, {10.0f, 10.0f, 5.0f, 2.0f}},
    {"SevenFramesAxisZAgain", 7, 2, 0.3f, {1.0f, 200.0f, 0.5f, 3.0f}},
    {"NineFramesAxisY", 9, 1, 0.05f, {0.1f, 1e-3f, 7.0f, 40.0f}},
    {"TwoFramesAxisX", 2, 0, 1.0f, {3.0f, 0.0f, 0.0f, 9.0f}},
    {"OneFrameAxisY", 1, 1, 2.5f, {1.0f, 1.0f, 1.0f, 1.0f}},
};

// Compares representations instead of values: 0.0 and -0.0 differ here, and a NaN equals an
// identical NaN, neither of which holds for == on doubles. The memcpy reads the bits without
// breaking the aliasing rules.
std::vector<uint64_t> Bits(const NdimArray<double>& a) {
    std::vector<uint64_t> bits(a.mSize);
    for (uint32_t i = 0; i < a.mSize; ++i) std::memcpy(&bits[i], &a.mData[i], sizeof(uint64_t));
    return bits;
}

// The block formed in kept storage equals the block formed afresh, bit for bit, whatever the storage held.
TEST(BuildDisrectizedMatrixInto, EqualsTheFreshBlockBitForBitOnKeptStorage) {
    // The output has three blocks of n rows and columns, so 21 x 21 suits only the 7-frame rows.
    // The 9-frame row needs 27 x 27 and the last two need 6 x 6 and 3 x 3, which makes the builder
    // reshape the kept storage both ways.
    NdimArray<double> out = zuvi::zeros(21, 21);
    NdimArray<double> penalty[4] = {zuvi::zeros(7, 7), zuvi::zeros(7, 7), zuvi::zeros(7, 7), zuvi::zeros(7, 7)};
    out.fill(-3.5);
    // The scratch penalties are dirtied too. Since the setters skip zero entries, a builder that
    // did not clear these matrices first would carry the 11.0 into the block.
    for (auto& q : penalty) q.fill(11.0);
    for (const KeptBlockCase& c : kKeptBlockCases) {
        SCOPED_TRACE(c.name);
        const NdimArray<double> fresh = BuildDisrectizedMatrix(c.qr, c.w[0], c.w[1], c.w[2], c.w[3], c.n, 0, c.axis);
        // ASSERT, not EXPECT: after a refused build the comparisons below would read stale
        // storage.
        ASSERT_TRUE(BuildDisrectizedMatrixInto(c.qr, c.w[0], c.w[1], c.w[2], c.w[3], c.n, c.axis, penalty, out));
        EXPECT_EQ(out.mShape.rows, fresh.mShape.rows);
        EXPECT_EQ(out.mShape.cols, fresh.mShape.cols);
        EXPECT_EQ(Bits(out), Bits(fresh));
        out.fill(-3.5);  // stale values for the next row
        for (auto& q : penalty) q.fill(11.0);
    }
}

TEST(BuildDisrectizedMatrixInto, RefusesWhatTheFreshFormRefusesAndLeavesOutAlone) {
    NdimArray<double> out = zuvi::zeros(3, 3);
    out.fill(4.0);
    NdimArray<double> penalty[4] = {zuvi::zeros(1, 1), zuvi::zeros(1, 1), zuvi::zeros(1, 1), zuvi::zeros(1, 1)};
    ruvov3test::LogCapture log;
    // A window of zero frames is refused.
    EXPECT_FALSE(BuildDisrectizedMatrixInto(0.1f, 1.0f, 1.0f, 1.0f, 1.0f, 0, 0, penalty, out));
    // Axis 3 is refused, as the valid axes are 0, 1 and 2. The 4.0 fill checked below shows that
    // neither refusal touched the output.
    EXPECT_FALSE(BuildDisrectizedMatrixInto(0.1f, 1.0f, 1.0f, 1.0f, 1.0f, 3, 3, penalty, out));
    EXPECT_EQ(Values(out), std::vector<double>(9, 4.0));
}

TEST(BuildDisrectizedMatrix, FillsOnlyTheAxisBlock) {
    NdimArray<double> a = BuildDisrectizedMatrix(0.1f, 10.0f, 10.0f, 5.0f, 2.0f, 7, 0, 1);
    // Differs from the first call only in the argument between window length and axis, 99 instead
    // of 0. The equality below shows that it has no influence on the result here.
    NdimArray<double> b = BuildDisrectizedMatrix(0.1f, 10.0f, 10.0f, 5.0f, 2.0f, 7, 99, 1);
    ASSERT_EQ(a.mShape.rows, 21u);
    ASSERT_EQ(a.mShape.cols, 21u);
    EXPECT_EQ(Values(a), Values(b));
    std::vector<double> q[4] = {ExplicitPenalty(1, 7), ExplicitPenalty(2, 7), ExplicitPenalty(3, 7),
                                ExplicitPenalty(4, 7)};
    for (int r = 0; r < 21; ++r) {
        for (int c = 0; c < 21; ++c) {
            double e = 0.0;
            // With 7 frames, axis 1 owns rows and columns 7 to 13. Everything outside that square
            // must be exactly zero.
            if (r >= 7 && r < 14 && c >= 7 && c < 14) {
                // Shifts the position back to the block's own origin: r = c = 10 gives i = 3 * 7 +
                // 3 = 24, the middle of the 7 x 7 penalties.
                int i = (r - 7) * 7 + (c - 7);
                // The comparison below is exact, so qr is widened from the float 0.1f, which is
                // not the double 0.1, and the terms are added one order at a time, because
                // regrouping could change the rounding. At i = 24 the penalties are 2, 6, 20 and
                // 68, giving about 0.1 + 20 + 60 + 100 + 136 = 316.1.
                e = (r == c ? static_cast<double>(0.1f) : 0.0) + 10.0 * q[0][i];
                e = e + 10.0 * q[1][i];
                e = e + 5.0 * q[2][i];
                e = e + 2.0 * q[3][i];
            }
            EXPECT_EQ(a.call(r, c), e) << r << "," << c;
        }
    }
}

// ---- Spread, peaks, ranges ----

TEST(CalRMSE, SpreadOfTheSquaredMagnitude) {
    // Squared magnitudes 1, 4, 9, 4: mean 4.5, deviations 12.25, 0.25, 20.25, 0.25 -> sqrt(33 / 4).
    NdimArray<double> x = Make(1, 4, {1, 0, 2, 0});
    NdimArray<double> y = Make(1, 4, {0, 2, 2, 0});
    NdimArray<double> z = Make(1, 4, {0, 0, 1, 2});
    EXPECT_DOUBLE_EQ(CalRMSE(x, y, z), std::sqrt(33.0 / 4.0));
    NdimArray<double> a = Make(1, 4, {1, 2, 3, 4});
    // The one-array form takes the spread of the values themselves, without squaring them first:
    // mean 2.5, squared deviations 2.25, 0.25, 0.25, 2.25, sum 5, divided by the count 4 and not
    // by 3.
    EXPECT_DOUBLE_EQ(CalRMSE(a), std::sqrt(1.25));
}

TEST(CalRMSE, EmptyArraysAnswerZeroWithAnErrorLine) {
    NdimArray<double> empty(0u);
    // Must exist before the calls so that it sees their log lines. The count of 2 below means one
    // line per call, also for the form with three empty arrays.
    ruvov3test::LogCapture log;
    double one = CalRMSE(empty);
    double three = CalRMSE(empty, empty, empty);
    EXPECT_EQ(one, 0.0);
    EXPECT_EQ(three, 0.0);
    EXPECT_EQ(log.Count("CalRMSE of an empty"), 2u);
}

struct PeaksCase {
    std::string name;
    std::vector<double> values;
    int peaks;
};
// gtest finds this overload by argument-dependent lookup and prints the case name instead of the
// raw bytes of the struct.
void PrintTo(const PeaksCase& c, std::ostream* os) { *os << c.name; }

class FindPeaksTable : public ::testing::TestWithParam<PeaksCase> {};
// Minima count as well as maxima, and the end elements do not count. Zigzag turns at its three
// inner elements, giving 3. In Plateau each inner 1 has an equal neighbour, so neither is a strict
// turn and the answer is 0.
TEST_P(FindPeaksTable, CountsStrictTurningPoints) {
    NdimArray<double> a = Make(1, static_cast<unsigned>(GetParam().values.size()), GetParam().values);
    EXPECT_EQ(FindPeaks(a), GetParam().peaks);
}
INSTANTIATE_TEST_SUITE_P(Cases, FindPeaksTable,
                         ::testing::Values(PeaksCase{"Zigzag", {0, 1, 0, 1, 0}, 3},
                                           PeaksCase{"Plateau", {0, 1, 1, 0}, 0}, PeaksCase{"TwoElements", {0, 1}, 0},
                                           PeaksCase{"Constant", {2, 2, 2, 2}, 0}, PeaksCase{"Valley", {3, 1, 2}, 1}),
                         [](const ::testing::TestParamInfo<PeaksCase>& i) { return i.param.name; });

TEST(DetermineWeights, ModesFromRangesAndTurningPoints) {
    NdimArray<double> x = Make(1, 5, {0, 1, 0, 1, 0});  // range 1, 3 turning points
    NdimArray<double> y = Make(1, 5, {0, 1, 2, 3, 4});  // range 4, none
    NdimArray<double> z = Make(1, 5, {0, 0, 0, 0, 0});  // range 0
    // Each range carries 1e-8, so the sum s stays above zero even when all three windows are
    // constant.
    const double rx = 1 + 1e-8, ry = 4 + 1e-8, rz = 1e-8, s = rx + ry + rz;
    // Starts at -1, a value no mode is expected to give, so an output left unwritten would fail
    // the checks.
    double wx = -1, wy = -1, wz = -1;
    DetermineWeights(x, y, z, wx, wy, wz, 2);
    // Mode 2 squares the share of the other two axes, so a wide-ranging axis gets a small weight:
    // about (4 / 5)^2 = 0.64 for x and nearly 1 for the motionless z.
    EXPECT_DOUBLE_EQ(wx, ((ry + rz) / s) * ((ry + rz) / s));
    EXPECT_DOUBLE_EQ(wz, ((rx + ry) / s) * ((rx + ry) / s));
    DetermineWeights(x, y, z, wx, wy, wz, 4);
    // Mode 4 squares the axis's own share and multiplies by its turning points plus one: about (1
    // / 5)^2 * 4 = 0.16 for x.
    EXPECT_DOUBLE_EQ(wx, (rx / s) * (rx / s) * 4);
    DetermineWeights(x, y, z, wx, wy, wz, 6);
    // Mode 6 uses the turning points plus one alone: 3, 0 and 0 turns give 4, 1 and 1.
    EXPECT_EQ(std::vector<double>({wx, wy, wz}), std::vector<double>({4, 1, 1}));
    DetermineWeights(x, y, z, wx, wy, wz, 1);
    EXPECT_EQ(std::vector<double>({wx, wy, wz}), std::vector<double>({1, 1, 1}));
    // 9 is expected to give equal weights of 1, just as mode 1 does.
    DetermineWeights(x, y, z, wx, wy, wz, 9);
    EXPECT_EQ(std::vector<double>({wx, wy, wz}), std::vector<double>({1, 1, 1}));
    // A constant window in mode 2: every axis (2/3)^2 up to the 1e-8 terms.
    NdimArray<double> c = Make(1, 7, {0.3, 0.3, 0.3, 0.3, 0.3, 0.3, 0.3});
    DetermineWeights(c, c, c, wx, wy, wz, 2);
    EXPECT_NEAR(wx, 4.0 / 9.0, 1e-15);
    EXPECT_DOUBLE_EQ(wx, wz);

    QParametersTag p{3};
    double wa = 0, wb = 0;
    DetermineWeightsExt(x, y, p, wa, wb);
    // With two axes, each weight is the squared share of the other axis times its own turning
    // points plus one: about (4 / 5)^2 * 4 = 2.56 for x and (1 / 5)^2 * 1 = 0.04 for y.
    EXPECT_DOUBLE_EQ(wa, (ry / (rx + ry)) * (ry / (rx + ry)) * 4);
    EXPECT_DOUBLE_EQ(wb, (rx / (rx + ry)) * (rx / (rx + ry)) * 1);
}

// ---- Weight schedules ----

struct LimitCase {
    std::string name;
    float qr;
    bool fastUp;
    bool fastDown;
    float expected;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class AdjustByLastTimes : public ::testing::TestWithParam<LimitCase> {};
TEST_P(AdjustByLastTimes, LimitsTheChangeAgainstLastTen) {
    const LimitCase& c = GetParam();
    // Both weights are changed in place. They start equal and share the same last value, so they
    // must also end equal.
    float a = c.qr, b = c.qr;
    AdjustQprParamByLastTimes(nullptr, a, b, 10.0f, 10.0f, c.fastUp, c.fastDown);
    EXPECT_FLOAT_EQ(a, c.expected);
    EXPECT_FLOAT_EQ(b, c.expected);
}
// A rise to 30 is held at 12, or at 20 with fastUp, and a fall to 1 at 7, or at 4 with fastDown.
// The rise to 11 is inside the limit and passes unchanged, as does a change of only 0.005 with
// both flags set.
INSTANTIATE_TEST_SUITE_P(Cases, AdjustByLastTimes,
                         ::testing::Values(LimitCase{"Up", 30.0f, false, false, 12.0f},
                                           LimitCase{"UpFast", 30.0f, true, false, 20.0f},
                                           LimitCase{"UpSmall", 11.0f, false, false, 11.0f},
                                           LimitCase{"Down", 1.0f, false, false, 7.0f},
                                           LimitCase{"DownFast", 1.0f, false, true, 4.0f},
                                           LimitCase{"WithinHundredth", 10.005f, true, true, 10.005f}),
                         [](const ::testing::TestParamInfo<LimitCase>& i) { return i.param.name; });

TEST(UpdateQpr30ParamByGyroStd, AdaptiveStepsFromTheLastWeights) {
    // The last two fields are wq1 and wq2, the starting point of the adaptation. All calls up to
    // the loop start from this same record, so their results do not build on one another.
    GyroCurveQprParam last{1, 1, 1, 10.0f, 10.0f};
    GyroCurveQprParam cur{0, 0, 0, 0, 0};
    UpdateQpr30ParamByGyroStd(nullptr, 0.005, &cur, &last);
    EXPECT_EQ(cur.qrX, 50.0f);
    // A spread below the threshold raises wq1 by 7 percent and lowers wq2 by 7 percent. At or
    // above it, wq1 falls by 12 percent and wq2 rises by 16 percent, up to its cap of 10.
    EXPECT_EQ(cur.wq1, 10.0f * 1.07f);
    EXPECT_EQ(cur.wq2, 10.0f * 0.93f);
    // The threshold is the single-precision 0.006: 0.006 as a double is below it.
    UpdateQpr30ParamByGyroStd(nullptr, 0.006, &cur, &last);
    EXPECT_EQ(cur.wq1, 10.0f * 1.07f);
    UpdateQpr30ParamByGyroStd(nullptr, static_cast<double>(0.006f), &cur, &last);
    EXPECT_EQ(cur.wq1, 10.0f * 0.88f);
    EXPECT_EQ(cur.wq2, 10.0f);  // 11.6 capped
    // Held at 20 from the 11th step and at 5 from the 10th.
    GyroCurveQprParam w = last;
    // Each result becomes the next step's last weights, so the factors compound. 10 * 1.07^10 is
    // about 19.7 and the 11th step would pass 20. 10 * 0.93^9 is about 5.2 and the 10th step would
    // fall below 5.
    for (int step = 1; step <= 11; ++step) {
        GyroCurveQprParam next{};
        UpdateQpr30ParamByGyroStd(nullptr, 0.0, &next, &w);
        if (step == 9) {
            EXPECT_GT(next.wq2, 5.0f);
        }
        if (step == 10) {
            EXPECT_EQ(next.wq2, 5.0f);
            EXPECT_LT(next.wq1, 20.0f);
        }
        w = next;
    }
    EXPECT_EQ(w.wq1, 20.0f);
}

// ---- Step weights of the handle ----

TEST(PrepareQprParam, WithAMotionStateBothBlocksTakeTheFixedWeights) {
    pathtest::PathTestStream s;
    EisPathHandleInfoTag* h = s.Handle();
    PrepareQprParam(s.stb.get(), h, false);
    for (const QprWeightsTag* w : {&h->curQprWeights, &h->lastQprWeights}) {
        EXPECT_EQ(w->qrX, 0.1f);
        EXPECT_EQ(w->qrZ, 0.1f);
        EXPECT_EQ(w->wq1, 10.0f);
        EXPECT_EQ(w->wq2, 10.0f);
        EXPECT_EQ(w->wq3, 5.0f);
        EXPECT_EQ(w->wq4, 0.0f);
        EXPECT_EQ(w->wf, 1);
    }
    EXPECT_EQ(h->qprRmse, 0.0);  // windows of zeros
}

TEST(PrepareQprParam, WithoutOneTheWeightsAdaptToTheSpread) {
    pathtest::PathTestStream s;
    // Without the motion parameters the call falls back to the spread-driven adaptation and logs
    // that fallback once per call, which the count of 12 after the loop relies on.
    s.stb->motionDetectParam = nullptr;
    EisPathHandleInfoTag* h = s.Handle();
    ruvov3test::LogCapture log;
    // Constant window: spread 0, below 0.006 at every step.
    float wq1 = 10.0f, wq2 = 10.0f;
    for (int step = 1; step <= 12; ++step) {
        PrepareQprParam(s.stb.get(), h, false);
        // Repeats the expected update in float, step by step and with the same limits, so the
        // results can be compared exactly. Nothing is copied between the handle's weight blocks
        // here: PrepareQprParam itself has to carry each result over as the next starting point.
        wq1 = wq1 * 1.07f < 20.0f ? wq1 * 1.07f : 20.0f;
        wq2 = wq2 * 0.93f > 5.0f ? wq2 * 0.93f : 5.0f;
        EXPECT_EQ(h->curQprWeights.wq1, wq1) << step;
        EXPECT_EQ(h->curQprWeights.wq2, wq2) << step;
        EXPECT_EQ(h->curQprWeights.qrY, 50.0f);
        // The "step != N ||" form limits each of these checks to a single step. They tie the
        // recomputed sequence to known points, so that it cannot drift together with the code
        // under test.
        EXPECT_TRUE(step != 1 || std::fabs(wq1 - 10.7f) < 1e-5f);
        EXPECT_TRUE(step != 10 || wq1 < 20.0f);
        EXPECT_TRUE(step != 11 || wq1 == 20.0f);
    }
    EXPECT_EQ(log.Count("stb->motionDetectParam == nullptr, using default."), 12u);
    // A spread of 0.006 or more from the creation values: wq1 8.8, wq2 10 (11.6 capped).
    h->lastQprWeights.wq1 = 10.0f;
    h->lastQprWeights.wq2 = 10.0f;
    h->inputCetRotX.mData[0] = 0.5;  // squared magnitudes 0.25 and six 0: spread about 0.088
    PrepareQprParam(s.stb.get(), h, false);
    EXPECT_GT(h->qprRmse, kQprSpreadThreshold);
    EXPECT_EQ(h->curQprWeights.wq1, 10.0f * 0.88f);
    EXPECT_EQ(h->curQprWeights.wq2, 10.0f);
}

TEST(UpdateQpr30ParamByMotion, FollowAndSmoothBasesByZoom) {
    pathtest::PathTestStream s;
    StbFrameInfo* f = s.NextFrame();
    GyroCurveQprParam last{10.0f, 10.0f, 0, 0, 0};
    GyroCurveQprParam cur{0, 0, 0, 0, 0};
    // At zoom 10 the last weights of 10 come through unchanged, which contrasts with the narrow
    // range expected at zoom 15.
    s.stb->zoomRatioCurVis = 10.0f;
    UpdateQpr30ParamByMotion(s.stb.get(), nullptr, &cur, &last);
    EXPECT_EQ(cur.qrX, 10.0f);
    EXPECT_EQ(cur.qrY, 10.0f);
    // At zoom 15 the results stay within [2.3, 2.5] whatever the records hold.
    s.stb->zoomRatioCurVis = 15.0f;
    // Only the x record is reset before its fields are set. The y record keeps whatever else the
    // stream put in it.
    f->motionParamX = MotionParam{};
    f->motionParamX.pannStage = 2;
    f->motionParamX.ratio2 = 1.0f;
    f->motionParamY.pannStage = 3;
    f->motionParamY.stepRatio = 0.5f;
    UpdateQpr30ParamByMotion(s.stb.get(), nullptr, &cur, &last);
    EXPECT_EQ(cur.qrX, 2.5f);
    EXPECT_EQ(cur.qrY, 2.5f);
    // Approaches the range from the other side: last weights of 10 ended at the upper bound 2.5,
    // and last weights of 1 must end at the lower bound 2.3.
    last = GyroCurveQprParam{1.0f, 1.0f, 0, 0, 0};
    UpdateQpr30ParamByMotion(s.stb.get(), nullptr, &cur, &last);
    EXPECT_EQ(cur.qrX, 2.3f);
    EXPECT_EQ(cur.qrZ, 0.0f);  // only x and y are written
}

}  // namespace
