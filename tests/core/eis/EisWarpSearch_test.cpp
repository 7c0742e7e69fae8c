// Backward warps' cell search and cell test: bit for bit the result of testing every cell in order with the cell
// test in scalar arithmetic, on regular, moved, rotated, sheared, folded, collapsed and non-finite grids, for
// points on vertices, edges, outside and NaN.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "WarpSearchCases.h"
#include "core/eis/EisWarp.h"
#include "support/RowPrinter.h"

namespace warpcases {
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(Warp w, std::ostream* os) { *os << WarpName(w); }
}  // namespace warpcases

namespace {

using warpcases::GridCase;
using warpcases::Warp;

// ---- The reference: every cell tested, row by row, column by column ----

int32_t Count(int32_t n) { return n < 0 ? 0 : (n > 32 ? 32 : n); }

float Area(FeaturePoint a, FeaturePoint b, FeaturePoint c) {
    return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0f;
}

FeaturePoint GridAt(const float* a, int32_t r, int32_t c) { return {a[r * 64 + c * 2], a[r * 64 + c * 2 + 1]}; }

// The cell test in scalar arithmetic, written out here so that the engine's (vector) form is checked against it:
// the box of the corners, then triangle (TL, TR, BR), then (TL, BR, BL), each within 0.01 square pixels.
FeaturePoint Blend(const FeaturePoint& p, const FeaturePoint* d, const float* w) {
    float sum = w[0] + w[1] + w[2];
    if (!(sum > 0.0f)) return {p.x - d[0].x, p.y - d[0].y};
    float dx = (w[0] * d[0].x + w[1] * d[1].x + w[2] * d[2].x) / sum;
    float dy = (w[0] * d[0].y + w[1] * d[1].y + w[2] * d[2].y) / sum;
    return {p.x - dx, p.y - dy};
}

bool ReferenceCellTest(const float* warp, const float* diff, int32_t r, int32_t c, const FeaturePoint& p,
                       FeaturePoint& out) {
    FeaturePoint tl = GridAt(warp, r, c), tr = GridAt(warp, r, c + 1);
    FeaturePoint bl = GridAt(warp, r + 1, c), br = GridAt(warp, r + 1, c + 1);
    float minX = tl.x < bl.x ? tl.x : bl.x;
    float maxX = tr.x > br.x ? tr.x : br.x;
    float minY = tl.y < tr.y ? tl.y : tr.y;
    float maxY = bl.y > br.y ? bl.y : br.y;
    if (!(p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY)) return false;
    float w1[3] = {Area(tr, br, p), Area(tl, br, p), Area(tl, tr, p)};
    if (std::fabs(Area(tl, tr, br) - (w1[0] + w1[2] + w1[1])) <= 0.01f) {
        FeaturePoint d[3] = {GridAt(diff, r, c), GridAt(diff, r, c + 1), GridAt(diff, r + 1, c + 1)};
        out = Blend(p, d, w1);
        return true;
    }
    float w2[3] = {Area(br, bl, p), Area(bl, tl, p), Area(tl, br, p)};
    if (std::fabs(Area(tl, br, bl) - (w2[0] + w2[1] + w2[2])) <= 0.01f) {
        FeaturePoint d[3] = {GridAt(diff, r, c), GridAt(diff, r + 1, c + 1), GridAt(diff, r + 1, c)};
        out = Blend(p, d, w2);
        return true;
    }
    return false;
}

size_t Handled(const std::vector<FeaturePoint>& points, const std::vector<FeaturePoint>& out) {
    size_t n = points.size() < out.size() ? points.size() : out.size();
    return n > 1200 ? 1200 : n;
}

// Cells in the outer loop, points in the inner one; a placed point is skipped; stops when all are placed.
void ReferenceCellMajor(const WarpGridFrame& f, const float* warp, const float* diff,
                        const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    size_t count = Handled(points, out);
    std::vector<bool> placed(count, false);
    size_t left = count;
    for (int32_t r = 0; r + 1 < Count(f.gridHnum) && left > 0; ++r) {
        for (int32_t c = 0; c + 1 < Count(f.gridWnum) && left > 0; ++c) {
            for (size_t i = 0; i < count; ++i) {
                FeaturePoint res;
                if (!placed[i] && ReferenceCellTest(warp, diff, r, c, points[i], res)) {
                    out[i] = res;
                    placed[i] = true;
                    --left;
                }
            }
        }
    }
}

// Points in the outer loop; a point in no cell is extrapolated from three boundary grid points.
void ReferencePointMajor(const WarpGridFrame& f, const WarpParam& param, bool gyro,
                         const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    const float* warp = gyro ? param.gyroBlockWarp : param.oisBlockWarp;
    const float* diff = gyro ? param.gyroBlockDiff : param.oisBlockDiff;
    size_t count = Handled(points, out);
    for (size_t i = 0; i < count; ++i) {
        const FeaturePoint& p = points[i];
        bool found = false;
        for (int32_t r = 0; r + 1 < Count(f.gridHnum) && !found; ++r) {
            for (int32_t c = 0; c + 1 < Count(f.gridWnum) && !found; ++c) {
                FeaturePoint res;
                if (ReferenceCellTest(warp, diff, r, c, p, res)) {
                    out[i] = res;
                    found = true;
                }
            }
        }
        if (found) continue;
        if (Count(f.gridHnum) < 1 || Count(f.gridWnum) < 1) {
            out[i] = p;
            continue;
        }
        int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        DetermineThreePointsForExtrap(f, param, r0, c0, r1, c1, r2, c2, p, gyro);
        FeaturePoint a = GridAt(warp, r0, c0), b = GridAt(warp, r1, c1), cc = GridAt(warp, r2, c2);
        float w[3] = {Area(b, cc, p), Area(a, cc, p), Area(a, b, p)};
        FeaturePoint d[3] = {GridAt(diff, r0, c0), GridAt(diff, r1, c1), GridAt(diff, r2, c2)};
        out[i] = Blend(p, d, w);
    }
}

void RunReference(Warp w, const WarpGridFrame& f, const WarpParam& param, const std::vector<FeaturePoint>& points,
                  std::vector<FeaturePoint>& out) {
    switch (w) {
        case Warp::kGyro:
            ReferenceCellMajor(f, param.gyroBlockWarp, param.gyroBlockDiff, points, out);
            break;
        case Warp::kOis:
            ReferenceCellMajor(f, param.oisBlockWarp, param.oisBlockDiff, points, out);
            break;
        default:
            ReferencePointMajor(f, param, warpcases::UsesGyro(w), points, out);
            break;
    }
}

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof(b));
    return b;
}

