// The grid builds and the final grid's point loops against their plain point-by-point forms, bit for bit: grids
// whose rows mix ordinary points with rounding ties, signed zeros, clipped, huge and non-finite displacements,
// column counts around the four-point step, maps with unsorted or NaN edges and arrays that overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/EisFinalGrid.h"
#include "core/eis/EisUtils.h"
#include "core/eis/EisWarp.h"
#include "platform/properties/debug_switches.h"
#include "support/LogCapture.h"
#include "support/FixedSequence.h"
#include "support/RowPrinter.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::LogCapture;
using ruvov3test::StageGrid;
using ruvov3test::StageStream;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kSentinel = 12345.5f;  // entries a build must leave as they were

template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& i) {
    return std::string(i.param.name);
}

float PlainRound16(float v) { return std::round(16.0f * v) / 16.0f; }

// Where the bits of two float arrays first differ; -1 when they are the same.
int FirstDifference(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i) {
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0) {
            return i;
        }
    }
    return -1;
}

std::string Entry(const float* a, const float* b, int i) {
    return "entry " + std::to_string(i) + " (row " + std::to_string(i / 64) + ", column " +
           std::to_string((i % 64) / 2) + "): " + std::to_string(a[i]) + " against " + std::to_string(b[i]);
}

#define EXPECT_SAME_BITS(a, b, n)                                             \
    do {                                                                      \
        const int at_ = FirstDifference((a), (b), (n));                       \
        EXPECT_EQ(at_, -1) << #a << " " << (at_ >= 0 ? Entry((a), (b), at_) : ""); \
    } while (0)

// The three sets of a grid (reference points, warped points, displacements) against a plain form's.
#define EXPECT_SAME_SETS(refs, warps, diffs, plain, n)   \
    do {                                                 \
        EXPECT_SAME_BITS(refs, (plain).ref.data(), n);   \
        EXPECT_SAME_BITS(warps, (plain).warp.data(), n); \
        EXPECT_SAME_BITS(diffs, (plain).diff.data(), n); \
    } while (0)

// Point (x, y) moved by (dx, dy) into a plain form's three sets at entry p.
template <typename GridSets>
void PutPoint(GridSets& g, size_t p, float x, float y, float dx, float dy) {
    g.ref[p] = x;
    g.ref[p + 1] = y;
    g.warp[p] = x + dx;
    g.warp[p + 1] = y + dy;
    g.diff[p] = dx;
    g.diff[p + 1] = dy;
}

// ---- Grid builds of the warp arrays ----

enum class RowKind {
    Smooth,         // near-identity homographies with a little perspective
    Ties,           // translations of odd multiples of 1/32: every rounding is a tie
    SignedZeros,    // -x mirrored: -0 displacements at x = 0 and y = 0, the rest clipped
    Pole,           // the perspective's zero inside the row: infinite, NaN and huge displacements beside small ones
    Huge,           // shifts of about 2^33 pixels: every lane beyond the fast rounding
    NaNRows,        // NaN homographies: every displacement non-finite
    MissingRows,    // every third row absent: left as it was
    PolesAtRowEnd,  // the perspective's exact zero at a row's fourth or third last point, or a near zero (huge
                    // displacements) at its second last: the points the last group overlaps or takes alone
};

struct GridRow {
    const char* name;
    int rows;
    int cols;
    int cellExp;
    int srcWidth;
    int srcHeight;
    int pads[4];  // left, right, top, bottom
    RowKind kind;
};
RUVOV3_PRINT_ROW_BY_NAME(GridRow)

struct BuiltGrid {
    std::vector<float> diff, ref, warp;
};

BuiltGrid Sentinels() {
    return BuiltGrid{std::vector<float>(kWarpGridFloats, kSentinel), std::vector<float>(kWarpGridFloats, kSentinel),
                     std::vector<float>(kWarpGridFloats, kSentinel)};
}

WarpGridFrame FrameOf(const GridRow& g) {
    return WarpGridFrame{g.rows,    g.cols,      g.cellExp, g.cellExp, g.srcWidth,
                         g.srcHeight, g.pads[0], g.pads[1], g.pads[2], g.pads[3]};
}

// Nine floats a row: the gyro homographies (the OIS build reads the first six as its affine rows).
std::vector<std::vector<float>> RowMatrices(const GridRow& g) {
    ruvov3test::FixedSequence s(static_cast<uint32_t>(g.rows * 131 + g.cols * 7 + static_cast<int>(g.kind)));
    std::vector<std::vector<float>> rows(static_cast<size_t>(g.rows));
    const float cell = std::ldexp(1.0f, g.cellExp);
    const float midX = WarpGridRefX(FrameOf(g), g.cols / 2) + 0.25f * cell;
    for (int r = 0; r < g.rows; ++r) {
        std::vector<float>& h = rows[static_cast<size_t>(r)];
        switch (g.kind) {
            case RowKind::Smooth:
            case RowKind::MissingRows:
                h = {1.0f + 0.01f * s.Signed(), 0.01f * s.Signed(),        40.0f * s.Signed(),
                     0.01f * s.Signed(),        1.0f + 0.01f * s.Signed(), 40.0f * s.Signed(),
                     2e-6f * s.Signed(),        2e-6f * s.Signed(),        1.0f};
                break;
            case RowKind::Ties:
                h = {1, 0, (2.0f * std::round(100.0f * s.Signed()) + 1.0f) / 32.0f,
                     0, 1, (2.0f * std::round(100.0f * s.Signed()) - 1.0f) / 32.0f,
                     0, 0, 1};
                break;
            case RowKind::SignedZeros:
                h = {-1, -0.0f, -0.0f, -0.0f, -1, -0.0f, 0, 0, 1};
                break;
            case RowKind::Pole:
                // z = 1 - x / midX: zero at midX, tiny beside it.
                h = {1, 0, r % 2 == 0 ? 0.0f : -midX, 0, 1, 3.0f * s.Signed(), -1.0f / midX, 0, 1};
                break;
            case RowKind::Huge:
                h = {1, 0, 8589934592.0f * (1.0f + s.Signed()), 0, 1, -8589934592.0f, 0, 0, 1};
                break;
            case RowKind::NaNRows:
                h = {1, 0, 0, 0, 1, 0, 0, kNaN, 1};
                break;
            case RowKind::PolesAtRowEnd: {
                // z = x0 - x: exactly 0 at the column x0 (an infinite displacement), 1/1024 beside a near x0.
                const int col = g.cols - 4 + r % 3;
                const float x0 = WarpGridRefX(FrameOf(g), std::max(col, 0)) + (r % 3 == 2 ? 1.0f / 1024.0f : 0.0f);
                h = {1, 0, 0, 0, 1, 2.0f * s.Signed(), -1, 0, x0};
                break;
            }
        }
    }
    return rows;
}

bool RowPresent(const GridRow& g, int r) { return g.kind != RowKind::MissingRows || r % 3 != 0; }

