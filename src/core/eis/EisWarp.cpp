// Grid and point warps: forward grids from row matrices, backward point warps by triangle interpolation.
#include "core/eis/EisWarp.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/STBHeader.h"
#include "core/StbTiming.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisUtils.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/GridLanes.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Area tolerance of the triangle test, in square pixels.
constexpr float kTriangleAreaTol = 0.01f;
// Squared distance that counts as "no candidate" in the extrapolation search.
constexpr float kFarDistance = 1e9f;

int32_t ClampCount(int32_t n, int32_t cap) { return n < 0 ? 0 : (n > cap ? cap : n); }
int32_t Rows(const WarpGridFrame& f) { return ClampCount(f.gridHnum, kWarpGridMaxRows); }
int32_t Cols(const WarpGridFrame& f) { return ClampCount(f.gridWnum, kWarpGridMaxCols); }
int32_t Index(int32_t r, int32_t c) { return r * kWarpGridRowFloats + c * 2; }

struct Pt {
    float x;
    float y;
};

Pt At(const float* a, int32_t r, int32_t c) { return {a[Index(r, c)], a[Index(r, c) + 1]}; }

float Area(Pt a, Pt b, Pt c) { return std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2.0f; }

#if defined(__SSE2__)
// Area(a, b, c) of the four lanes' triangles into out: |(b.x - a.x)(c.y - a.y) - (b.y - a.y)(c.x - a.x)| / 2, the
// sign bit cleared and the product by 0.5 (the quotient by 2 exactly).
inline void TriangleAreas(__m128 ax, __m128 ay, __m128 bx, __m128 by, __m128 cx, __m128 cy, float* out) {
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(bx, ax), _mm_sub_ps(cy, ay)),
                                    _mm_mul_ps(_mm_sub_ps(by, ay), _mm_sub_ps(cx, ax)));
    _mm_store_ps(out, _mm_mul_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), cross), _mm_set1_ps(0.5f)));
}
#endif

// p minus the weighted mean of three displacements; the first corner's displacement alone when the weights
// vanish (p on a degenerate triangle).
FeaturePoint Interpolate(const FeaturePoint& p, const Pt* d, const float* w) {
    float sum = w[0] + w[1] + w[2];
    if (!(sum > 0.0f)) {
        return {p.x - d[0].x, p.y - d[0].y};
    }
    float dx = (w[0] * d[0].x + w[1] * d[1].x + w[2] * d[2].x) / sum;
    float dy = (w[0] * d[0].y + w[1] * d[1].y + w[2] * d[2].y) / sum;
    return {p.x - dx, p.y - dy};
}

// "[ALGOTIME]" line of the grid search, written when the search returns.
class ScopedGridSearchTimer {
  public:
    ~ScopedGridSearchTimer() { STB_TIME_LINE("grid_search", clock_); }

  private:
    StbClock clock_;
};

size_t HandledCount(const std::vector<FeaturePoint>& points, const std::vector<FeaturePoint>& out) {
    size_t n = points.size() < out.size() ? points.size() : out.size();
    return n > static_cast<size_t>(kWarpMaxPoints) ? static_cast<size_t>(kWarpMaxPoints) : n;
}

// Box of a cell: the extreme coordinates of its corners, as the cell test forms them.
struct CellBox {
    float minX;
    float maxX;
    float minY;
    float maxY;
};

// The box of the cell whose top-left entry is top (the row below at top + kWarpGridRowFloats).
inline CellBox BoxOf(const float* top) {
    const float* bottom = top + kWarpGridRowFloats;
    Pt tl = {top[0], top[1]}, tr = {top[2], top[3]};
    Pt bl = {bottom[0], bottom[1]}, br = {bottom[2], bottom[3]};
    return {tl.x < bl.x ? tl.x : bl.x, tr.x > br.x ? tr.x : br.x, tl.y < tr.y ? tl.y : tr.y, bl.y > br.y ? bl.y : br.y};
}

inline bool BoxHolds(const CellBox& b, const FeaturePoint& p) {
    return p.x >= b.minX && p.x <= b.maxX && p.y >= b.minY && p.y <= b.maxY;
}

#if defined(__SSE2__)
// The lanes (p.x, p.y, p.x, p.y), by one 8-byte load.
inline __m128 PointLanes(const FeaturePoint& p) {
    static_assert(sizeof(FeaturePoint) == sizeof(double), "two floats a point");
    double both;
    std::memcpy(&both, &p, sizeof(both));
    return _mm_castpd_ps(_mm_set1_pd(both));
}
#endif

// The triangle part of the cell test of cell (row, col), for a point its box holds; with SSE2, q is the point's
// PointLanes, formed once per point by the search.
inline bool TriangleTest(const float* warp, const float* diff, int32_t row, int32_t col, const FeaturePoint& p,
#if defined(__SSE2__)
                         const __m128 q,
#endif
                         FeaturePoint& out) {
    // The cell's corners and displacements at fixed offsets from its top-left entry.
    const ptrdiff_t at = Index(row, col);
    const float* top = warp + at;
    const float* bottom = top + kWarpGridRowFloats;
    const float* dTop = diff + at;
    const float* dBottom = dTop + kWarpGridRowFloats;
#if defined(__SSE2__)
    // The areas of each triangle's test in the lanes of one vector, Area's operations in its order lane by lane
    // (so each lane is Area's value bit for bit): T = (tl, tr), B = (bl, br), P = (p, p).
    const __m128 t = _mm_loadu_ps(top);
    const __m128 b = _mm_loadu_ps(bottom);
    alignas(16) float v1[4];
    {
        // Lanes (TL, TR, BR), (TR, BR, p), (TL, BR, p), (TL, TR, p).
        const __m128 m = _mm_shuffle_ps(t, b, _MM_SHUFFLE(3, 2, 3, 2));  // (tr, br)
        const __m128 n = _mm_shuffle_ps(b, q, _MM_SHUFFLE(1, 0, 3, 2));  // (br, p)
        TriangleAreas(_mm_shuffle_ps(t, t, _MM_SHUFFLE(0, 0, 2, 0)), _mm_shuffle_ps(t, t, _MM_SHUFFLE(1, 1, 3, 1)),
                      _mm_shuffle_ps(m, m, _MM_SHUFFLE(0, 2, 2, 0)), _mm_shuffle_ps(m, m, _MM_SHUFFLE(1, 3, 3, 1)),
                      _mm_shuffle_ps(n, n, _MM_SHUFFLE(2, 2, 2, 0)), _mm_shuffle_ps(n, n, _MM_SHUFFLE(3, 3, 3, 1)), v1);
    }
    const float area1 = v1[0];
    float w1[3] = {v1[1], v1[2], v1[3]};
#else
    Pt tl = {top[0], top[1]}, tr = {top[2], top[3]};
    Pt bl = {bottom[0], bottom[1]}, br = {bottom[2], bottom[3]};
    Pt pp = {p.x, p.y};
    const float area1 = Area(tl, tr, br);
    float w1[3] = {Area(tr, br, pp), Area(tl, br, pp), Area(tl, tr, pp)};
#endif
    // Triangle 1: (TL, TR, BR).
    if (std::fabs(area1 - (w1[0] + w1[2] + w1[1])) <= kTriangleAreaTol) {
        Pt d[3] = {{dTop[0], dTop[1]}, {dTop[2], dTop[3]}, {dBottom[2], dBottom[3]}};
        out = Interpolate(p, d, w1);
        return true;
    }
#if defined(__SSE2__)
    alignas(16) float v2[4];
    {
        // Lanes (BR, BL, p), (BL, TL, p), (TL, BR, BL) twice.
        const __m128 u = _mm_shuffle_ps(b, t, _MM_SHUFFLE(1, 0, 1, 0));  // (bl, tl)
        TriangleAreas(_mm_shuffle_ps(b, t, _MM_SHUFFLE(0, 0, 0, 2)), _mm_shuffle_ps(b, t, _MM_SHUFFLE(1, 1, 1, 3)),
                      _mm_shuffle_ps(u, b, _MM_SHUFFLE(2, 2, 2, 0)), _mm_shuffle_ps(u, b, _MM_SHUFFLE(3, 3, 3, 1)),
                      _mm_shuffle_ps(q, b, _MM_SHUFFLE(0, 0, 0, 0)), _mm_shuffle_ps(q, b, _MM_SHUFFLE(1, 1, 1, 1)), v2);
    }
    const float area2 = v2[2];
    float w2[3] = {v2[0], v2[1], w1[1]};
#else
    const float area2 = Area(tl, br, bl);
    float w2[3] = {Area(br, bl, pp), Area(bl, tl, pp), w1[1]};
#endif
    // Triangle 2: (TL, BR, BL). Its third weight, Area(tl, br, p), is the first triangle's second.
    if (std::fabs(area2 - (w2[0] + w2[1] + w2[2])) <= kTriangleAreaTol) {
        Pt d[3] = {{dTop[0], dTop[1]}, {dBottom[2], dBottom[3]}, {dBottom[0], dBottom[1]}};
        out = Interpolate(p, d, w2);
        return true;
    }
    return false;
}

// The cell test of JudgePointInTri: the cell's box, then its triangles.
inline bool CellTest(const float* warp, const float* diff, int32_t row, int32_t col, const FeaturePoint& p,
                     FeaturePoint& out) {
#if defined(__SSE2__)
    return BoxHolds(BoxOf(warp + Index(row, col)), p) && TriangleTest(warp, diff, row, col, p, PointLanes(p), out);
#else
    return BoxHolds(BoxOf(warp + Index(row, col)), p) && TriangleTest(warp, diff, row, col, p, out);
#endif
}

#if defined(__SSE2__)
// The lanes' constants, kept in memory by the search so that the lanes take them as operands (the compiler forms
// a constant of the code by a load and a shuffle into a register of its own at every use).
struct LaneConstants {
    __m128 absMask = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
    __m128 half = _mm_set1_ps(0.5f);
    __m128 tol = _mm_set1_ps(kTriangleAreaTol);
    // (x, y, x, y) to (x, y, -x, -y), the lanes of a point's box tests.
    __m128 boxSigns = _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f);
};

// Area(a, b, c) of four triangles, one a lane: Area's operations in its order in each lane.
inline __m128 AreaLanes(__m128 ax, __m128 ay, __m128 bx, __m128 by, __m128 cx, __m128 cy, const LaneConstants& k) {
    const __m128 cross = _mm_sub_ps(_mm_mul_ps(_mm_sub_ps(bx, ax), _mm_sub_ps(cy, ay)),
                                    _mm_mul_ps(_mm_sub_ps(by, ay), _mm_sub_ps(cx, ax)));
    // The sign bit cleared by an and with the cross as destination (no copy of the mask in two-operand forms).
    return _mm_mul_ps(_mm_and_ps(cross, k.absMask), k.half);
}

// a where mask is set, b elsewhere.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_xor_ps(b, _mm_and_ps(_mm_xor_ps(a, b), mask)); }

// How the lanes' cells lie: four cells; two, lanes 0 and 1 one cell and 2 and 3 another (pairs), lanes 0 to 2 one
// and 3 another (three, one), lane 0 one and 1 to 3 another (one, three); or one. In the two-cell forms the cells
// are those of lanes 0 and 3.
enum class LaneCells { kFour, kPairs, kThreeOne, kOneThree, kOne };

// LaneCells of four cells' offsets.
inline LaneCells LaneCellsOf(const ptrdiff_t* at) {
    if (at[0] == at[1]) {
        if (at[2] == at[3]) {
            return at[0] == at[2] ? LaneCells::kOne : LaneCells::kPairs;
        }
        return at[1] == at[2] ? LaneCells::kThreeOne : LaneCells::kFour;
    }
    return at[1] == at[2] && at[2] == at[3] ? LaneCells::kOneThree : LaneCells::kFour;
}

// Lanes x0, y0, x1, y1 of two rows a and b (x0, y0, x1, y1), each lane from a or b: lo = (a.x0, b.x0, a.y0, b.y0)
// and hi = (a.x1, b.x1, a.y1, b.y1) taken into lanes by the shuffles kX (x0 from lo, x1 from hi) and kY (y0, y1).
template <int kX, int kY>
inline void TwoRowLanes(__m128 a, __m128 b, __m128& x0, __m128& y0, __m128& x1, __m128& y1) {
    const __m128i lo = _mm_castps_si128(_mm_unpacklo_ps(a, b));
    const __m128i hi = _mm_castps_si128(_mm_unpackhi_ps(a, b));
    x0 = _mm_castsi128_ps(_mm_shuffle_epi32(lo, kX));
    y0 = _mm_castsi128_ps(_mm_shuffle_epi32(lo, kY));
    x1 = _mm_castsi128_ps(_mm_shuffle_epi32(hi, kX));
    y1 = _mm_castsi128_ps(_mm_shuffle_epi32(hi, kY));
}

// The rows (x0, y0, x1, y1) at base + at[k], k = 0 to 3, turned into lanes x0, y0, x1, y1 (lane k from row k):
// a transpose of four rows, or, where lanes share a row, its floats spread (the same floats in the same lanes).
inline void RowLanes(const float* base, const ptrdiff_t* at, LaneCells cells, __m128& x0, __m128& y0, __m128& x1,
                     __m128& y1) {
    if (cells == LaneCells::kOne) {
        // One 16-byte load, each float spread to all lanes by a shuffle of three operands.
        const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + at[0]));
        x0 = _mm_castsi128_ps(_mm_shuffle_epi32(row, _MM_SHUFFLE(0, 0, 0, 0)));
        y0 = _mm_castsi128_ps(_mm_shuffle_epi32(row, _MM_SHUFFLE(1, 1, 1, 1)));
        x1 = _mm_castsi128_ps(_mm_shuffle_epi32(row, _MM_SHUFFLE(2, 2, 2, 2)));
        y1 = _mm_castsi128_ps(_mm_shuffle_epi32(row, _MM_SHUFFLE(3, 3, 3, 3)));
        return;
    }
    if (cells == LaneCells::kPairs) {
        // Lanes 0 and 1 from the first row, 2 and 3 from the second.
        const __m128 a = _mm_loadu_ps(base + at[0]);
        const __m128 b = _mm_loadu_ps(base + at[2]);
        x0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(0, 0, 0, 0));
        y0 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 1, 1, 1));
        x1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 2, 2, 2));
        y1 = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 3, 3, 3));
        return;
    }
    if (cells == LaneCells::kThreeOne) {
        // Lanes 0 to 2 from lane 0's row (lo's and hi's even lanes), lane 3 from lane 3's (their odd ones).
        TwoRowLanes<_MM_SHUFFLE(1, 0, 0, 0), _MM_SHUFFLE(3, 2, 2, 2)>(_mm_loadu_ps(base + at[0]),
                                                                      _mm_loadu_ps(base + at[3]), x0, y0, x1, y1);
        return;
    }
    if (cells == LaneCells::kOneThree) {
        // Lane 0 from its row, lanes 1 to 3 from lane 3's.
        TwoRowLanes<_MM_SHUFFLE(1, 1, 1, 0), _MM_SHUFFLE(3, 3, 3, 2)>(_mm_loadu_ps(base + at[0]),
                                                                      _mm_loadu_ps(base + at[3]), x0, y0, x1, y1);
        return;
    }
    x0 = _mm_loadu_ps(base + at[0]);
    y0 = _mm_loadu_ps(base + at[1]);
    x1 = _mm_loadu_ps(base + at[2]);
    y1 = _mm_loadu_ps(base + at[3]);
    _MM_TRANSPOSE4_PS(x0, y0, x1, y1);
}

