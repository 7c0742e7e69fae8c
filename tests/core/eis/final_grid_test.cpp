// Final grid: rounding, intensities, map composition and the grid of a delivered frame built on a test stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>

#include "core/STBHeader.h"
#include "core/eis/EisFinalGrid.h"
#include "support/LogCapture.h"
#include "support/StageStream.h"

namespace {

using ruvov3test::LogCapture;
using ruvov3test::StageGrid;
using ruvov3test::StageStream;

// Preloads an output argument, so that a call which failed to write it could not pass by chance.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kIntensityTol = 1e-5f;  // float arithmetic of the intensity formulas
constexpr float kWarpTol = 2e-3f;       // bilinear composition in float over coordinates of a few thousand pixels

// ---- Pure helpers ---------------------------------------------------------------------------------------------

struct RoundCase {
    const char* name;
    float value;
    float expected;
};
// Found by the test framework through the type's namespace; a failing case then shows its name and
// not a dump of bytes.
void PrintTo(const RoundCase& c, std::ostream* os) { *os << c.name; }
class RoundToSixteenthTable : public ::testing::TestWithParam<RoundCase> {};

TEST_P(RoundToSixteenthTable, NearestSixteenthHalvesAwayFromZero) {
    EXPECT_EQ(RoundToSixteenth(GetParam().value), GetParam().expected);
}
INSTANTIATE_TEST_SUITE_P(Cases, RoundToSixteenthTable,
                         ::testing::Values(RoundCase{"ThreeHundredthsToZero", 0.03f, 0.0f},
                                           RoundCase{"FourHundredthsToOneSixteenth", 0.04f, 0.0625f},
                                           RoundCase{"HalfUp", 0.03125f, 0.0625f},
                                           RoundCase{"HalfDownNegative", -0.03125f, -0.0625f},
                                           RoundCase{"Exact", 7.875f, 7.875f},
                                           RoundCase{"SevenPointNine", 7.9f, 7.875f}),
                         [](const ::testing::TestParamInfo<RoundCase>& p) { return p.param.name; });

// Negative odd values are the case to watch: clearing the low bit of -7 would give -8, farther
// from zero, where -6 is wanted.
TEST(EvenTowardZero, DropsTheOddPixelTowardZero) {
    EXPECT_EQ(EvenTowardZero(7), 6);
    EXPECT_EQ(EvenTowardZero(-7), -6);
    EXPECT_EQ(EvenTowardZero(6), 6);
    EXPECT_EQ(EvenTowardZero(0), 0);
}

// The difference has to be taken in signed arithmetic: 4000 - 4100 = -100 gives -50, while an
// unsigned subtraction would wrap to a huge number. An odd difference is cut, 161 / 2 = 80.
TEST(SignedHalf, WiderInnerGivesNegativeHalfNotAWrappedOne) {
    EXPECT_EQ(SignedHalf(4000, 3840), 80);
    EXPECT_EQ(SignedHalf(4001, 3840), 80);
    EXPECT_EQ(SignedHalf(4000, 4100), -50);
}

struct ZoomCase {
    const char* name;
    float zoom;
    // Lower and upper end of the region. The result rises linearly from 0 at r0 to 1 at r1 and is
    // held to that range outside.
    float r0;
    float r1;
    float expected;
};
void PrintTo(const ZoomCase& c, std::ostream* os) { *os << c.name; }
class ZoomRegionTable : public ::testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomRegionTable, PlaceOfTheZoomInTheRegion) {
    const float out = ZoomRegionIntensity(GetParam().zoom, GetParam().r0, GetParam().r1);
    // Checked first and fatally, so that a division by an empty region is reported as such and not
    // as a large error.
    ASSERT_TRUE(std::isfinite(out));
    EXPECT_NEAR(out, GetParam().expected, kIntensityTol);
}
// An empty region (r0 = r1) would divide 0 by 0: 1 at or above r0, else 0.
INSTANTIATE_TEST_SUITE_P(Cases, ZoomRegionTable,
                         ::testing::Values(ZoomCase{"Middle", 1.5f, 1.0f, 2.0f, 0.5f},
                                           ZoomCase{"BelowRegion", 0.5f, 1.0f, 2.0f, 0.0f},
                                           ZoomCase{"AboveRegion", 3.0f, 1.0f, 2.0f, 1.0f},
                                           ZoomCase{"EmptyRegionAtStart", 2.0f, 2.0f, 2.0f, 1.0f},
                                           ZoomCase{"EmptyRegionBelow", 1.9f, 2.0f, 2.0f, 0.0f},
                                           ZoomCase{"EmptyRegionAbove", 5.0f, 2.0f, 2.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<ZoomCase>& p) { return p.param.name; });

struct ClipIntensityCase {
    const char* name;
    bool superMacro;
    bool frameChanged;
    // Matters for super macro while the frame changes: at 0.95 the clip is still full, at 0.97 it
    // is half and at 0.99 it has reached 0.
    double cropRatioW;
    int sensorId;
    // The telephoto formula holds from 10 to 20 and the intensity is 1 outside. It therefore steps
    // at the lower end, from 1 at 9.9 to 0.95 at 10, and climbs back to 1 at 20.
    float zoom;
    float expected;
};
void PrintTo(const ClipIntensityCase& c, std::ostream* os) { *os << c.name; }
class ClipIntensityTable : public ::testing::TestWithParam<ClipIntensityCase> {};

TEST_P(ClipIntensityTable, IntensityOfThePadClip) {
    const ClipIntensityCase& c = GetParam();
    // The function takes this flag beside the ratio, so the test derives it from the same ratio to
    // keep the two consistent.
    const bool large = c.cropRatioW > 0.95;
    const float out = FrameClipIntensity(c.superMacro, c.frameChanged, large, c.cropRatioW, c.sensorId, c.zoom);
    ASSERT_TRUE(std::isfinite(out));
    EXPECT_NEAR(out, c.expected, kIntensityTol);
}
// Expected values by hand: macro 1 + (r - 0.95) / (0.95 - 0.99); telephoto 0.95 + (z - 10) * 0.05 / 10.
INSTANTIATE_TEST_SUITE_P(Cases, ClipIntensityTable,
                         ::testing::Values(ClipIntensityCase{"TeleZoom15Halfway", false, false, 0.8, 8, 15.0f, 0.975f},
                                           ClipIntensityCase{"TeleZoom10", false, false, 0.8, 8, 10.0f, 0.95f},
                                           ClipIntensityCase{"TeleZoom9p9", false, false, 0.8, 8, 9.9f, 1.0f},
                                           ClipIntensityCase{"TeleZoom20p1", false, false, 0.8, 8, 20.1f, 1.0f},
                                           ClipIntensityCase{"MainCameraZoom15", false, false, 0.8, 2, 15.0f, 1.0f},
                                           ClipIntensityCase{"MacroChangingAt0p97", true, true, 0.97, 2, 1.0f, 0.5f},
                                           ClipIntensityCase{"MacroChangingAt0p99", true, true, 0.99, 2, 1.0f, 0.0f},
                                           ClipIntensityCase{"MacroSteadyAt0p97", true, false, 0.97, 2, 1.0f, 1.0f},
                                           ClipIntensityCase{"MacroChangingSmallCrop", true, true, 0.9, 2, 1.0f, 1.0f}),
                         [](const ::testing::TestParamInfo<ClipIntensityCase>& p) { return p.param.name; });

// ---- Map composition ------------------------------------------------------------------------------------------

// A 3 x 3 map over [0, 200]^2 whose warp is an affine function of the position: bilinear lookup reproduces an
// affine map exactly, also outside the map through its edge cells.
class WarpTwoinOneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const int p = BlockIndex(r, c, 0);
                // Map points at 0, 100 and 200 in both directions, x from the column and y from
                // the row.
                mapRef[p] = 100.0f * c;
                mapRef[p + 1] = 100.0f * r;
                mapWarp[p] = Affine(mapRef[p], mapRef[p + 1]).x;
                mapWarp[p + 1] = Affine(mapRef[p], mapRef[p + 1]).y;
            }
        }
    }
    // The y result also depends on x, so swapped coordinates would show. For example (50, 50) maps
    // to (60, 40).
    static kel_grid_point Affine(float x, float y) { return kel_grid_point{1.1f * x + 5.0f, 0.9f * y - 0.1f * x}; }
    float mapRef[kStbBlockFloats] = {};
    float mapWarp[kStbBlockFloats] = {};
    float ref[kStbBlockFloats] = {};
    // Input and output at once: it holds the position to look up before the call and the composed
    // position after it.
    float warp[kStbBlockFloats] = {};
    float diff[kStbBlockFloats] = {};
};