// Points whose OIS backward warp through w differs in its bits from the full cell-major scan's.
size_t OisScanMismatches(const WarpGridFrame& f, const WarpParam& w, const std::vector<FeaturePoint>& points) {
    std::vector<FeaturePoint> expected = warpcases::Sentinels(points.size());
    std::vector<FeaturePoint> got = expected;
    ReferenceCellMajor(f, w.oisBlockWarp, w.oisBlockDiff, points, expected);
    WarpPointsInGridBackwardOis(f, w, points, got);
    size_t mismatches = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        mismatches += Bits(got[i].x) != Bits(expected[i].x) || Bits(got[i].y) != Bits(expected[i].y) ? 1 : 0;
    }
    return mismatches;
}

std::string Describe(const FeaturePoint& p) {
    char s[96];
    std::snprintf(s, sizeof(s), "(%a, %a)", static_cast<double>(p.x), static_cast<double>(p.y));
    return s;
}

// ---- Table: every grid with every backward warp ----

using Row = std::tuple<GridCase, Warp>;

// Points of the warp's grid in groups of four, each group a step of the engine's four-point search: four points
// of one cell (its triangles' centroids and two points of the diagonal they share), two points of a cell and two
// of the next, the two cells alternating, three points of a cell and one of the next, one and three, a NaN among
// three points of a cell, the top-left corner and the diagonal's middle twice (corner ties: another cell may hold
// the corner first), and -0 and +0 beside each other in x and y.
std::vector<FeaturePoint> RunPoints(const WarpGridFrame& f, const float* warp) {
    const int32_t n = Count(f.gridHnum), m = Count(f.gridWnum);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    auto mean = [](FeaturePoint a, FeaturePoint b, FeaturePoint c) {
        return FeaturePoint{(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f};
    };
    auto lerp = [](FeaturePoint a, FeaturePoint b, float t) {
        return FeaturePoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    std::vector<FeaturePoint> p;
    for (int32_t r = 0; r + 1 < n; ++r) {
        for (int32_t c = 0; c + 1 < m; ++c) {
            FeaturePoint tl = GridAt(warp, r, c), tr = GridAt(warp, r, c + 1);
            FeaturePoint bl = GridAt(warp, r + 1, c), br = GridAt(warp, r + 1, c + 1);
            FeaturePoint upper = mean(tl, tr, br), lower = mean(tl, br, bl);
            FeaturePoint middle = lerp(tl, br, 0.5f), third = lerp(tl, br, 1.0f / 3.0f);
            const int32_t d = c + 2 < m ? c + 1 : c;  // the next cell in the row, or this one
            FeaturePoint nextUpper = mean(GridAt(warp, r, d), GridAt(warp, r, d + 1), GridAt(warp, r + 1, d + 1));
            FeaturePoint nextLower = mean(GridAt(warp, r, d), GridAt(warp, r + 1, d + 1), GridAt(warp, r + 1, d));
            for (FeaturePoint q : {upper, lower, middle, third, upper, lower, nextUpper, nextLower, upper, nextUpper,
                                   lower, nextLower, upper, third, lower, nextLower, middle, nextUpper, nextLower,
                                   nextUpper, upper, FeaturePoint{nan, upper.y}, middle, lower, tl, tl,
                                   middle, middle, FeaturePoint{-0.0f, upper.y}, FeaturePoint{0.0f, upper.y},
                                   FeaturePoint{upper.x, -0.0f}, FeaturePoint{upper.x, 0.0f}}) {
                p.push_back(q);
            }
        }
    }
    return p;
}

// Points whose warp w through the grid case g differs in its bits from the full scan's: a call of 20 points
// (few enough to be tested cell by cell), then calls of 1250 stepping by 1200: one call handles at most 1200
// points, so the last 50 of each must be left alone. Each call starts at a multiple of four of all.
size_t ScanMismatches(const GridCase& g, Warp w, const WarpParam& param, const std::vector<FeaturePoint>& all) {
    std::vector<std::pair<size_t, size_t>> calls{{0, 20}};
    for (size_t start = 20; start < all.size(); start += 1200) calls.push_back({start, 1250});
    size_t mismatches = 0;
    for (const auto& call : calls) {
        const size_t start = call.first;
        const size_t end = std::min(all.size(), start + call.second);
        std::vector<FeaturePoint> points(all.begin() + static_cast<std::ptrdiff_t>(start),
                                         all.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<FeaturePoint> expected = warpcases::Sentinels(points.size());
        std::vector<FeaturePoint> got = expected;
        RunReference(w, g.frame, param, points, expected);
        warpcases::RunWarp(w, g.frame, param, points, got);
        for (size_t i = 0; i < points.size(); ++i) {
            if (Bits(got[i].x) == Bits(expected[i].x) && Bits(got[i].y) == Bits(expected[i].y)) continue;
            if (++mismatches <= 5) {
                ADD_FAILURE() << "point " << start + i << " " << Describe(points[i]) << ": got " << Describe(got[i])
                              << ", the full scan gives " << Describe(expected[i]);
            }
        }
    }
    return mismatches;
}

// Each row's grids built into param; grid is the warped grid the row's warp searches.
class BackwardSearch : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(param.CreateWarpParam());
        param.ResetWarpParam(3);
        g.build(g.frame, param);
        grid = warpcases::UsesGyro(warp) ? param.gyroBlockWarp : param.oisBlockWarp;
    }

    const GridCase& g = std::get<0>(GetParam());
    const Warp warp = std::get<1>(GetParam());
    WarpParam param{3, kWarpGridFloats};
    const float* grid = nullptr;
};

TEST_P(BackwardSearch, BitIdenticalToTheFullScan) {
    const std::vector<FeaturePoint> all = warpcases::ProbePoints(g.frame, grid, 7u);
    EXPECT_EQ(ScanMismatches(g, warp, param, all), 0u) << "of " << all.size() << " points";
}

// Runs of points in one cell, in two, and mixed, as the four-point search meets them.
TEST_P(BackwardSearch, RunsInCellsBitIdenticalToTheFullScan) {
    const std::vector<FeaturePoint> all = RunPoints(g.frame, grid);
    EXPECT_EQ(ScanMismatches(g, warp, param, all), 0u) << "of " << all.size() << " points";
}

// ---- Table: grids shaped for the index's bucket spans ----

// Sets each warped point of both grids by fn (which may change x and y in place), keeping diff = warp - ref.
void EditPoints(const WarpGridFrame& f, WarpParam& w, const std::function<void(int, int, float&, float&)>& fn) {
    float* warps[2] = {w.gyroBlockWarp, w.oisBlockWarp};
    float* diffs[2] = {w.gyroBlockDiff, w.oisBlockDiff};
    float* refs[2] = {w.gyroBlockRef, w.oisBlockRef};
    for (int g = 0; g < 2; ++g) {
        for (int r = 0; r < Count(f.gridHnum); ++r) {
            for (int c = 0; c < Count(f.gridWnum); ++c) {
                fn(r, c, warpcases::X(warps[g], r, c), warpcases::Y(warps[g], r, c));
                warpcases::X(diffs[g], r, c) = warpcases::X(warps[g], r, c) - warpcases::X(refs[g], r, c);
                warpcases::Y(diffs[g], r, c) = warpcases::Y(warps[g], r, c) - warpcases::Y(refs[g], r, c);
            }
        }
    }
}

// Regular grids (64-pixel cells, whose edges fall on the x buckets' edges) changed where the index lists each
// cell in its buckets: cells folded by less than a bucket (empty boxes among ordered edges), collapsed columns
// and rows, edges an ulp beside the buckets' edges, edges out of order in one or some rows (those rows take the
// per-bucket updates, the others the ordered form, in every order), rows out of order, and narrow grids (fewer
// cells than a vector, one cell row or two).
std::vector<GridCase> IndexGridCases() {
    const WarpGridFrame f = warpcases::Frame1080();
    auto edited = [](std::function<void(int, int, float&, float&)> fn) {
        return [fn](const WarpGridFrame& g, WarpParam& w) {
            WarpBlockGrids(g, warpcases::Rows({1, 0, 0, 0, 1, 0, 0, 0, 1}), w);
            WarpPointsGridsOis(g, warpcases::Rows({1, 0, 0, 0, 1, 0}), w);
            EditPoints(g, w, fn);
        };
    };
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<GridCase> cases;
    cases.push_back({"FoldedWithinABucket", f, edited([](int r, int c, float& x, float&) {
                         if (c == 7) x += 64.25f;                // past column 8 by a quarter pixel
                         if (c == 15 && r >= 9) x += 65.0f;      // a pixel, lower rows only
                         if (c == 22 && r % 2 == 0) x += 64.5f;  // every other row
                     })});
    cases.push_back({"CollapsedColumnsAndRows", f, edited([](int r, int c, float& x, float& y) {
                         if (c == 10 || c == 11) x += 64.0f * static_cast<float>(12 - c);
                         if (c == 29) x += 64.0f;  // onto the last column
                         if (r == 6) y += 64.0f;   // onto row 7
                     })});
    cases.push_back({"EdgesAnUlpBesideBucketEdges", f, edited([inf](int r, int c, float& x, float& y) {
                         x = std::nextafter(x, (r + c) % 2 == 0 ? inf : -inf);
                         y = std::nextafter(y, c % 3 == 0 ? -inf : inf);
                     })});
    // Cells (5, 8) and (6, 8) reach past their next five neighbours (their right edges' buckets fall, the left
    // edges' do not), (11, 19) and (12, 19) past three.
    cases.push_back({"OnePointPastTheNextColumns", f, edited([](int r, int c, float& x, float&) {
                         if (r == 6 && c == 9) x += 400.0f;
                         if (r == 12 && c == 20) x += 250.0f;
                     })});
    cases.push_back({"ColumnsOutOfOrderInSomeRows", f, edited([](int r, int c, float& x, float&) {
                         if (r % 3 == 0 && c % 4 == 1) x += 100.0f;
                         if (r == 17 && c == 28) x -= 100.0f;
                     })});
    cases.push_back({"RowOutOfOrder", f, edited([](int r, int, float&, float& y) {
                         if (r == 8) y += 70.0f;  // below row 9
                     })});
    cases.push_back({"LastRowsOutOfOrder", f, edited([](int r, int c, float& x, float&) {
                         if (r >= 16 && c == 3) x += 200.0f;
                     })});
    const std::vector<float> turn = warpcases::Rotation(f, 0.05f);
    const std::pair<int32_t, int32_t> narrow[] = {{19, 2}, {19, 3}, {19, 5}, {19, 6}, {2, 31}, {3, 31}, {4, 9}};
    for (const auto& size : narrow) {
        WarpGridFrame g = f;
        g.gridHnum = size.first;
        g.gridWnum = size.second;
        cases.push_back({"Narrow" + std::to_string(size.first) + "x" + std::to_string(size.second), g,
                         [turn](const WarpGridFrame& h, WarpParam& w) {
                             WarpBlockGrids(h, warpcases::Rows(turn), w);
                             WarpPointsGridsOis(h, warpcases::Rows({1, 0.02f, 3, -0.01f, 1, 2}), w);
                         }});
    }
    cases.push_back({"NaNCorners", f, edited([](int r, int c, float& x, float& y) {
                         const float nan = std::numeric_limits<float>::quiet_NaN();
                         if (r == 18 && c == 30) x = nan;
                         if (r == 0 && c == 30) y = nan;
                     })});
    return cases;
}

// The search built for one call is kept for the next call on equal grid points: a grid changed in place, other
// displacements over the same points, and the same points in other arrays must each give the full scan's
// result.
TEST(BackwardSearchReuse, FollowsTheGridAndItsDisplacements) {
    const WarpGridFrame f = warpcases::Frame1080();
    WarpParam a(1, kWarpGridFloats);
    WarpParam b(2, kWarpGridFloats);
    ASSERT_TRUE(a.CreateWarpParam());
    ASSERT_TRUE(b.CreateWarpParam());
    a.ResetWarpParam(1);
    b.ResetWarpParam(2);
    WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, 0.01f)), a);
    WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, 0.01f)), b);
    const std::vector<FeaturePoint> all = warpcases::ProbePoints(f, a.oisBlockWarp, 5u);
    const std::vector<FeaturePoint> points(all.begin(), all.begin() + 1200);
    auto expectScan = [&](const WarpParam& w, const char* step) {
        EXPECT_EQ(OisScanMismatches(f, w, points), 0u) << step;
    };
    expectScan(a, "first call");
    expectScan(a, "same grid again");
    // Grid point (5, 10) moved by most of a cell in place: the cells about it change.
    const float x = warpcases::X(a.oisBlockWarp, 5, 10);
    const float y = warpcases::Y(a.oisBlockWarp, 5, 10);
    warpcases::X(a.oisBlockWarp, 5, 10) = x + 40.0f;
    warpcases::Y(a.oisBlockWarp, 5, 10) = y - 30.0f;
    expectScan(a, "grid moved in place");
    // Back to b's points with other displacements, then b itself.
    warpcases::X(a.oisBlockWarp, 5, 10) = x;
    warpcases::Y(a.oisBlockWarp, 5, 10) = y;
    for (int k = 0; k < kWarpGridFloats; ++k) a.oisBlockDiff[k] *= 3.0f;
    expectScan(a, "other displacements");
    expectScan(b, "same points in other arrays");
}