// TriangleTest of four points (p01: points 0 and 1, p23: 2 and 3, as they lie in memory), one a lane, lane k point
// k in the cell whose top-left entry is at[k] (the lanes not in use hold any cell of the grid). Each lane takes
// TriangleTest's operations in its order: the first triangle's areas and test, the second's, the weights and
// displacements of the triangle that accepts, and Interpolate's sums. Returns the mask of the accepting lanes; out
// takes all four lanes' results, of which those of the accepting lanes are the test's.
inline int TriangleTestLanes(const float* warp, const float* diff, const ptrdiff_t* at, __m128 p01, __m128 p23,
                             const LaneConstants& k, FeaturePoint* out) {
    // Rows (tl.x, tl.y, tr.x, tr.y) and (bl.x, bl.y, br.x, br.y) of the four cells, turned into lanes.
    const LaneCells cells = LaneCellsOf(at);
    __m128 tlx, tly, trx, try_, blx, bly, brx, bry;
    RowLanes(warp, at, cells, tlx, tly, trx, try_);
    RowLanes(warp + kWarpGridRowFloats, at, cells, blx, bly, brx, bry);
    const __m128 px = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 py = _mm_shuffle_ps(p01, p23, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 absMask = k.absMask;
    const __m128 tol = k.tol;
    // Triangle 1: (TL, TR, BR), weights Area(tr, br, p), Area(tl, br, p), Area(tl, tr, p).
    const __m128 area1 = AreaLanes(tlx, tly, trx, try_, brx, bry, k);
    const __m128 w10 = AreaLanes(trx, try_, brx, bry, px, py, k);
    const __m128 w11 = AreaLanes(tlx, tly, brx, bry, px, py, k);
    const __m128 w12 = AreaLanes(tlx, tly, trx, try_, px, py, k);
    const __m128 first =
        _mm_cmple_ps(_mm_and_ps(_mm_sub_ps(area1, _mm_add_ps(_mm_add_ps(w10, w12), w11)), absMask), tol);
    // Triangle 2: (TL, BR, BL), weights Area(br, bl, p), Area(bl, tl, p), Area(tl, br, p).
    const __m128 area2 = AreaLanes(tlx, tly, brx, bry, blx, bly, k);
    const __m128 w20 = AreaLanes(brx, bry, blx, bly, px, py, k);
    const __m128 w21 = AreaLanes(blx, bly, tlx, tly, px, py, k);
    const __m128 second =
        _mm_cmple_ps(_mm_and_ps(_mm_sub_ps(area2, _mm_add_ps(_mm_add_ps(w20, w21), w11)), absMask), tol);
    const int accepted = _mm_movemask_ps(_mm_or_ps(first, second));
    // Rare with box holders in the lanes: the blend below laid out straight on.
    if (__builtin_expect(accepted == 0, 0)) {
        return 0;
    }
    // The displacements of the corners, turned into lanes the same way.
    __m128 dtlx, dtly, dtrx, dtry, dblx, dbly, dbrx, dbry;
    RowLanes(diff, at, cells, dtlx, dtly, dtrx, dtry);
    RowLanes(diff + kWarpGridRowFloats, at, cells, dblx, dbly, dbrx, dbry);
    // Triangle 1 takes (TL, TR, BR) with its weights, triangle 2 (TL, BR, BL) with its own.
    const __m128 w0 = Select(first, w10, w20);
    const __m128 w1 = Select(first, w11, w21);
    const __m128 w2 = Select(first, w12, w11);
    const __m128 d1x = Select(first, dtrx, dbrx);
    const __m128 d1y = Select(first, dtry, dbry);
    const __m128 d2x = Select(first, dbrx, dblx);
    const __m128 d2y = Select(first, dbry, dbly);
    // Interpolate: p minus the weighted mean, or minus the first corner's displacement where the weights vanish.
    const __m128 sum = _mm_add_ps(_mm_add_ps(w0, w1), w2);
    const __m128 positive = _mm_cmpgt_ps(sum, _mm_setzero_ps());
    const __m128 dx =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, dtlx), _mm_mul_ps(w1, d1x)), _mm_mul_ps(w2, d2x)), sum);
    const __m128 dy =
        _mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(w0, dtly), _mm_mul_ps(w1, d1y)), _mm_mul_ps(w2, d2y)), sum);
    const __m128 rx = _mm_sub_ps(px, Select(positive, dx, dtlx));
    const __m128 ry = _mm_sub_ps(py, Select(positive, dy, dtly));
    _mm_storeu_ps(&out[0].x, _mm_unpacklo_ps(rx, ry));
    _mm_storeu_ps(&out[2].x, _mm_unpackhi_ps(rx, ry));
    return accepted;
}
#endif

// Finds the cell a point takes: the first cell, row by row and column by column, whose cell test accepts it.
// The test rejects a point outside the cell's box (the corners' extreme coordinates), so only cells whose
// box can hold the point need testing, still in that order. Each cell row is listed in the y buckets its
// cells' boxes span; bucketing is monotone, so a point's bucket lists every row with a box that holds it. Within a
// row, with SSE2 the cells are tested four at a time, only in the groups of four whose boxes' extent in x holds
// the point; without, each cell is listed in the x buckets of its row that its box spans. Either holds whatever
// the grid's shape (folded, overlapping or empty cells). On a grid of finite points a non-finite point fails
// every box. A grid with a non-finite point, or a call with few points (where the index costs more than it
// saves), is tested cell by cell.
class CellSearch {
  public:
    static constexpr size_t kIndexMinPoints = 32;

    // Builds the search of the grid warp (displacements diff) for a call of points points.
    void Build(const WarpGridFrame& frame, const float* warp, const float* diff, size_t points) {
        warp_ = warp;
        diff_ = diff;
        scan_ = false;
        const int32_t n = Rows(frame);
        const int32_t m = Cols(frame);
        rows_ = n > 1 ? n - 1 : 0;
        cols_ = m > 1 ? m - 1 : 0;
        if (rows_ == 0 || cols_ == 0) {
            return;
        }
        if (points < kIndexMinPoints) {
            scan_ = true;
            return;
        }
        float loX = kInf, hiX = -kInf, loY = kInf, hiY = -kInf;
        scan_ = !Extent(warp, n, m, loX, hiX, loY, hiY);
        if (scan_) {
            return;
        }
        // About two buckets per cell across (at most kBuckets); all kBuckets down, where a bucket's rows are
        // each tested against the point and the rows' spans cost little to build.
        x_ = Axis(loX, hiX, BucketsFor(cols_));
        y_ = Axis(loY, hiY, kBuckets);
#if defined(__SSE2__)
        origin_ = _mm_setr_ps(x_.origin, y_.origin, x_.origin, y_.origin);
        scale_ = _mm_setr_ps(x_.scale, y_.scale, x_.scale, y_.scale);
        last_ = _mm_setr_ps(x_.last, y_.last, x_.last, y_.last);
#endif
#if defined(__SSE2__)
        // The largest maxY of the boxes in the rows above.
        float above = -kInf;
#endif
#if !defined(__SSE2__)
        // A row's x-bucket spans are made from its cells' edges a row later (MarkEdges) and from the marks made
        // there a row later again (SpansFromMarks), so that no load waits on stores just made to what it reads.
        Edges edges[2];
        Marks marks[2];
        for (Edges& e : edges) {
            std::fill_n(e.lo + cols_, 4, kEdgePast);
            std::fill_n(e.end + cols_, 4, kEdgePast);
        }
#endif
        // The y buckets of each cell row's extent.
        Edges rowEdges;
        std::fill_n(rowEdges.lo + rows_, 4, kEdgePast);
        std::fill_n(rowEdges.end + rows_, 4, kEdgePast);
        for (int32_t r = 0; r < rows_; ++r) {
#if !defined(__SSE2__)
            uint32_t* lo = edges[r & 1].lo;
            uint32_t* end = edges[r & 1].end;
#endif
            float top = kInf, bottom = -kInf;
            const float* upper = warp + Index(r, 0);
            int32_t c = 0;
#if defined(__SSE2__)
            // Extents that hold no point for the groups past the row's last and boxes that hold none in its last
            // group past its last cell, written over by the row's cells.
            const __m128 nan = _mm_set1_ps(std::numeric_limits<float>::quiet_NaN());
            _mm_store_ps(groupLo_[r], nan);
            _mm_store_ps(groupLo_[r] + 4, nan);
            _mm_store_ps(groupHi_[r], nan);
            _mm_store_ps(groupHi_[r] + 4, nan);
            if (cols_ % 4 != 0) {
                for (int32_t k = 0; k < 4; ++k) {
                    _mm_store_ps(&boxRows_[r][k][cols_ & ~3], nan);
                }
            }
            // The largest maxX of the row's boxes left of the cells to come.
            __m128 reach = _mm_set1_ps(-kInf);
            const __m128 clearY = _mm_set1_ps(above);
            const __m128 none = _mm_set1_ps(-kInf);
            // Four cells at a time: BoxOf's comparisons (minimum and maximum take the same operand on ties and
            // NaN) and the boxes' lanes, already the row's lanes of four cells.
            __m128 tops = _mm_set1_ps(kInf);
            __m128 bottoms = _mm_set1_ps(-kInf);
            const __m128 sign = _mm_set1_ps(-0.0f);
            for (; c + 4 <= cols_; c += 4) {
                const float* t = upper + 2 * c;
                const float* b = t + kWarpGridRowFloats;
                // x and y of points c to c + 3 (left corners) and c + 1 to c + 4 (right corners) of both rows.
                const __m128 t0 = _mm_loadu_ps(t), t1 = _mm_loadu_ps(t + 4);
                const __m128 u0 = _mm_loadu_ps(t + 2), u1 = _mm_loadu_ps(t + 6);
                const __m128 b0 = _mm_loadu_ps(b), b1 = _mm_loadu_ps(b + 4);
                const __m128 v0 = _mm_loadu_ps(b + 2), v1 = _mm_loadu_ps(b + 6);
                const __m128 tlx = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 tly = _mm_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 trx = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 tr_y = _mm_shuffle_ps(u0, u1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 blx = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 bly = _mm_shuffle_ps(b0, b1, _MM_SHUFFLE(3, 1, 3, 1));
                const __m128 brx = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(2, 0, 2, 0));
                const __m128 bry = _mm_shuffle_ps(v0, v1, _MM_SHUFFLE(3, 1, 3, 1));
                __m128 minX = _mm_min_ps(tlx, blx);
                __m128 maxX = _mm_max_ps(trx, brx);
                __m128 minY = _mm_min_ps(tly, tr_y);
                __m128 maxY = _mm_max_ps(bly, bry);
                tops = _mm_min_ps(minY, tops);
                bottoms = _mm_max_ps(maxY, bottoms);
                // Lane j: the largest of reach and the maxX of cells c to c + j - 1; reach then takes cell c + 3's.
                const __m128 shifted = _mm_move_ss(_mm_shuffle_ps(maxX, maxX, _MM_SHUFFLE(2, 1, 0, 0)), none);
                const __m128 pairs =
                    _mm_max_ps(shifted, _mm_move_ss(_mm_shuffle_ps(shifted, shifted, _MM_SHUFFLE(2, 1, 0, 0)), none));
                const __m128 clearX = _mm_max_ps(_mm_max_ps(pairs, _mm_movelh_ps(none, pairs)), reach);
                reach = _mm_shuffle_ps(_mm_max_ps(clearX, maxX), _mm_max_ps(clearX, maxX), _MM_SHUFFLE(3, 3, 3, 3));
                __m128 clearMinX = _mm_max_ps(minX, clearX);
                __m128 clearMinY = _mm_max_ps(minY, clearY);
                const __m128 negMaxX = _mm_xor_ps(maxX, sign);
                const __m128 negMaxY = _mm_xor_ps(maxY, sign);
                __m128 clearMaxX = negMaxX;
                __m128 clearMaxY = negMaxY;
                GroupExtent(minX, maxX, groupLo_[r][c / 4], groupHi_[r][c / 4]);
                _mm_store_ps(&boxRows_[r][0][c], minX);
                _mm_store_ps(&boxRows_[r][1][c], minY);
                _mm_store_ps(&boxRows_[r][2][c], negMaxX);
                _mm_store_ps(&boxRows_[r][3][c], negMaxY);
                _MM_TRANSPOSE4_PS(clearMinX, clearMinY, clearMaxX, clearMaxY);
                _mm_store_ps(ClearBox(Cell(r, c)), clearMinX);
                _mm_store_ps(ClearBox(Cell(r, c + 1)), clearMinY);
                _mm_store_ps(ClearBox(Cell(r, c + 2)), clearMaxX);
                _mm_store_ps(ClearBox(Cell(r, c + 3)), clearMaxY);
            }
            // The row's extent places it in the y buckets and in the walks' row tests, which any order of its
            // minima and maxima serves: the lanes' halves, then their two.
            tops = _mm_min_ps(tops, _mm_movehl_ps(tops, tops));
            bottoms = _mm_max_ps(bottoms, _mm_movehl_ps(bottoms, bottoms));
            top = _mm_cvtss_f32(_mm_min_ss(tops, _mm_shuffle_ps(tops, tops, _MM_SHUFFLE(1, 1, 1, 1))));
            bottom = _mm_cvtss_f32(_mm_max_ss(bottoms, _mm_shuffle_ps(bottoms, bottoms, _MM_SHUFFLE(1, 1, 1, 1))));
            // The cells of a last group of fewer than four.
            float groupLo = kInf, groupHi = -kInf;
#endif
            for (; c < cols_; ++c) {
                const CellBox box = BoxOf(upper + 2 * c);
#if defined(__SSE2__)
                groupLo = box.minX < groupLo ? box.minX : groupLo;
                groupHi = box.maxX > groupHi ? box.maxX : groupHi;
                boxRows_[r][0][c] = box.minX;
                boxRows_[r][1][c] = box.minY;
                boxRows_[r][2][c] = -box.maxX;
                boxRows_[r][3][c] = -box.maxY;
                const float clearX = _mm_cvtss_f32(reach);
                float* clear = ClearBox(Cell(r, c));
                clear[0] = box.minX > clearX ? box.minX : clearX;
                clear[1] = box.minY > above ? box.minY : above;
                clear[2] = -box.maxX;
                clear[3] = -box.maxY;
                reach = _mm_set1_ps(box.maxX > clearX ? box.maxX : clearX);
#else
                box_[r][c] = box;
#endif
                top = box.minY < top ? box.minY : top;
                bottom = box.maxY > bottom ? box.maxY : bottom;
#if !defined(__SSE2__)
                int32_t kLeft = 0;
                int32_t kRight = 0;
                Buckets(x_, box.minX, x_, box.maxX, kLeft, kRight);
                lo[c] = static_cast<uint32_t>(kLeft);
                end[c] = static_cast<uint32_t>(kRight + 1);
#endif
            }
            rowTop_[r] = top;
            rowBottom_[r] = bottom;
#if defined(__SSE2__)
            above = bottom > above ? bottom : above;
            // Past the row's last cell, a clear box that holds no point (the guess's neighbour there); the extent of
            // a last group of fewer than four cells.
            _mm_store_ps(ClearBox(Cell(r, cols_)), nan);
            if (cols_ % 4 != 0) {
                groupLo_[r][cols_ / 4] = groupLo;
                groupHi_[r][cols_ / 4] = groupHi;
            }
#endif
            rowEdges.lo[r] = static_cast<uint32_t>(y_.Bucket(top));
            rowEdges.end[r] = static_cast<uint32_t>(y_.Bucket(bottom) + 1);
#if !defined(__SSE2__)
            if (r >= 2) {
                SpansFromMarks(marks[r & 1], colSpan_[r - 2]);
            }
            if (r >= 1) {
                MarkEdges(edges[(r - 1) & 1], cols_, static_cast<uint8_t>(kCellCols), marks[(r - 1) & 1],
                          colSpan_[r - 1]);
            }
#endif
        }
#if !defined(__SSE2__)
        if (rows_ >= 2) {
            SpansFromMarks(marks[rows_ & 1], colSpan_[rows_ - 2]);
        }
        MarkEdges(edges[(rows_ - 1) & 1], cols_, static_cast<uint8_t>(kCellCols), marks[(rows_ - 1) & 1],
                  colSpan_[rows_ - 1]);
        SpansFromMarks(marks[(rows_ - 1) & 1], colSpan_[rows_ - 1]);
#endif
        Marks rowMarks;
        MarkEdges(rowEdges, rows_, static_cast<uint8_t>(kCellRows), rowMarks, rowSpan_);
        SpansFromMarks(rowMarks, rowSpan_);
    }