TEST_F(WarpTwoinOneTest, LooksEveryPointUpInTheMap) {
    const float points[4][2] = {{50, 50}, {150, 20}, {199, 199}, {250, 260}};  // the last lies outside the map
    // An affine map gives the same answer from whichever cell is used, so this test proves the
    // interpolation and the extrapolation but not the choice of cell; the search cases below cover
    // that.
    for (int i = 0; i < 4; ++i) {
        const int p = BlockIndex(i / 2, i % 2, 0);
        // Equal ref and warp mean the points start undisplaced, so diff is the map's own
        // displacement.
        ref[p] = warp[p] = points[i][0];
        ref[p + 1] = warp[p + 1] = points[i][1];
    }
    WarpTwoinOne(mapRef, mapWarp, ref, warp, diff, 2, 2, 0, 0, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const int p = BlockIndex(i / 2, i % 2, 0);
        // For the outside point (250, 260) this gives (280, 209), a displacement of 30 in x,
        // reached by extending a cell beyond its border.
        const kel_grid_point q = Affine(points[i][0], points[i][1]);
        EXPECT_NEAR(warp[p], q.x, kWarpTol) << i;
        EXPECT_NEAR(warp[p + 1], q.y, kWarpTol) << i;
        EXPECT_NEAR(diff[p], q.x - points[i][0], kWarpTol) << i;
    }
}

TEST_F(WarpTwoinOneTest, IntensityScalesTheDisplacementFromRef) {
    const int p = BlockIndex(0, 0, 0);
    ref[p] = 40;
    ref[p + 1] = 60;
    warp[p] = 50;  // looked up at warp, measured from ref
    warp[p + 1] = 50;
    WarpTwoinOne(mapRef, mapWarp, ref, warp, diff, 2, 2, 0, 0, 0.5f);
    // The map sends (50, 50) to (60, 40). Measured from ref (40, 60) that is (20, -20), and half
    // of it is (10, -10), so x ends at 50. Measuring from warp would give 5 in place of 10.
    const kel_grid_point q = Affine(50, 50);
    EXPECT_NEAR(diff[p], 0.5f * (q.x - 40), kWarpTol);
    EXPECT_NEAR(diff[p + 1], 0.5f * (q.y - 60), kWarpTol);
    EXPECT_NEAR(warp[p], 40 + 0.5f * (q.x - 40), kWarpTol);
}