// A lattice of 24 x 24 points from grid point (n - 3, m - 3) to 30 pixels past (x1, y1).
std::vector<FeaturePoint> LastCellsLattice(const WarpGridFrame& f, float* warp, float x1, float y1) {
    const float x0 = warpcases::X(warp, f.gridHnum - 3, f.gridWnum - 3);
    const float y0 = warpcases::Y(warp, f.gridHnum - 3, f.gridWnum - 3);
    std::vector<FeaturePoint> points;
    for (int i = 0; i < 24; ++i) {
        for (int j = 0; j < 24; ++j) {
            points.push_back({x0 + (x1 + 30.0f - x0) * (static_cast<float>(j) + 0.5f) / 24.0f,
                              y0 + (y1 + 30.0f - y0) * (static_cast<float>(i) + 0.5f) / 24.0f});
        }
    }
    return points;
}

// Warps the points cell by cell through a grid of one row and one column more whose rows 0 to n - 1 hold the
// given grid points and displacements in columns 0 to m - 1, then through three other grids: the larger grid's
// kept search and kept results are then the least recently used, which the next grid's call builds and records in
// the place of.
void KeepALargerGridFirst(const WarpGridFrame& f, const float* warp, const float* diff,
                          const std::vector<FeaturePoint>& points) {
    WarpGridFrame larger = f;
    larger.gridHnum = f.gridHnum + 1;
    larger.gridWnum = f.gridWnum + 1;
    WarpParam large(2, kWarpGridFloats);
    ASSERT_TRUE(large.CreateWarpParam());
    large.ResetWarpParam(2);
    WarpPointsGridsOis(larger, warpcases::Rows(warpcases::Rotation(f, 0.027f)), large);
    for (int r = 0; r < f.gridHnum; ++r) {
        std::copy_n(warp + r * kWarpGridRowFloats, 2 * f.gridWnum, large.oisBlockWarp + r * kWarpGridRowFloats);
        std::copy_n(diff + r * kWarpGridRowFloats, 2 * f.gridWnum, large.oisBlockDiff + r * kWarpGridRowFloats);
    }
    EXPECT_EQ(OisScanMismatches(larger, large, points), 0u) << "larger grid";
    for (const float angle : {0.0371f, 0.0433f, 0.0517f}) {
        WarpParam other(3, kWarpGridFloats);
        ASSERT_TRUE(other.CreateWarpParam());
        other.ResetWarpParam(3);
        WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, angle)), other);
        EXPECT_EQ(OisScanMismatches(f, other, points), 0u) << "grid turned by " << angle;
    }
}