// The rows a build is given: nullptr for a row left out.
std::vector<const float*> GivenRows(const GridRow& g, const std::vector<std::vector<float>>& rows) {
    std::vector<const float*> given;
    for (int r = 0; r < g.rows; ++r) {
        given.push_back(RowPresent(g, r) ? rows[static_cast<size_t>(r)].data() : nullptr);
    }
    return given;
}

// The gyro grid point by point, as the build has it; returns the count of non-finite displacements.
int PlainGyroGrid(const GridRow& g, const std::vector<const float*>& rows, BuiltGrid& out) {
    const WarpGridFrame f = FrameOf(g);
    int nonFinite = 0;
    for (int r = 0; r < g.rows; ++r) {
        const float* h = rows[static_cast<size_t>(r)];
        if (h == nullptr) continue;
        const float y = WarpGridRefY(f, r);
        for (int c = 0; c < g.cols; ++c) {
            const float x = WarpGridRefX(f, c);
            const float z = h[6] * x + h[7] * y + h[8];
            float ux = (h[0] * x + h[1] * y + h[2]) / z - x;
            float uy = (h[3] * x + h[4] * y + h[5]) / z - y;
            if (!std::isfinite(ux) || !std::isfinite(uy)) {
                ux = uy = 0.0f;
                ++nonFinite;
            }
            const float dx = ClipValue(PlainRound16(ux), -static_cast<float>(g.pads[0]), static_cast<float>(g.pads[1]));
            const float dy = ClipValue(PlainRound16(uy), -static_cast<float>(g.pads[2]), static_cast<float>(g.pads[3]));
            const size_t i = static_cast<size_t>(r * 64 + 2 * c);
            PutPoint(out, i, x, y, dx, dy);
        }
    }
    return nonFinite;
}

void PlainOisGrid(const GridRow& g, const std::vector<const float*>& rows, BuiltGrid& out) {
    const WarpGridFrame f = FrameOf(g);
    for (int r = 0; r < g.rows; ++r) {
        const float* a = rows[static_cast<size_t>(r)];
        if (a == nullptr) continue;
        const float y = WarpGridRefY(f, r);
        for (int c = 0; c < g.cols; ++c) {
            const float x = WarpGridRefX(f, c);
            const float dx = a[2] + a[0] * x + a[1] * y - x;
            const float dy = a[5] + a[3] * x + a[4] * y - y;
            const size_t i = static_cast<size_t>(r * 64 + 2 * c);
            PutPoint(out, i, x, y, dx, dy);
        }
    }
}

class GridBuildSameBitsTest : public ::testing::TestWithParam<GridRow> {
  protected:
    void SetUp() override {
        const GridRow& g = GetParam();
        matrices_ = RowMatrices(g);
        pointers_ = GivenRows(g, matrices_);
        ASSERT_TRUE(warp_.CreateWarpParam());
        for (float* a : {warp_.gyroBlockDiff, warp_.gyroBlockRef, warp_.gyroBlockWarp, warp_.oisBlockDiff,
                         warp_.oisBlockRef, warp_.oisBlockWarp}) {
            std::fill_n(a, kWarpGridFloats, kSentinel);
        }
    }

    std::vector<std::vector<float>> matrices_;
    std::vector<const float*> pointers_;
    WarpParam warp_{0, kWarpGridFloats};
};

TEST_P(GridBuildSameBitsTest, GyroGridAsPointByPoint) {
    const GridRow& g = GetParam();
    BuiltGrid plain = Sentinels();
    const int nonFinite = PlainGyroGrid(g, pointers_, plain);
    LogCapture log;
    WarpBlockGrids(FrameOf(g), pointers_.data(), warp_);
    EXPECT_SAME_SETS(warp_.gyroBlockRef, warp_.gyroBlockWarp, warp_.gyroBlockDiff, plain, kWarpGridFloats);
    if (nonFinite > 0) {
        EXPECT_TRUE(log.Contains(std::to_string(nonFinite) + " grid displacements not finite")) << nonFinite;
    } else {
        EXPECT_FALSE(log.Contains("not finite"));
    }
}