TEST_F(WarpTwoinOneTest, GridWithoutACellIsLeftAlone) {
    warp[0] = 50;
    // One row has no second row to interpolate towards, so the call must return without touching
    // warp or diff.
    WarpTwoinOne(mapRef, mapWarp, ref, warp, diff, 1, 3, 0, 0, 1.0f);
    EXPECT_EQ(warp[0], 50.0f);
    EXPECT_EQ(diff[0], 0.0f);
}

// The composition with each point's cell found by a binary search of the sorted edges (a scan of unsorted ones),
// the form the stepping search replaces; the outputs must be equal bit for bit.
void ReferenceWarpTwoinOne(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff,
                           int rows, int cols, float intensity) {
    // Room for the 31 edges of the largest case, a grid of 32 x 32.
    float rowEdges[32];
    float colEdges[32];
    // The last row is left out on purpose: a point below all edges then gets index rows - 1, which
    // is still a valid lower corner of a cell. The edges are taken from column 0 alone, so a row
    // is assumed to have one y.
    for (int j = 0; j < rows - 1; ++j) rowEdges[j] = mapRef[BlockIndex(j, 0, 1)];
    for (int i = 0; i < cols - 1; ++i) colEdges[i] = mapRef[BlockIndex(0, i, 0)];
    // Equal neighbours count as sorted. A NaN does not, since it breaks the ordering that a binary
    // search relies on.
    auto sorted = [](const float* v, int n) {
        for (int i = 0; i < n; ++i) {
            if (std::isnan(v[i]) || (i > 0 && v[i] < v[i - 1])) return false;
        }
        return true;
    };
    // Index of the first edge strictly above v, or n if there is none. A value exactly on an edge
    // therefore belongs to the cell that starts there. A NaN is below no edge, so both branches
    // return n and it lands in the last cell.
    auto firstAbove = [](const float* e, int n, bool isSorted, float v) {
        if (isSorted) return static_cast<int>(std::upper_bound(e, e + n, v) - e);
        // On unsorted edges this takes the first match in storage order, which need not be the
        // smallest edge above v; the replacement must make the same choice.
        for (int j = 0; j < n; ++j) {
            if (v < e[j]) return j;
        }
        return n;
    };
    const bool rowsSorted = sorted(rowEdges, rows - 1);
    const bool colsSorted = sorted(colEdges, cols - 1);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // Both coordinates are read before anything is stored, because the composed position
            // overwrites them in the same array.
            const float qx = warp[BlockIndex(r, c, 0)];
            const float qy = warp[BlockIndex(r, c, 1)];
            // The index names the cell's lower row, so it must be at least 1 for the row above to
            // exist. With edges -30, 66, 162, a y of 70 gives 2, the cell between rows 1 and 2; a
            // y of -200 gives 0 and is raised to 1, so the first cell is extended upward.
            const int ri = std::max(firstAbove(rowEdges, rows - 1, rowsSorted, qy), 1);
            const int ci = std::max(firstAbove(colEdges, cols - 1, colsSorted, qx), 1);
            const int tl = BlockIndex(ri - 1, ci - 1, 0), tr = BlockIndex(ri - 1, ci, 0);
            const int bl = BlockIndex(ri, ci - 1, 0), br = BlockIndex(ri, ci, 0);
            // Each corner is weighted by the area of the rectangle opposite to it, so the nearest
            // corner weighs most. Outside the cell some weights turn negative, and that is what
            // extends the map linearly.
            const float wTl = (mapRef[br] - qx) * (mapRef[br + 1] - qy);
            const float wTr = (qx - mapRef[bl]) * (mapRef[bl + 1] - qy);
            const float wBl = (mapRef[tr] - qx) * (qy - mapRef[tr + 1]);
            const float wBr = (qx - mapRef[tl]) * (qy - mapRef[tl + 1]);
            // Ideally the cell's area, 128 * 96 = 12288 for a regular cell. Tied edges can make it
            // zero, and the infinities or NaN that follow are part of the output to match.
            const float sum = wTl + wTr + wBl + wBr;
            // Keep the order of these products and sums: float addition is not associative, and
            // another order could change the last bits that the comparison looks at.
            const float px = (wTl * mapWarp[tl] + wTr * mapWarp[tr] + wBl * mapWarp[bl] + wBr * mapWarp[br]) / sum;
            const float py =
                (wTl * mapWarp[tl + 1] + wTr * mapWarp[tr + 1] + wBl * mapWarp[bl + 1] + wBr * mapWarp[br + 1]) / sum;
            const int p = BlockIndex(r, c, 0);
            diff[p] = (px - ref[p]) * intensity;
            diff[p + 1] = (py - ref[p + 1]) * intensity;
            // Rebuilt from ref and the scaled diff and not taken from the lookup, so that warp =
            // ref + diff also holds below full intensity.
            warp[p] = ref[p] + diff[p];
            warp[p + 1] = ref[p + 1] + diff[p + 1];
        }
    }
}