// A kept search holds its grid to the last point: a search built in the place of a larger grid's that holds the
// grid but for its last point, 200 pixels right of and 150 below the grid's, for a grid whose last point is then
// moved there in place, must be built again (points about the moved point lie outside the grid it
// was built for).
TEST(BackwardSearchReuse, KeptGridHeldToItsLastPoint) {
    const WarpGridFrame f = warpcases::Frame1080();
    const int n = f.gridHnum;
    const int m = f.gridWnum;
    WarpParam grid(1, kWarpGridFloats);
    ASSERT_TRUE(grid.CreateWarpParam());
    grid.ResetWarpParam(1);
    WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, 0.021f)), grid);
    const float x = warpcases::X(grid.oisBlockWarp, n - 1, m - 1) + 200.0f;
    const float y = warpcases::Y(grid.oisBlockWarp, n - 1, m - 1) + 150.0f;
    std::vector<float> moved(grid.oisBlockWarp, grid.oisBlockWarp + kWarpGridFloats);
    warpcases::X(moved.data(), n - 1, m - 1) = x;
    warpcases::Y(moved.data(), n - 1, m - 1) = y;
    const std::vector<FeaturePoint> points = LastCellsLattice(f, grid.oisBlockWarp, x, y);
    KeepALargerGridFirst(f, moved.data(), grid.oisBlockDiff, points);
    EXPECT_EQ(OisScanMismatches(f, grid, points), 0u) << "grid";
    warpcases::X(grid.oisBlockWarp, n - 1, m - 1) = x;
    warpcases::Y(grid.oisBlockWarp, n - 1, m - 1) = y;
    EXPECT_EQ(OisScanMismatches(f, grid, points), 0u) << "grid with its last point moved";
}