    // The same search on arrays holding the same grid points (and their displacements).
    void Rebind(const float* warp, const float* diff) {
        warp_ = warp;
        diff_ = diff;
    }

    // Whether Find takes the index (a grid of cells, finite, and a call of enough points).
    bool Indexed() const { return rows_ != 0 && cols_ != 0 && !scan_; }

    bool Find(const FeaturePoint& p, FeaturePoint& out) const {
        if (rows_ == 0 || cols_ == 0) {
            return false;
        }
        if (scan_) {
            for (int32_t r = 0; r < rows_; ++r) {
                for (int32_t c = 0; c < cols_; ++c) {
                    if (CellTest(warp_, diff_, r, c, p, out)) {
                        return true;
                    }
                }
            }
            return false;
        }
        return FindIndexed(p, out);
    }

    // Find on an Indexed() search.
    bool FindIndexed(const FeaturePoint& p, FeaturePoint& out) const {
        // A non-finite point fails every box of the finite grid (its buckets are 0 or the last).
        int32_t kx = 0;
        int32_t ky = 0;
#if defined(__SSE2__)
        const __m128 q = PointLanes(p);
        PointBuckets(q, kx, ky);
        // (x, y, -x, -y) against a box's (minX, minY, -maxX, -maxY): BoxHolds's four comparisons, the two upper
        // ones with both sides negated (exact, and false for NaN as before).
        const BoxTest test(_mm_xor_ps(q, _mm_setr_ps(0.0f, 0.0f, -0.0f, -0.0f)));
        for (int32_t r = rowSpan_[ky].first, rEnd = rowSpan_[ky].end; r < rEnd; ++r) {
            if (p.y < rowTop_[r] || p.y > rowBottom_[r]) {
                continue;
            }
            // The row's cells four at a time, in the groups whose extent holds p.x, each group's box holders in
            // order.
            for (int groups = GroupsOf(r, test); groups != 0; groups &= groups - 1) {
                const int32_t c = 4 * __builtin_ctz(static_cast<unsigned>(groups));
                for (int held = HoldersOf(r, c, test); held != 0; held &= held - 1) {
                    if (TriangleTest(warp_, diff_, r, c + __builtin_ctz(static_cast<unsigned>(held)), p, q, out)) {
                        return true;
                    }
                }
            }
        }
        return false;
#else
        Buckets(x_, p.x, y_, p.y, kx, ky);
        for (int32_t r = rowSpan_[ky].first, rEnd = rowSpan_[ky].end; r < rEnd; ++r) {
            if (p.y < rowTop_[r] || p.y > rowBottom_[r]) {
                continue;
            }
            for (int32_t c = colSpan_[r][kx].first, cEnd = colSpan_[r][kx].end; c < cEnd; ++c) {
                if (BoxHolds(box_[r][c], p) && TriangleTest(warp_, diff_, r, c, p, out)) {
                    return true;
                }
            }
        }
        return false;
#endif
    }

    // FindIndexed of n points of an Indexed() search: found[i] and, where found, res[i].
    void FindAll(const FeaturePoint* p, size_t n, FeaturePoint* res, bool* found) const {
        size_t i = 0;
#if defined(__SSE2__)
        // Four points at a time: each point's first cell whose box holds it (HeldAt), then the four cells'
        // triangle tests in the lanes of one vector. The cells before that first cell fail their box tests, so
        // where its triangles accept the point, it is the cell FindIndexed takes; elsewhere FindIndexed decides.
        // The offset (Index) of the cell of the last point that had a box holder: the next point's guess.
        ptrdiff_t guess = 0;
        for (; i + 4 <= n; i += 4) {
            // The four points by two loads, for the box tests (each point's lanes by one shuffle of three operands)
            // and the triangle lanes. Spelled out point by point, so that the cells' offsets stay in registers.
            const __m128 p01 = _mm_loadu_ps(&p[i].x);
            const __m128 p23 = _mm_loadu_ps(&p[i + 2].x);
            ptrdiff_t at[4];
            int held = HeldAt(p[i], BoxTestLanes<_MM_SHUFFLE(1, 0, 1, 0)>(p01), guess, at[0]);
            held |= HeldAt(p[i + 1], BoxTestLanes<_MM_SHUFFLE(3, 2, 3, 2)>(p01), guess, at[1]) << 1;
            held |= HeldAt(p[i + 2], BoxTestLanes<_MM_SHUFFLE(1, 0, 1, 0)>(p23), guess, at[2]) << 2;
            held |= HeldAt(p[i + 3], BoxTestLanes<_MM_SHUFFLE(3, 2, 3, 2)>(p23), guess, at[3]) << 3;
            // Every lane's result is stored; only the accepted ones are results.
            const int accepted = held != 0 ? TriangleTestLanes(warp_, diff_, at, p01, p23, lanes_, res + i) & held : 0;
            // found[i + j] is bit j of accepted, the four flags by one store (byte j of the product is bit j:
            // the four shifted copies do not overlap). The points whose first box holder rejects them search on.
            static_assert(sizeof(bool) == 1, "a flag a byte");
            const uint32_t flags = static_cast<uint32_t>(accepted) * 0x204081u & 0x01010101u;
            std::memcpy(found + i, &flags, sizeof(flags));
            if (__builtin_expect(accepted != held, 0)) {
                for (int j = 0; j < 4; ++j) {
                    if (((held & ~accepted) >> j & 1) != 0) {
                        found[i + j] = FindIndexed(p[i + j], res[i + j]);
                    }
                }
            }
        }
#endif
        for (; i < n; ++i) {
            found[i] = FindIndexed(p[i], res[i]);
        }
    }

  private:
#if defined(__SSE2__)
    // The lanes (x, y, -x, -y) of a point's box tests, of the point whose (x, y) are lanes kPick of two points'.
    template <int kPick>
    __m128 BoxTestLanes(__m128 points) const {
        return _mm_xor_ps(_mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(points), kPick)), lanes_.boxSigns);
    }

    // 1 with at the offset of p's first box holder (FirstBox), 0 with at 0 when no box holds p (whose BoxTestLanes
    // are qBox). The cells at the offsets guess and the next one are tried first: a cell whose clear box holds p
    // is its first box holder. Only the other points take their buckets and FirstBox. guess becomes the holder's
    // offset. A cell's clear box starts at twice its offset in clearLanes_, so the offset itself indexes it (no
    // shift or widening).
    int HeldAt(const FeaturePoint& p, const __m128 qBox, ptrdiff_t& guess, ptrdiff_t& at) const {
        static_assert(kWarpGridRowFloats == 2 * (kCellCols + 1), "a cell's offset twice its place in the lanes");
        const float* clear = clearLanes_;
        if (_mm_movemask_ps(_mm_cmpgt_ps(qBox, _mm_load_ps(clear + 2 * guess))) == 0xF) {
            at = guess;
            return 1;
        }
        // The walk out of the guesses' straight path (a few points in a hundred on a dense stream).
        if (__builtin_expect(_mm_movemask_ps(_mm_cmpgt_ps(qBox, _mm_load_ps(clear + 2 * guess + 4))) == 0xF, 1)) {
            guess += 2;
            at = guess;
            return 1;
        }
        int32_t kx = 0;
        int32_t ky = 0;
        PointBuckets(PointLanes(p), kx, ky);
        int32_t r = 0;
        int32_t c = 0;
        if (!FirstBox(p, qBox, ky, r, c)) {
            at = 0;
            return 0;
        }
        guess = Index(r, c);
        at = guess;
        return 1;
    }

    // Cell (r, c)'s place among the clear boxes, rows of kCellCols + 1 (so Index(r, c) is twice it).
    static int32_t Cell(int32_t r, int32_t c) { return r * (kCellCols + 1) + c; }

    // The clear box of the cell at place cell (Cell).
    float* ClearBox(int32_t cell) { return clearLanes_ + 4 * cell; }

    // The first cell, in FindIndexed's order, whose box holds p (of y bucket ky, BoxTestLanes qBox); false when no
    // box does.
    bool FirstBox(const FeaturePoint& p, const __m128 qBox, int32_t ky, int32_t& row, int32_t& col) const {
        const BoxTest test(qBox);
        for (int32_t r = rowSpan_[ky].first, rEnd = rowSpan_[ky].end; r < rEnd; ++r) {
            if (p.y < rowTop_[r] || p.y > rowBottom_[r]) {
                continue;
            }
            for (int groups = GroupsOf(r, test); groups != 0; groups &= groups - 1) {
                const int32_t c = 4 * __builtin_ctz(static_cast<unsigned>(groups));
                const int held = HoldersOf(r, c, test);
                if (held != 0) {
                    row = r;
                    col = c + __builtin_ctz(static_cast<unsigned>(held));
                    return true;
                }
            }
        }
        return false;
    }

    // A point's box-test lanes (x, y, -x, -y), each spread to four lanes.
    struct BoxTest {
        explicit BoxTest(const __m128 qBox)
            : x(_mm_shuffle_ps(qBox, qBox, _MM_SHUFFLE(0, 0, 0, 0))),
              y(_mm_shuffle_ps(qBox, qBox, _MM_SHUFFLE(1, 1, 1, 1))),
              negX(_mm_shuffle_ps(qBox, qBox, _MM_SHUFFLE(2, 2, 2, 2))),
              negY(_mm_shuffle_ps(qBox, qBox, _MM_SHUFFLE(3, 3, 3, 3))) {}
        __m128 x;
        __m128 y;
        __m128 negX;
        __m128 negY;
    };

    // Bit g set where the extent in x of the boxes of cells 4g to 4g + 3 of cell row r holds the point of test: the
    // groups that may hold it.
    int GroupsOf(int32_t r, const BoxTest& test) const {
        const __m128 low =
            _mm_and_ps(_mm_cmple_ps(_mm_load_ps(groupLo_[r]), test.x), _mm_cmple_ps(test.x, _mm_load_ps(groupHi_[r])));
        const __m128 high = _mm_and_ps(_mm_cmple_ps(_mm_load_ps(groupLo_[r] + 4), test.x),
                                       _mm_cmple_ps(test.x, _mm_load_ps(groupHi_[r] + 4)));
        return _mm_movemask_ps(low) | _mm_movemask_ps(high) << 4;
    }

    // The least minX and the largest maxX of four cells' lanes, into lo and hi. They only filter the groups a
    // point's search tests, so any order of the minima and maxima serves.
    static void GroupExtent(const __m128 minX, const __m128 maxX, float& lo, float& hi) {
        const __m128 lo2 = _mm_min_ps(minX, _mm_movehl_ps(minX, minX));
        const __m128 hi2 = _mm_max_ps(maxX, _mm_movehl_ps(maxX, maxX));
        lo = _mm_cvtss_f32(_mm_min_ss(lo2, _mm_shuffle_ps(lo2, lo2, _MM_SHUFFLE(1, 1, 1, 1))));
        hi = _mm_cvtss_f32(_mm_max_ss(hi2, _mm_shuffle_ps(hi2, hi2, _MM_SHUFFLE(1, 1, 1, 1))));
    }

    // Bit j set where the box of cell (r, c + j) holds the point of test, j = 0 to 3 (c a multiple of four):
    // BoxHolds's four comparisons, the two upper ones with both sides negated (exact, and false for NaN).
    int HoldersOf(int32_t r, int32_t c, const BoxTest& test) const {
        const __m128 inX = _mm_and_ps(_mm_cmpge_ps(test.x, _mm_load_ps(&boxRows_[r][0][c])),
                                      _mm_cmpge_ps(test.negX, _mm_load_ps(&boxRows_[r][2][c])));
        const __m128 inY = _mm_and_ps(_mm_cmpge_ps(test.y, _mm_load_ps(&boxRows_[r][1][c])),
                                      _mm_cmpge_ps(test.negY, _mm_load_ps(&boxRows_[r][3][c])));
        return _mm_movemask_ps(_mm_and_ps(inX, inY));
    }
#endif

    static constexpr int32_t kCellRows = kWarpGridMaxRows - 1;
    static constexpr int32_t kCellCols = kWarpGridMaxCols - 1;
    static constexpr int32_t kBuckets = 64;  // per axis, at most
    static constexpr int32_t kBucketsPerCell = 2;
    static constexpr float kInf = std::numeric_limits<float>::infinity();

    static int32_t BucketsFor(int32_t cells) {
        return cells * kBucketsPerCell < kBuckets ? cells * kBucketsPerCell : kBuckets;
    }

    // Bucket of a finite coordinate: nondecreasing in it, in [0, count).
    struct Axis {
        Axis() = default;
        Axis(float lo, float hi, int32_t buckets) : origin(lo), count(buckets), last(static_cast<float>(buckets - 1)) {
            float s = static_cast<float>(buckets) / (hi - lo);
            scale = std::isfinite(s) && s > 0.0f ? s : 0.0f;  // one bucket for a flat or huge extent
        }
        int32_t Bucket(float v) const {
            float t = (v - origin) * scale;  // +-inf on overflow, NaN only for an infinite v with scale 0
            if (!(t >= 0.0f)) {
                return 0;
            }
            return t < last ? static_cast<int32_t>(t) : count - 1;
        }
        float origin = 0.0f;
        float scale = 0.0f;
        int32_t count = 1;
        float last = 0.0f;
    };

    // A range [first, end) of cell rows or cells, empty where first is not below end; first and end side by
    // side, so that the index's updates are no byte fills (each a library call for a few bytes).
    struct Span {
        uint8_t first;
        uint8_t end;
    };
    static_assert(sizeof(Span) == 2, "two bytes a span");

    // All kBuckets spans of a list empty: [none, 0).
    static void EmptySpans(Span* list, uint8_t none) {
#if defined(__SSE2__)
        static_assert(kBuckets * sizeof(Span) == 128, "eight 16-byte stores");
        const __m128i word = _mm_set1_epi16(static_cast<int16_t>(none));  // little-endian: first = none, end = 0
        for (int32_t i = 0; i < kBuckets; i += 8) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(list + i), word);
        }