struct ComposeCase {
    std::string name;
    int rows;
    int cols;
    int edgeKind;   // 0 regular, 1 with tied edges, 2 unsorted columns, 3 a NaN edge
    int pointKind;  // 0 near their own cells, 1 scattered over and beyond the map, 2 with NaN and infinite points
};
void PrintTo(const ComposeCase& c, std::ostream* os) { *os << c.name; }

class WarpTwoinOneSearch : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(WarpTwoinOneSearch, BitIdenticalToTheBinarySearch) {
    const ComposeCase& k = GetParam();
    // The seed depends on the case alone, so a failure repeats on the next run and different cases
    // draw different numbers.
    std::mt19937 rng(static_cast<uint32_t>(k.rows * 100 + k.cols + 7 * k.edgeKind + 31 * k.pointKind));
    // Less than half the spacing of 128 or 96, so a jittered point stays close to the map point it
    // came from.
    std::uniform_real_distribution<float> jitter(-40.0f, 40.0f);
    // Reaches from -600 to 4224, while the widest map spans -50 to 3918, so points fall outside on
    // both sides.
    std::uniform_real_distribution<float> anywhere(-600.0f, 128.0f * 33.0f);
    float mapRef[kStbBlockFloats] = {};
    float mapWarp[kStbBlockFloats] = {};
    float ref[kStbBlockFloats] = {};
    float warp[kStbBlockFloats] = {};
    float diff[kStbBlockFloats] = {};
    for (int r = 0; r < k.rows; ++r) {
        for (int c = 0; c < k.cols; ++c) {
            const int p = BlockIndex(r, c, 0);
            float x = 128.0f * static_cast<float>(c) - 50.0f;
            float y = 96.0f * static_cast<float>(r) - 30.0f;
            // Columns 1, 4, 7 and so on repeat the column to their left, which gives cells of zero
            // width between regular ones.
            if (k.edgeKind == 1 && c % 3 == 1) x = 128.0f * static_cast<float>(c - 1) - 50.0f;  // tie with c - 1
            if (k.edgeKind == 1 && r % 4 == 2) y = 96.0f * static_cast<float>(r - 1) - 30.0f;
            // One column in the middle jumps far to the left, so the edges are no longer
            // ascending.
            if (k.edgeKind == 2 && c == k.cols / 2) x = -500.0f;
            // The NaN also spreads to the map's target and to ref in this row, since those are
            // derived from y below.
            if (k.edgeKind == 3 && r == 1) y = std::numeric_limits<float>::quiet_NaN();
            mapRef[p] = x;
            mapRef[p + 1] = y;
            mapWarp[p] = x + jitter(rng);
            mapWarp[p + 1] = y + jitter(rng);
            ref[p] = x + 0.5f * jitter(rng);
            ref[p + 1] = y + 0.5f * jitter(rng);
            warp[p] = k.pointKind == 0 ? x + jitter(rng) : anywhere(rng);
            warp[p + 1] = k.pointKind == 0 ? y + jitter(rng) : anywhere(rng);
            // Replaced after the draw and not in place of it, so the random sequence is the same
            // as without the special points.
            if (k.pointKind == 2 && (r + c) % 5 == 0) warp[p] = std::numeric_limits<float>::quiet_NaN();
            if (k.pointKind == 2 && (r + 2 * c) % 7 == 0) warp[p + 1] = std::numeric_limits<float>::infinity();
            // Equality with an edge is where a strict and a loose comparison pick different cells.
            // For the first row the value read here was stored a few lines above.
            if (k.pointKind == 0 && c % 4 == 3) warp[p] = mapRef[BlockIndex(0, c, 0)];  // exactly on an edge
        }
    }
    float warpRef[kStbBlockFloats];
    float diffRef[kStbBlockFloats];
    // The composition works in place, so the reference needs its own copy of the input, taken
    // before the first call. The full copy also fills the uninitialised arrays.
    std::memcpy(warpRef, warp, sizeof warp);
    std::memcpy(diffRef, diff, sizeof diff);
    WarpTwoinOne(mapRef, mapWarp, ref, warp, diff, k.rows, k.cols, 0, 0, 0.75f);
    ReferenceWarpTwoinOne(mapRef, mapWarp, ref, warpRef, diffRef, k.rows, k.cols, 0.75f);
    // Bytes are compared because NaN results would be unequal under ==, while +0 and -0 would be
    // equal. The whole array is covered, so a write outside the grid would show as well.
    EXPECT_EQ(std::memcmp(warp, warpRef, sizeof warp), 0);
    EXPECT_EQ(std::memcmp(diff, diffRef, sizeof diff), 0);
}

// 2 x 2 is the smallest grid with a cell, and 32 x 32 gives the search its largest set of edges.
// The 2 x 31 case has ties in its columns alone, because the row tie starts at row 2.
INSTANTIATE_TEST_SUITE_P(
    Maps, WarpTwoinOneSearch,
    ::testing::Values(ComposeCase{"RegularNear", 18, 31, 0, 0}, ComposeCase{"RegularScattered", 18, 31, 0, 1},
                      ComposeCase{"RegularNonFinitePoints", 18, 31, 0, 2}, ComposeCase{"TiedEdgesNear", 18, 31, 1, 0},
                      ComposeCase{"TiedEdgesScattered", 18, 31, 1, 1}, ComposeCase{"UnsortedColumns", 18, 31, 2, 1},
                      ComposeCase{"NaNRowEdge", 18, 31, 3, 1}, ComposeCase{"FullGridScattered", 32, 32, 0, 1},
                      ComposeCase{"TwoByTwo", 2, 2, 0, 1}, ComposeCase{"OneCellRowScattered", 2, 31, 1, 1}),
    [](const ::testing::TestParamInfo<ComposeCase>& p) { return p.param.name; });