// A kept list's displacements are held to the last point: recorded in the place of a larger grid's list whose
// displacements are the grid's but for the last, (0, 0), a point-by-point warp of the
// list after its cell-by-cell warp, with the last displacement then set to (0, 0), must not take the kept results.
TEST(BackwardSearchReuse, KeptDisplacementsHeldToTheirLastPoint) {
    const WarpGridFrame f = warpcases::Frame1080();
    const int n = f.gridHnum;
    const int m = f.gridWnum;
    WarpParam a(1, kWarpGridFloats);
    ASSERT_TRUE(a.CreateWarpParam());
    a.ResetWarpParam(1);
    WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, 0.023f)), a);
    ASSERT_NE(warpcases::X(a.oisBlockDiff, n - 1, m - 1), 0.0f);
    ASSERT_NE(warpcases::Y(a.oisBlockDiff, n - 1, m - 1), 0.0f);
    std::vector<float> zeroed(a.oisBlockDiff, a.oisBlockDiff + kWarpGridFloats);
    warpcases::X(zeroed.data(), n - 1, m - 1) = 0.0f;
    warpcases::Y(zeroed.data(), n - 1, m - 1) = 0.0f;
    const std::vector<FeaturePoint> points = LastCellsLattice(
        f, a.oisBlockWarp, warpcases::X(a.oisBlockWarp, n - 1, m - 1), warpcases::Y(a.oisBlockWarp, n - 1, m - 1));
    KeepALargerGridFirst(f, a.oisBlockWarp, zeroed.data(), points);
    EXPECT_EQ(OisScanMismatches(f, a, points), 0u) << "cell by cell";
    warpcases::X(a.oisBlockDiff, n - 1, m - 1) = 0.0f;
    warpcases::Y(a.oisBlockDiff, n - 1, m - 1) = 0.0f;
    std::vector<FeaturePoint> expected = warpcases::Sentinels(points.size());
    std::vector<FeaturePoint> got = expected;
    ReferencePointMajor(f, a, false, points, expected);
    warpcases::RunWarp(Warp::kOisExtrapolated, f, a, points, got);
    size_t mismatches = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        mismatches += Bits(got[i].x) != Bits(expected[i].x) || Bits(got[i].y) != Bits(expected[i].y) ? 1 : 0;
    }
    EXPECT_EQ(mismatches, 0u) << "point by point, last displacement (0, 0)";
}