#else
        for (int32_t i = 0; i < kBuckets; ++i) {
            list[i] = Span{none, 0};
        }
#endif
    }

    // The buckets of n ranges (the cells of a cell row along x, or the cell rows along y): range i spans the
    // buckets from lo[i] up to end[i], the buckets of its edges, the upper one's plus one; then four more entries
    // of kEdgePast (so that four lanes compare each range's with the next one's).
    static constexpr int32_t kRanges = kCellCols > kCellRows ? kCellCols : kCellRows;
    static constexpr uint32_t kEdgePast = kBuckets + 1;
    struct Edges {
        uint32_t lo[kRanges + 4];
        uint32_t end[kRanges + 4];
    };

    // The marks for the spans of n ranges: ordered when neither lo nor end falls from a range to the next; then
    // below[j] is one more than the last range whose end is j, upTo[j] the same for lo (0 where there is none).
    struct Marks {
        alignas(16) uint8_t below[kBuckets + 16];
        alignas(16) uint8_t upTo[kBuckets + 16];
        bool ordered;
    };

    // Bucket k lists the ranges with lo[i] <= k < end[i], from the first to the last (none for an empty range,
    // lo not below end). Where the ranges are ordered these are the ranges from the count of those with
    // end[i] <= k up to the count with lo[i] <= k (none where the first count is not below the second), each
    // count a running maximum of the marks (below's and upTo's over j <= k). Ranges not ordered make no marks:
    // each range's buckets take it in turn, into spans (their first none where a bucket has no range).
    static void MarkEdges(const Edges& e, int32_t n, uint8_t none, Marks& marks, Span* spans) {
        bool ordered = true;
#if defined(__SSE2__)
        __m128i falls = _mm_setzero_si128();
        for (int32_t c = 0; c + 1 < n; c += 4) {
            // Signed comparisons: every entry is at most kEdgePast.
            const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.lo + c));
            const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.lo + c + 1));
            const __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.end + c));
            const __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.end + c + 1));
            falls = _mm_or_si128(falls, _mm_or_si128(_mm_cmpgt_epi32(l0, l1), _mm_cmpgt_epi32(r0, r1)));
        }
        ordered = _mm_movemask_epi8(falls) == 0;
#else
        for (int32_t c = 1; c < n; ++c) {
            ordered = ordered && e.lo[c - 1] <= e.lo[c] && e.end[c - 1] <= e.end[c];
        }
#endif
        marks.ordered = ordered;
        if (!ordered) {
            EmptySpans(spans, none);
            for (int32_t c = 0; c < n; ++c) {
                for (uint32_t k = e.lo[c]; k < e.end[c]; ++k) {
                    spans[k].first = spans[k].first < c ? spans[k].first : static_cast<uint8_t>(c);
                    spans[k].end = static_cast<uint8_t>(c + 1);
                }
            }
            return;
        }
        std::fill_n(marks.below, kBuckets + 16, uint8_t{0});
        std::fill_n(marks.upTo, kBuckets + 16, uint8_t{0});
        // Stores only; a later cell's mark is written over an earlier one's. Four ranges a step: the entries past
        // the last range are kEdgePast, whose marks lie past the buckets the spans read.
        static_assert(kEdgePast < kBuckets + 16, "marks of the entries past the ranges inside the arrays");
        for (int32_t c = 0; c < n; c += 4) {
            for (int32_t j = 0; j < 4; ++j) {
                const uint8_t mark = static_cast<uint8_t>(c + j + 1);
                marks.below[e.end[c + j]] = mark;
                marks.upTo[e.lo[c + j]] = mark;
            }
        }
    }

    // The spans of ordered ranges from their marks (see MarkEdges).
    static void SpansFromMarks(const Marks& marks, Span* spans) {
        if (!marks.ordered) {
            return;
        }
#if defined(__SSE2__)
        static_assert(kBuckets % 16 == 0, "whole vectors of marks");
        __m128i belowCarry = _mm_setzero_si128();
        __m128i upToCarry = _mm_setzero_si128();
        for (int32_t k = 0; k < kBuckets; k += 16) {
            const __m128i first =
                RunningMax(_mm_load_si128(reinterpret_cast<const __m128i*>(marks.below + k)), belowCarry);
            const __m128i end = RunningMax(_mm_load_si128(reinterpret_cast<const __m128i*>(marks.upTo + k)), upToCarry);
            // Span k: first, then end.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(spans + k), _mm_unpacklo_epi8(first, end));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(spans + k + 8), _mm_unpackhi_epi8(first, end));
        }
#else
        uint8_t first = 0;
        uint8_t end = 0;
        for (int32_t k = 0; k < kBuckets; ++k) {
            first = marks.below[k] > first ? marks.below[k] : first;
            end = marks.upTo[k] > end ? marks.upTo[k] : end;
            spans[k] = Span{first, end};
        }
#endif
    }

#if defined(__SSE2__)
    // The running maxima of v's bytes and carry's (byte j the largest of bytes 0 to j and carry); carry becomes
    // the last of them in every byte.
    static __m128i RunningMax(__m128i v, __m128i& carry) {
        v = _mm_max_epu8(v, _mm_slli_si128(v, 1));
        v = _mm_max_epu8(v, _mm_slli_si128(v, 2));
        v = _mm_max_epu8(v, _mm_slli_si128(v, 4));
        v = _mm_max_epu8(v, _mm_slli_si128(v, 8));
        v = _mm_max_epu8(v, carry);
        const __m128i high = _mm_shufflehi_epi16(_mm_unpackhi_epi8(v, v), _MM_SHUFFLE(3, 3, 3, 3));
        carry = _mm_shuffle_epi32(high, _MM_SHUFFLE(3, 3, 3, 3));
        return v;
    }
#endif

    // The extreme coordinates of the n x m grid points of warp; false when one is not finite. The extent only
    // places the buckets, so any order of the minima and maxima serves.
    static bool Extent(const float* warp, int32_t n, int32_t m, float& loX, float& hiX, float& loY, float& hiY) {
#if defined(__SSE2__)
        // Lanes (x, y, x, y) of two points at a time; v - v is NaN exactly for a non-finite v.
        __m128 lo = _mm_set1_ps(kInf);
        __m128 hi = _mm_set1_ps(-kInf);
        __m128 finite = _mm_castsi128_ps(_mm_set1_epi32(-1));
        const int32_t pairs = m / 2;
        for (int32_t r = 0; r < n; ++r) {
            const float* row = warp + Index(r, 0);
            for (int32_t k = 0; k < pairs; ++k) {
                const __m128 v = _mm_loadu_ps(row + 4 * k);
                const __m128 d = _mm_sub_ps(v, v);
                finite = _mm_and_ps(finite, _mm_cmpeq_ps(d, d));
                lo = _mm_min_ps(lo, v);
                hi = _mm_max_ps(hi, v);
            }
            if (m % 2 != 0) {
                const __m128 v = _mm_setr_ps(row[2 * m - 2], row[2 * m - 1], row[2 * m - 2], row[2 * m - 1]);
                const __m128 d = _mm_sub_ps(v, v);
                finite = _mm_and_ps(finite, _mm_cmpeq_ps(d, d));
                lo = _mm_min_ps(lo, v);
                hi = _mm_max_ps(hi, v);
            }
        }
        if (_mm_movemask_ps(finite) != 0xF) {
            return false;
        }
        alignas(16) float l[4];
        alignas(16) float h[4];
        _mm_store_ps(l, lo);
        _mm_store_ps(h, hi);
        loX = l[0] < l[2] ? l[0] : l[2];
        loY = l[1] < l[3] ? l[1] : l[3];
        hiX = h[0] > h[2] ? h[0] : h[2];
        hiY = h[1] > h[3] ? h[1] : h[3];
        return true;
#else
        bool finite = true;
        for (int32_t r = 0; r < n; ++r) {
            const float* row = warp + Index(r, 0);
            for (int32_t c = 0; c < m; ++c) {
                Pt q = {row[2 * c], row[2 * c + 1]};
                finite = finite && std::isfinite(q.x) && std::isfinite(q.y);
                loX = q.x < loX ? q.x : loX;
                hiX = q.x > hiX ? q.x : hiX;
                loY = q.y < loY ? q.y : loY;
                hiY = q.y > hiY ? q.y : hiY;
            }
        }
        return finite;
#endif
    }

    // The buckets of u on axis a and of v on axis b; with SSE2 both at once, clamped by maximum and minimum
    // before truncation, which gives Bucket's values.
    static void Buckets(const Axis& a, float u, const Axis& b, float v, int32_t& ku, int32_t& kv) {
#if defined(__SSE2__)
        const __m128 t =
            _mm_mul_ps(_mm_sub_ps(_mm_setr_ps(u, v, 0.0f, 0.0f), _mm_setr_ps(a.origin, b.origin, 0.0f, 0.0f)),
                       _mm_setr_ps(a.scale, b.scale, 0.0f, 0.0f));
        // max(t, 0) gives 0 for NaN; then min(t, last).
        const __m128 clamped = _mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), _mm_setr_ps(a.last, b.last, 0.0f, 0.0f));
        const __m128i k = _mm_cvttps_epi32(clamped);
        ku = _mm_cvtsi128_si32(k);
        kv = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        ku = a.Bucket(u);
        kv = b.Bucket(v);
#endif
    }

#if defined(__SSE2__)
    // Buckets' values for a point's lanes q (lanes 0 and 1 are its x and y; the others are not read).
    void PointBuckets(const __m128 q, int32_t& kx, int32_t& ky) const {
        const __m128 t = _mm_mul_ps(_mm_sub_ps(q, origin_), scale_);
        const __m128i k = _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(t, _mm_setzero_ps()), last_));
        kx = _mm_cvtsi128_si32(k);
        ky = _mm_cvtsi128_si32(_mm_shuffle_epi32(k, _MM_SHUFFLE(1, 1, 1, 1)));
    }

    // The axes' origins, scales and last buckets in lanes 0 and 2 (x) and 1 and 3 (y).
    __m128 origin_ = _mm_setzero_ps();
    __m128 scale_ = _mm_setzero_ps();
    __m128 last_ = _mm_setzero_ps();
    LaneConstants lanes_;
#endif
    const float* warp_ = nullptr;
    const float* diff_ = nullptr;
    int32_t rows_ = 0;
    int32_t cols_ = 0;
    bool scan_ = false;
    Axis x_;
    Axis y_;
    // Cell row r: the highest top and the lowest bottom of its cells' boxes.
    float rowTop_[kCellRows];
    float rowBottom_[kCellRows];
    // y bucket k: the cell rows [first, end) of rowSpan_[k] that may hold its points; without SSE2, within cell row
    // r, x bucket k: the cells of colSpan_[r][k] (with SSE2 a row's boxes are tested four at a time instead).
    Span rowSpan_[kBuckets];
#if !defined(__SSE2__)
    Span colSpan_[kCellRows][kBuckets];
#endif
    // The box of every cell, as the cell test forms it.
#if defined(__SSE2__)
    // The boxes of each cell row as four lanes of its cells: minX, minY, -maxX, -maxY; past the row's last cell
    // NaN to the end of its group of four (no box there holds a point).
    alignas(16) float boxRows_[kCellRows][4][kCellCols + 1];
    // Cell row r's groups of four cells: the least minX and the largest maxX of group g's boxes; NaN past the
    // row's groups.
    static constexpr int32_t kGroups = (kCellCols + 1) / 4;
    static_assert(kGroups == 8, "two vectors of group extents a row");
    alignas(16) float groupLo_[kCellRows][kGroups];
    alignas(16) float groupHi_[kCellRows][kGroups];
    // Cell (r, c)'s clear box: (max(minX, x), max(minY, y), -maxX, -maxY), x the largest maxX of the boxes left of
    // it in its row, y the largest maxY of the boxes in the rows above. Every box before the cell in
    // FindIndexed's order lies left of x or above y, so a point strictly inside the clear box is in the cell's
    // box and in none before it: the cell is its first box holder. Past each row's cells a box of NaN. Four floats
    // a cell, at 4 * Cell(r, c).
    alignas(16) float clearLanes_[kCellRows * (kCellCols + 1) * 4];
#else
    CellBox box_[kCellRows][kCellCols];
#endif
};

// The searches of the last grids this thread indexed, each with a copy of the grid points it was built from: a
// call on a grid whose points are equal bit for bit to one of them reuses its search instead of building it again
// (the raw-rotation filter warps both frames' points through one OIS grid; a window frame's OIS grid of one frame
// is often the grid of the same camera frame in the frame before). The least recently used entry is rebuilt.
// Whether rows 0 to n - 1 of two grids laid out as the warp arrays hold the same m points, bit for bit.
bool SameGridRows(const float* a, const float* b, int32_t n, int32_t m) {
#if defined(__SSE2__)
    // Inline, two points a step and the odd last point by a 64-bit compare: a row is a few hundred bytes, too
    // short for a library compare's call.
    const size_t pairs = static_cast<size_t>(m) / 2;
    const bool odd = (m & 1) != 0;
    for (int32_t r = 0; r < n; ++r) {
        const float* x = a + Index(r, 0);
        const float* y = b + Index(r, 0);
        __m128i same = _mm_set1_epi32(-1);
        for (size_t k = 0; k < pairs; ++k) {
            same = _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x + 4 * k)),
                                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 4 * k))));
        }
        if (odd) {
            same =
                _mm_and_si128(same, _mm_cmpeq_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(x + 4 * pairs)),
                                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(y + 4 * pairs))));
        }
        if (_mm_movemask_epi8(same) != 0xFFFF) {
            return false;
        }
    }
    return true;
#else
    for (int32_t r = 0; r < n; ++r) {
        if (std::memcmp(a + Index(r, 0), b + Index(r, 0), sizeof(float) * 2 * m) != 0) {
            return false;
        }
    }
    return true;
#endif
}

class SearchCache {
  public:
    // stamp: the kept entry's build stamp, 0 for a search that keeps no entry. Stamps are never given twice, so
    // two calls with one stamp have grid points equal bit for bit over their frame's rows and columns.
    const CellSearch& For(const WarpGridFrame& frame, const float* warp, const float* diff, size_t points,
                          uint64_t& stamp) {
        const int32_t n = Rows(frame);
        const int32_t m = Cols(frame);
        const bool indexed = n > 1 && m > 1 && points >= CellSearch::kIndexMinPoints;
        // A search without an index costs nothing to build and keeps no entry.
        if (!indexed) {
            plain_.Build(frame, warp, diff, points);
            stamp = 0;
            return plain_;
        }
        ++clock_;
        for (Entry& e : entries_) {
            if (e.valid && n == e.n && m == e.m && SameGridRows(e.points, warp, n, m)) {
                e.used = clock_;
                e.search.Rebind(warp, diff);
                stamp = e.stamp;
                return e.search;
            }
        }
        Entry* slot = &entries_[0];
        for (Entry& e : entries_) {
            if (!e.valid) {
                slot = &e;
                break;
            }
            slot = e.used < slot->used ? &e : slot;
        }
        slot->search.Build(frame, warp, diff, points);
        slot->valid = true;
        slot->used = clock_;
        slot->n = n;
        slot->m = m;
        slot->stamp = ++stamps_;
        for (int32_t r = 0; r < n; ++r) {
            std::copy_n(warp + Index(r, 0), 2 * m, slot->points + Index(r, 0));
        }
        stamp = slot->stamp;
        return slot->search;
    }