// ---- The delivered frame's grid -------------------------------------------------------------------------------

// Default test grid: 4000 x 3000 to 3840 x 2160, 7 x 9 points of 512 pixels; pads 80 and 420; grid origin
// (-48, -36); centre point (row 3, column 4) at (2000, 1500).
class FinalGridTest : public ::testing::Test {
  protected:
    void SetUp() override {
        stream.SetGrid(StageGrid{});
        frame = stream.Frame(0);
        // The telephoto is the default here because its displacement reaches the grid; most other
        // cameras would get zeros and hide an error.
        frame->frameSensorId = 8;
        frame->eis2dEnable = 0;
        stream.stb()->zoomRatioCurVis = 1.0f;
    }
    // Runs all steps in order, so a test has to set the stream and the frame up before this call.
    // It can be called again on the same frame.
    void Run() {
        _stb_header_t* s = stream.stb();
        CalcOutFinalDiff(s, 0, &s->warp_info, s->gyro_block_ref, s->gyro_block_warp, s->gyro_block_diff);
    }
    // The warp grid is packed by the frame's column count, so it cannot be indexed like the block
    // arrays.
    kel_grid_point Entry(int r, int c) { return stream.stb()->warp_info.grid[r * frame->gyro_grid_wnum + c]; }
    // Suits displacements that are equal over the grid and exact in float; the rotation and lens
    // shift tests compare with a tolerance.
    void ExpectAllEntries(float x, float y) {
        for (int r = 0; r < frame->gyro_grid_hnum; ++r) {
            for (int c = 0; c < frame->gyro_grid_wnum; ++c) {
                EXPECT_EQ(Entry(r, c).x, x) << r << "," << c;
                EXPECT_EQ(Entry(r, c).y, y) << r << "," << c;
            }
        }
    }
    StageStream stream;
    // Borrowed from the stream, which owns the frame.
    StbFrameInfo* frame = nullptr;
};

TEST_F(FinalGridTest, OtherCameraGetsZeroGridWithHeaderAndPlainHalves) {
    frame->frameSensorId = 2;
    stream.SetRowTranslation(10.0f, -6.0f);
    Run();
    ExpectAllEntries(0.0f, 0.0f);
    const kel_warp_info& w = stream.stb()->warp_info;
    EXPECT_EQ(w.grid_info_float.gridMark, 5);
    // With a zero grid there is nothing for the window to follow, so the offsets are the plain
    // halves (4000 - 3840) / 2 and (3000 - 2160) / 2.
    EXPECT_EQ(w.outOffsetX, 80);
    EXPECT_EQ(w.outOffsetY, 420);
    EXPECT_EQ(frame->ispWarpXOffset, 0);
    EXPECT_EQ(stream.stb()->roiX, 80);
    EXPECT_EQ(stream.stb()->roiW, 3840);
}

TEST_F(FinalGridTest, DisabledStreamGetsZeroGridAndPlainHalves) {
    stream.stb()->eisDisable = 1;
    stream.SetRowTranslation(10.0f, -6.0f);
    Run();
    ExpectAllEntries(0.0f, 0.0f);
    EXPECT_EQ(stream.stb()->warp_info.outOffsetX, 80);
    EXPECT_EQ(stream.stb()->warp_info.outOffsetY, 420);
}

TEST_F(FinalGridTest, SuperMacroOnSensorTwoStreamGetsZeroGrid) {
    // Super macro would let this camera keep its displacement; the stream's sensorId of 2, set
    // below, is what turns it to zero.
    frame->isSuperMarco = 1;
    frame->frameSensorId = 2;
    stream.stb()->sensorId = 2;
    stream.SetRowTranslation(10.0f, -6.0f);
    Run();
    ExpectAllEntries(0.0f, 0.0f);
}

// 0.04 px rounds to 1/16 and stays in the grid: the even-pixel amend of the centre is 0.
TEST_F(FinalGridTest, DisplacementIsRoundedToOneSixteenth) {
    // In sixteenths these are 0.64 and 0.48, so x goes up to 1/16 and y down to 0.
    stream.SetRowTranslation(0.04f, 0.03f);
    Run();
    ExpectAllEntries(0.0625f, 0.0f);
}

// Centre 7.9 px: the window moves by 6 (even, toward zero) and every entry loses 6.
TEST_F(FinalGridTest, CentreDisplacementMovesTheWindowByAnEvenOffset) {
    // Rounded to 7.875 first; the whole part 7 becomes 6, which leaves 1.875 in the entries and
    // moves the window from 80 to 86 and from 420 to 414.
    stream.SetRowTranslation(7.9f, -7.9f);
    Run();
    EXPECT_EQ(frame->ispWarpXOffset, 6);
    EXPECT_EQ(frame->ispWarpYOffset, -6);
    EXPECT_EQ(stream.stb()->warp_info.outOffsetX, 86);
    EXPECT_EQ(stream.stb()->warp_info.outOffsetY, 414);
    ExpectAllEntries(7.875f - 6.0f, -7.875f + 6.0f);
}