TEST_P(GridBuildSameBitsTest, OisGridAsPointByPoint) {
    const GridRow& g = GetParam();
    BuiltGrid plain = Sentinels();
    PlainOisGrid(g, pointers_, plain);
    WarpPointsGridsOis(FrameOf(g), pointers_.data(), warp_);
    EXPECT_SAME_SETS(warp_.oisBlockRef, warp_.oisBlockWarp, warp_.oisBlockDiff, plain, kWarpGridFloats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GridBuildSameBitsTest,
    ::testing::Values(
        GridRow{"TelephotoGrid", 18, 31, 7, 4000, 3000, {80, 80, 420, 420}, RowKind::Smooth},
        GridRow{"FullCapacity", 32, 32, 7, 4000, 3000, {80, 80, 420, 420}, RowKind::Smooth},
        GridRow{"FourColumns", 5, 4, 10, 3000, 3000, {80, 80, 420, 420}, RowKind::Smooth},
        GridRow{"ThreeColumns", 5, 3, 10, 2000, 3000, {80, 80, 420, 420}, RowKind::Smooth},
        GridRow{"SixColumns", 7, 6, 9, 2500, 3000, {80, 80, 420, 420}, RowKind::Smooth},
        GridRow{"TiesInSixteenths", 9, 31, 7, 4000, 1000, {800, 800, 800, 800}, RowKind::Ties},
        GridRow{"SignedZerosAndClips", 4, 5, 10, 4096, 3072, {300, 200, 100, 50}, RowKind::SignedZeros},
        GridRow{"ClipBoundsCrossed", 4, 5, 10, 4096, 3072, {-20, -30, -40, -10}, RowKind::SignedZeros},
        GridRow{"PoleInsideTheRow", 6, 31, 7, 4000, 3000, {3000, 3000, 3000, 3000}, RowKind::Pole},
        GridRow{"HugeDisplacements", 6, 13, 8, 3000, 1500, {1 << 24, 1 << 30, 1 << 30, 1 << 24}, RowKind::Huge},
        GridRow{"NaNHomographies", 3, 9, 9, 4000, 1000, {80, 80, 420, 420}, RowKind::NaNRows},
        GridRow{"MissingRows", 10, 31, 7, 4000, 1200, {80, 80, 420, 420}, RowKind::MissingRows},
        GridRow{"PolesAtRowEndEighteen", 6, 18, 8, 4000, 1200, {3000, 3000, 3000, 3000}, RowKind::PolesAtRowEnd},
        GridRow{"PolesAtRowEndThirtyOne", 6, 31, 7, 4000, 1200, {3000, 3000, 3000, 3000}, RowKind::PolesAtRowEnd},
        GridRow{"PolesAtRowEndFive", 6, 5, 10, 4000, 1200, {3000, 3000, 3000, 3000}, RowKind::PolesAtRowEnd}),
    RowName<GridRow>);

// ---- Grids kept between builds: a build of inputs equal bit for bit to a kept grid's copies it ----

enum class Change {
    None,
    RowOneUlp,        // row 7's translation one float step on
    LastRowOneUlp,    // the last row's constant one float step on
    LastValueScaled,  // row 7's last homography value a quarter larger
    RowLeftOut,       // row 3 not given, the other rows as they were
    Pads,             // a pad one pixel wider
    SourceWidth,      // the source two pixels wider: every reference x moves
    FewerRows,        // one grid row fewer
    Other,            // another stream's rows
};

struct KeptStep {
    bool gyro;     // the gyro build, else the OIS build
    int target;    // which of two warp arrays, or 2: arrays made for this step alone
    Change change;
};

struct KeptRow {
    const char* name;
    GridRow grid;
    std::vector<KeptStep> steps;
};
RUVOV3_PRINT_ROW_BY_NAME(KeptRow)

class KeptGridsTest : public ::testing::TestWithParam<KeptRow> {};

TEST_P(KeptGridsTest, EveryBuildAsPointByPoint) {
    const KeptRow& k = GetParam();
    WarpParam kept[2] = {WarpParam{0, kWarpGridFloats}, WarpParam{1, kWarpGridFloats}};
    ASSERT_TRUE(kept[0].CreateWarpParam() && kept[1].CreateWarpParam());
    for (size_t i = 0; i < k.steps.size(); ++i) {
        const KeptStep& step = k.steps[i];
        SCOPED_TRACE("step " + std::to_string(i));
        GridRow g = k.grid;
        g.pads[1] += step.change == Change::Pads ? 1 : 0;
        g.srcWidth += step.change == Change::SourceWidth ? 2 : 0;
        std::vector<std::vector<float>> matrices = RowMatrices(g);
        if (step.change == Change::Other) {
            GridRow other = g;
            other.rows += 1;
            matrices = RowMatrices(other);
            matrices.resize(static_cast<size_t>(g.rows));
        }
        if (step.change == Change::RowOneUlp) {
            matrices[7][2] = std::nextafter(matrices[7][2], kInf);
        }
        if (step.change == Change::LastRowOneUlp) {
            matrices.back()[5] = std::nextafter(matrices.back()[5], kInf);
        }
        if (step.change == Change::LastValueScaled) {
            matrices[7][8] *= 1.25f;
        }
        g.rows -= step.change == Change::FewerRows ? 1 : 0;
        std::vector<const float*> given = GivenRows(g, matrices);
        if (step.change == Change::RowLeftOut) {
            given[3] = nullptr;
        }
        // Entries a step does not write hold this step's own sentinel.
        const float sentinel = kSentinel + static_cast<float>(i);
        BuiltGrid plain{std::vector<float>(kWarpGridFloats, sentinel), std::vector<float>(kWarpGridFloats, sentinel),
                        std::vector<float>(kWarpGridFloats, sentinel)};
        WarpParam fresh(2, kWarpGridFloats);
        WarpParam& warp = step.target == 2 ? fresh : kept[step.target];
        ASSERT_TRUE(warp.CreateWarpParam());
        for (float* a : {warp.gyroBlockDiff, warp.gyroBlockRef, warp.gyroBlockWarp, warp.oisBlockDiff,
                         warp.oisBlockRef, warp.oisBlockWarp}) {
            std::fill_n(a, kWarpGridFloats, sentinel);
        }
        LogCapture log;
        if (step.gyro) {
            const int nonFinite = PlainGyroGrid(g, given, plain);
            WarpBlockGrids(FrameOf(g), given.data(), warp);
            EXPECT_SAME_SETS(warp.gyroBlockRef, warp.gyroBlockWarp, warp.gyroBlockDiff, plain, kWarpGridFloats);
            EXPECT_EQ(log.Count(std::to_string(nonFinite) + " grid displacements not finite"), nonFinite > 0 ? 1u : 0u);
        } else {
            PlainOisGrid(g, given, plain);
            WarpPointsGridsOis(FrameOf(g), given.data(), warp);
            EXPECT_SAME_SETS(warp.oisBlockRef, warp.oisBlockWarp, warp.oisBlockDiff, plain, kWarpGridFloats);
        }
    }
}

const GridRow kKeptGrid{"Telephoto", 31, 18, 7, 4000, 3000, {80, 80, 420, 420}, RowKind::Smooth};
const GridRow kKeptPoles{"Poles", 6, 18, 8, 4000, 1200, {3000, 3000, 3000, 3000}, RowKind::PolesAtRowEnd};
const GridRow kKeptSignedZeros{"SignedZeros", 4, 5, 10, 4096, 3072, {300, 200, 100, 50}, RowKind::SignedZeros};
const GridRow kKeptCrossed{"Crossed", 9, 17, 8, 4096, 3072, {-20, -30, -40, -10}, RowKind::SignedZeros};

INSTANTIATE_TEST_SUITE_P(
    Cases, KeptGridsTest,
    ::testing::Values(
        KeptRow{"RepeatsIntoOtherArrays",
                kKeptGrid,
                {{true, 0, Change::None}, {true, 1, Change::None}, {true, 0, Change::None}, {true, 2, Change::None}}},
        KeptRow{"OneFloatStepInARow",
                kKeptGrid,
                {{true, 0, Change::None},
                 {true, 1, Change::RowOneUlp},
                 {true, 0, Change::None},
                 {true, 1, Change::LastRowOneUlp},
                 {false, 0, Change::None},
                 {false, 1, Change::RowOneUlp},
                 {false, 0, Change::LastRowOneUlp},
                 {true, 1, Change::None},
                 {true, 1, Change::LastValueScaled}}},
        KeptRow{"RowLeftOut",
                kKeptGrid,
                {{true, 0, Change::None},
                 {true, 1, Change::RowLeftOut},
                 {true, 0, Change::None},
                 {false, 0, Change::None},
                 {false, 1, Change::RowLeftOut}}},
        KeptRow{"GeometryChanged",
                kKeptGrid,
                {{true, 0, Change::None},
                 {true, 1, Change::Pads},
                 {true, 0, Change::SourceWidth},
                 {true, 1, Change::FewerRows},
                 {false, 0, Change::None},
                 {false, 1, Change::SourceWidth},
                 {false, 0, Change::FewerRows}}},
        KeptRow{"GyroAndOisOfTheSameRows",
                kKeptGrid,
                {{false, 0, Change::None}, {true, 0, Change::None}, {false, 1, Change::None}, {true, 1, Change::None}}},
        KeptRow{"MoreGridsThanKept",
                kKeptGrid,
                {{true, 0, Change::None},
                 {true, 1, Change::RowOneUlp},
                 {true, 0, Change::Other},
                 {true, 1, Change::Pads},
                 {true, 2, Change::SourceWidth},
                 {true, 0, Change::None},
                 {true, 1, Change::RowOneUlp}}},
        KeptRow{"NonFiniteCountLoggedAgain",
                kKeptPoles,
                {{true, 0, Change::None}, {true, 1, Change::None}, {true, 2, Change::None}}},
        // A kept grid's points are written from its displacements: an odd column count (the row's last point on
        // its own), signed zeros, clip bounds crossed.
        KeptRow{"OddColumnsSignedZeros",
                kKeptSignedZeros,
                {{true, 0, Change::None},
                 {true, 1, Change::None},
                 {true, 2, Change::None},
                 {true, 0, Change::RowLeftOut},
                 {true, 1, Change::RowLeftOut}}},
        KeptRow{"ClipBoundsCrossed", kKeptCrossed, {{true, 0, Change::None}, {true, 1, Change::None}}}),
    RowName<KeptRow>);

// ---- Final grid: the first pass, the OIS lens grid, the map lookup, the image rotation and the clip ----

enum class FinalKind {
    Smooth,    // near-identity row homographies, small displacements
    Pole,      // a row homography's zero inside the grid: non-finite and huge displacements
    Tripod,    // the telephoto camera on a tripod: zero displacements
    Sixteenth  // translations on the 1/32 ties
};

struct FinalRow {
    const char* name;
    StageGrid grid;
    FinalKind kind;
    int sensorId;
    bool superMacro;
    int streamSensorId;
    int eisDisable;
    int dstDiff[2];
    float intensity;
    bool dump;
};
RUVOV3_PRINT_ROW_BY_NAME(FinalRow)

class FinalGridSameBitsTest : public ::testing::TestWithParam<FinalRow> {
  protected:
    void SetUp() override {
        const FinalRow& r = GetParam();
        s_.SetGrid(r.grid);
        stb_ = s_.stb();
        f_ = s_.Frame(0);
        f_->frameSensorId = r.sensorId;
        f_->isSuperMarco = r.superMacro ? 1 : 0;
        f_->deviceOnTripod = r.kind == FinalKind::Tripod ? 1 : 0;
        f_->eis2dEnable = 1;
        f_->eis3dEnable = 1;
        f_->dstDiffXY[0] = r.dstDiff[0];
        f_->dstDiffXY[1] = r.dstDiff[1];
        f_->pureAngleZ = 0.0123;
        stb_->sensorId = r.streamSensorId;
        stb_->eisDisable = r.eisDisable;
        stb_->TransCur[0] = 3.3;
        stb_->TransCur[1] = -1.7;
        stb_->TransOld[0] = 0.1;
        stb_->TransOld[1] = 0.2;
        ruvov3test::FixedSequence s(static_cast<uint32_t>(r.grid.cols * 17 + static_cast<int>(r.kind)));
        const float cell = std::ldexp(1.0f, r.grid.cellExp);
        for (int row = 0; row < kStbGridRows; ++row) {
            float* h = stb_->T2b[row];
            float* m = stb_->OR_OT[row];
            const float hs[9] = {1.0f + 0.01f * s.Signed(), 0.01f * s.Signed(),        30.0f * s.Signed(),
                                 0.01f * s.Signed(),        1.0f + 0.01f * s.Signed(), 30.0f * s.Signed(),
                                 1e-6f * s.Signed(),        1e-6f * s.Signed(),        1.0f};
            std::memcpy(h, hs, sizeof(hs));
            if (r.kind == FinalKind::Pole) {
                h[6] = -1.0f / (2.5f * cell);  // zero at a point a few cells right of the grid's origin
                h[7] = 0.0f;
                h[8] = row == 3 ? kNaN : 1.0f;  // and one row of NaN displacements
                if (row == 4) {
                    h[6] = h[8] = 0.0f;  // one of infinite ones
                }
                if (row == 5) {
                    h[2] = 3e10f;  // one of huge ones
                }
            }
            if (r.kind == FinalKind::Sixteenth) {
                const float ht[9] = {1, 0, (2.0f * std::round(50.0f * s.Signed()) + 1.0f) / 32.0f - 3.2f,
                                     0, 1, (2.0f * std::round(50.0f * s.Signed()) + 1.0f) / 32.0f + 1.9f,
                                     0, 0, 1};
                std::memcpy(h, ht, sizeof(ht));
            }
            const float ms[6] = {1.0f + 0.002f * s.Signed(), 0.002f * s.Signed(),        6.0f * s.Signed(),
                                 0.002f * s.Signed(),        1.0f + 0.002f * s.Signed(), 6.0f * s.Signed()};
            std::memcpy(m, ms, sizeof(ms));
            if (r.kind == FinalKind::Pole && row == 2) {
                m[2] = 3e9f;  // beyond the fast rounding
            }
        }
        g_dump[0] = r.dump ? 1 : 0;
    }
    void TearDown() override { g_dump[0] = 0; }

    LogCapture log_;
    StageStream s_;
    _stb_header_t* stb_ = nullptr;
    StbFrameInfo* f_ = nullptr;
};

struct Sets {
    std::vector<float> ref, warp, diff;
    explicit Sets(const float* r, const float* w, const float* d)
        : ref(r, r + kStbBlockFloats), warp(w, w + kStbBlockFloats), diff(d, d + kStbBlockFloats) {}
};

// The first pass point by point, into a copy of the gyro set; the dump's values and the log flag too.
// logged: the line of the first non-finite point, empty when there is none.
void PlainFirstPass(const _stb_header_t* stb, const FinalGridStep& step, Sets& out, float* transDiff, float* rotDiff,
                    std::string& logged) {
    const StbFrameInfo* d = step.d;
    for (int r = 0; r < step.hn; ++r) {
        const float tx = static_cast<float>(stb->TransCur[0] - stb->TransOld[0]);
        const float ty = static_cast<float>(stb->TransCur[1] - stb->TransOld[1]);
        const float* h = stb->T2b[r];
        for (int c = 0; c < step.wn; ++c) {
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + r * step.cellH;
            const float px = x + tx;
            const float py = y + ty;
            if (r == 0 && c == 0) {
                transDiff[0] = px - x;
                transDiff[1] = py - y;
            }
            const float w = h[6] * px + h[7] * py + h[8];
            float dx = (h[0] * px + h[1] * py + h[2]) / w - x;
            float dy = (h[3] * px + h[4] * py + h[5]) / w - y;
            if (r == step.midRow && c == step.midRow) {
                rotDiff[0] = dx - transDiff[0];
                rotDiff[1] = dy - transDiff[1];
            }
            dx = PlainRound16(dx);
            dy = PlainRound16(dy);
            if (!std::isfinite(dx) || !std::isfinite(dy)) {
                if (logged.empty()) {
                    logged = "non-finite displacement at row " + std::to_string(r) + ", col " + std::to_string(c);
                }
                dx = dy = 0.0f;
            }
            if (d->deviceOnTripod != 0 && d->frameSensorId == 8) {
                dx = dy = 0.0f;
            }
            const size_t p = static_cast<size_t>(BlockIndex(r, c, 0));
            PutPoint(out, p, x, y, dx, dy);
        }
    }
}

TEST_P(FinalGridSameBitsTest, FirstPassAsPointByPoint) {
    FinalGridStep step = BeginFinalGrid(stb_, 0, &stb_->warp_info);
    Sets plain(f_->eisGyroBlockRef, f_->eisGyroBlockWarp, f_->eisGyroBlockDiff);
    float transDiff[2] = {0, 0};
    float rotDiff[2] = {0, 0};
    std::string logged;
    PlainFirstPass(stb_, step, plain, transDiff, rotDiff, logged);
    log_.Clear();
    FinalGridFirstPass(stb_, step);
    EXPECT_SAME_SETS(f_->eisGyroBlockRef, f_->eisGyroBlockWarp, f_->eisGyroBlockDiff, plain, kStbBlockFloats);
    EXPECT_SAME_BITS(step.transDiff, transDiff, 2);
    EXPECT_SAME_BITS(step.rotDiff, rotDiff, 2);
    EXPECT_EQ(step.nonFiniteLogged, !logged.empty());
    EXPECT_EQ(log_.Count("non-finite displacement"), logged.empty() ? 0u : 1u);
    if (!logged.empty()) {
        EXPECT_TRUE(log_.Contains(logged)) << logged;
    }
}

TEST_P(FinalGridSameBitsTest, OisLensGridAsPointByPoint) {
    Sets plain(f_->eisOisBlockRef, f_->eisOisBlockWarp, f_->eisOisBlockDiff);
    const int hn = f_->gyro_grid_hnum;
    const int wn = f_->gyro_grid_wnum;
    const float cellW = std::ldexp(1.0f, f_->cgsize_exp_h);
    const float cellH = std::ldexp(1.0f, f_->cgsize_exp_v);
    const kel_warp_info& header = stb_->warpHeaders[kStbWarpHeaders - 2];
    const float offX = static_cast<float>(header.grid_info_float.cgrid_offset_h - f_->padLeft);
    const float offY = static_cast<float>(header.grid_info_float.cgrid_offset_v - f_->padTop);
    for (int r = 0; r < hn; ++r) {
        const float* m = stb_->OR_OT[r];
        for (int c = 0; c < wn; ++c) {
            const float x = c * cellW - offX;
            const float y = r * cellH - offY;
            const float dx = PlainRound16(m[0] * x + m[1] * y + m[2] - x);
            const float dy = PlainRound16(m[3] * x + m[4] * y + m[5] - y);
            const size_t p = static_cast<size_t>(BlockIndex(r, c, 0));
            PutPoint(plain, p, x, y, dx, dy);
        }
    }
    WarpPointCalcBlockGridPositionOisDistortion(stb_, 0);
    EXPECT_SAME_SETS(f_->eisOisBlockRef, f_->eisOisBlockWarp, f_->eisOisBlockDiff, plain, kStbBlockFloats);
}

// The turned grid, and no turn at all (+0 and -0), whose sums are the points themselves; an angle whose cosine
// rounds to 1 but whose sine does not vanish still turns.
TEST_P(FinalGridSameBitsTest, ImageRotationGridAsPointByPoint) {
    for (const double angle : {0.0123, 0.0, -0.0, 1e-9}) {
        SCOPED_TRACE(angle);
        f_->pureAngleZ = angle;
        Sets plain(f_->eisRotBlockRef, f_->eisRotBlockWarp, f_->eisRotBlockDiff);
        const int hn = f_->gyro_grid_hnum;
        const int wn = f_->gyro_grid_wnum;
        const double cosA = std::cos(f_->pureAngleZ);
        const double sinA = std::sin(f_->pureAngleZ);
        const int64_t cx = f_->srcWidth / 2;
        const int64_t cy = f_->srcHeight / 2;
        const int64_t cellW = int64_t{1} << f_->cgsize_exp_h;
        const int64_t cellH = int64_t{1} << f_->cgsize_exp_v;
        const int64_t offX = ((wn - 1) * cellW - f_->srcWidth) / 2;
        const int64_t offY = ((hn - 1) * cellH - f_->srcHeight) / 2;
        for (int r = 0; r < hn; ++r) {
            for (int c = 0; c < wn; ++c) {
                const int64_t x = c * cellW - offX;
                const int64_t y = r * cellH - offY;
                const double bigX = cx + cosA * (x - cx) - sinA * (y - cy);
                const double bigY = cy + sinA * (x - cx) + cosA * (y - cy);
                const size_t p = static_cast<size_t>(BlockIndex(r, c, 0));
                plain.ref[p] = static_cast<float>(x);
                plain.ref[p + 1] = static_cast<float>(y);
                plain.warp[p] = static_cast<float>(bigX);
                plain.warp[p + 1] = static_cast<float>(bigY);
                plain.diff[p] = static_cast<float>(bigX - x);
                plain.diff[p + 1] = static_cast<float>(bigY - y);
            }
        }
        CalcImageRotationGrid(stb_, 0);
        EXPECT_SAME_SETS(f_->eisRotBlockRef, f_->eisRotBlockWarp, f_->eisRotBlockDiff, plain, kStbBlockFloats);
    }
}

// The clip point by point over the first pass's grid, into copies of the gyro set, the output arrays and the grid.
TEST_P(FinalGridSameBitsTest, ClipAsPointByPoint) {
    const FinalRow& row = GetParam();
    FinalGridStep step = BeginFinalGrid(stb_, 0, &stb_->warp_info);
    FinalGridFirstPass(stb_, step);
    // A few displacements the compositions left non-finite, one beside the centre.
    f_->eisGyroBlockDiff[BlockIndex(1, 5, 0)] = kNaN;
    f_->eisGyroBlockDiff[BlockIndex(step.midRow, step.midRow + 1, 1)] = kInf;
    f_->eisGyroBlockDiff[BlockIndex(step.hn - 1, step.wn - 1, 0)] = -kInf;
    step.intensity = row.intensity;
    step.nonFiniteLogged = false;
    Sets gyro(f_->eisGyroBlockRef, f_->eisGyroBlockWarp, f_->eisGyroBlockDiff);
    Sets out(stb_->gyro_block_ref, stb_->gyro_block_warp, stb_->gyro_block_diff);
    std::vector<kel_grid_point> grid(stb_->warp_info.grid, stb_->warp_info.grid + KEL_WARP_GRID_CAPACITY);
    float maxDiff[2] = {step.maxDiff[0], step.maxDiff[1]};
    std::string logged;
    const StbFrameInfo* d = f_;
    const bool zeroRule = !step.superMacro && d->frameSensorId != 8;
    for (int r = 0; r < step.hn; ++r) {
        for (int c = 0; c < step.wn; ++c) {
            const size_t p = static_cast<size_t>(BlockIndex(r, c, 0));
            if (!std::isfinite(gyro.diff[p]) || !std::isfinite(gyro.diff[p + 1])) {
                if (logged.empty()) {
                    logged = "non-finite displacement at row " + std::to_string(r) + ", col " + std::to_string(c);
                }
                gyro.diff[p] = gyro.diff[p + 1] = 0.0f;
                gyro.warp[p] = gyro.ref[p];
                gyro.warp[p + 1] = gyro.ref[p + 1];
            }
            float dx = gyro.diff[p];
            float dy = gyro.diff[p + 1];
            if (d->frameSensorId != 8) {
                dx += static_cast<float>(d->dstDiffXY[0]);
                dy += static_cast<float>(d->dstDiffXY[1]);
            }
            if (step.superMacro && stb_->sensorId == 2) {
                dx = dy = 0.0f;
            }
            dx = ClipValue(dx, -step.intensity * static_cast<float>(d->padLeft),
                           step.intensity * static_cast<float>(d->padRight));
            dy = ClipValue(dy, -step.intensity * static_cast<float>(d->padTop),
                           step.intensity * static_cast<float>(d->padBottom));
            if (stb_->eisDisable != 0 || zeroRule) {
                dx = dy = 0.0f;
            }
            if (row.dump) {
                maxDiff[0] = std::fabs(dx) > std::fabs(maxDiff[0]) ? dx : maxDiff[0];
                maxDiff[1] = std::fabs(dy) > std::fabs(maxDiff[1]) ? dy : maxDiff[1];
            }
            for (size_t k = 0; k < 2; ++k) {
                out.diff[p + k] = gyro.diff[p + k];
                out.ref[p + k] = gyro.ref[p + k];
                out.warp[p + k] = gyro.warp[p + k];
            }
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + r * step.cellH;
            PutPoint(gyro, p, x, y, dx, dy);
            grid[static_cast<size_t>(r * step.wn + c)] = kel_grid_point{dx, dy};
        }
    }
    log_.Clear();
    ClipFinalGrid(stb_, step, &stb_->warp_info, stb_->gyro_block_ref, stb_->gyro_block_warp, stb_->gyro_block_diff);
    EXPECT_SAME_SETS(f_->eisGyroBlockRef, f_->eisGyroBlockWarp, f_->eisGyroBlockDiff, gyro, kStbBlockFloats);
    EXPECT_SAME_SETS(stb_->gyro_block_ref, stb_->gyro_block_warp, stb_->gyro_block_diff, out, kStbBlockFloats);
    EXPECT_SAME_BITS(&stb_->warp_info.grid[0].x, &grid[0].x, 2 * KEL_WARP_GRID_CAPACITY);
    EXPECT_SAME_BITS(step.maxDiff, maxDiff, 2);
    EXPECT_EQ(log_.Count("non-finite displacement"), 1u);
    EXPECT_TRUE(log_.Contains(logged)) << logged;
}

// The window shift point by point: every entry less the window offset (0 on the zero rule), clipped to the
// restriction; the corners' lines with the values before the clip.
TEST_P(FinalGridSameBitsTest, WindowShiftAsPointByPoint) {
    const FinalRow& row = GetParam();
    const int hn = f_->gyro_grid_hnum;
    const int wn = f_->gyro_grid_wnum;
    ruvov3test::FixedSequence s(static_cast<uint32_t>(hn * wn));
    kel_grid_point* grid = stb_->warp_info.grid;
    for (int i = 0; i < hn * wn; ++i) {
        grid[i] = kel_grid_point{700.0f * s.Signed(), 700.0f * s.Signed()};
    }
    grid[1].x = kNaN;
    grid[2].y = kInf;
    grid[hn * wn - 1] = kel_grid_point{-0.0f, 0.0f};
    f_->ispWarpXOffset = 6;
    f_->ispWarpYOffset = -4;
    f_->deviceOnTripod = row.kind == FinalKind::Tripod ? 1 : 0;
    std::vector<kel_grid_point> plain(grid, grid + KEL_WARP_GRID_CAPACITY);
    std::vector<std::string> lines;
    const bool zero = stb_->eisDisable != 0 || (f_->deviceOnTripod != 0 && f_->frameSensorId != 8);
    const float limitW = static_cast<float>(stb_->widthRestrictMax);
    const float limitH = static_cast<float>(stb_->heightRestrictMax);
    for (int r = 0; r < hn; ++r) {
        for (int c = 0; c < wn; ++c) {
            kel_grid_point& e = plain[static_cast<size_t>(r * wn + c)];
            const float vx = zero ? 0.0f : e.x - 6.0f;
            const float vy = zero ? 0.0f : e.y + 4.0f;
            e.x = ClipValue(vx, -limitW, limitW);
            e.y = ClipValue(vy, -limitH, limitH);
            if ((r == 0 || r == hn - 1) && (c == 0 || c == wn - 1)) {
                char line[128];
                std::snprintf(line, sizeof(line), "after amend row %d, col %d, %f, %f,", r, c, vx, vy);
                lines.push_back(line);
            }
        }
    }
    g_switch[SWITCH_GENERAL] = 1;
    log_.Clear();
    WarpPointShiftStabDiff(stb_, 0, &stb_->warp_info, nullptr, nullptr, nullptr);
    g_switch[SWITCH_GENERAL] = 0;
    EXPECT_SAME_BITS(&grid[0].x, &plain[0].x, 2 * KEL_WARP_GRID_CAPACITY);
    std::vector<std::string> logged;
    for (const ruvov3test::LogLine& l : log_.Lines()) {
        const size_t at = l.text.find("after amend row");
        if (at != std::string::npos) {
            logged.push_back(l.text.substr(at, l.text.find(", hOffsetAmend", at) - at + 1));
        }
    }
    EXPECT_EQ(logged, lines);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FinalGridSameBitsTest,
    ::testing::Values(
        FinalRow{"Telephoto", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Smooth, 8, false, 8, 0,
                 {0, 0}, 1.0f, false},
        FinalRow{"TelephotoClippedByTheIntensity", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Smooth,
                 8, false, 8, 0, {0, 0}, 0.02f, false},
        FinalRow{"WideWithDestinationOffset", StageGrid{4000, 3000, 3840, 2160, 7, 9, 9}, FinalKind::Smooth, 0,
                 true, 0, 0, {7, -5}, 1.0f, false},
        FinalRow{"SuperMacroZeroSensor", StageGrid{4000, 3000, 3840, 2160, 7, 9, 9}, FinalKind::Smooth, 2, true, 2,
                 0, {7, -5}, 1.0f, false},
        FinalRow{"EisDisabled", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Smooth, 8, false, 8, 1,
                 {0, 0}, 1.0f, false},
        FinalRow{"PoleInsideTheGrid", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Pole, 8, false, 8, 0,
                 {0, 0}, 1.0f, false},
        FinalRow{"TelephotoOnATripod", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Tripod, 8, false, 8,
                 0, {0, 0}, 1.0f, false},
        FinalRow{"TiesInSixteenths", StageGrid{4000, 3000, 3840, 2160, 12, 26, 7}, FinalKind::Sixteenth, 8, false, 8,
                 0, {0, 0}, 1.0f, false},
        FinalRow{"DumpOn", StageGrid{4000, 3000, 3840, 2160, 18, 31, 7}, FinalKind::Smooth, 0, true, 0, 0, {3, 2},
                 1.0f, true},
        FinalRow{"FullCapacity", StageGrid{4000, 3000, 3840, 2160, 32, 32, 7}, FinalKind::Smooth, 8, false, 8, 0,
                 {0, 0}, 1.0f, false},
        FinalRow{"FiveColumns", StageGrid{4000, 3000, 3840, 2160, 6, 5, 10}, FinalKind::Smooth, 8, false, 8, 0,
                 {0, 0}, 1.0f, false}),
    RowName<FinalRow>);

// ---- The map lookup of two grids in one ----

enum class MapKind {
    Regular,     // the map's reference a regular grid, its warped set displaced smoothly
    Unsorted,    // the first row's x and the first column's y out of order
    NaNEdge,     // a NaN among the edges
    Outside,     // points beyond the map on every side, and NaN points
    OnEdges,     // an uneven map, the points on its grid points one column on: values equal to edges
    OnRowEdges,  // the same, the points on the grid points twice their row down
    // The points on the map's own reference points (the map a lattice of 128-pixel cells), and the cases where the
    // interpolation there is not the map's warped point or the points are not all on it.
    OnPoints,
    OnPointsZeroWarp,     // a warped point's x -0 where the point's reference x is 0: the sum's zero is +0
    OnPointsInfWarp,      // a warped point's y infinite: its cells' other corners interpolate to NaN
    OnPointsHugeWarp,     // a warped point's x 3e38: the weight times it overflows
    OnPointsUneven,       // cells of 120 to 136 pixels: steps that are not powers of two
    OnPointsOffLatticeX,  // one reference point's x off its column's, the point on it
    OnPointsOffLatticeY,  // one reference point's y off its row's, the point on it
    OnPointsOneMoved,     // a row's last point a quarter pixel off its reference point
};

struct MapRow {
    const char* name;
    int rows;
    int cols;
    MapKind kind;
    float intensity;
    bool warpIsMapWarp;  // the warped set looked up is the map's own
};
RUVOV3_PRINT_ROW_BY_NAME(MapRow)

struct MapArrays {
    std::vector<float> mapRef, mapWarp, ref, warp, diff;
};

MapArrays MakeMap(const MapRow& m) {
    MapArrays a{std::vector<float>(kStbBlockFloats, kSentinel), std::vector<float>(kStbBlockFloats, kSentinel),
                std::vector<float>(kStbBlockFloats, kSentinel), std::vector<float>(kStbBlockFloats, kSentinel),
                std::vector<float>(kStbBlockFloats, kSentinel)};
    ruvov3test::FixedSequence s(static_cast<uint32_t>(m.rows * 37 + m.cols + static_cast<int>(m.kind)));
    const float cell = 128.0f;
    // The map's grid lines; the uneven map's cells from 120 to 136 pixels across.
    float xs[kStbGridPoints];
    float ys[kStbGridRows];
    const bool onPoints = m.kind >= MapKind::OnPoints;
    const bool uneven =
        m.kind == MapKind::OnEdges || m.kind == MapKind::OnRowEdges || m.kind == MapKind::OnPointsUneven;
    for (int c = 0; c < m.cols; ++c) xs[c] = (c == 0 ? -40.0f : xs[c - 1] + cell + (uneven ? 8.0f * s.Signed() : 0.0f));
    for (int r = 0; r < m.rows; ++r) ys[r] = (r == 0 ? -24.0f : ys[r - 1] + cell + (uneven ? 8.0f * s.Signed() : 0.0f));
    for (int r = 0; r < m.rows; ++r) {
        for (int c = 0; c < m.cols; ++c) {
            const size_t p = static_cast<size_t>(BlockIndex(r, c, 0));
            const float x = xs[c];
            const float y = ys[r];
            a.mapRef[p] = x;
            a.mapRef[p + 1] = y;
            a.mapWarp[p] = x + 3.0f * s.Signed() + 0.001f * x;
            a.mapWarp[p + 1] = y + 3.0f * s.Signed() - 0.002f * y;
            a.ref[p] = x + 5.0f;
            a.ref[p + 1] = y - 7.0f;
            a.warp[p] = x + 5.0f + 20.0f * s.Signed();
            a.warp[p + 1] = y - 7.0f + 20.0f * s.Signed();
            if (m.kind == MapKind::Outside && (r + c) % 5 == 0) {
                a.warp[p] = (c % 2 == 0 ? -1.0f : 1.0f) * 1e5f;
                a.warp[p + 1] = (r % 2 == 0 ? 1.0f : -1.0f) * 1e5f;
            }
            if (m.kind == MapKind::Outside && r == 1 && c == 2) {
                a.warp[p] = kNaN;
            }
            if (onPoints) {
                a.warp[p] = x;
                a.warp[p + 1] = y;
            } else if (uneven) {
                const int cn = m.kind == MapKind::OnEdges ? std::min(c + 1, m.cols - 1) : c;
                const int rn = m.kind == MapKind::OnEdges ? r : std::min(2 * r, m.rows - 1);
                a.warp[p] = xs[cn];
                a.warp[p + 1] = ys[rn];
            }
        }
    }
    if (m.kind == MapKind::Unsorted) {
        std::swap(a.mapRef[static_cast<size_t>(BlockIndex(0, 2, 0))], a.mapRef[static_cast<size_t>(BlockIndex(0, 5, 0))]);
        a.mapRef[static_cast<size_t>(BlockIndex(3, 0, 1))] = -500.0f;
    }
    const auto at = [](int r, int c) { return static_cast<size_t>(BlockIndex(r, c, 0)); };
    switch (m.kind) {
        case MapKind::OnPointsZeroWarp:
            a.mapWarp[at(2, 3)] = -0.0f;
            a.ref[at(2, 3)] = 0.0f;
            break;
        case MapKind::OnPointsInfWarp:
            a.mapWarp[at(4, 5) + 1] = kInf;
            break;
        case MapKind::OnPointsHugeWarp:
            a.mapWarp[at(4, 5)] = 3e38f;
            break;
        case MapKind::OnPointsOffLatticeX:
            a.warp[at(3, 4)] = a.mapRef[at(3, 4)] += 0.5f;
            break;
        case MapKind::OnPointsOffLatticeY:
            a.warp[at(3, 4) + 1] = a.mapRef[at(3, 4) + 1] += 0.5f;
            break;
        case MapKind::OnPointsOneMoved:
            a.warp[at(5, m.cols - 1)] += 0.25f;
            break;
        default:
            break;
    }
    if (m.kind == MapKind::NaNEdge) {
        a.mapRef[static_cast<size_t>(BlockIndex(0, 3, 0))] = kNaN;
        a.mapRef[static_cast<size_t>(BlockIndex(2, 0, 1))] = kNaN;
    }
    return a;
}

int PlainFirstAbove(const float* edges, int n, float value) {
    for (int j = 0; j < n; ++j) {
        if (value < edges[j]) return j;
    }
    return n;
}

// The lookup point by point; the cell by a scan of the edges (the binary search's answer on sorted edges).
void PlainTwoinOne(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff, int rows,
                   int cols, float intensity) {
    float rowEdges[kStbGridRows];
    float colEdges[kStbGridPoints];
    for (int j = 0; j < rows - 1; ++j) rowEdges[j] = mapRef[BlockIndex(j, 0, 1)];
    for (int i = 0; i < cols - 1; ++i) colEdges[i] = mapRef[BlockIndex(0, i, 0)];
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int p = BlockIndex(r, c, 0);
            const float qx = warp[p];
            const float qy = warp[p + 1];
            const int ri = std::max(PlainFirstAbove(rowEdges, rows - 1, qy), 1);
            const int ci = std::max(PlainFirstAbove(colEdges, cols - 1, qx), 1);
            const float* r0 = mapRef + BlockIndex(ri - 1, ci - 1, 0);
            const float* w0 = mapWarp + BlockIndex(ri - 1, ci - 1, 0);
            const int tr = 2, bl = 64, br = 66;
            const float wTl = (r0[br] - qx) * (r0[br + 1] - qy);
            const float wTr = (qx - r0[bl]) * (r0[bl + 1] - qy);
            const float wBl = (r0[tr] - qx) * (qy - r0[tr + 1]);
            const float wBr = (qx - r0[0]) * (qy - r0[1]);
            const float sum = wTl + wTr + wBl + wBr;
            const float px = (wTl * w0[0] + wTr * w0[tr] + wBl * w0[bl] + wBr * w0[br]) / sum;
            const float py = (wTl * w0[1] + wTr * w0[tr + 1] + wBl * w0[bl + 1] + wBr * w0[br + 1]) / sum;
            diff[p] = (px - ref[p]) * intensity;
            diff[p + 1] = (py - ref[p + 1]) * intensity;
            warp[p] = ref[p] + diff[p];
            warp[p + 1] = ref[p + 1] + diff[p + 1];
        }
    }
}

