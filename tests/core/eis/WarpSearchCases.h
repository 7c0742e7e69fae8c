// Warped grids and probe points for checking the backward warps' cell search against a scan of every cell.
#ifndef RUVOV3_TESTS_CORE_EIS_WARPSEARCHCASES_H
#define RUVOV3_TESTS_CORE_EIS_WARPSEARCHCASES_H

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/eis/EisWarp.h"

namespace warpcases {

// Builds warped grids and query points for running the four backward warps on the same input. A
// GridCase pairs a frame with a builder; the builder must fill the gyro and OIS grids before
// ProbePoints reads one of the warped arrays, and RunWarp then sends those points through the
// chosen warp. Grids are stored as x, y pairs with a fixed row length of kWarpGridRowFloats,
// whatever column count the frame gives. Random values come from seeded generators, so a case can
// be rebuilt identically.
inline float& X(float* a, int r, int c) { return a[r * kWarpGridRowFloats + c * 2]; }
inline float& Y(float* a, int r, int c) { return a[r * kWarpGridRowFloats + c * 2 + 1]; }

// 1920 x 1080 source, 19 x 31 points of 64-pixel cells, pads 160 and 90 (the 2-D step's geometry).
inline WarpGridFrame Frame1080() { return WarpGridFrame{19, 31, 6, 6, 1920, 1080, 160, 160, 90, 90}; }

inline std::vector<std::vector<float>> Rows(const std::vector<float>& h) {
    return std::vector<std::vector<float>>(kWarpGridMaxRows, h);
}

// Rotation by angle (radians) about the image centre, as a homography and as OIS affine rows.
inline std::vector<float> Rotation(const WarpGridFrame& f, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    // The translation terms keep the centre fixed: at (960, 540) the x row gives 960c - 540s + 960
    // - 960c + 540s = 960. The last row is 0, 0, 1, so the first six values alone describe the
    // same map.
    float cx = f.srcWidth / 2.0f, cy = f.srcHeight / 2.0f;
    return {c, -s, cx - c * cx + s * cy, s, c, cy - s * cx - c * cy, 0, 0, 1};
}

// Moves each warped point of both grids by (dx, dy) from fn, keeping diff = warp - ref.
inline void MovePoints(const WarpGridFrame& f, WarpParam& w, const std::function<void(int, int, float&, float&)>& fn) {
    // A frame may count more points than the arrays hold, as CountsAbove32 does, so both loops
    // also stop at the storage limits.
    for (int r = 0; r < f.gridHnum && r < kWarpGridMaxRows; ++r) {
        for (int c = 0; c < f.gridWnum && c < kWarpGridMaxCols; ++c) {
            float* warps[2] = {w.gyroBlockWarp, w.oisBlockWarp};
            float* diffs[2] = {w.gyroBlockDiff, w.oisBlockDiff};
            float* refs[2] = {w.gyroBlockRef, w.oisBlockRef};
            for (int g = 0; g < 2; ++g) {
                // fn runs once for each grid, gyro first, so a random fn gives the two grids
                // different offsets. Starting from zero lets fn leave an axis alone.
                float dx = 0.0f, dy = 0.0f;
                fn(r, c, dx, dy);
                X(warps[g], r, c) += dx;
                Y(warps[g], r, c) += dy;
                // Recomputed from the stored, already rounded warp; adding dx to the old diff
                // could round differently and break the relation.
                X(diffs[g], r, c) = X(warps[g], r, c) - X(refs[g], r, c);
                Y(diffs[g], r, c) = Y(warps[g], r, c) - Y(refs[g], r, c);
            }
        }
    }
}

struct GridCase {
    std::string name;
    WarpGridFrame frame;
    std::function<void(const WarpGridFrame&, WarpParam&)> build;  // fills both grids of an allocated param
};

inline std::vector<GridCase> GridCases() {
    const WarpGridFrame f = Frame1080();
    // The returned builder copies h and a because it runs after this call has ended.
    auto same = [](std::vector<float> h, std::vector<float> a) {
        return [h, a](const WarpGridFrame& g, WarpParam& w) {
            WarpBlockGrids(g, Rows(h), w);
            WarpPointsGridsOis(g, Rows(a), w);
        };
    };
    auto jitter = [](float amount, uint32_t seed) {
        return [amount, seed](const WarpGridFrame& g, WarpParam& w) {
            WarpBlockGrids(g, Rows({1, 0, 0, 0, 1, 0, 0, 0, 1}), w);
            WarpPointsGridsOis(g, Rows({1, 0, 0, 0, 1, 0}), w);
            // Seeding inside the builder makes every build of a case identical; a shared generator
            // would tie the points to the order in which cases are built.
            std::mt19937 rng(seed);
            std::uniform_real_distribution<float> u(-amount, amount);
            MovePoints(g, w, [&](int, int, float& dx, float& dy) {
                dx = u(rng);
                dy = u(rng);
            });
        };
    };
    std::vector<GridCase> cases;
    cases.push_back({"Identity", f, same({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 0, 0, 1, 0})});
    cases.push_back({"Shifted", f, same({1, 0, 3.5f, 0, 1, -2.25f, 0, 0, 1}, {1, 0, -1.5f, 0, 1, 4.0f})});
    // The shift is exactly one 64-pixel cell, so a point that is not clipped lands where a
    // neighbour's unwarped position lies.
    cases.push_back({"WholeCellShift", f, same({1, 0, 64, 0, 1, -64, 0, 0, 1}, {1, 0, 64, 0, 1, 64})});
    cases.push_back({"RotatedSlightly", f, same(Rotation(f, 0.02f), Rotation(f, -0.03f))});
    // 0.6 rad: the gyro grid is clipped to the pads and folds; the OIS grid turns whole.
    cases.push_back({"RotatedStrongly", f, same(Rotation(f, 0.6f), Rotation(f, 0.6f))});
    cases.push_back({"RotatedQuarterTurn", f, same(Rotation(f, 1.5707964f), Rotation(f, 1.5707964f))});
    // The gyro shear has determinant 1 - 0.9 x 0.4 = 0.64. The OIS one has 1 - 1.7 x 0.6 = -0.02,
    // so its cells are thin slivers with reversed winding.
    cases.push_back({"ShearedStrongly", f, same({1, 0.9f, 0, 0.4f, 1, 0, 0, 0, 1}, {1, 1.7f, -300, 0.6f, 1, 0})});
    cases.push_back(
        {"Projective", f, same({1.02f, 0.01f, -5, -0.02f, 0.99f, 8, 2e-5f, -1e-5f, 1}, {1, 0, 0, 0, 1, 0})});
    // The gyro map mirrors x only, which reverses the winding of the cells; the OIS map flips both
    // axes, a half turn that keeps it.
    cases.push_back({"Mirrored", f, same({-1, 0, 1920, 0, 1, 0, 0, 0, 1}, {-1, 0, 1920, 0, -1, 1080})});
    // Both maps send every point to (960, 540), so the cells have no area.
    cases.push_back({"Collapsed", f, same({0, 0, 960, 0, 0, 540, 0, 0, 1}, {0, 0, 960, 0, 0, 540})});
    cases.push_back({"RollingShutterRows", f, [](const WarpGridFrame& g, WarpParam& w) {
                         std::vector<std::vector<float>> h(kWarpGridMaxRows), a(kWarpGridMaxRows);
                         for (int r = 0; r < kWarpGridMaxRows; ++r) {
                             // The shift runs from -60 at row 0 to 66 at row 18, so neighbouring
                             // rows differ by 7 pixels in x.
                             float s = 7.0f * static_cast<float>(r) - 60.0f;
                             h[r] = {1, 0, s, 0, 1, 0.3f * s, 0, 0, 1};
                             a[r] = {1, 0.01f * r, -s, 0, 1, 0};
                         }
                         WarpBlockGrids(g, h, w);
                         WarpPointsGridsOis(g, a, w);
                     }});
    // Neighbours 64 pixels apart each move at most 20 per axis, so they stay at least 24 apart and
    // keep their order. The 100 of the next case lets them swap.
    cases.push_back({"JitteredWithinCells", f, jitter(20.0f, 11u)});
    cases.push_back({"FoldedAndOverlapping", f, jitter(100.0f, 12u)});
    cases.push_back({"QuarterPixelJitter", f, jitter(0.25f, 13u)});
    cases.push_back({"NonFinitePoints", f, [](const WarpGridFrame& g, WarpParam& w) {
                         WarpBlockGrids(g, Rows({1, 0, 2, 0, 1, 1, 0, 0, 1}), w);
                         WarpPointsGridsOis(g, Rows({1, 0, 0, 0, 1, 0}), w);
                         // Written after both grids are built and into the warp arrays only, so
                         // the diffs stay as built. An inner point touches four cells, the corner
                         // (0, 0) just one.
                         X(w.gyroBlockWarp, 4, 7) = std::numeric_limits<float>::quiet_NaN();
                         Y(w.oisBlockWarp, 10, 20) = std::numeric_limits<float>::infinity();
                         X(w.oisBlockWarp, 0, 0) = -std::numeric_limits<float>::infinity();
                     }});
    // 32 x 32 points of 16-pixel cells, far from the origin where a float step is 1/32 pixel.
    WarpGridFrame full{32, 32, 4, 4, 400, 400, 8, 8, 8, 8};
    cases.push_back({"FullGridSmallCells", full, same(Rotation(full, 0.1f), {1.01f, 0.02f, -3, -0.02f, 0.99f, 5})});
    cases.push_back({"FarFromOrigin", full, same({1, 0, 0, 0, 1, 0, 0, 0, 1}, {1, 0, 250000, 0, 1, -250000})});
    // Rotation reads only the source size, so the zero pads of its temporary frame have no effect.
    cases.push_back({"OneCell", WarpGridFrame{2, 2, 8, 8, 200, 200, 50, 50, 50, 50},
                     same(Rotation(WarpGridFrame{2, 2, 8, 8, 200, 200, 0, 0, 0, 0}, 0.3f), {1, 0.2f, 0, 0, 1, 0})});
    // A cell needs two rows and two columns, so there is no cell to find here, and ProbePoints
    // adds no edge points.
    cases.push_back({"OneRowNoCells", WarpGridFrame{1, 31, 6, 6, 1920, 1080, 10, 10, 10, 10},
                     same({1, 0, 1, 0, 1, 1, 0, 0, 1}, {1, 0, 1, 0, 1, 1})});
    cases.push_back({"OneColumnNoCells", WarpGridFrame{19, 1, 6, 6, 1920, 1080, 10, 10, 10, 10},
                     same({1, 0, 1, 0, 1, 1, 0, 0, 1}, {1, 0, 1, 0, 1, 1})});
    cases.push_back({"CountsAbove32", WarpGridFrame{40, 45, 5, 5, 900, 900, 20, 20, 20, 20},
                     same(Rotation(WarpGridFrame{32, 32, 5, 5, 900, 900, 0, 0, 0, 0}, 0.05f), {1, 0, 0, 0, 1, 0})});
    return cases;
}

// Probe points of one warped array: every grid point and its neighbouring floats, points on the cells' edges
// and diagonals, random points over and beyond the grid, far points and non-finite points.
inline std::vector<FeaturePoint> ProbePoints(const WarpGridFrame& f, const float* warp, uint32_t seed) {
    // Counts above 32 are cut to the stored points; a larger column would run on into the next row
    // of 64 floats.
    const int n = f.gridHnum < 32 ? f.gridHnum : 32;
    const int m = f.gridWnum < 32 ? f.gridWnum : 32;
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<FeaturePoint> p;
    float loX = inf, hiX = -inf, loY = inf, hiY = -inf;
    auto at = [warp](int r, int c) { return FeaturePoint{warp[r * 64 + c * 2], warp[r * 64 + c * 2 + 1]}; };
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < m; ++c) {
            FeaturePoint q = at(r, c);
            p.push_back(q);
            p.push_back({std::nextafter(q.x, inf), q.y});
            p.push_back({q.x, std::nextafter(q.y, -inf)});
            p.push_back({std::nextafter(q.x, -inf), std::nextafter(q.y, inf)});
            // Non-finite points are still probed, but they must not reach the bounds that set the
            // random ranges below.
            if (std::isfinite(q.x) && std::isfinite(q.y)) {
                loX = std::fmin(loX, q.x);
                hiX = std::fmax(hiX, q.x);
                loY = std::fmin(loY, q.y);
                hiY = std::fmax(hiY, q.y);
            }
        }
    }
    auto lerp = [](FeaturePoint a, FeaturePoint b, float t) {
        return FeaturePoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
    };
    for (int r = 0; r + 1 < n; ++r) {
        for (int c = 0; c + 1 < m; ++c) {
            FeaturePoint tl = at(r, c), tr = at(r, c + 1), bl = at(r + 1, c), br = at(r + 1, c + 1);
            // 0.5 and 0.25 are exact in binary while a third is rounded, so these points can fall
            // on an edge or just beside it.
            for (float t : {0.5f, 0.25f, 1.0f / 3.0f}) {
                p.push_back(lerp(tl, tr, t));  // shared with the cell above
                p.push_back(lerp(tl, bl, t));  // shared with the cell to the left
                p.push_back(lerp(tl, br, t));  // the diagonal between the two triangles
            }
            // Halfway from the diagonal's midpoint to a corner: (0.25, 0.75) in a unit cell, and
            // (0.75, 0.25) for the next line, one point inside each triangle.
            p.push_back(lerp(lerp(tl, br, 0.5f), bl, 0.5f));
            p.push_back(lerp(lerp(tl, br, 0.5f), tr, 0.5f));
        }
    }
    // With no finite grid point the bounds are still inf and -inf, which the distributions cannot
    // take.
    if (!(loX <= hiX)) {
        loX = loY = -100.0f;
        hiX = hiY = 100.0f;
    }
    // The added pixel keeps the range open for a collapsed grid: with both x bounds at 960 it
    // becomes 959 to 961.
    const float mx = (hiX - loX) * 0.1f + 1.0f, my = (hiY - loY) * 0.1f + 1.0f;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> ux(loX - mx, hiX + mx), uy(loY - my, hiY + my);
    for (int i = 0; i < 1500; ++i) p.push_back({ux(rng), uy(rng)});
    for (float x : {loX - 1e4f, loX, 0.5f * (loX + hiX), hiX, hiX + 1e4f}) {
        for (float y : {loY - 1e4f, loY, 0.5f * (loY + hiY), hiY, hiY + 1e4f}) p.push_back({x, y});
    }
    for (float v : {nan, inf, -inf}) {
        p.push_back({v, 0.5f * (loY + hiY)});
        p.push_back({0.5f * (loX + hiX), v});
        p.push_back({v, v});
    }
    // Finite, but near the float limit of about 3.4e38, so the difference of the two coordinates
    // already overflows.
    p.push_back({3e38f, -3e38f});
    return p;
}