// Several grids' searches are kept at once, the least recently used rebuilt: calls that go round more grids than
// are kept, come back to a kept one, and meet the same points under other displacements must each give the full
// scan's result.
TEST(BackwardSearchReuse, KeepsSeveralGridsApart) {
    const WarpGridFrame f = warpcases::Frame1080();
    constexpr int kGrids = 6;
    WarpParam grids[kGrids + 1];
    for (int g = 0; g <= kGrids; ++g) {
        ASSERT_TRUE(grids[g].CreateWarpParam());
        grids[g].ResetWarpParam(g);
        // Grid kGrids holds grid 2's points with other displacements.
        const float angle = 0.004f * static_cast<float>(g == kGrids ? 2 : g) - 0.01f;
        WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, angle)), grids[g]);
    }
    for (int k = 0; k < kWarpGridFloats; ++k)
        grids[kGrids].oisBlockDiff[k] = 0.5f * grids[kGrids].oisBlockDiff[k] + 1.0f;
    const std::vector<FeaturePoint> all = warpcases::ProbePoints(f, grids[0].oisBlockWarp, 9u);
    const std::vector<FeaturePoint> points(all.begin(), all.begin() + 1200);
    // Four grids, each called twice in a row somewhere, back to the first two, round all six (kept ones rebuilt),
    // then 2's points under other displacements and 2 again.
    const int order[] = {0, 0, 1, 2, 3, 3, 0, 1, 4, 4, 5, 0, 2, 3, 1, 1, 4, 5, 5, 2, kGrids, 2, 5};
    for (size_t call = 0; call < sizeof(order) / sizeof(order[0]); ++call) {
        EXPECT_EQ(OisScanMismatches(f, grids[order[call]], points), 0u)
            << "call " << call << " on grid " << order[call];
    }
}

// A kept search rebuilt for a grid narrower than the one it held: points swept row by row out of each row's last
// cell and past it must not take a cell beyond the narrow grid's (the arrays still hold the wide grid's points
// there).
TEST(BackwardSearchReuse, NarrowerGridThanTheOneItReplaces) {
    const WarpGridFrame wide = warpcases::Frame1080();
    WarpGridFrame narrow = wide;
    narrow.gridWnum = 10;
    constexpr int kKept = 4;  // every kept search holds a wide grid; the narrow call rebuilds the oldest
    WarpParam grids[kKept];
    for (int g = 0; g < kKept; ++g) {
        ASSERT_TRUE(grids[g].CreateWarpParam());
        grids[g].ResetWarpParam(g);
        WarpPointsGridsOis(wide, warpcases::Rows(warpcases::Rotation(wide, 0.003f * static_cast<float>(g))), grids[g]);
    }
    std::vector<FeaturePoint> points;
    for (float y = 100.0f; y < 1000.0f; y += 40.0f) {
        for (float x = 400.0f; x < 800.0f; x += 8.0f) points.push_back({x, y});
    }
    for (int g = 0; g < kKept; ++g) {
        EXPECT_EQ(OisScanMismatches(wide, grids[g], points), 0u) << "wide grid " << g;
    }
    EXPECT_EQ(OisScanMismatches(narrow, grids[0], points), 0u) << "narrow grid over the first wide grid's arrays";
}

// The same over a turned wide grid, whose boxes overlap their neighbours', for narrow widths of every remainder
// modulo four: points on both sides of each row's last cell's right edge must not take the cell past it.
TEST(BackwardSearchReuse, NarrowedTurnedGridOfEveryWidthModuloFour) {
    const WarpGridFrame wide = warpcases::Frame1080();
    constexpr int kKept = 4;  // as above: the narrow call rebuilds the oldest kept search
    for (const int32_t width : {10, 11, 12, 13}) {
        WarpParam grids[kKept];
        for (int g = 0; g < kKept; ++g) {
            ASSERT_TRUE(grids[g].CreateWarpParam());
            grids[g].ResetWarpParam(g);
            const float angle = 0.05f + 0.01f * static_cast<float>(g) + 0.002f * static_cast<float>(width);
            WarpPointsGridsOis(wide, warpcases::Rows(warpcases::Rotation(wide, angle)), grids[g]);
        }
        // Three heights within each cell row, 20 pixels either side of the narrow grid's last column.
        std::vector<FeaturePoint> points;
        float* warp = grids[0].oisBlockWarp;
        for (int32_t r = 0; r + 1 < wide.gridHnum; ++r) {
            for (const float t : {0.25f, 0.5f, 0.75f}) {
                const float x =
                    (1.0f - t) * warpcases::X(warp, r, width - 1) + t * warpcases::X(warp, r + 1, width - 1);
                const float y =
                    (1.0f - t) * warpcases::Y(warp, r, width - 1) + t * warpcases::Y(warp, r + 1, width - 1);
                for (float dx = -20.0f; dx <= 20.0f; dx += 2.0f) points.push_back({x + dx, y});
            }
        }
        for (int g = 0; g < kKept; ++g) {
            EXPECT_EQ(OisScanMismatches(wide, grids[g], points), 0u) << "wide grid " << g << ", width " << width;
        }
        WarpGridFrame narrow = wide;
        narrow.gridWnum = width;
        EXPECT_EQ(OisScanMismatches(narrow, grids[0], points), 0u) << "narrow grid of " << width << " points a row";
    }
}

// ---- Table: a list warped cell by cell, then a list warped point by point through the same grid ----