  private:
    static constexpr int kEntries = 4;
    struct Entry {
        CellSearch search;
        bool valid = false;
        int32_t n = 0;
        int32_t m = 0;
        uint64_t used = 0;
        uint64_t stamp = 0;
        float points[kWarpGridFloats];
    };

    Entry entries_[kEntries];
    CellSearch plain_;
    uint64_t clock_ = 0;
    uint64_t stamps_ = 0;
};

const CellSearch& SearchFor(const WarpGridFrame& frame, const float* warp, const float* diff, size_t points,
                            uint64_t& stamp) {
    thread_local SearchCache cache;
    return cache.For(frame, warp, diff, points, stamp);
}

// The cell searches' results of the last point lists warped cell by cell, each with the stamp of the kept search
// it took (which stands for that search's copy of the grid points) and copies of its displacements and points. A
// point's search result depends on these alone, so a later warp through arrays bit-equal to an entry's takes a
// bit-equal point's recorded result instead of searching again: the intake warps a pair's two point lists through
// a frame's OIS grid, and the feature warp warps the same lists, or the pairs of them it kept, in their order,
// through the same grid in that frame or the next. The oldest entry is written over.
class SearchMemo {
  public:
    // Calls of fewer points are neither recorded nor looked up.
    static constexpr size_t kMinPoints = CellSearch::kIndexMinPoints;

    struct Entry {
        bool valid = false;
        int32_t n = 0;
        int32_t m = 0;
        size_t count = 0;
        uint64_t written = 0;
        uint64_t search = 0;  // the kept search's stamp
        float diff[kWarpGridFloats];
        FeaturePoint points[kWarpMaxPoints];
        FeaturePoint results[kWarpMaxPoints];
        bool found[kWarpMaxPoints];
    };

    // The entry to record a call of count points in, through the kept search of this stamp (nonzero) and these
    // displacements (copied; the entry marked valid; the caller writes the points and their results).
    Entry& Record(const WarpGridFrame& frame, uint64_t search, const float* diff, size_t count) {
        Entry* slot = &entries_[0];
        for (Entry& e : entries_) {
            if (!e.valid) {
                slot = &e;
                break;
            }
            slot = e.written < slot->written ? &e : slot;
        }
        slot->n = Rows(frame);
        slot->m = Cols(frame);
        slot->count = count;
        slot->written = ++clock_;
        slot->valid = true;
        slot->search = search;
        for (int32_t r = 0; r < slot->n; ++r) {
            std::copy_n(diff + Index(r, 0), 2 * slot->m, slot->diff + Index(r, 0));
        }
        return *slot;
    }

    // An entry recorded through the kept search of this stamp (nonzero) with displacements bit-equal to these
    // over the frame's grid that holds the call's first point, or nullptr (two calls on one grid are most often
    // two lists). Any such entry gives the same results; the first point is looked for among the first few
    // recorded points of every such entry before any of them is scanned in full (a kept list starts where its
    // recorded one does, or a few pairs later, and the entry of the other list on the grid holds it nowhere),
    // and an entry's displacements are compared only once it holds the point.
    const Entry* Lookup(const WarpGridFrame& frame, uint64_t search, const float* diff,
                        const FeaturePoint& first) const {
        const int32_t n = Rows(frame);
        const int32_t m = Cols(frame);
        const Entry* same[kEntries];
        int sameCount = 0;
        for (const Entry& e : entries_) {
            if (e.valid && e.search == search && e.n == n && e.m == m) {
                same[sameCount++] = &e;
            }
        }
        // Per entry: displacements not compared yet (0), equal (1), other (2).
        int diffSame[kEntries] = {};
        const auto sameDiff = [&](int k) {
            if (diffSame[k] == 0) {
                diffSame[k] = SameGridRows(same[k]->diff, diff, n, m) ? 1 : 2;
            }
            return diffSame[k] == 1;
        };
        const uint64_t want = Bits(first);
        for (int k = 0; k < sameCount; ++k) {
            if (HoldsIn(*same[k], want, 0, std::min(same[k]->count, kNearFirst)) && sameDiff(k)) {
                return same[k];
            }
        }
        for (int k = 0; k < sameCount; ++k) {
            if (HoldsIn(*same[k], want, kNearFirst, same[k]->count) && sameDiff(k)) {
                return same[k];
            }
        }
        return nullptr;
    }

    // The bits of a point.
    static uint64_t Bits(const FeaturePoint& p) {
        uint64_t b;
        std::memcpy(&b, &p, sizeof(b));
        return b;
    }

  private:
    static constexpr int kEntries = 4;

    // Recorded points looked at for a call's first point before any entry is scanned in full.
    static constexpr size_t kNearFirst = 8;

    // Whether one of the entry's points [from, to) has the bits want.
    static bool HoldsIn(const Entry& e, uint64_t want, size_t from, size_t to) {
        for (size_t j = from; j < to; ++j) {
            if (Bits(e.points[j]) == want) {
                return true;
            }
        }
        return false;
    }

    Entry entries_[kEntries];
    uint64_t clock_ = 0;
};

SearchMemo& Memo() {
    thread_local SearchMemo memo;
    return memo;
}

// Walks an entry's points beside a call's: a call point takes the first recorded point bit-equal to it after the
// last one taken (the call's list is most often the recorded one or a subsequence of it). The points passed over
// by searches that find nothing are counted; past a budget of twice the recorded count the walk gives up.
class MemoWalk {
  public:
    explicit MemoWalk(const SearchMemo::Entry* e) : e_(e), budget_(e != nullptr ? 2 * e->count : 0) {}

    // Whether p has a recorded result; k its index.
    bool Take(const FeaturePoint& p, size_t& k) {
        if (e_ == nullptr) {
            return false;
        }
        const uint64_t want = SearchMemo::Bits(p);
        for (size_t j = next_; j < e_->count; ++j) {
            if (SearchMemo::Bits(e_->points[j]) == want) {
                k = j;
                next_ = j + 1;
                return true;
            }
        }
        const size_t passed = e_->count - next_;
        if (passed >= budget_) {
            e_ = nullptr;
        } else {
            budget_ -= passed;
        }
        return false;
    }

    // Takes the leading points of p[0, n) that are bit-equal to the recorded points from the last one taken on,
    // each as Take would take it (the first bit-equal point after the last one taken is the next one), their
    // flags and results copied into found and res; the number taken. The copies go point by point beside the
    // comparisons: the runs are short (a kept list is the recorded one with pairs left out), too short for a
    // library copy's call.
    size_t TakeRun(const FeaturePoint* p, size_t n, bool* found, FeaturePoint* res) {
        if (e_ == nullptr) {
            return 0;
        }
        const size_t room = std::min(n, e_->count - next_);
        const FeaturePoint* kept = e_->points + next_;
        const bool* keptFound = e_->found + next_;
        const FeaturePoint* keptResults = e_->results + next_;
        size_t run = 0;
#if defined(__SSE2__)
        // Four points a step while all four are the recorded ones (two compares, one test), then two: their 16
        // bytes compared at once, the two results copied by one load and store.
        static_assert(sizeof(FeaturePoint) == 8, "two floats a point");
        for (; run + 4 <= room; run += 4) {
            const __m128i lo = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + run)));
            const __m128i hi = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run + 2)),
                                               _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + run + 2)));
            if (_mm_movemask_epi8(_mm_and_si128(lo, hi)) != 0xFFFF) {
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(res + run),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptResults + run)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(res + run + 2),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptResults + run + 2)));
            uint32_t flags;
            std::memcpy(&flags, keptFound + run, sizeof(flags));
            std::memcpy(found + run, &flags, sizeof(flags));
        }
        for (; run + 2 <= room; run += 2) {
            const __m128i call = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + run));
            const __m128i rec = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kept + run));
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(call, rec)) != 0xFFFF) {
                break;
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(res + run),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(keptResults + run)));
            uint16_t flags;
            std::memcpy(&flags, keptFound + run, sizeof(flags));
            std::memcpy(found + run, &flags, sizeof(flags));
        }
#endif
        while (run < room && SearchMemo::Bits(p[run]) == SearchMemo::Bits(kept[run])) {
            found[run] = keptFound[run];
            res[run] = keptResults[run];
            ++run;
        }
        next_ += run;
        return run;
    }

  private:
    const SearchMemo::Entry* e_;
    size_t budget_;
    size_t next_ = 0;
};

// The first index in [i, n) whose flag is false, or n; the flags are 0 or 1, and sixteen (or eight) set ones pass in
// one step.
size_t NextUnplaced(const bool* found, size_t i, size_t n) {
    static_assert(sizeof(bool) == 1, "a flag a byte");
#if defined(__SSE2__)
    const __m128i ones = _mm_set1_epi8(1);
    for (; i + 16 <= n; i += 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(found + i));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, ones)) != 0xFFFF) {
            break;
        }
    }
#endif
    constexpr uint64_t kAllSet = 0x0101010101010101u;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, found + i, sizeof(eight));
        if (eight != kAllSet) {
            break;
        }
    }
    while (i < n && found[i]) {
        ++i;
    }
    return i;
}

// A point-major warp's lists: whether each point's search placed it (its result is written into the call's
// out), and the points it searches with their results.
struct PointLists {
    bool found[kWarpMaxPoints];
    size_t at[kWarpMaxPoints];
    FeaturePoint points[kWarpMaxPoints];
    FeaturePoint searchResults[kWarpMaxPoints];
    bool searchFound[kWarpMaxPoints];
};

// A kept search one call took (stamp nonzero), for a call after it through the same arrays with nothing written
// to them in between: SearchFor would compare the grid again and return the same search, most recently used.
struct TakenSearch {
    const CellSearch* search = nullptr;
    uint64_t stamp = 0;
    int32_t n = 0;
    int32_t m = 0;
    const float* warp = nullptr;
    const float* diff = nullptr;
};

// Each point takes its first cell; points in no cell keep out's value. taken, where given, offers the search an
// earlier call took through the same unchanged arrays and receives this call's.
void BackwardCellMajor(const WarpGridFrame& frame, const float* warp, const float* diff,
                       const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out,
                       TakenSearch* taken = nullptr) {
    ScopedGridSearchTimer timer;
    if (warp == nullptr || diff == nullptr) {
        EIS_LOGE("warp arrays are nullptr");
        return;
    }
    size_t count = HandledCount(points, out);
    uint64_t stamp = 0;
    const CellSearch* found = nullptr;
    if (taken != nullptr && taken->stamp != 0 && count >= CellSearch::kIndexMinPoints && taken->n == Rows(frame) &&
        taken->m == Cols(frame) && taken->warp == warp && taken->diff == diff) {
        found = taken->search;
        stamp = taken->stamp;
    } else {
        found = &SearchFor(frame, warp, diff, count, stamp);
        if (taken != nullptr) {
            *taken = TakenSearch{found, stamp, Rows(frame), Cols(frame), warp, diff};
        }
    }
    const CellSearch& search = *found;
    if (count < SearchMemo::kMinPoints || stamp == 0) {
        for (size_t i = 0; i < count; ++i) {
            FeaturePoint res;
            if (search.Find(points[i], res)) {
                out[i] = res;
            }
        }
        return;
    }
    SearchMemo::Entry& memo = Memo().Record(frame, stamp, diff, count);
    std::copy_n(points.data(), count, memo.points);
    if (search.Indexed()) {
        search.FindAll(memo.points, count, memo.results, memo.found);
    } else {
        for (size_t i = 0; i < count; ++i) {
            memo.found[i] = search.Find(points[i], memo.results[i]);
        }
    }
    // Runs of placed points between the flag tests, two points a step; the others keep out's value. A run is
    // copied backwards where out lies a little past the results modulo 4 KB: a forward copy's loads would then
    // meet the low address bits of its own stores just made and wait for them (the lists do not overlap, so
    // either order leaves the same points).
    FeaturePoint* to = out.data();
    const bool backwards =
        ((reinterpret_cast<uintptr_t>(to) - reinterpret_cast<uintptr_t>(memo.results)) & 4095u) < 2048u;
    for (size_t i = 0; i < count; ++i) {
        const size_t end = NextUnplaced(memo.found, i, count);
        if (backwards) {
            size_t j = end;
#if defined(__SSE2__)
            for (; j >= i + 2; j -= 2) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j - 2),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(memo.results + j - 2)));
            }
#endif
            for (; j > i; --j) {
                to[j - 1] = memo.results[j - 1];
            }
            i = end;
            continue;
        }
#if defined(__SSE2__)
        for (; i + 2 <= end; i += 2) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(memo.results + i)));
        }
#endif
        for (; i < end; ++i) {
            to[i] = memo.results[i];
        }
    }
}

// Each point takes its first cell; a point in no cell is extrapolated.
void BackwardPointMajor(const WarpGridFrame& frame, const WarpParam& param, bool useGyro,
                        const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    const float* warp = useGyro ? param.gyroBlockWarp : param.oisBlockWarp;
    const float* diff = useGyro ? param.gyroBlockDiff : param.oisBlockDiff;
    if (warp == nullptr || diff == nullptr) {
        EIS_LOGE("warp arrays are nullptr");
        return;
    }
    size_t count = HandledCount(points, out);
    // The search is taken even when the memo holds every point: it keeps the grid's search among the kept ones
    // for the next frame's warps through it.
    uint64_t stamp = 0;
    const CellSearch& search = SearchFor(frame, warp, diff, count, stamp);
    const SearchMemo::Entry* memo =
        count >= SearchMemo::kMinPoints && stamp != 0 ? Memo().Lookup(frame, stamp, diff, points[0]) : nullptr;
    MemoWalk walk(memo);
    // Every point's search result first, written straight into out (a point the search does not place is
    // written below): the memo's, or the search's for the points gathered from the rest.
    thread_local PointLists lists;
    FeaturePoint* res = out.data();
    if (memo == nullptr) {
        if (search.Indexed()) {
            search.FindAll(points.data(), count, res, lists.found);
        } else {
            for (size_t i = 0; i < count; ++i) {
                lists.found[i] = search.Find(points[i], res[i]);
            }
        }
    } else {
        size_t searched = 0;
        for (size_t i = 0; i < count; ++i) {
            // A run of points that are the recorded ones in turn takes their results in one pass.
            const size_t run = walk.TakeRun(points.data() + i, count - i, lists.found + i, res + i);
            if (run > 0) {
                i += run - 1;
                continue;
            }
            size_t k = 0;
            if (walk.Take(points[i], k)) {
                lists.found[i] = memo->found[k];
                res[i] = memo->results[k];
            } else {
                lists.at[searched] = i;
                lists.points[searched++] = points[i];
            }
        }
        if (searched > 0) {
            if (search.Indexed()) {
                search.FindAll(lists.points, searched, lists.searchResults, lists.searchFound);
            } else {
                for (size_t j = 0; j < searched; ++j) {
                    lists.searchFound[j] = search.Find(lists.points[j], lists.searchResults[j]);
                }
            }
            for (size_t j = 0; j < searched; ++j) {
                lists.found[lists.at[j]] = lists.searchFound[j];
                res[lists.at[j]] = lists.searchResults[j];
            }
        }
    }
    for (size_t i = NextUnplaced(lists.found, 0, count); i < count; i = NextUnplaced(lists.found, i + 1, count)) {
        const FeaturePoint& p = points[i];
        if (Rows(frame) < 1 || Cols(frame) < 1) {
            out[i] = p;  // no grid: no displacement
            continue;
        }
        int32_t r0 = 0, c0 = 0, r1 = 0, c1 = 0, r2 = 0, c2 = 0;
        DetermineThreePointsForExtrap(frame, param, r0, c0, r1, c1, r2, c2, p, useGyro);
        Pt a = At(warp, r0, c0), b = At(warp, r1, c1), cc = At(warp, r2, c2);
        Pt pp = {p.x, p.y};
        float w[3] = {Area(b, cc, pp), Area(a, cc, pp), Area(a, b, pp)};
        Pt d[3] = {At(diff, r0, c0), At(diff, r1, c1), At(diff, r2, c2)};
        out[i] = Interpolate(p, d, w);
        if (useGyro) {
            EIS_LOGD(SWITCH_GENERAL,
                     "Gyro Extrap, indexes are %d, %d, %d, %d, %d, %d, warp grids (%f, %f),(%f, %f),(%f, %f), ref "
                     "(%f, %f)",
                     r0, c0, r1, c1, r2, c2, a.x, a.y, b.x, b.y, cc.x, cc.y, p.x, p.y);
            EIS_LOGD(SWITCH_GENERAL, "Gyro Mesh, Extrapolation is needed for point[%d]: (%f, %f), warpped: (%f, %f)",
                     static_cast<int>(i), p.x, p.y, out[i].x, out[i].y);
        } else {
            EIS_LOGD(SWITCH_GENERAL,
                     "Ois Extrap,indexes:%d,%d,%d,%d,%d,%d,warp grids(%f,%f),(%f,%f),(%f,%f),ref(%f,%f)", r0, c0, r1,
                     c1, r2, c2, a.x, a.y, b.x, b.y, cc.x, cc.y, p.x, p.y);
            EIS_LOGD(SWITCH_GENERAL, "Ois Mesh, Extrapolation is needed for point[%d]: (%f, %f), warpped: (%f, %f)",
                     static_cast<int>(i), p.x, p.y, out[i].x, out[i].y);
        }
    }
}