// The four backward warps under test.
enum class Warp { kGyro, kOis, kGyroExtrapolated, kOisExtrapolated };

inline const char* WarpName(Warp w) {
    switch (w) {
        case Warp::kGyro:
            return "Gyro";
        case Warp::kOis:
            return "Ois";
        case Warp::kGyroExtrapolated:
            return "GyroExtrapolated";
        default:
            return "OisExtrapolated";
    }
}

inline bool UsesGyro(Warp w) { return w == Warp::kGyro || w == Warp::kGyroExtrapolated; }

inline void RunWarp(Warp w, const WarpGridFrame& f, const WarpParam& param, const std::vector<FeaturePoint>& points,
                    std::vector<FeaturePoint>& out) {
    switch (w) {
        case Warp::kGyro:
            WarpPointsInGridBackward(f, param, points, out);
            break;
        case Warp::kOis:
            WarpPointsInGridBackwardOis(f, param, points, out);
            break;
        case Warp::kGyroExtrapolated:
            WarpPointsInGridBackward2(f, param, points, out);
            break;
        default:
            WarpPointsInGridBackward2Ois(f, param, points, out);
            break;
    }
}

// Distinct starting values, so a point left unwritten shows.
inline std::vector<FeaturePoint> Sentinels(size_t n) {
    std::vector<FeaturePoint> out(n);
    // Entry 3 starts as (-203, -303), so a value left in place also tells its index.
    for (size_t i = 0; i < n; ++i) out[i] = {-200.0f - static_cast<float>(i), -300.0f - static_cast<float>(i)};
    return out;
}

}  // namespace warpcases

#endif