// The second warp's list and grid, from the first's (which the engine may have kept the results of).
struct RepeatCase {
    const char* name;
    bool gyro;
    std::function<void(std::vector<FeaturePoint>& points, WarpParam& grids)> change;
};
RUVOV3_PRINT_ROW_BY_NAME(RepeatCase)

class RepeatedList : public ::testing::TestWithParam<RepeatCase> {};

TEST_P(RepeatedList, BitIdenticalToTheFullScan) {
    const RepeatCase& row = GetParam();
    const WarpGridFrame f = warpcases::Frame1080();
    WarpParam param(4, kWarpGridFloats);
    ASSERT_TRUE(param.CreateWarpParam());
    param.ResetWarpParam(4);
    // A turned grid of both kinds, as the intake and the feature warp meet it.
    WarpBlockGrids(f, warpcases::Rows(warpcases::Rotation(f, 0.03f)), param);
    WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, -0.02f)), param);
    // No x displacement about the OIS grid's left edge near y = 500, where the point (+0, 500) falls: its warp
    // keeps the sign of its zero.
    for (int r = 7; r <= 10; ++r) {
        for (int c = 0; c <= 2; ++c) warpcases::X(param.oisBlockDiff, r, c) = 0.0f;
    }
    const float* grid = row.gyro ? param.gyroBlockWarp : param.oisBlockWarp;
    const std::vector<FeaturePoint> all = warpcases::ProbePoints(f, grid, 3u);
    // 1199 probe points (grid points, edges, outside ones) and a point on x = +0 inside the grid.
    std::vector<FeaturePoint> first(all.begin(), all.begin() + 1199);
    first.insert(first.begin() + 600, FeaturePoint{0.0f, 500.0f});
    std::vector<FeaturePoint> scratch = warpcases::Sentinels(first.size());
    warpcases::RunWarp(row.gyro ? Warp::kGyro : Warp::kOis, f, param, first, scratch);
    std::vector<FeaturePoint> points = first;
    row.change(points, param);
    std::vector<FeaturePoint> expected = warpcases::Sentinels(points.size());
    std::vector<FeaturePoint> got = expected;
    ReferencePointMajor(f, param, row.gyro, points, expected);
    warpcases::RunWarp(row.gyro ? Warp::kGyroExtrapolated : Warp::kOisExtrapolated, f, param, points, got);
    size_t mismatches = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (Bits(got[i].x) == Bits(expected[i].x) && Bits(got[i].y) == Bits(expected[i].y)) continue;
        if (++mismatches <= 5) {
            ADD_FAILURE() << "point " << i << " " << Describe(points[i]) << ": got " << Describe(got[i])
                          << ", the full scan gives " << Describe(expected[i]);
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << points.size() << " points";
}