// Without the amend the pad clip shows in the grid, while the stream's block arrays keep the displacement
// before the clip (the corners are computed from them).
TEST_F(FinalGridTest, EntriesClippedToThePadsCornersFromTheUnclippedDisplacement) {
    // With the amend on, the window would take the clipped 80 and -420 over and the clip could not
    // be seen in the entries.
    stream.stb()->enableWarpAmend = 0;
    stream.SetRowTranslation(100.0f, -500.0f);
    Run();
    ExpectAllEntries(80.0f, -420.0f);
    const int centre = BlockIndex(3, 4, 0);
    EXPECT_EQ(stream.stb()->gyro_block_diff[centre], 100.0f);
    EXPECT_EQ(stream.stb()->gyro_block_diff[centre + 1], -500.0f);
}

TEST_F(FinalGridTest, TelephotoOnTripodGetsZeroDisplacement) {
    frame->deviceOnTripod = 1;
    stream.SetRowTranslation(10.0f, 10.0f);
    Run();
    ExpectAllEntries(0.0f, 0.0f);
}

// Another camera on a tripod keeps its first-pass displacement, but the window shift leaves zero entries.
TEST_F(FinalGridTest, OtherCameraOnTripodGetsZeroEntriesAfterTheWindowShift) {
    frame->frameSensorId = 2;
    // Super macro keeps this camera out of the zero rule, so the first pass result reaches the
    // window step.
    frame->isSuperMarco = 1;
    frame->deviceOnTripod = 1;
    stream.SetRowTranslation(10.0f, 4.0f);
    Run();
    ExpectAllEntries(0.0f, 0.0f);
    // Tells this case from a zeroed displacement: the window moved by the full 10, from 80 to 90.
    // Both 10 and 4 are even, so nothing is left for the entries.
    EXPECT_EQ(stream.stb()->warp_info.outOffsetX, 90);
}

TEST_F(FinalGridTest, TranslationOfTheTwoDStageEntersTheDisplacement) {
    frame->eis2dEnable = 1;
    // The amend would move the window by 2 and -2 and leave just 0 and -0.5 in the entries.
    stream.stb()->enableWarpAmend = 0;
    stream.stb()->TransCur[0] = 3.0;
    // The displacement is the difference of the two, 3 - 1 = 2, so a non-zero old value shows that
    // it is subtracted.
    stream.stb()->TransOld[0] = 1.0;
    stream.stb()->TransCur[1] = -2.5;
    Run();
    ExpectAllEntries(2.0f, -2.5f);
}

// A destination wider than the source gives a negative window offset, not a wrapped one.
TEST_F(FinalGridTest, WiderDestinationGivesSignedOffset) {
    stream.SetGrid(StageGrid{4000, 3000, 4100, 2160, 7, 9, 9});
    frame->frameSensorId = 2;
    Run();
    EXPECT_EQ(stream.stb()->warp_info.outOffsetX, -50);
    EXPECT_EQ(stream.stb()->warp_info.outOffsetY, 420);
}

// A homography whose third row is zero divides by 0 at every point: the grid gets 0, with one line per frame.
TEST_F(FinalGridTest, NonFiniteDisplacementBecomesZeroLoggedOnce) {
    for (int r = 0; r < kStbGridRows; ++r) {
        // Element 8 is the last of the third row; with it at 0 the projective divisor is 0 for all
        // points.
        stream.stb()->T2b[r][8] = 0.0f;
    }
    // Has to exist before the run, or the line would be missed.
    LogCapture capture;
    Run();
    ExpectAllEntries(0.0f, 0.0f);
    // One line although all 63 points are affected, so a broken frame does not flood the log.
    EXPECT_EQ(capture.Count("non-finite displacement"), 1u);
    for (int i = 0; i < 2 * 63; ++i) {
        ASSERT_TRUE(std::isfinite(stream.stb()->gyro_block_diff[i])) << i;
    }
    // The second run must log again: the limit holds for one run and not for the life of the
    // program.
    capture.Clear();
    Run();
    EXPECT_EQ(capture.Count("non-finite displacement"), 1u);
}

// The host's angle turns the grid about the image centre (2000, 1500), the grid's centre point.
TEST_F(FinalGridTest, PureAngleRotatesTheTelephotoGrid) {
    const double a = 0.01;
    frame->pureAngleZ = a;
    Run();
    for (int r = 0; r < frame->gyro_grid_hnum; ++r) {
        for (int c = 0; c < frame->gyro_grid_wnum; ++c) {
            const double x = c * 512 - 48 - 2000.0;
            const double y = r * 512 - 36 - 1500.0;
            const double dx = std::cos(a) * x - std::sin(a) * y - x;
            const double dy = std::sin(a) * x + std::cos(a) * y - y;
            // The limits mirror the pad clip, but 0.01 moves even the corners by about 21 pixels
            // at most, so the rotation itself is compared.
            EXPECT_NEAR(Entry(r, c).x, std::fmax(-80.0, std::fmin(80.0, dx)), kWarpTol) << r << "," << c;
            EXPECT_NEAR(Entry(r, c).y, std::fmax(-420.0, std::fmin(420.0, dy)), kWarpTol) << r << "," << c;
        }
    }
    // The centre point is the pivot and does not move, so the window stays and nothing is
    // subtracted from the entries.
    EXPECT_EQ(frame->ispWarpXOffset, 0);
}