class TwoinOneSameBitsTest : public ::testing::TestWithParam<MapRow> {};

TEST_P(TwoinOneSameBitsTest, LookupAsPointByPoint) {
    const MapRow& m = GetParam();
    MapArrays fast = MakeMap(m);
    MapArrays plain = fast;
    float* fastWarp = m.warpIsMapWarp ? fast.mapWarp.data() : fast.warp.data();
    float* plainWarp = m.warpIsMapWarp ? plain.mapWarp.data() : plain.warp.data();
    PlainTwoinOne(plain.mapRef.data(), plain.mapWarp.data(), plain.ref.data(), plainWarp, plain.diff.data(), m.rows,
                  m.cols, m.intensity);
    WarpTwoinOne(fast.mapRef.data(), fast.mapWarp.data(), fast.ref.data(), fastWarp, fast.diff.data(), m.rows, m.cols,
                 0, 0, m.intensity);
    EXPECT_SAME_BITS(fast.warp.data(), plain.warp.data(), kStbBlockFloats);
    EXPECT_SAME_BITS(fast.diff.data(), plain.diff.data(), kStbBlockFloats);
    EXPECT_SAME_BITS(fast.mapWarp.data(), plain.mapWarp.data(), kStbBlockFloats);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TwoinOneSameBitsTest,
    ::testing::Values(MapRow{"TelephotoGrid", 18, 31, MapKind::Regular, 1.0f, false},
                      MapRow{"FullCapacityHalfIntensity", 32, 32, MapKind::Regular, 0.5f, false},
                      MapRow{"FourColumns", 6, 4, MapKind::Regular, 1.0f, false},
                      MapRow{"ThreeColumns", 6, 3, MapKind::Regular, 1.0f, false},
                      MapRow{"TwoByTwo", 2, 2, MapKind::Regular, 1.0f, false},
                      MapRow{"UnsortedEdges", 10, 13, MapKind::Unsorted, 1.0f, false},
                      MapRow{"NaNEdges", 10, 13, MapKind::NaNEdge, 1.0f, false},
                      MapRow{"PointsOutsideAndNaN", 18, 31, MapKind::Outside, 0.9f, false},
                      MapRow{"PointsOnTheEdges", 31, 18, MapKind::OnEdges, 1.0f, false},
                      MapRow{"PointsOnTheRowEdges", 31, 18, MapKind::OnRowEdges, 1.0f, false},
                      MapRow{"TelephotoRowsAndColumns", 31, 18, MapKind::Regular, 1.0f, false},
                      MapRow{"LooksUpTheMapsOwnSet", 18, 31, MapKind::Regular, 1.0f, true},
                      // A row's last two or three points: the pair of lanes and its fallback.
                      MapRow{"SixColumnsOutsideAndNaN", 12, 6, MapKind::Outside, 0.9f, false},
                      MapRow{"FifteenColumnsOnTheEdges", 9, 15, MapKind::OnEdges, 1.0f, false},
                      MapRow{"TwoColumnsOnTheRowEdges", 9, 2, MapKind::OnRowEdges, 1.0f, false},
                      MapRow{"MapsOwnSetTelephotoRows", 31, 18, MapKind::Regular, 0.5f, true},
                      // The points on the map's reference points, and where that does not hold.
                      MapRow{"OnPointsTelephoto", 31, 18, MapKind::OnPoints, 1.0f, false},
                      MapRow{"OnPointsOddColumnsHalf", 18, 31, MapKind::OnPoints, 0.5f, false},
                      MapRow{"OnPointsTwoByTwo", 2, 2, MapKind::OnPoints, 1.0f, false},
                      MapRow{"OnPointsThreeColumns", 7, 3, MapKind::OnPoints, 0.9f, false},
                      MapRow{"OnPointsZeroWarp", 31, 18, MapKind::OnPointsZeroWarp, 1.0f, false},
                      MapRow{"OnPointsInfWarp", 31, 18, MapKind::OnPointsInfWarp, 1.0f, false},
                      MapRow{"OnPointsHugeWarp", 31, 18, MapKind::OnPointsHugeWarp, 1.0f, false},
                      MapRow{"OnPointsUneven", 31, 18, MapKind::OnPointsUneven, 1.0f, false},
                      MapRow{"OnPointsOffLatticeX", 31, 18, MapKind::OnPointsOffLatticeX, 1.0f, false},
                      MapRow{"OnPointsOffLatticeY", 31, 18, MapKind::OnPointsOffLatticeY, 1.0f, false},
                      MapRow{"OnPointsOneMoved", 31, 18, MapKind::OnPointsOneMoved, 1.0f, false},
                      MapRow{"OnPointsOddColumnsOneMoved", 18, 31, MapKind::OnPointsOneMoved, 1.0f, false}),
    RowName<MapRow>);

}  // namespace