std::vector<RepeatCase> RepeatCases() {
    const WarpGridFrame f = warpcases::Frame1080();
    auto keep = [](std::vector<FeaturePoint>&, WarpParam&) {};
    auto everyThirdDropped = [](std::vector<FeaturePoint>& p, WarpParam&) {
        std::vector<FeaturePoint> kept;
        for (size_t i = 0; i < p.size(); ++i) {
            if (i % 3 != 1) kept.push_back(p[i]);
        }
        p = kept;
    };
    auto reversed = [](std::vector<FeaturePoint>& p, WarpParam&) { std::reverse(p.begin(), p.end()); };
    auto yOneUlpUp = [](std::vector<FeaturePoint>& p, WarpParam&) {
        for (size_t i = 3; i < p.size(); i += 7) p[i].y = std::nextafter(p[i].y, 1e30f);
    };
    auto negativeZero = [](std::vector<FeaturePoint>& p, WarpParam&) { p[600].x = -0.0f; };
    auto newPointsBetween = [](std::vector<FeaturePoint>& p, WarpParam&) {
        std::vector<FeaturePoint> mixed;
        for (size_t i = 0; i < p.size(); ++i) {
            mixed.push_back(p[i]);
            if (i % 50 == 0 && mixed.size() < 1200) mixed.push_back({p[i].x + 3.25f, p[i].y - 1.5f});
        }
        mixed.resize(1200);
        p = mixed;
    };
    auto newPointFirst = [](std::vector<FeaturePoint>& p, WarpParam&) { p[0] = {p[0].x + 0.5f, p[0].y}; };
    auto fewPoints = [](std::vector<FeaturePoint>& p, WarpParam&) { p.resize(20); };
    auto otherDisplacements = [](bool gyro) {
        return [gyro](std::vector<FeaturePoint>&, WarpParam& w) {
            float* d = gyro ? w.gyroBlockDiff : w.oisBlockDiff;
            for (int k = 0; k < kWarpGridFloats; ++k) d[k] = 0.5f * d[k] + 1.0f;
        };
    };
    // The list from its eleventh point, so that its first point is past the first recorded ones, under other
    // displacements.
    auto firstTenDroppedOtherDisplacements = [otherDisplacements](std::vector<FeaturePoint>& p, WarpParam& w) {
        p.erase(p.begin(), p.begin() + 10);
        otherDisplacements(false)(p, w);
    };
    auto gridMovedInPlace = [](bool gyro) {
        return [gyro](std::vector<FeaturePoint>&, WarpParam& w) {
            // The displacements stay: only the grid points differ.
            float* warp = gyro ? w.gyroBlockWarp : w.oisBlockWarp;
            warpcases::X(warp, 8, 15) += 30.0f;
            warpcases::Y(warp, 8, 15) -= 20.0f;
        };
    };
    // The last grid point of row 5 (the list's points cover rows 0 to 9): its y is in the row's last two floats,
    // past the row's groups of four.
    auto lastColumnDisplaced = [f](bool gyro) {
        return [f, gyro](std::vector<FeaturePoint>&, WarpParam& w) {
            warpcases::Y(gyro ? w.gyroBlockDiff : w.oisBlockDiff, 5, f.gridWnum - 1) += 0.5f;
        };
    };
    auto lastColumnMoved = [f](bool gyro) {
        return [f, gyro](std::vector<FeaturePoint>&, WarpParam& w) {
            warpcases::Y(gyro ? w.gyroBlockWarp : w.oisBlockWarp, 5, f.gridWnum - 1) -= 20.0f;
        };
    };
    // Four more lists recorded through other grids in between.
    auto afterFourOthers = [f](bool gyro) {
        return [f, gyro](std::vector<FeaturePoint>& p, WarpParam&) {
            for (int k = 1; k <= 4; ++k) {
                WarpParam other(5, kWarpGridFloats);
                ASSERT_TRUE(other.CreateWarpParam());
                other.ResetWarpParam(5);
                WarpBlockGrids(f, warpcases::Rows(warpcases::Rotation(f, 0.01f * k)), other);
                WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, -0.01f * k)), other);
                std::vector<FeaturePoint> out = warpcases::Sentinels(p.size());
                warpcases::RunWarp(gyro ? Warp::kGyro : Warp::kOis, f, other, p, out);
            }
        };
    };
    // Point-by-point warps through three other grids (which keep no results), then a grid point moved in place:
    // the moved grid's search is rebuilt in the place of the first list's, whose results must not be taken.
    auto movedAfterThreeOtherGrids = [f, gridMovedInPlace](bool gyro) {
        return [f, gyro, gridMovedInPlace](std::vector<FeaturePoint>& p, WarpParam& w) {
            for (int k = 1; k <= 3; ++k) {
                WarpParam other(5, kWarpGridFloats);
                ASSERT_TRUE(other.CreateWarpParam());
                other.ResetWarpParam(5);
                // None of them the first list's grid.
                WarpBlockGrids(f, warpcases::Rows(warpcases::Rotation(f, 0.013f * k)), other);
                WarpPointsGridsOis(f, warpcases::Rows(warpcases::Rotation(f, -0.013f * k)), other);
                std::vector<FeaturePoint> out = warpcases::Sentinels(p.size());
                warpcases::RunWarp(gyro ? Warp::kGyroExtrapolated : Warp::kOisExtrapolated, f, other, p, out);
            }
            gridMovedInPlace(gyro)(p, w);
        };
    };
    std::vector<RepeatCase> rows;
    for (bool gyro : {false, true}) {
        rows.push_back({gyro ? "GyroGridMovedAfterThreeOtherGrids" : "OisGridMovedAfterThreeOtherGrids", gyro,
                        movedAfterThreeOtherGrids(gyro)});
        rows.push_back({gyro ? "GyroSameList" : "OisSameList", gyro, keep});
        rows.push_back({gyro ? "GyroEveryThirdDropped" : "OisEveryThirdDropped", gyro, everyThirdDropped});
        rows.push_back({gyro ? "GyroOtherDisplacements" : "OisOtherDisplacements", gyro, otherDisplacements(gyro)});
        rows.push_back({gyro ? "GyroGridMovedInPlace" : "OisGridMovedInPlace", gyro, gridMovedInPlace(gyro)});
        rows.push_back({gyro ? "GyroAfterFourOthers" : "OisAfterFourOthers", gyro, afterFourOthers(gyro)});
        rows.push_back({gyro ? "GyroLastColumnDisplaced" : "OisLastColumnDisplaced", gyro, lastColumnDisplaced(gyro)});
        rows.push_back({gyro ? "GyroLastColumnMoved" : "OisLastColumnMoved", gyro, lastColumnMoved(gyro)});
    }
    rows.push_back({"OisReversed", false, reversed});
    rows.push_back({"OisFirstTenDroppedOtherDisplacements", false, firstTenDroppedOtherDisplacements});
    rows.push_back({"OisOneUlpUpInY", false, yOneUlpUp});
    rows.push_back({"OisNegativeZero", false, negativeZero});
    rows.push_back({"OisNewPointsBetween", false, newPointsBetween});
    rows.push_back({"OisNewPointFirst", false, newPointFirst});
    rows.push_back({"OisFewPoints", false, fewPoints});
    return rows;
}

std::string RepeatName(const ::testing::TestParamInfo<RepeatCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(Lists, RepeatedList, ::testing::ValuesIn(RepeatCases()), RepeatName);

std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return std::get<0>(info.param).name + "_" + warpcases::WarpName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(Grids, BackwardSearch,
                         ::testing::Combine(::testing::ValuesIn(warpcases::GridCases()),
                                            ::testing::Values(Warp::kGyro, Warp::kOis, Warp::kGyroExtrapolated,
                                                              Warp::kOisExtrapolated)),
                         RowName);

INSTANTIATE_TEST_SUITE_P(IndexGrids, BackwardSearch,
                         ::testing::Combine(::testing::ValuesIn(IndexGridCases()),
                                            ::testing::Values(Warp::kGyro, Warp::kOis, Warp::kGyroExtrapolated,
                                                              Warp::kOisExtrapolated)),
                         RowName);

}  // namespace