struct OisCompositionCase {
    std::string name;
    float zoomVis;  // the zoom-fade region is 1 .. 2
    int oisValid;
    int orc;
    uint8_t oisInRotation;  // enableOis2Gyro
    float x;
    float y;
};
void PrintTo(const OisCompositionCase& c, std::ostream* os) { *os << c.name; }
// Combines the prepared stream of the fixture with parameters, so SetUp and Run serve these cases
// too.
class OisComposition : public FinalGridTest, public ::testing::WithParamInterface<OisCompositionCase> {};

// Rows move the grid by (4, -3) and the OIS distortion by (2.5, 1.25): composed, the displacement is their sum
// scaled by the zoom fade; without the composition it is the rows' alone.
TEST_P(OisComposition, LensShiftComposedWithTheZoomFade) {
    const OisCompositionCase& c = GetParam();
    _stb_header_t* s = stream.stb();
    // Otherwise a displacement such as 6.5 would lose the window's shift of 6 before it is
    // compared.
    s->enableWarpAmend = 0;
    // Replaces the zoom from SetUp; the run derives its intensity from it, so storing an intensity
    // directly would have no effect here.
    s->zoomRatioCurVis = c.zoomVis;
    s->isOrcEnable = c.orc;
    s->enableOis2Gyro = c.oisInRotation;
    frame->isOisValid = c.oisValid;
    stream.SetRowTranslation(4.0f, -3.0f);
    for (int r = 0; r < kStbGridRows; ++r) {
        const float m[9] = {1, 0, 2.5f, 0, 1, 1.25f, 0, 0, 1};
        for (int i = 0; i < 9; ++i) s->OR_OT[r][i] = m[i];
    }
    Run();
    // The map lookup carries the float rounding of positions near 4000.
    for (int r = 0; r < frame->gyro_grid_hnum; ++r) {
        for (int col = 0; col < frame->gyro_grid_wnum; ++col) {
            // Zoom 1.25 lies a quarter into the region: (4 + 2.5) * 0.25 = 1.625 and (-3 + 1.25) *
            // 0.25 = -0.4375.
            EXPECT_NEAR(Entry(r, col).x, c.x, 1e-3f) << r << "," << col;
            EXPECT_NEAR(Entry(r, col).y, c.y, 1e-3f) << r << "," << col;
        }
    }
}

// The last three cases sit at zoom 1.5 and still expect the full (4, -3): the fade acts through
// the composition, so skipping that also skips the fade. Below the region the composition runs at
// 0 and removes the rows' displacement as well.
INSTANTIATE_TEST_SUITE_P(Cases, OisComposition,
                         ::testing::Values(OisCompositionCase{"FullIntensityAboveTheRegion", 2.5f, 1, 1, 0, 6.5f,
                                                              -1.75f},
                                           OisCompositionCase{"HalfWayThroughTheRegion", 1.5f, 1, 1, 0, 3.25f, -0.875f},
                                           OisCompositionCase{"QuarterWay", 1.25f, 1, 1, 0, 1.625f, -0.4375f},
                                           OisCompositionCase{"NoneBelowTheRegion", 0.9f, 1, 1, 0, 0.0f, 0.0f},
                                           OisCompositionCase{"OisInvalid", 1.5f, 0, 1, 0, 4.0f, -3.0f},
                                           OisCompositionCase{"OrcOff", 1.5f, 1, 0, 0, 4.0f, -3.0f},
                                           OisCompositionCase{"OisFoldedIntoTheRotations", 1.5f, 1, 1, 1, 4.0f, -3.0f}),
                         [](const ::testing::TestParamInfo<OisCompositionCase>& i) { return i.param.name; });

TEST_F(FinalGridTest, CropRatiosAndCentreOisAreKept) {
    frame->gridOisData[3][0] = 1.5;
    frame->gridOisData[3][1] = -2.0;
    Run();
    // The expected value is divided in float and then widened, as the frame's ratio is. A division
    // in double would differ near the eighth decimal, far beyond what this comparison allows.
    EXPECT_DOUBLE_EQ(frame->cropRatioW, static_cast<double>(3840.0f / 4000.0f));
    EXPECT_DOUBLE_EQ(frame->cropRatioH, static_cast<double>(2160.0f / 3000.0f));
    EXPECT_EQ(stream.stb()->cetOis[0], 1.5f);
    EXPECT_EQ(stream.stb()->cetOis[1], -2.0f);
}

// The OIS compensation on its own: the frame img_num back takes the lens shift of its per-row OIS matrices,
// composed into its gyro set at the stream's intensity.
struct OisCompensationCase {
    const char* name;
    // Also the number of frames to advance first, so that a frame that far back exists.
    int imgNum;
};
void PrintTo(const OisCompensationCase& c, std::ostream* os) { *os << c.name; }
class OisRotationCompensationTest : public ::testing::TestWithParam<OisCompensationCase> {};