// One grid point at index i of the three grids: its displacement, reference position and warped position.
void StoreGridPoint(int32_t i, float x, float y, float dx, float dy, float* diff, float* ref, float* warped) {
    diff[i] = dx;
    diff[i + 1] = dy;
    ref[i] = x;
    ref[i + 1] = y;
    warped[i] = x + dx;
    warped[i + 1] = y + dy;
}

// Row r of a list of rows, or nullptr where the list is shorter or the row holds fewer than minLen values.
auto ListRows(const std::vector<std::vector<float>>& rows, size_t minLen) {
    return [&rows, minLen](int32_t r) -> const float* {
        return static_cast<size_t>(r) < rows.size() && rows[r].size() >= minLen ? rows[r].data() : nullptr;
    };
}

// WarpDisplacement, inlined into the gyro grid's loop.
inline void Displacement(const WarpGridFrame& frame, float x, float y, const float* h, float& dx, float& dy,
                         bool* nonFinite) {
    float z = h[6] * x + h[7] * y + h[8];
    float ux = (h[0] * x + h[1] * y + h[2]) / z - x;
    float uy = (h[3] * x + h[4] * y + h[5]) / z - y;
    bool bad = !std::isfinite(ux) || !std::isfinite(uy);
    if (bad) {
        ux = 0.0f;
        uy = 0.0f;
    }
    if (nonFinite != nullptr) {
        *nonFinite = bad;
    }
    dx = ClipValueInline(RoundToSixteenth(ux), -static_cast<float>(frame.padLeft), static_cast<float>(frame.padRight));
    dy = ClipValueInline(RoundToSixteenth(uy), -static_cast<float>(frame.padTop), static_cast<float>(frame.padBottom));
}

// Reference x of every grid column and y of every grid row, formed once per grid: WarpGridRefX's and
// WarpGridRefY's integer arithmetic with the cell size and the overhang formed once.
void GridRefs(const WarpGridFrame& frame, float* refX, float* refY) {
    const int64_t cellW = int64_t{1} << ClampCount(frame.cellExpH, 30);
    const int64_t overX = ((Cols(frame) - 1) * cellW - frame.srcWidth) / 2;
    for (int32_t c = 0; c < Cols(frame); ++c) {
        refX[c] = static_cast<float>(c * cellW - overX);
    }
    const int64_t cellH = int64_t{1} << ClampCount(frame.cellExpV, 30);
    const int64_t overY = ((Rows(frame) - 1) * cellH - frame.srcHeight) / 2;
    for (int32_t r = 0; r < Rows(frame); ++r) {
        refY[r] = static_cast<float>(r * cellH - overY);
    }
}

// What a gyro grid build reads: the frame's geometry and the homographies of the rows given (rows not given are
// zero), compared by their bits.
struct GridInputs {
    WarpGridFrame frame;
    uint32_t given;                   // bit r: row r given
    float rows[kWarpGridMaxRows][9];  // a row's gyro homography
};
static_assert(kWarpGridMaxRows <= 32, "a bit a row");
static_assert(offsetof(GridInputs, rows) == sizeof(WarpGridFrame) + sizeof(uint32_t), "inputs without padding");

// A grid built: its inputs and the displacements of the given rows' points (row r's prefix, two floats a column,
// packed at r times the prefix's length), with the build's count of non-finite displacements. The other two sets
// follow from them: a point's reference position is its column's x and its row's y, and its warped position their
// sum with the displacement, as the build forms it.
struct KeptGrid {
    uint64_t stamp;  // 0: empty
    int32_t nonFinite;
    GridInputs in;
    float diffs[kWarpGridMaxRows * kWarpGridRowFloats];  // the given rows' prefixes, one after another
};

// The last three gyro grids built on this thread: a window frame's grids are built in one frame and again in the
// next from the same rows. A build whose inputs are equal bit for bit to a kept grid's writes that grid's points
// from its displacements; the least recently used is replaced.
struct KeptGrids {
    static constexpr int kKept = 3;
    uint64_t clock;
    KeptGrid grids[kKept];
};

KeptGrids* ThreadKeptGrids() {
    thread_local const std::unique_ptr<KeptGrids> kept(new (std::nothrow) KeptGrids());
    return kept.get();
}

bool FloatsDisjoint(const float* a, size_t na, const float* b, size_t nb) {
    const uintptr_t ua = reinterpret_cast<uintptr_t>(a);
    const uintptr_t ub = reinterpret_cast<uintptr_t>(b);
    return ua + sizeof(float) * na <= ub || ub + sizeof(float) * nb <= ua;
}

// n floats from src to dst, arrays that do not overlap: short row copies, inline (a library copy of a length the
// compiler knows to be a multiple of eight bytes becomes rep movsq, slow for these lengths).
inline void CopyFloats(float* dst, const float* src, int32_t n) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 4 <= n; i += 4) {
        _mm_storeu_ps(dst + i, _mm_loadu_ps(src + i));
    }
    if (i + 2 <= n) {
        _mm_storel_pi(reinterpret_cast<__m64*>(dst + i), _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(src + i)));
        i += 2;
    }
#endif
    for (; i < n; ++i) {
        dst[i] = src[i];
    }
}

// The given rows' displacements (prefixes of `floats`) into a kept grid's packed rows.
void KeepGivenRows(float* packed, const float* diff, uint32_t given, int32_t rows, int32_t floats) {
    for (int32_t r = 0; r < rows; ++r) {
        if ((given >> r & 1u) != 0) {
            CopyFloats(packed + r * floats, diff + Index(r, 0), floats);
        }
    }
}

// A kept grid's given rows into the three sets (displacements, reference points, warped points): the reference
// point of column c of row r is (refX[c], refY[r]), the warped point the reference plus the displacement.
void WriteGivenRows(float* const (&sets)[3], const float* packed, const float* refX, const float* refY, uint32_t given,
                    int32_t rows, int32_t cols) {
    const int32_t floats = 2 * cols;
    for (int32_t r = 0; r < rows; ++r) {
        if ((given >> r & 1u) == 0) {
            continue;
        }
        const float* d = packed + r * floats;
        float* diff = sets[0] + Index(r, 0);
        float* ref = sets[1] + Index(r, 0);
        float* warped = sets[2] + Index(r, 0);
        int32_t c = 0;
#if defined(__SSE2__)
        // Two points a vector: (x, y) pairs of two columns.
        const __m128 y = _mm_set1_ps(refY[r]);
        for (; c + 2 <= cols; c += 2) {
            const __m128 x = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(refX + c)));
            const __m128 xy = _mm_unpacklo_ps(x, y);
            const __m128 v = _mm_loadu_ps(d + 2 * c);
            _mm_storeu_ps(diff + 2 * c, v);
            _mm_storeu_ps(ref + 2 * c, xy);
            _mm_storeu_ps(warped + 2 * c, _mm_add_ps(xy, v));
        }
#endif
        for (; c < cols; ++c) {
            const float dx = d[2 * c];
            const float dy = d[2 * c + 1];
            diff[2 * c] = dx;
            diff[2 * c + 1] = dy;
            ref[2 * c] = refX[c];
            ref[2 * c + 1] = refY[r];
            warped[2 * c] = refX[c] + dx;
            warped[2 * c + 1] = refY[r] + dy;
        }
    }
}

// Runs build() (which writes the grid of rowAt's rows into sets and returns its non-finite count), or writes a
// kept grid of the same inputs; returns the count. Arrays that overlap each other or a row build uncached.
template <typename RowAt, typename Build>
int KeptOrBuilt(const WarpGridFrame& frame, RowAt rowAt, float* const (&sets)[3], Build build) {
    const int32_t n = Rows(frame);
    const int32_t floats = 2 * Cols(frame);
    KeptGrids* kept = ThreadKeptGrids();
    if (kept == nullptr || n == 0 || floats == 0) {
        return build();
    }
    const size_t extent = static_cast<size_t>(Index(n - 1, 0) + floats);
    bool disjoint = FloatsDisjoint(sets[0], extent, sets[1], extent) &&
                    FloatsDisjoint(sets[0], extent, sets[2], extent) && FloatsDisjoint(sets[1], extent, sets[2], extent);
    // The inputs of rows 0 to n - 1 only: equal frames have equal row counts.
    GridInputs in;
    in.frame = frame;
    in.given = 0;
    for (int32_t r = 0; r < n && disjoint; ++r) {
        float* key = in.rows[r];
        std::fill_n(key, 9, 0.0f);
        const float* row = rowAt(r);
        if (row == nullptr) {
            continue;
        }
        for (const float* a : sets) {
            disjoint = disjoint && FloatsDisjoint(a, extent, row, 9);
        }
        in.given |= uint32_t{1} << r;
        std::copy_n(row, 9, key);
    }
    if (!disjoint) {
        return build();
    }
    const size_t inputBytes = offsetof(GridInputs, rows) + sizeof(in.rows[0]) * static_cast<size_t>(n);
    KeptGrid* oldest = &kept->grids[0];
    for (KeptGrid& g : kept->grids) {
        if (g.stamp != 0 && std::memcmp(&g.in, &in, inputBytes) == 0) {
            float refX[kWarpGridMaxCols];
            float refY[kWarpGridMaxRows];
            GridRefs(frame, refX, refY);
            WriteGivenRows(sets, g.diffs, refX, refY, in.given, n, Cols(frame));
            g.stamp = ++kept->clock;
            return g.nonFinite;
        }
        oldest = g.stamp < oldest->stamp ? &g : oldest;
    }
    const int nonFinite = build();
    std::memcpy(&oldest->in, &in, inputBytes);
    oldest->nonFinite = nonFinite;
    KeepGivenRows(oldest->diffs, sets[0], in.given, n, floats);
    oldest->stamp = ++kept->clock;
    return nonFinite;
}

// A set's three arrays: 0 the gyro arrays, 1 the OIS arrays.
void SetArrays(const WarpParam& warp, int set, float* (&out)[3]) {
    out[0] = set == 0 ? warp.gyroBlockRef : warp.oisBlockRef;
    out[1] = set == 0 ? warp.gyroBlockWarp : warp.oisBlockWarp;
    out[2] = set == 0 ? warp.gyroBlockDiff : warp.oisBlockDiff;
}

// Zero-fills floats [from, floats) of row r of three arrays.
void FillRowTail(float* const (&arrays)[3], int32_t r, int32_t from, int32_t floats) {
    if (from < floats) {
        for (float* a : arrays) {
            std::fill_n(a + Index(r, 0) + from, floats - from, 0.0f);
        }
    }
}

// The span from the first of the six arrays' starts to the last one's end: a row outside it lies in none. Empty
// when made without arrays.
struct ArraysSpan {
    ArraysSpan() = default;
    explicit ArraysSpan(const WarpParam& warp) {
        for (const float* a : {warp.gyroBlockRef, warp.gyroBlockWarp, warp.gyroBlockDiff, warp.oisBlockRef,
                               warp.oisBlockWarp, warp.oisBlockDiff}) {
            const uintptr_t u = reinterpret_cast<uintptr_t>(a);
            low = a != nullptr ? std::min(low, u) : low;
            high = a != nullptr ? std::max(high, u + sizeof(float) * static_cast<size_t>(std::max(warp.blockNum, 0)))
                                : high;
        }
    }
    // Whether the floats of row (not null) reach into the span.
    bool Meets(const float* row, size_t floats) const {
        const uintptr_t u = reinterpret_cast<uintptr_t>(row);
        return u < high && u + sizeof(float) * floats > low;
    }
    uintptr_t low = std::numeric_limits<uintptr_t>::max();
    uintptr_t high = 0;
};

// Before a build from row pointers: a row that may lie in the six arrays would read them before their held-back
// fill, so the fill is done first. (Rows of a list are storage of their own: never in the arrays.)
template <typename RowAt>
void FillHeldIfRowsInArrays(WarpParam& warp, const WarpGridFrame& frame, RowAt rowAt, size_t rowFloats) {
    if (warp.heldRows[0] == 0 && warp.heldRows[1] == 0) {
        return;
    }
    const ArraysSpan span(warp);
    for (int32_t r = 0; r < Rows(frame); ++r) {
        const float* row = rowAt(r);
        if (row != nullptr && span.Meets(row, rowFloats)) {
            warp.EndGridRebuild();
            return;
        }
    }
}

// After a build of a set: the held rows' zeros, but where the build wrote (rowAt's rows, two floats a column).
template <typename RowAt>
void FillHeldAround(WarpParam& warp, int set, const WarpGridFrame& frame, RowAt rowAt) {
    const int32_t rows = warp.heldRows[set];
    const int32_t floats = warp.heldRowFloats[set];
    warp.heldRows[set] = 0;
    warp.heldRowFloats[set] = 0;
    if (rows <= 0 || floats <= 0) {
        return;
    }
    float* arrays[3];
    SetArrays(warp, set, arrays);
    const int32_t built = std::min(rows, Rows(frame));
    const int32_t kept = std::min(2 * Cols(frame), floats);
    int32_t r = 0;
    // Mostly every held row is written again in full: nothing to fill.
    while (kept == floats && r < built && rowAt(r) != nullptr) {
        ++r;
    }
    for (; r < rows; ++r) {
        FillRowTail(arrays, r, r < built && rowAt(r) != nullptr ? kept : 0, floats);
    }
}

template <typename RowAt>
void FormOisGrid(const WarpGridFrame& frame, RowAt rowAt, WarpParam& warp) {
    float refX[kWarpGridMaxCols];
    float refY[kWarpGridMaxRows];
    GridRefs(frame, refX, refY);
    for (int32_t r = 0; r < Rows(frame); ++r) {
        const float* a = rowAt(r);
        if (a == nullptr) {
            continue;
        }
        float y = refY[r];
        for (int32_t c = 0; c < Cols(frame); ++c) {
            float x = refX[c];
            float dx = a[2] + a[0] * x + a[1] * y - x;
            float dy = a[5] + a[3] * x + a[4] * y - y;
            StoreGridPoint(Index(r, c), x, y, dx, dy, warp.oisBlockDiff, warp.oisBlockRef, warp.oisBlockWarp);
        }
    }
}

// What an OIS grid build of rowAt's rows into warp reads. Not held where a given row lies in one of the six arrays:
// the build may write such a row before it reads it.
template <typename RowAt>
WarpParam::OisGridInputs OisInputs(const WarpGridFrame& frame, RowAt rowAt, const WarpParam& warp,
                                   bool rowsMayBeInArrays) {
    WarpParam::OisGridInputs in;
    in.held = true;
    in.arrays[0] = warp.oisBlockDiff;
    in.arrays[1] = warp.oisBlockRef;
    in.arrays[2] = warp.oisBlockWarp;
    in.frame = frame;
    const ArraysSpan span = rowsMayBeInArrays ? ArraysSpan(warp) : ArraysSpan();
    for (int32_t r = 0; r < Rows(frame); ++r) {
        const float* row = rowAt(r);
        if (row == nullptr) {
            continue;
        }
        in.held = in.held && !span.Meets(row, 6);
        in.given |= uint32_t{1} << r;
        std::copy_n(row, 6, in.rows[r]);
    }
    return in;
}

// Whether warp's OIS arrays hold the grid of these inputs: the last OIS build read them bit for bit, into these
// arrays, and the gyro arrays (whose builds do not drop what is held) lie apart from them.
bool HoldsOisGrid(const WarpParam& warp, const WarpParam::OisGridInputs& in) {
    const WarpParam::OisGridInputs& held = warp.oisGridHeld;
    if (!held.held || !in.held || held.given != in.given ||
        std::memcmp(&held.frame, &in.frame, sizeof(WarpGridFrame)) != 0 ||
        !std::equal(std::begin(held.arrays), std::end(held.arrays), std::begin(in.arrays)) ||
        std::memcmp(held.rows, in.rows, sizeof(held.rows[0]) * static_cast<size_t>(Rows(in.frame))) != 0) {
        return false;
    }
    const size_t floats = static_cast<size_t>(std::max(warp.blockNum, 0));
    for (const float* o : held.arrays) {
        for (const float* g : {warp.gyroBlockRef, warp.gyroBlockWarp, warp.gyroBlockDiff}) {
            if (g != nullptr && !FloatsDisjoint(o, floats, g, floats)) {
                return false;
            }
        }
    }
    return true;
}

template <typename RowAt>
void BuildOisGrid(const WarpGridFrame& frame, RowAt rowAt, WarpParam& warp, bool rowsMayBeInArrays,
                  bool unlessHeld = false) {
    if (warp.oisBlockDiff == nullptr || warp.oisBlockRef == nullptr || warp.oisBlockWarp == nullptr) {
        EIS_LOGE("oisBlockDiff | oisBlockRef | oisBlockWarp is nullptr.");
        return;
    }
    warp.NoteWritten(1, Rows(frame), 2 * Cols(frame));
    if (rowsMayBeInArrays) {
        FillHeldIfRowsInArrays(warp, frame, rowAt, 6);
    }
    const WarpParam::OisGridInputs in = OisInputs(frame, rowAt, warp, rowsMayBeInArrays);
    // Built every time, unlike the gyro grid, unless the arrays hold it: a kept grid's copy (three arrays' rows,
    // read from outside the first-level cache) costs more than this build of a few products a point.
    if (!unlessHeld || !HoldsOisGrid(warp, in)) {
        FormOisGrid(frame, rowAt, warp);
    }
    warp.oisGridHeld = in;
    // Fills only outside what the build writes: what is held stays.
    FillHeldAround(warp, 1, frame, rowAt);
}

#if defined(__SSE2__)
// Displacement's operands of one grid row as lanes (the row's homography, applied at the row's y), with the pads'
// clip bounds.
struct GyroRowLanes : gridlanes::RowLanes {
    __m128 lowX, highX, lowY, highY;  // the pads' clip bounds

    GyroRowLanes(const WarpGridFrame& frame, const float* h, float yr)
        : RowLanes(h, yr, yr, true), lowX(_mm_set1_ps(-static_cast<float>(frame.padLeft))),
          highX(_mm_set1_ps(static_cast<float>(frame.padRight))), lowY(_mm_set1_ps(-static_cast<float>(frame.padTop))),
          highY(_mm_set1_ps(static_cast<float>(frame.padBottom))) {}
};

// Lanes clear in a four-bit mask.
inline int ClearLanes(int mask) {
    constexpr int kClear[16] = {4, 3, 3, 2, 3, 2, 2, 1, 3, 2, 2, 1, 2, 1, 1, 0};
    return kClear[mask & 0xF];
}

// Displacement and StoreGridPoint of four columns (reference x at refX) in the lanes of one vector each; false
// (nothing written) when a lane's rounding needs the library call, for the scalar form. Only the lanes in
// counted (a four-bit mask) add to the non-finite count: the others were written and counted before.
inline bool GyroPointLanes(const GyroRowLanes& k, const float* refX, float* diff, float* ref, float* warped,
                           int& nonFiniteCount, int counted) {
    using namespace gridlanes;
    const __m128 x = _mm_loadu_ps(refX);
    const __m128 z = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m6, x), k.m7y), k.m8);
    __m128 ux = _mm_sub_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m0, x), k.m1y), k.m2), z), x);
    __m128 uy = _mm_sub_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m3, x), k.m4y), k.m5), z), k.y);
    const __m128 good = _mm_and_ps(FiniteMask(ux), FiniteMask(uy));
    ux = _mm_and_ps(good, ux);
    uy = _mm_and_ps(good, uy);
    __m128 rx;
    __m128 ry;
    if (!RoundToSixteenth(ux, rx) || !RoundToSixteenth(uy, ry)) {
        return false;
    }
    nonFiniteCount += ClearLanes(_mm_movemask_ps(good) | (counted ^ 0xF));
    const __m128 dx = Clip(rx, k.lowX, k.highX);
    const __m128 dy = Clip(ry, k.lowY, k.highY);
    StoreGridLanes(ref, warped, diff, x, k.y, dx, dy);
    return true;
}
#endif

// The gyro grid of rowAt's rows into warp's gyro arrays; returns the count of non-finite displacements.
template <typename RowAt>
int FormGyroGrid(const WarpGridFrame& frame, RowAt rowAt, WarpParam& warp) {
    float refX[kWarpGridMaxCols];
    float refY[kWarpGridMaxRows];
    GridRefs(frame, refX, refY);
    int nonFiniteCount = 0;
    const int32_t cols = Cols(frame);
    for (int32_t r = 0; r < Rows(frame); ++r) {
        const float* h = rowAt(r);
        if (h == nullptr) {
            continue;
        }
        float y = refY[r];
        int32_t c = 0;
#if defined(__SSE2__)
        const GyroRowLanes lanes(frame, h, y);
        const auto group = [&](int32_t g, int counted) {
            const int32_t i = Index(r, g);
            return GyroPointLanes(lanes, refX + g, warp.gyroBlockDiff + i, warp.gyroBlockRef + i,
                                  warp.gyroBlockWarp + i, nonFiniteCount, counted);
        };
        while (c + 4 <= cols && group(c, 0xF)) {
            c += 4;
        }
        // A row's last points: its last four, overlapping the group before (those are written again, to the same
        // values, and not counted again).
        if (c + 4 > cols && c < cols && cols >= 4 && group(cols - 4, (0xF << (c - (cols - 4))) & 0xF)) {
            c = cols;
        }
#endif
        for (; c < cols; ++c) {
            float x = refX[c];
            float dx = 0.0f;
            float dy = 0.0f;
            bool nonFinite = false;
            Displacement(frame, x, y, h, dx, dy, &nonFinite);
            nonFiniteCount += nonFinite ? 1 : 0;
            StoreGridPoint(Index(r, c), x, y, dx, dy, warp.gyroBlockDiff, warp.gyroBlockRef, warp.gyroBlockWarp);
        }
    }
    return nonFiniteCount;
}

template <typename RowAt>
void BuildGyroGrid(const WarpGridFrame& frame, RowAt rowAt, WarpParam& warp, bool rowsMayBeInArrays) {
    if (warp.gyroBlockDiff == nullptr || warp.gyroBlockRef == nullptr || warp.gyroBlockWarp == nullptr) {
        EIS_LOGE("gyroBlockDiff | gyroBlockRef | gyroBlockWarp is nullptr.");
        return;
    }
    warp.NoteWritten(0, Rows(frame), 2 * Cols(frame));
    if (rowsMayBeInArrays) {
        FillHeldIfRowsInArrays(warp, frame, rowAt, 9);
    }
    float* const sets[3] = {warp.gyroBlockDiff, warp.gyroBlockRef, warp.gyroBlockWarp};
    const int nonFiniteCount =
        KeptOrBuilt(frame, rowAt, sets, [&]() { return FormGyroGrid(frame, rowAt, warp); });
    FillHeldAround(warp, 0, frame, rowAt);
    if (nonFiniteCount > 0) {
        EIS_LOGE("frame %d: %d grid displacements not finite, written as 0", static_cast<int>(warp.frameIdx),
                 nonFiniteCount);
    }
}

}  // namespace

WarpParam::~WarpParam() {
    delete[] gyroBlockWarp;
    delete[] gyroBlockDiff;
    delete[] gyroBlockRef;
    delete[] oisBlockWarp;
    delete[] oisBlockDiff;
    delete[] oisBlockRef;
}

bool WarpParam::CreateWarpParam() {
    size_t n = blockNum > 0 ? static_cast<size_t>(blockNum) : 0u;
    float** arrays[] = {&gyroBlockDiff, &gyroBlockRef, &gyroBlockWarp, &oisBlockDiff, &oisBlockRef, &oisBlockWarp};
    bool ok = n > 0;
    for (float** a : arrays) {
        if (*a == nullptr && n > 0) {
            *a = new (std::nothrow) float[n];
        }
        ok = ok && *a != nullptr;
    }
    if (!ok) {
        EIS_LOGE(
            "gyroBlockDiff | gyroBlockRef | gyroBlockWarp | oisBlockDiff | oisBlockRef | oisBlockWarp is nullptr.");
    }
    return ok;
}

void WarpParam::ResetWarpParam(int32_t frame) {
    frameIdx = frame;
    if (gyroBlockRef == nullptr || gyroBlockWarp == nullptr || gyroBlockDiff == nullptr || oisBlockRef == nullptr ||
        oisBlockWarp == nullptr || oisBlockDiff == nullptr || blockNum <= 0) {
        std::printf("Fail to reset param!\n");
        return;
    }
    size_t bytes = sizeof(float) * static_cast<size_t>(blockNum);
    struct Named {
        float* a;
        const char* name;
    } arrays[] = {{gyroBlockRef, "gyroBlockRef"}, {gyroBlockWarp, "gyroBlockWarp"}, {gyroBlockDiff, "gyroBlockDiff"},
                  {oisBlockRef, "oisBlockRef"},   {oisBlockWarp, "oisBlockWarp"},   {oisBlockDiff, "oisBlockDiff"}};
    bool cleared = true;
    for (const Named& n : arrays) {
        errno_t ret = memset_s(n.a, bytes, 0, bytes);
        if (ret != EOK) {
            EIS_LOGE("%s memset failed, code %d", n.name, ret);
            cleared = false;
        }
    }
    oisGridHeld.held = false;
    if (cleared) {
        for (int set = 0; set < 2; ++set) {
            writtenRows[set] = 0;
            writtenRowFloats[set] = 0;
            heldRows[set] = 0;
            heldRowFloats[set] = 0;
        }
    }
}

void WarpParam::ClearBuiltGrids(int32_t frame) {
    BeginGridRebuild(frame);
    EndGridRebuild();
}

void WarpParam::BeginGridRebuild(int32_t frame) {
    // Arrays of another size than the grid's, or missing ones, take the full reset (and its messages).
    if (blockNum != kWarpGridFloats || gyroBlockRef == nullptr || gyroBlockWarp == nullptr ||
        gyroBlockDiff == nullptr || oisBlockRef == nullptr || oisBlockWarp == nullptr || oisBlockDiff == nullptr) {
        ResetWarpParam(frame);
        return;
    }
    frameIdx = frame;
    // What was written is owed zeros, with what an earlier rebuild may still owe.
    for (int set = 0; set < 2; ++set) {
        heldRows[set] = std::max(heldRows[set], writtenRows[set]);
        heldRowFloats[set] = std::max(heldRowFloats[set], writtenRowFloats[set]);
        writtenRows[set] = 0;
        writtenRowFloats[set] = 0;
    }
}

void WarpParam::EndGridRebuild() {
    if (heldRows[1] > 0 && heldRowFloats[1] > 0) {
        oisGridHeld.held = false;
    }
    for (int set = 0; set < 2; ++set) {
        float* arrays[3];
        SetArrays(*this, set, arrays);
        if (blockNum == kWarpGridFloats && arrays[0] != nullptr && arrays[1] != nullptr && arrays[2] != nullptr) {
            for (int32_t r = 0; r < heldRows[set]; ++r) {
                FillRowTail(arrays, r, 0, heldRowFloats[set]);
            }
        }
        heldRows[set] = 0;
        heldRowFloats[set] = 0;
    }
}

void WarpParam::NoteWritten(int set, int32_t rows, int32_t rowFloats) {
    if (set < 0 || set > 1) {
        return;
    }
    writtenRows[set] = std::max(writtenRows[set], std::min(rows, kWarpGridMaxRows));
    writtenRowFloats[set] = std::max(writtenRowFloats[set], std::min(rowFloats, kWarpGridRowFloats));
}

float WarpGridRefX(const WarpGridFrame& frame, int32_t c) {
    // Integer arithmetic: the overhang halves truncate toward zero.
    int64_t cell = int64_t{1} << ClampCount(frame.cellExpH, 30);
    int64_t overhang = ((Cols(frame) - 1) * cell - frame.srcWidth) / 2;
    return static_cast<float>(c * cell - overhang);
}

float WarpGridRefY(const WarpGridFrame& frame, int32_t r) {
    int64_t cell = int64_t{1} << ClampCount(frame.cellExpV, 30);
    int64_t overhang = ((Rows(frame) - 1) * cell - frame.srcHeight) / 2;
    return static_cast<float>(r * cell - overhang);
}

void WarpDisplacement(const WarpGridFrame& frame, float x, float y, const float* h, float& dx, float& dy,
                      bool* nonFinite) {
    Displacement(frame, x, y, h, dx, dy, nonFinite);
}

void WarpBlockGrids(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp) {
    if (rows == nullptr) {
        EIS_LOGE("row homographies are nullptr");
        return;
    }
    BuildGyroGrid(
        frame, [rows](int32_t r) { return rows[r]; }, warp, true);
}