TEST_P(OisRotationCompensationTest, ComposesTheLensShiftAtTheIntensity) {
    StageStream stream;
    stream.SetGrid(StageGrid{});
    for (int n = 0; n < GetParam().imgNum; ++n) stream.NextFrame();
    _stb_header_t* s = stream.stb();
    s->img_num = GetParam().imgNum;
    // Stored directly, because this entry point is called without the step that derives the
    // intensity from the zoom.
    s->stabIntensity = 0.5f;
    for (int r = 0; r < kStbGridRows; ++r) {
        // Just the two shift elements are changed; the expected pure shift relies on the rest of
        // each matrix being the identity.
        s->OR_OT[r][2] = 2.5f;  // every row shifted by (2.5, -1.25)
        s->OR_OT[r][5] = -1.25f;
    }
    StbFrameInfo* f = stream.Frame(GetParam().imgNum);
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 9; ++c) {
            // The row stride is kStbGridPoints pairs, whatever the number of columns in use, which
            // is 9 here.
            const int p = r * kStbGridPoints * 2 + c * 2;
            // The spacing of 480 by 500 differs from the stream's 512 cells, so the result must
            // come from the stored positions.
            f->eisGyroBlockRef[p] = c * 480.0f + 10.0f;
            f->eisGyroBlockRef[p + 1] = r * 500.0f + 20.0f;
            // A displacement of (1, 2) that is there already, to show that the lens shift is added
            // to it and does not replace it.
            f->eisGyroBlockWarp[p] = f->eisGyroBlockRef[p] + 1.0f;
            f->eisGyroBlockWarp[p + 1] = f->eisGyroBlockRef[p + 1] + 2.0f;
        }
    }
    EXPECT_EQ(OisRotationCompensation(s), 1);
    // Looked up: warp + (2.5, -1.25) = ref + (3.5, 0.75); halved by the intensity.
    for (int r = 0; r < 7; ++r) {
        for (int c = 0; c < 9; ++c) {
            const int p = r * kStbGridPoints * 2 + c * 2;
            EXPECT_NEAR(f->eisGyroBlockDiff[p], 1.75f, kWarpTol) << r << "," << c;
            EXPECT_NEAR(f->eisGyroBlockDiff[p + 1], 0.375f, kWarpTol) << r << "," << c;
            EXPECT_NEAR(f->eisGyroBlockWarp[p], f->eisGyroBlockRef[p] + 1.75f, kWarpTol) << r << "," << c;
            // A tolerance of 0 asks for exact equality. This array keeps the lens shift itself, so
            // the intensity of 0.5 must not show in it.
            EXPECT_NEAR(f->eisOisBlockDiff[p], 2.5f, 0.0f) << r << "," << c;
        }
    }
}

// The second case puts the data one frame back, where a function that ignored img_num would miss
// it.
INSTANTIATE_TEST_SUITE_P(Frames, OisRotationCompensationTest,
                         ::testing::Values(OisCompensationCase{"NewestFrame", 0},
                                           OisCompensationCase{"FrameOneBack", 1}),
                         [](const ::testing::TestParamInfo<OisCompensationCase>& p) { return p.param.name; });

TEST(StbSetOutCropROI, KeepsTheRoiWhenAWindowValueIsNegative) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    // Four different values, so that a partly updated or mixed up region is recognisable.
    s->roiX = 1;
    s->roiY = 2;
    s->roiW = 3;
    s->roiH = 4;
    // A single negative value blocks the whole update, although the other three are valid; taking
    // some of them would mix two windows.
    s->warp_info.outOffsetX = -2;
    s->warp_info.outOffsetY = 10;
    s->warp_info.image_info.outputwidth = 100;
    s->warp_info.image_info.outputheight = 50;
    StbSetOutCropROI(s);
    EXPECT_EQ(s->roiX, 1);
    EXPECT_EQ(s->roiH, 4);
    // With the last obstacle gone the same call takes over all four values, which shows that the
    // negative offset was what held it back.
    s->warp_info.outOffsetX = 6;
    StbSetOutCropROI(s);
    EXPECT_EQ(s->roiX, 6);
    EXPECT_EQ(s->roiY, 10);
    EXPECT_EQ(s->roiW, 100);
    EXPECT_EQ(s->roiH, 50);
}

// A dropped frame after an undropped one in the same zoom and sensor starts the count; a zoom change ends it.
TEST(GetFrameDropProcess, StartsOnADropAndEndsOnAStateChange) {
    StageStream stream;
    _stb_header_t* s = stream.stb();
    StbFrameInfo* prev = stream.Frame(0);
    stream.NextFrame();
    StbFrameInfo* cur = stream.Frame(0);
    // Zoom and sensor must match between the two frames, since a difference in state ends the
    // process.
    prev->zoomRatioVis = cur->zoomRatioVis = 3.0f;
    prev->frameSensorId = cur->frameSensorId = 8;
    cur->isFrameDrop = 1;
    cur->eisGyroBlockDiff[BlockIndex(3, 4, 0)] = 50.0f;  // 50 px jump: a count limit of 10
    float ratio = kNaN;
    GetFrameDropProcess(s, prev, cur, 3, 4, ratio);
    EXPECT_EQ(s->isFrameDropProcess, 1);
    EXPECT_EQ(s->processCnt, 1);
    EXPECT_EQ(ratio, 0.0f);
    // Now both frames count as dropped, so this call cannot start the process and has to continue
    // the running one.
    prev->isFrameDrop = 1;
    GetFrameDropProcess(s, prev, cur, 3, 4, ratio);
    EXPECT_EQ(s->processCnt, 2);
    // The ratio leaves 0 at the second count; it starts at 0 on the first.
    EXPECT_FLOAT_EQ(ratio, 1.0f / 6.0f);
    // The zoom now differs from the previous frame's, which ends the process although the current
    // frame is still marked as dropped; the count returns to 0 so the next drop starts afresh.
    cur->zoomRatioVis = 3.5f;
    GetFrameDropProcess(s, prev, cur, 3, 4, ratio);
    EXPECT_EQ(s->isFrameDropProcess, 0);
    EXPECT_EQ(s->processCnt, 0);
}

}  // namespace