void WarpBlockGrids(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows, WarpParam& warp) {
    BuildGyroGrid(frame, ListRows(rows, 9), warp, false);
}

void WarpBlockGridSingle(const WarpGridFrame& frame, const float* point, const float* h, float* out) {
    bool nonFinite = false;
    WarpDisplacement(frame, point[0], point[1], h, out[0], out[1], &nonFinite);
    if (nonFinite) {
        EIS_LOGE("displacement of (%f, %f) not finite, written as 0", point[0], point[1]);
    }
}

void WarpPointsGridsOis(const WarpGridFrame& frame, const float* const* rows, WarpParam& warp) {
    if (rows == nullptr) {
        EIS_LOGE("row matrices are nullptr");
        return;
    }
    BuildOisGrid(
        frame, [rows](int32_t r) { return rows[r]; }, warp, true);
}

void WarpPointsGridsOis(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows, WarpParam& warp) {
    BuildOisGrid(frame, ListRows(rows, 6), warp, false);
}

void WarpPointsGridsOisUnlessHeld(const WarpGridFrame& frame, const std::vector<std::vector<float>>& rows,
                                  WarpParam& warp) {
    BuildOisGrid(frame, ListRows(rows, 6), warp, false, true);
}

namespace {

// Runs warp(in) with in never the vector being written: a call that warps in place reads a copy of the points.
template <typename Warp>
void WithDistinctInput(const std::vector<FeaturePoint>& points, const std::vector<FeaturePoint>& out, Warp warp) {
    if (&points == &out) {
        const std::vector<FeaturePoint> copy(points);
        warp(copy);
        return;
    }
    warp(points);
}

}  // namespace

bool JudgePointInTri(const float* warp, const float* diff, int32_t row, int32_t col, const FeaturePoint& p,
                     FeaturePoint& out) {
    return CellTest(warp, diff, row, col, p, out);
}

void WarpPointsInGridBackward(const WarpGridFrame& frame, const WarpParam& warp,
                              const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WithDistinctInput(points, out, [&](const std::vector<FeaturePoint>& in) {
        BackwardCellMajor(frame, warp.gyroBlockWarp, warp.gyroBlockDiff, in, out);
    });
}

void WarpPointsInGridBackwardOis(const WarpGridFrame& frame, const WarpParam& warp,
                                 const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WithDistinctInput(points, out, [&](const std::vector<FeaturePoint>& in) {
        BackwardCellMajor(frame, warp.oisBlockWarp, warp.oisBlockDiff, in, out);
    });
}

void WarpPointsInGridBackwardOisTwice(const WarpGridFrame& first, const WarpGridFrame& second, const WarpParam& warp,
                                      const std::vector<FeaturePoint>& firstPoints, std::vector<FeaturePoint>& firstOut,
                                      const std::vector<FeaturePoint>& secondPoints,
                                      std::vector<FeaturePoint>& secondOut) {
    TakenSearch taken;
    WithDistinctInput(firstPoints, firstOut, [&](const std::vector<FeaturePoint>& in) {
        BackwardCellMajor(first, warp.oisBlockWarp, warp.oisBlockDiff, in, firstOut, &taken);
    });
    WithDistinctInput(secondPoints, secondOut, [&](const std::vector<FeaturePoint>& in) {
        BackwardCellMajor(second, warp.oisBlockWarp, warp.oisBlockDiff, in, secondOut, &taken);
    });
}

void WarpPointsInGridBackward2(const WarpGridFrame& frame, const WarpParam& warp,
                               const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WithDistinctInput(points, out,
                      [&](const std::vector<FeaturePoint>& in) { BackwardPointMajor(frame, warp, true, in, out); });
}

void WarpPointsInGridBackward2Ois(const WarpGridFrame& frame, const WarpParam& warp,
                                  const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WithDistinctInput(points, out,
                      [&](const std::vector<FeaturePoint>& in) { BackwardPointMajor(frame, warp, false, in, out); });
}

void DetermineThreePointsForExtrap(const WarpGridFrame& frame, const WarpParam& warp, int32_t& row0, int32_t& col0,
                                   int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2, const FeaturePoint& p,
                                   bool useGyro) {
    const float* a = useGyro ? warp.gyroBlockWarp : warp.oisBlockWarp;
    int32_t n = Rows(frame);
    int32_t m = Cols(frame);
    row0 = col0 = row1 = col1 = row2 = col2 = 0;
    if (a == nullptr || n < 1 || m < 1) {
        return;
    }
    auto dist = [a, &p](int32_t r, int32_t c) {
        Pt q = At(a, r, c);
        return (q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y);
    };
    float best = kFarDistance;
    const int32_t boundaryRows[2] = {0, n - 1};
    for (int32_t r : boundaryRows) {
        for (int32_t c = 0; c < m; ++c) {
            float d = dist(r, c);
            if (d < best) {
                best = d;
                row0 = r;
                col0 = c;
            }
        }
    }
    float left = col0 > 0 ? dist(row0, col0 - 1) : kFarDistance;
    float right = col0 + 1 < m ? dist(row0, col0 + 1) : kFarDistance;
    row1 = row0;
    col1 = right <= left ? col0 + 1 : col0 - 1;
    col2 = col0;
    row2 = row0 == 0 ? row0 + 1 : row0 - 1;
    auto clamp = [](int32_t v, int32_t hi) { return v < 0 ? 0 : (v > hi ? hi : v); };
    row0 = clamp(row0, n - 1);
    row1 = clamp(row1, n - 1);
    row2 = clamp(row2, n - 1);
    col0 = clamp(col0, m - 1);
    col1 = clamp(col1, m - 1);
    col2 = clamp(col2, m - 1);
}

WarpGridFrame WarpGridFrameOf(const StbFrameInfo* frame) {
    if (frame == nullptr) {
        EIS_LOGE("frame is nullptr");
        return WarpGridFrame{};
    }
    return WarpGridFrame{frame->gyro_grid_hnum, frame->gyro_grid_wnum, frame->cgsize_exp_h, frame->cgsize_exp_v,
                         frame->srcWidth,       frame->srcHeight,      frame->padLeft,      frame->padRight,
                         frame->padTop,         frame->padBottom};
}

void WarpBlockGrids(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows,
                    const std::vector<float>& /*zoomMat*/, WarpParam& warp) {
    WarpBlockGrids(WarpGridFrameOf(frame), rows, warp);
}

void WarpBlockGridSingle(const StbFrameInfo* frame, const std::vector<float>& /*zoomMat*/, const float* point,
                         const std::vector<float>& h, float* out) {
    if (h.size() < 9 || point == nullptr || out == nullptr) {
        EIS_LOGE("homography or point missing");
        return;
    }
    WarpBlockGridSingle(WarpGridFrameOf(frame), point, h.data(), out);
}

void WarpPointsGridsOis(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows, WarpParam& warp) {
    WarpPointsGridsOis(WarpGridFrameOf(frame), rows, warp);
}

void WarpPointsGridsOisUnlessHeld(const StbFrameInfo* frame, const std::vector<std::vector<float>>& rows,
                                  WarpParam& warp) {
    WarpPointsGridsOisUnlessHeld(WarpGridFrameOf(frame), rows, warp);
}

void WarpPointsInGridBackward(const StbFrameInfo* frame, const WarpParam& warp, const std::vector<FeaturePoint>& points,
                              std::vector<FeaturePoint>& out) {
    WarpPointsInGridBackward(WarpGridFrameOf(frame), warp, points, out);
}

void WarpPointsInGridBackwardOis(const StbFrameInfo* frame, const WarpParam& warp,
                                 const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WarpPointsInGridBackwardOis(WarpGridFrameOf(frame), warp, points, out);
}

void WarpPointsInGridBackward2(const StbFrameInfo* frame, const WarpParam& warp,
                               const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WarpPointsInGridBackward2(WarpGridFrameOf(frame), warp, points, out);
}

void WarpPointsInGridBackward2Ois(const StbFrameInfo* frame, const WarpParam& warp,
                                  const std::vector<FeaturePoint>& points, std::vector<FeaturePoint>& out) {
    WarpPointsInGridBackward2Ois(WarpGridFrameOf(frame), warp, points, out);
}

void DetermineThreePointsForExtrap(const StbFrameInfo* frame, const WarpParam& warp, int32_t& row0, int32_t& col0,
                                   int32_t& row1, int32_t& col1, int32_t& row2, int32_t& col2, const FeaturePoint& p,
                                   bool useGyro) {
    DetermineThreePointsForExtrap(WarpGridFrameOf(frame), warp, row0, col0, row1, col1, row2, col2, p, useGyro);
}

namespace {

// The frame of window frame idx with its row rotations and focal length; null when info lacks it.
const StbFrameInfo* ForwardFrame(const FrameFeatureInfo& info, int idx) {
    if (idx < 0 || static_cast<size_t>(idx) >= info.infoSeq.size() || static_cast<size_t>(idx) >= info.rot.size() ||
        static_cast<size_t>(idx) >= info.focal0.size() || info.infoSeq[static_cast<size_t>(idx)] == nullptr ||
        info.rot[static_cast<size_t>(idx)].size() < static_cast<size_t>(3 * kWarpGridMaxRows)) {
        return nullptr;
    }
    return info.infoSeq[static_cast<size_t>(idx)];
}

}  // namespace

void WarpPointsForward(FrameFeatureInfo& info, int frameIdx, std::vector<FeaturePoint> points,
                       std::vector<FeaturePoint>& out) {
    const StbFrameInfo* frame = ForwardFrame(info, frameIdx);
    if (frame == nullptr) {
        EIS_LOGE("frame %d has no buffers to warp with", frameIdx);
        return;
    }
    WarpParam warp(frameIdx, kWarpGridFloats);
    if (!warp.CreateWarpParam()) {
        EIS_LOGD(SWITCH_GENERAL, "Fail to create warp param!\n");
        return;
    }
    warp.ResetWarpParam(frameIdx);
    WarpGridFrame g = WarpGridFrameOf(frame);
    const int32_t n = Rows(g);
    const int32_t m = Cols(g);
    // Row homographies about the centre row's rotation.
    const std::vector<double>& rot = info.rot[static_cast<size_t>(frameIdx)];
    const int32_t centre = n / 2;
    float rows[kWarpGridMaxRows][9];
    const float* rowPtr[kWarpGridMaxRows];
    for (int32_t r = 0; r < n; ++r) {
        RotMatOIS(rows[r], static_cast<float>(rot[3 * r] - rot[3 * centre]),
                  static_cast<float>(rot[3 * r + 1] - rot[3 * centre + 1]),
                  static_cast<float>(rot[3 * r + 2] - rot[3 * centre + 2]), 0.0f, 0.0f,
                  static_cast<float>(frame->srcWidth), static_cast<float>(frame->srcHeight),
                  info.focal0[static_cast<size_t>(frameIdx)]);
        rowPtr[r] = rows[r];
    }
    WarpBlockGrids(g, rowPtr, warp);
    const int32_t cellW = 1 << ClampCount(g.cellExpH, 30);
    const int32_t cellH = 1 << ClampCount(g.cellExpV, 30);
    const float overX = -WarpGridRefX(g, 0);
    const float overY = -WarpGridRefY(g, 0);
    size_t count = points.size() < out.size() ? points.size() : out.size();
    for (size_t i = 0; i < count; ++i) {
        const FeaturePoint& p = points[i];
        float gx = p.x + overX;
        float gy = p.y + overY;
        // Cells by truncation toward zero: a point less than a cell left of (or above) the grid falls in the
        // first cell and is extrapolated from it.
        const float cxf = gx / static_cast<float>(cellW);
        const float cyf = gy / static_cast<float>(cellH);
        if (!(cxf > -1.0f) || !(cyf > -1.0f) || !(cxf < static_cast<float>(m)) || !(cyf < static_cast<float>(n))) {
            continue;
        }
        int32_t c = static_cast<int32_t>(cxf);
        int32_t r = static_cast<int32_t>(cyf);
        float ox = static_cast<float>(static_cast<int32_t>(gx) - c * cellW);
        float oy = static_cast<float>(static_cast<int32_t>(gy) - r * cellH);
        const float* d = warp.gyroBlockDiff;
        // The last cell row and column blend with the zero displacement beyond the grid.
        const auto at = [&](int32_t rr, int32_t cc, int32_t k) {
            return rr < n && cc < m ? d[Index(rr, cc) + k] : 0.0f;
        };
        float wTL = (cellW - ox) * (cellH - oy), wTR = ox * (cellH - oy), wBL = (cellW - ox) * oy, wBR = ox * oy;
        float area = static_cast<float>(cellW) * static_cast<float>(cellH);
        float dx =
            (wTL * at(r, c, 0) + wTR * at(r, c + 1, 0) + wBL * at(r + 1, c, 0) + wBR * at(r + 1, c + 1, 0)) / area;
        float dy =
            (wTL * at(r, c, 1) + wTR * at(r, c + 1, 1) + wBL * at(r + 1, c, 1) + wBR * at(r + 1, c + 1, 1)) / area;
        out[i] = {p.x + dx, p.y + dy};
    }
}

void WarpPointsInNearGridsBackward(FrameFeatureInfo& info, const WarpParam& warp, std::vector<FeaturePoint> points,
                                   std::vector<FeaturePoint>& out) {
    const StbFrameInfo* frame = ForwardFrame(info, warp.frameIdx);
    if (frame == nullptr || warp.gyroBlockWarp == nullptr || warp.gyroBlockDiff == nullptr) {
        EIS_LOGE("frame %d or its warp arrays missing", static_cast<int>(warp.frameIdx));
        return;
    }
    std::vector<FeaturePoint> forward(points);
    WarpPointsForward(info, warp.frameIdx, points, forward);
    WarpGridFrame g = WarpGridFrameOf(frame);
    const int32_t n = Rows(g);
    const int32_t m = Cols(g);
    const int32_t cellW = 1 << ClampCount(g.cellExpH, 30);
    const int32_t cellH = 1 << ClampCount(g.cellExpV, 30);
    const float overX = -WarpGridRefX(g, 0);
    const float overY = -WarpGridRefY(g, 0);
    size_t count = points.size() < out.size() ? points.size() : out.size();
    for (size_t i = 0; i < count; ++i) {
        const FeaturePoint& p = points[i];
        out[i] = {kInvalidFeatureCoord, kInvalidFeatureCoord};
        float gx = forward[i].x + overX;
        float gy = forward[i].y + overY;
        if (!(gx >= 0.0f) || !(gy >= 0.0f)) {
            continue;
        }
        int32_t c0 = static_cast<int32_t>(gx) / cellW;
        int32_t r0 = static_cast<int32_t>(gy) / cellH;
        FeaturePoint res;
        bool found =
            r0 + 1 < n && c0 + 1 < m && JudgePointInTri(warp.gyroBlockWarp, warp.gyroBlockDiff, r0, c0, p, res);
        for (int32_t r = r0 - 1; r <= r0 + 1 && !found; ++r) {
            for (int32_t c = c0 - 1; c <= c0 + 1 && !found; ++c) {
                if ((r == r0 && c == c0) || r < 0 || c < 0 || r + 1 >= n || c + 1 >= m) {
                    continue;
                }
                found = JudgePointInTri(warp.gyroBlockWarp, warp.gyroBlockDiff, r, c, p, res);
            }
        }
        if (found) {
            out[i] = res;
        }
    }
}
