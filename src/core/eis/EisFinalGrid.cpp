// Final grid of the delivered frame: per-row homographies to 1/16-pixel displacements clipped to the pads.
#include "core/eis/EisFinalGrid.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/GridLanes.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

constexpr int32_t kTeleSensorId = 8;
constexpr int32_t kMacroZeroSensorId = 2;  // super-macro frames give zero displacements on this stream sensor
constexpr float kLargeCropRatio = 0.95f;
constexpr float kMacroFadeEnd = 0.99f;
constexpr float kTeleIntensityFloor = 0.95f;
constexpr float kTeleZoomLow = 10.0f;
constexpr float kTeleZoomHigh = 20.0f;
constexpr int kDropCountMin = 6;
constexpr int kDropCountMax = 20;
constexpr float kDropDiffPerCount = 5.0f;  // pixels of centre jump per counted frame
constexpr size_t kBlockBytes = sizeof(float) * kStbBlockFloats;

bool Finite(float x, float y) { return std::isfinite(x) && std::isfinite(y); }

}  // namespace

int32_t EvenTowardZero(int32_t value) { return value - value % 2; }

int32_t SignedHalf(int32_t outer, int32_t inner) {
    return static_cast<int32_t>((static_cast<int64_t>(outer) - static_cast<int64_t>(inner)) / 2);
}

float ZoomRegionIntensity(float zoom, float r0, float r1) {
    if (r1 == r0) {
        return zoom >= r0 ? 1.0f : 0.0f;
    }
    return ClipValue((std::max(zoom, r0) - r0) / (r1 - r0), 0.0f, 1.0f);
}

float FrameClipIntensity(bool superMacro, bool frameChanged, bool largeCrop, double cropRatioW, int32_t sensorId,
                         float zoomVis) {
    if (superMacro) {
        if (frameChanged && largeCrop) {
            const double fade = 1.0 + (cropRatioW - static_cast<double>(kLargeCropRatio)) /
                                          static_cast<double>(kLargeCropRatio - kMacroFadeEnd);
            return ClipValue(static_cast<float>(fade), 0.0f, 1.0f);
        }
        return 1.0f;
    }
    if (sensorId == kTeleSensorId && zoomVis >= kTeleZoomLow && zoomVis <= kTeleZoomHigh) {
        const float rise = kTeleIntensityFloor +
                           (zoomVis - kTeleZoomLow) * (1.0f - kTeleIntensityFloor) / (kTeleZoomHigh - kTeleZoomLow);
        return ClipValue(rise, kTeleIntensityFloor, 1.0f);
    }
    return 1.0f;
}

namespace {

// First index j < n with value < edges[j]; n when there is none. edges sorted: a binary search gives the same.
int FirstAbove(const float* edges, int n, bool sorted, float value) {
    if (sorted) {
        return static_cast<int>(std::upper_bound(edges, edges + n, value) - edges);
    }
    for (int j = 0; j < n; ++j) {
        if (value < edges[j]) {
            return j;
        }
    }
    return n;
}

// FirstAbove over sorted edges, searched from the guess j (0 <= j <= n) by stepping: up past the edges at or below
// value, then down past those above it. Both steps end at the one j whose edges below are at or below value and
// whose edge at j (if any) is above it, the index the binary search gives; a NaN value gives n, as there.
int FirstAboveFrom(const float* edges, int n, float value, int j) {
    while (j < n && !(value < edges[j])) {
        ++j;
    }
    while (j > 0 && value < edges[j - 1]) {
        --j;
    }
    return j;
}

bool SortedWithoutNaN(const float* v, int n) {
    for (int i = 0; i < n; ++i) {
        if (std::isnan(v[i]) || (i > 0 && v[i] < v[i - 1])) {
            return false;
        }
    }
    return true;
}

#if defined(__SSE2__)
// Whether the first `rows` grid rows of a and b share no float.
bool Disjoint(const float* a, const float* b, int rows) {
    const uintptr_t bytes = sizeof(float) * static_cast<uintptr_t>(BlockIndex(rows, 0, 0));
    const uintptr_t ua = reinterpret_cast<uintptr_t>(a);
    const uintptr_t ub = reinterpret_cast<uintptr_t>(b);
    return ua + bytes <= ub || ub + bytes <= ua;
}

// One map's corners of four cells, a corner's x and y a vector each (lane k: the k-th cell).
struct CellCorners {
    __m128 tlX, tlY, trX, trY, blX, blY, brX, brY;
};

// The corners of the cells whose top-left entries are cells[0..3] (any cells).
inline CellCorners GatherCorners(const float* map, const ptrdiff_t* cells) {
    constexpr int bl = BlockIndex(1, 0, 0);
    // Rows (tl.x, tl.y, tr.x, tr.y) and (bl.x, bl.y, br.x, br.y) of the four cells, turned to a corner a vector.
    CellCorners k;
    k.tlX = _mm_loadu_ps(map + cells[0]);
    k.tlY = _mm_loadu_ps(map + cells[1]);
    k.trX = _mm_loadu_ps(map + cells[2]);
    k.trY = _mm_loadu_ps(map + cells[3]);
    _MM_TRANSPOSE4_PS(k.tlX, k.tlY, k.trX, k.trY);
    k.blX = _mm_loadu_ps(map + cells[0] + bl);
    k.blY = _mm_loadu_ps(map + cells[1] + bl);
    k.brX = _mm_loadu_ps(map + cells[2] + bl);
    k.brY = _mm_loadu_ps(map + cells[3] + bl);
    _MM_TRANSPOSE4_PS(k.blX, k.blY, k.brX, k.brY);
    return k;
}

// Left and right corners of four neighbouring cells of one map row, the first cell's left corner at p: points
// p, p + 2, p + 4, p + 6 on the left, one on to the right (ten floats read, none beyond).
inline void RowCorners(const float* p, __m128& lX, __m128& lY, __m128& rX, __m128& rY) {
    const __m128 a0 = _mm_loadu_ps(p);
    const __m128 a1 = _mm_loadu_ps(p + 4);
    const __m128 a2 = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p + 8)));
    lX = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(2, 0, 2, 0));
    lY = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 t1 = _mm_shuffle_ps(a0, a1, _MM_SHUFFLE(1, 0, 3, 2));  // points p + 2, p + 4
    const __m128 t2 = _mm_shuffle_ps(a1, a2, _MM_SHUFFLE(1, 0, 3, 2));  // points p + 6, p + 8
    rX = _mm_shuffle_ps(t1, t2, _MM_SHUFFLE(2, 0, 2, 0));
    rY = _mm_shuffle_ps(t1, t2, _MM_SHUFFLE(3, 1, 3, 1));
}

// The corners of four neighbouring cells of one cell row, the first cell's top-left entry at cell.
inline CellCorners RowOfCorners(const float* map, ptrdiff_t cell) {
    CellCorners k;
    RowCorners(map + cell, k.tlX, k.tlY, k.trX, k.trY);
    RowCorners(map + cell + BlockIndex(1, 0, 0), k.blX, k.blY, k.brX, k.brY);
    return k;
}

// WarpTwoinOne's interpolation of four points, one a lane (x at qx, y at qy; reference at fx, fy), from their
// cells' corners in the two maps: the displacements and the warped points. Every lane takes the point's operations
// in their order.
inline void InterpolateLanes(const CellCorners& m, const CellCorners& w, __m128 qx, __m128 qy, __m128 fx, __m128 fy,
                             float intensity, __m128& dx, __m128& dy) {
    const __m128 wTl = _mm_mul_ps(_mm_sub_ps(m.brX, qx), _mm_sub_ps(m.brY, qy));
    const __m128 wTr = _mm_mul_ps(_mm_sub_ps(qx, m.blX), _mm_sub_ps(m.blY, qy));
    const __m128 wBl = _mm_mul_ps(_mm_sub_ps(m.trX, qx), _mm_sub_ps(qy, m.trY));
    const __m128 wBr = _mm_mul_ps(_mm_sub_ps(qx, m.tlX), _mm_sub_ps(qy, m.tlY));
    const __m128 sum = _mm_add_ps(_mm_add_ps(_mm_add_ps(wTl, wTr), wBl), wBr);
    const __m128 px = _mm_div_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(wTl, w.tlX), _mm_mul_ps(wTr, w.trX)), _mm_mul_ps(wBl, w.blX)),
                   _mm_mul_ps(wBr, w.brX)),
        sum);
    const __m128 py = _mm_div_ps(
        _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(wTl, w.tlY), _mm_mul_ps(wTr, w.trY)), _mm_mul_ps(wBl, w.blY)),
                   _mm_mul_ps(wBr, w.brY)),
        sum);
    const __m128 k = _mm_set1_ps(intensity);
    dx = _mm_mul_ps(_mm_sub_ps(px, fx), k);
    dy = _mm_mul_ps(_mm_sub_ps(py, fy), k);
}

// WarpTwoinOne's four points of a row from their cells' corners; ref, warp and diff at the first point.
inline void TwoinOneLanes(const CellCorners& m, const CellCorners& w, const float* ref, float* warp, float* diff,
                          float intensity) {
    const __m128 q0 = _mm_loadu_ps(warp);
    const __m128 q1 = _mm_loadu_ps(warp + 4);
    const __m128 f0 = _mm_loadu_ps(ref);
    const __m128 f1 = _mm_loadu_ps(ref + 4);
    const __m128 fx = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 fy = _mm_shuffle_ps(f0, f1, _MM_SHUFFLE(3, 1, 3, 1));
    __m128 dx;
    __m128 dy;
    InterpolateLanes(m, w, _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0)),
                     _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1)), fx, fy, intensity, dx, dy);
    gridlanes::StorePairs(diff, dx, dy);
    gridlanes::StorePairs(warp, _mm_add_ps(fx, dx), _mm_add_ps(fy, dy));
}

// The same for two points (lanes 0 and 1; lanes 2 and 3 repeat them and are not stored), whose cells' top-left
// entries are cells[0] and cells[1]: four floats read and written per array.
inline void TwoinOnePair(const float* mapRef, const float* mapWarp, const ptrdiff_t* cells, const float* ref,
                         float* warp, float* diff, float intensity) {
    const ptrdiff_t four[4] = {cells[0], cells[1], cells[0], cells[1]};
    const __m128 q = _mm_loadu_ps(warp);
    const __m128 f = _mm_loadu_ps(ref);
    const __m128 fx = _mm_shuffle_ps(f, f, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 fy = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 1, 3, 1));
    __m128 dx;
    __m128 dy;
    InterpolateLanes(GatherCorners(mapRef, four), GatherCorners(mapWarp, four),
                     _mm_shuffle_ps(q, q, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(q, q, _MM_SHUFFLE(3, 1, 3, 1)), fx,
                     fy, intensity, dx, dy);
    _mm_storeu_ps(diff, _mm_unpacklo_ps(dx, dy));
    _mm_storeu_ps(warp, _mm_unpacklo_ps(_mm_add_ps(fx, dx), _mm_add_ps(fy, dy)));
}

// Whether the four points at warp lie in the cell row of guess gr and in the cells of guesses gc .. gc + 3, by the
// search's own test: value below the edge at the guess (if any) and not below the one before it (if any). The
// padded edges hold -inf before the first and +inf after the last, so a point passes only where the search would
// answer the guess (a NaN never passes, nor +inf at the last guess); a point that fails takes the search.
inline bool GuessesHold(const float* rowPad, const float* colPad, int gr, int gc, const float* warp) {
    const __m128 q0 = _mm_loadu_ps(warp);
    const __m128 q1 = _mm_loadu_ps(warp + 4);
    const __m128 qx = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 qy = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 rows = _mm_and_ps(_mm_cmplt_ps(qy, _mm_set1_ps(rowPad[gr + 1])),
                                   _mm_cmpnlt_ps(qy, _mm_set1_ps(rowPad[gr])));
    const __m128 cols = _mm_and_ps(_mm_cmplt_ps(qx, _mm_loadu_ps(colPad + gc + 1)),
                                   _mm_cmpnlt_ps(qx, _mm_loadu_ps(colPad + gc)));
    return _mm_movemask_ps(_mm_and_ps(rows, cols)) == 0xF;
}

// Whether the four points at warp lie in the cells of guesses gc .. gc + 3 and each in the cell row of guess gr or
// of a guess next to it (gr - 1 or gr + 1, within 0 .. rows - 1), by the search's own test; then answers[k] is
// point k's row answer. A row's points that lie on the map's row edges fall on both sides of an edge.
inline bool NeighbourRowsHold(const float* rowPad, const float* colPad, int gr, int gc, int rows, const float* warp,
                              int* answers) {
    const __m128 q0 = _mm_loadu_ps(warp);
    const __m128 q1 = _mm_loadu_ps(warp + 4);
    const __m128 qx = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 qy = _mm_shuffle_ps(q0, q1, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 cols = _mm_and_ps(_mm_cmplt_ps(qx, _mm_loadu_ps(colPad + gc + 1)),
                                   _mm_cmpnlt_ps(qx, _mm_loadu_ps(colPad + gc)));
    const auto inRow = [&](int g) {
        return _mm_and_ps(_mm_cmplt_ps(qy, _mm_set1_ps(rowPad[g + 1])), _mm_cmpnlt_ps(qy, _mm_set1_ps(rowPad[g])));
    };
    const int at = _mm_movemask_ps(inRow(gr));
    const int below = gr + 1 <= rows - 1 ? _mm_movemask_ps(inRow(gr + 1)) : 0;
    const int above = gr >= 1 ? _mm_movemask_ps(inRow(gr - 1)) : 0;
    if ((_mm_movemask_ps(cols) & (at | below | above)) != 0xF) {
        return false;
    }
    for (int k = 0; k < 4; ++k) {
        answers[k] = gr + ((below >> k) & 1) - ((above >> k) & 1);
    }
    return true;
}

// Whether upper - lower, as the lookup's weights form it, is a power of two from 1 to 2^20.
inline bool PowerOfTwoStep(float lower, float upper) {
    const float step = upper - lower;
    uint32_t bits;
    std::memcpy(&bits, &step, sizeof(bits));
    return (bits & 0x7FFFFFu) == 0 && bits >= 0x3F800000u && bits <= 0x49800000u;
}

// The point pair at q (two floats) in both halves of a vector.
inline __m128 PairTwice(const float* q) { return _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<const double*>(q))); }

// WarpTwoinOne where every point lies on the map's reference point of its own place, on a lattice map; false
// (nothing written) otherwise, for the lookup.
//
// The map is a lattice when each reference point's x is its column's (row 0's) and its y its row's (column 0's), bit
// for bit, and the steps between neighbouring columns and rows, as the weights form them, are powers of two from 1
// to 2^20. A point equal to a reference point (bit for bit) is then a corner of the cell the search gives: that
// corner's weight is the product of the two steps (a power of two to 2^40) and the other three are +0. Where every
// warped point of the map is finite and below 2^64, the sums are that weight times the corner's warped point
// (exact) plus zeros, and the quotient is the warped point itself if it is not zero (a zero's sign would come from
// the other corners' terms). So only the lookup's last operations remain: the displacement (w - f) k and the warped
// point f + displacement, lane by lane on the (x, y) pairs. The image rotation's identity turn looks the gyro map up
// at its own points.
bool NodeLookup(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff, int rows,
                int cols, float intensity) {
    if (std::memcmp(warp, mapRef, 2 * sizeof(float)) != 0) {
        return false;  // mostly the lookup of other points: one compare
    }
    for (int c = 0; c + 1 < cols; ++c) {
        if (!PowerOfTwoStep(mapRef[BlockIndex(0, c, 0)], mapRef[BlockIndex(0, c + 1, 0)])) {
            return false;
        }
    }
    for (int r = 0; r + 1 < rows; ++r) {
        if (!PowerOfTwoStep(mapRef[BlockIndex(r, 0, 1)], mapRef[BlockIndex(r + 1, 0, 1)])) {
            return false;
        }
    }
    const int floats = 2 * cols;
    const int whole = floats & ~3;
    const __m128i yLanes = _mm_setr_epi32(0, -1, 0, -1);
    const __m128 limit = _mm_set1_ps(18446744073709551616.0f);  // 2^64
    for (int r = 0; r < rows; ++r) {
        const int p = BlockIndex(r, 0, 0);
        const __m128i y = _mm_castps_si128(_mm_set1_ps(mapRef[p + 1]));
        __m128i same = _mm_set1_epi32(-1);
        __m128 good = _mm_castsi128_ps(same);
        // The point on the reference point, the reference point on the lattice, the warped point finite, small
        // and not zero.
        const auto test = [&](__m128i q, __m128i m, __m128i x0, __m128 w) {
            const __m128i want = _mm_or_si128(_mm_andnot_si128(yLanes, x0), _mm_and_si128(yLanes, y));
            same = _mm_and_si128(same, _mm_and_si128(_mm_cmpeq_epi32(q, m), _mm_cmpeq_epi32(m, want)));
            good = _mm_and_ps(good,
                              _mm_and_ps(_mm_cmplt_ps(gridlanes::Abs(w), limit), _mm_cmpneq_ps(w, _mm_setzero_ps())));
        };
        const auto bits = [](const float* a) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(a)); };
        for (int i = 0; i < whole; i += 4) {
            test(bits(warp + p + i), bits(mapRef + p + i), bits(mapRef + i), _mm_loadu_ps(mapWarp + p + i));
        }
        if (whole < floats) {  // an odd column count: the last point
            test(_mm_castps_si128(PairTwice(warp + p + whole)), _mm_castps_si128(PairTwice(mapRef + p + whole)),
                 _mm_castps_si128(PairTwice(mapRef + whole)), PairTwice(mapWarp + p + whole));
        }
        if (_mm_movemask_epi8(same) != 0xFFFF || _mm_movemask_ps(good) != 0xF) {
            return false;
        }
    }
    const __m128 k = _mm_set1_ps(intensity);
    for (int r = 0; r < rows; ++r) {
        const int p = BlockIndex(r, 0, 0);
        for (int i = 0; i < whole; i += 4) {
            const __m128 f = _mm_loadu_ps(ref + p + i);
            const __m128 d = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(mapWarp + p + i), f), k);
            _mm_storeu_ps(diff + p + i, d);
            _mm_storeu_ps(warp + p + i, _mm_add_ps(f, d));
        }
        if (whole < floats) {
            const __m128 f = PairTwice(ref + p + whole);
            const __m128 d = _mm_mul_ps(_mm_sub_ps(PairTwice(mapWarp + p + whole), f), k);
            _mm_storel_pi(reinterpret_cast<__m64*>(diff + p + whole), d);
            _mm_storel_pi(reinterpret_cast<__m64*>(warp + p + whole), _mm_add_ps(f, d));
        }
    }
    return true;
}
#endif

// The lines of a frame record's grid set that the final grid's next step writes first, asked for a share at a time
// while this step's divisions run: the record's arrays come from memory, and asked for in one burst (or just
// before their writes) they stall as long as the writes do.
class LinesAhead {
  public:
    // The set's three arrays, which lie one after another, in `shares` steps.
    LinesAhead(const float* set, int shares)
        : next_(reinterpret_cast<uintptr_t>(set)),
          left_(static_cast<int>(3 * kBlockBytes / 64)),
          share_((left_ + std::max(shares, 1) - 1) / std::max(shares, 1)) {}
    void Next() {
#if defined(__SSE2__)
        for (int i = std::min(share_, left_); i > 0; --i, --left_, next_ += 64) {
            _mm_prefetch(reinterpret_cast<const char*>(next_), _MM_HINT_T1);
        }
#endif
    }

  private:
    uintptr_t next_;
    int left_;   // lines
    int share_;  // lines a step
};
static_assert(offsetof(StbFrameInfo, eisRotBlockDiff) == offsetof(StbFrameInfo, eisRotBlockRef) + 2 * kBlockBytes,
              "the rotation set's arrays lie one after another");

void TwoinOne(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff, int rows, int cols,
              float intensity, LinesAhead* ahead) {
    // The cell lookup needs a cell: a grid of fewer than 2 x 2 points has none.
    if (rows < 2 || cols < 2) {
        return;
    }
    rows = std::min(rows, kStbGridRows);
    cols = std::min(cols, kStbGridPoints);
#if defined(__SSE2__)
    // Four points a step when no output array overlaps an array read (a point's writes then never feed another
    // point's reads, as in the point-by-point order).
    const bool lanes = Disjoint(warp, diff, rows) && Disjoint(warp, mapRef, rows) && Disjoint(warp, mapWarp, rows) &&
                       Disjoint(warp, ref, rows) && Disjoint(diff, mapRef, rows) && Disjoint(diff, mapWarp, rows) &&
                       Disjoint(diff, ref, rows);
    if (lanes && NodeLookup(mapRef, mapWarp, ref, warp, diff, rows, cols, intensity)) {
        return;
    }
#endif
    // Cell edges: the y of the map's first column and the x of its first row (all but the last point).
    float rowEdges[kStbGridRows];
    float colEdges[kStbGridPoints];
    for (int j = 0; j < rows - 1; ++j) {
        rowEdges[j] = mapRef[BlockIndex(j, 0, 1)];
    }
    for (int i = 0; i < cols - 1; ++i) {
        colEdges[i] = mapRef[BlockIndex(0, i, 0)];
    }
    const bool rowsSorted = SortedWithoutNaN(rowEdges, rows - 1);
    const bool colsSorted = SortedWithoutNaN(colEdges, cols - 1);
#if defined(__SSE2__)
    // The edges between -inf and +inf, for the four-point test of the guesses.
    float rowPad[kStbGridRows + 1];
    float colPad[kStbGridPoints + 1];
    rowPad[0] = colPad[0] = -std::numeric_limits<float>::infinity();
    std::copy(rowEdges, rowEdges + rows - 1, rowPad + 1);
    std::copy(colEdges, colEdges + cols - 1, colPad + 1);
    rowPad[rows] = colPad[cols] = std::numeric_limits<float>::infinity();
#endif
    // The map cell of the point at (qx, qy): its top-left entry. Sorted edges are searched from a guess (any index
    // from 0 to the edge count gives the same answer): the previous point's, as the grid mostly lies over the map
    // point for point, one cell on along a row and one row on at a row's start.
    int rowGuess = 0;
    int colGuess = 1;
    const auto cellOf = [&](float qx, float qy) {
        const int rowAbove = rowsSorted ? FirstAboveFrom(rowEdges, rows - 1, qy, rowGuess)
                                        : FirstAbove(rowEdges, rows - 1, false, qy);
        const int colAbove = colsSorted ? FirstAboveFrom(colEdges, cols - 1, qx, colGuess)
                                        : FirstAbove(colEdges, cols - 1, false, qx);
        rowGuess = rowAbove;
        colGuess = std::min(colAbove + 1, cols - 1);  // the next point mostly lies one cell on
        // No edge above the point: the last cell; the first edge above it: the cell before it.
        const int ri = std::max(rowAbove, 1);
        const int ci = std::max(colAbove, 1);
        return static_cast<ptrdiff_t>(BlockIndex(ri - 1, ci - 1, 0));
    };
    for (int r = 0; r < rows; ++r) {
        rowGuess = std::min(rowGuess + 1, rows - 1);
        colGuess = 1;
        int c = 0;
        if (ahead != nullptr) {
            ahead->Next();
        }
#if defined(__SSE2__)
        if (lanes) {
            for (; c + 4 <= cols; c += 4) {
                const int p = BlockIndex(r, c, 0);
                // Sorted edges: where the four points lie in the guessed cells (the row's, and the next four of
                // it, none clamped), they are four neighbouring cells of one row.
                if (rowsSorted && colsSorted && colGuess >= 1 && colGuess + 3 <= cols - 1 &&
                    GuessesHold(rowPad, colPad, rowGuess, colGuess, warp + p)) {
                    const ptrdiff_t cell = BlockIndex(std::max(rowGuess, 1) - 1, colGuess - 1, 0);
                    TwoinOneLanes(RowOfCorners(mapRef, cell), RowOfCorners(mapWarp, cell), ref + p, warp + p,
                                  diff + p, intensity);
                    colGuess = std::min(colGuess + 4, cols - 1);  // as the last point's search leaves it
                    continue;
                }
                // Four neighbouring cells whose rows differ by one at most.
                int answers[4];
                if (rowsSorted && colsSorted && colGuess >= 1 && colGuess + 3 <= cols - 1 &&
                    NeighbourRowsHold(rowPad, colPad, rowGuess, colGuess, rows, warp + p, answers)) {
                    ptrdiff_t cells[4];
                    for (int k = 0; k < 4; ++k) {
                        cells[k] = BlockIndex(std::max(answers[k], 1) - 1, colGuess - 1 + k, 0);
                    }
                    TwoinOneLanes(GatherCorners(mapRef, cells), GatherCorners(mapWarp, cells), ref + p, warp + p,
                                  diff + p, intensity);
                    rowGuess = answers[3];
                    colGuess = std::min(colGuess + 4, cols - 1);
                    continue;
                }
                ptrdiff_t cells[4];
                for (int k = 0; k < 4; ++k) {
                    cells[k] = cellOf(warp[p + 2 * k], warp[p + 2 * k + 1]);
                }
                TwoinOneLanes(GatherCorners(mapRef, cells), GatherCorners(mapWarp, cells), ref + p, warp + p, diff + p,
                              intensity);
            }
            // Two of the points left (a row's last two of 18) in two lanes, each point's cell by the search in the
            // row's order.
            if (c + 2 <= cols) {
                const int p = BlockIndex(r, c, 0);
                ptrdiff_t cells[2];
                cells[0] = cellOf(warp[p], warp[p + 1]);
                cells[1] = cellOf(warp[p + 2], warp[p + 3]);
                TwoinOnePair(mapRef, mapWarp, cells, ref + p, warp + p, diff + p, intensity);
                c += 2;
            }
        }
#endif
        for (; c < cols; ++c) {
            const float qx = warp[BlockIndex(r, c, 0)];
            const float qy = warp[BlockIndex(r, c, 1)];
            // The cell's corners at fixed offsets from its top-left entry: tl, tr = tl + 2, bl = tl + 64, br.
            const ptrdiff_t cell = cellOf(qx, qy);
            const float* r0 = mapRef + cell;
            const float* w0 = mapWarp + cell;
            constexpr int tl = 0;
            constexpr int tr = BlockIndex(0, 1, 0);
            constexpr int bl = BlockIndex(1, 0, 0);
            constexpr int br = BlockIndex(1, 1, 0);
            const float wTl = (r0[br] - qx) * (r0[br + 1] - qy);
            const float wTr = (qx - r0[bl]) * (r0[bl + 1] - qy);
            const float wBl = (r0[tr] - qx) * (qy - r0[tr + 1]);
            const float wBr = (qx - r0[tl]) * (qy - r0[tl + 1]);
            const float sum = wTl + wTr + wBl + wBr;
            const float px = (wTl * w0[tl] + wTr * w0[tr] + wBl * w0[bl] + wBr * w0[br]) / sum;
            const float py = (wTl * w0[tl + 1] + wTr * w0[tr + 1] + wBl * w0[bl + 1] + wBr * w0[br + 1]) / sum;
            const int p = BlockIndex(r, c, 0);
            diff[p] = (px - ref[p]) * intensity;
            diff[p + 1] = (py - ref[p + 1]) * intensity;
            warp[p] = ref[p] + diff[p];
            warp[p + 1] = ref[p + 1] + diff[p + 1];
        }
    }
}

}  // namespace

void WarpTwoinOne(const float* mapRef, const float* mapWarp, const float* ref, float* warp, float* diff, int rows,
                  int cols, int /*unusedA*/, int /*unusedB*/, float intensity) {
    TwoinOne(mapRef, mapWarp, ref, warp, diff, rows, cols, intensity, nullptr);
}

namespace {

#if defined(__SSE2__)
using gridlanes::RowLanes;

// The group of four points of a row that starts at column c, or, past the last full group, the last four points
// (they overlap the group before them: those points are formed again, to the same values); -1 for a row of fewer
// than four points.
inline int GroupStart(int c, int wn) { return c + 4 <= wn ? c : wn - 4; }

// WarpPointCalcBlockGridPositionOisDistortion's four points (x at xs) into the three sets at p; false (nothing
// written) when a lane's rounding needs the library call.
inline bool OisDistortionLanes(const RowLanes& k, const float* xs, int p, float* blockRef, float* blockWarp,
                               float* blockDiff) {
    const __m128 x = _mm_loadu_ps(xs);
    const __m128 bigX = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m0, x), k.m1y), k.m2);
    const __m128 bigY = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m3, x), k.m4y), k.m5);
    __m128 dx;
    __m128 dy;
    if (!gridlanes::RoundToSixteenth(_mm_sub_ps(bigX, x), dx) || !gridlanes::RoundToSixteenth(_mm_sub_ps(bigY, k.y), dy)) {
        return false;
    }
    gridlanes::StoreGridLanes(blockRef + p, blockWarp + p, blockDiff + p, x, k.y, dx, dy);
    return true;
}
#endif

}  // namespace

void WarpPointCalcBlockGridPositionOisDistortion(_stb_header_t* stb, int imgNum) {
    StbFrameInfo* f = StbFrameBack(stb, imgNum);
    const int hn = std::min(f->gyro_grid_hnum, kStbGridRows);
    const int wn = std::min(f->gyro_grid_wnum, kStbGridPoints);
    const float cellW = std::ldexp(1.0f, f->cgsize_exp_h);
    const float cellH = std::ldexp(1.0f, f->cgsize_exp_v);
    const kel_warp_info& header = stb->warpHeaders[kStbWarpHeaders - 2];  // the fifth of the six headers
    const float offX = static_cast<float>(header.grid_info_float.cgrid_offset_h - f->padLeft);
    const float offY = static_cast<float>(header.grid_info_float.cgrid_offset_v - f->padTop);
#if defined(__SSE2__)
    float xs[kStbGridPoints];  // each column's x, as the point forms it
    for (int c = 0; c < wn; ++c) {
        xs[c] = c * cellW - offX;
    }
#endif
    for (int r = 0; r < hn; ++r) {
        const float* m = stb->OR_OT[r];
#if defined(__SSE2__)
        const float yr = r * cellH - offY;
        const RowLanes lanes(m, yr, yr, false);
#endif
        for (int c = 0; c < wn; ++c) {
#if defined(__SSE2__)
            // Four points a step, but for point (0, 0), which logs; a lane beyond the rounding's fast range takes
            // the point-by-point form.
            const int g = GroupStart(c, wn);
            if (g >= 0 && (r != 0 || g != 0) &&
                OisDistortionLanes(lanes, xs + g, BlockIndex(r, g, 0), f->eisOisBlockRef, f->eisOisBlockWarp,
                                   f->eisOisBlockDiff)) {
                c = g + 3;
                continue;
            }
#endif
            const float x = c * cellW - offX;
            const float y = r * cellH - offY;
            const float bigX = m[0] * x + m[1] * y + m[2];  // affine: the third row is not applied
            const float bigY = m[3] * x + m[4] * y + m[5];
            const float dx = RoundToSixteenth(bigX - x);
            const float dy = RoundToSixteenth(bigY - y);
            const int p = BlockIndex(r, c, 0);
            f->eisOisBlockRef[p] = x;
            f->eisOisBlockRef[p + 1] = y;
            f->eisOisBlockWarp[p] = x + dx;
            f->eisOisBlockWarp[p + 1] = y + dy;
            f->eisOisBlockDiff[p] = dx;
            f->eisOisBlockDiff[p + 1] = dy;
            if (r == 0 && c == 0) {
                EIS_LOGD(SWITCH_GENERAL, "off:(%f,%f),ref:(%f,%f),diff:(%f,%f)", offX, offY, x, y, dx, dy);
            }
        }
    }
}

int OisRotationCompensation(_stb_header_t* stb) {
    if (stb == nullptr || stb->frameRing == nullptr || stb->OR_OT == nullptr) {
        EIS_LOGE("stb, its frame ring or its OIS rows is nullptr");
        return 1;
    }
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    WarpPointCalcBlockGridPositionOisDistortion(stb, stb->img_num);
    const int hn = std::clamp(d->gyro_grid_hnum, 0, kStbGridRows);
    const int wn = std::clamp(d->gyro_grid_wnum, 0, kStbGridPoints);
    WarpTwoinOne(d->eisOisBlockRef, d->eisOisBlockWarp, d->eisGyroBlockRef, d->eisGyroBlockWarp, d->eisGyroBlockDiff,
                 hn, wn, 0, 0, stb->stabIntensity);
    return 1;
}

void CalcImageRotationGrid(_stb_header_t* stb, int imgNum) {
    StbFrameInfo* f = StbFrameBack(stb, imgNum);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,imgTheta:%f,imgThetaSmoothed:%f,imgThetaCorrect:%f", stb->k, f->imgTheta,
             f->imgThetaSmoothed, f->imgTheta - f->imgThetaSmoothed);
    const int hn = std::min(f->gyro_grid_hnum, kStbGridRows);
    const int wn = std::min(f->gyro_grid_wnum, kStbGridPoints);
    const double a = f->pureAngleZ;
    const double cosA = std::cos(a);
    const double sinA = std::sin(a);
    const int64_t cx = f->srcWidth / 2;
    const int64_t cy = f->srcHeight / 2;
    // Cell sizes are powers of two: a shift left by the exponent is a product with the cell size.
    const int64_t cellW = int64_t{1} << std::clamp(f->cgsize_exp_h, 0, 30);
    const int64_t cellH = int64_t{1} << std::clamp(f->cgsize_exp_v, 0, 30);
    const int64_t offX = ((wn - 1) * cellW - f->srcWidth) / 2;
    const int64_t offY = ((hn - 1) * cellH - f->srcHeight) / 2;
    // The column's and the row's parts of both sums, each formed once: bigX = (cx + cosA (x - cx)) - sinA (y - cy),
    // bigY = (cy + sinA (x - cx)) + cosA (y - cy), in that order.
    double colX[kStbGridPoints];
    float colXf[kStbGridPoints];
    double colSumX[kStbGridPoints];
    double colSumY[kStbGridPoints];
    for (int c = 0; c < wn; ++c) {
        const int64_t x = c * cellW - offX;
        colX[c] = static_cast<double>(x);
        colXf[c] = static_cast<float>(x);
        colSumX[c] = cx + cosA * (x - cx);
        colSumY[c] = cy + sinA * (x - cx);
    }
    if (sinA == 0.0 && cosA == 1.0) {
        // No turn (an angle of +0 or -0): both sums are the point itself, exactly (its integers lie far below 2^53),
        // so each warped point is its reference point and each displacement +0.
        for (int r = 0; r < hn; ++r) {
            const float yf = static_cast<float>(r * cellH - offY);
            for (int c = 0; c < wn; ++c) {
                const int p = BlockIndex(r, c, 0);
                f->eisRotBlockRef[p] = colXf[c];
                f->eisRotBlockRef[p + 1] = yf;
                f->eisRotBlockWarp[p] = colXf[c];
                f->eisRotBlockWarp[p + 1] = yf;
                f->eisRotBlockDiff[p] = 0.0f;
                f->eisRotBlockDiff[p + 1] = 0.0f;
            }
        }
        return;
    }
    for (int r = 0; r < hn; ++r) {
        const int64_t y = r * cellH - offY;
        const double rowX = sinA * (y - cy);
        const double rowY = cosA * (y - cy);
        const double yd = static_cast<double>(y);
        const float yf = static_cast<float>(y);
        for (int c = 0; c < wn; ++c) {
            const double bigX = colSumX[c] - rowX;
            const double bigY = colSumY[c] + rowY;
            const int p = BlockIndex(r, c, 0);
            f->eisRotBlockRef[p] = colXf[c];
            f->eisRotBlockRef[p + 1] = yf;
            f->eisRotBlockWarp[p] = static_cast<float>(bigX);
            f->eisRotBlockWarp[p + 1] = static_cast<float>(bigY);
            f->eisRotBlockDiff[p] = static_cast<float>(bigX - colX[c]);
            f->eisRotBlockDiff[p + 1] = static_cast<float>(bigY - yd);
        }
    }
}

int ImageOISRotationCorrect(_stb_header_t* stb) {
    StbFrameInfo* d = StbFrameBack(stb, stb->img_num);
    CalcImageRotationGrid(stb, stb->img_num);
    // The rotated positions are looked up in the gyro map, so the result carries both motions.
    WarpTwoinOne(d->eisGyroBlockRef, d->eisGyroBlockWarp, d->eisRotBlockRef, d->eisRotBlockWarp, d->eisRotBlockDiff,
                 d->gyro_grid_hnum, d->gyro_grid_wnum, 0, 0, 1.0f);
    errno_t rc = memcpy_s(d->eisGyroBlockDiff, kBlockBytes, d->eisRotBlockDiff, kBlockBytes);
    if (rc != EOK) {
        EIS_LOGE("eisGyroBlockDiff memcpy error, %d", rc);
    }
    rc = memcpy_s(d->eisGyroBlockRef, kBlockBytes, d->eisRotBlockRef, kBlockBytes);
    if (rc != EOK) {
        EIS_LOGE("eisGyroBlockRef memcpy error, %d", rc);
    }
    rc = memcpy_s(d->eisGyroBlockWarp, kBlockBytes, d->eisRotBlockWarp, kBlockBytes);
    if (rc != EOK) {
        EIS_LOGE("eisGyroBlockWarp memcpy error, %d", rc);
    }
    return 0;
}

void GetFrameDropProcess(_stb_header_t* stb, const StbFrameInfo* prev, const StbFrameInfo* cur, int midRow, int midCol,
                         float& ratio) {
    const bool isSameStates = prev->zoomRatioVis == cur->zoomRatioVis && prev->frameSensorId == cur->frameSensorId;
    int n = kDropCountMin;
    if (prev->isFrameDrop == 0 && cur->isFrameDrop != 0 && isSameStates) {
        stb->isFrameDropProcess = 1;
        stb->processCnt = 0;
        const int p = BlockIndex(std::clamp(midRow, 0, kStbGridRows - 1), std::clamp(midCol, 0, kStbGridPoints - 1), 0);
        const float diffX = std::fabs(cur->eisGyroBlockDiff[p] - prev->eisGyroBlockDiff[p]);
        const float diffY = std::fabs(cur->eisGyroBlockDiff[p + 1] - prev->eisGyroBlockDiff[p + 1]);
        const float steps = std::max(diffX, diffY) / kDropDiffPerCount;
        // A non-finite jump counts as the longest fade.
        n = std::isfinite(steps) ? std::clamp(static_cast<int>(std::min(steps, 1e6f)), kDropCountMin, kDropCountMax)
                                 : kDropCountMax;
        EIS_LOGD(SWITCH_GENERAL, "frameDiff:(%f,%f),processCntTh:%d", diffX, diffY, n);
    }
    ratio = ClipValue(static_cast<float>(stb->processCnt) / static_cast<float>(n), 0.0f, 1.0f);
    if (stb->isFrameDropProcess != 0) {
        const int before = stb->processCnt;
        stb->processCnt = before + 1;
        if (before >= n || !isSameStates) {
            stb->isFrameDropProcess = 0;
            stb->processCnt = 0;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,isSameStates:%d,isFrameDrop:%d,isFrameDropProcess:%d,processCnt:%d,ratio:%f",
             stb->k, isSameStates ? 1 : 0, cur->isFrameDrop, stb->isFrameDropProcess, stb->processCnt, ratio);
}

void StbSetOutCropROI(_stb_header_t* stb) {
    const kel_warp_info& w = stb->warp_info;
    if (w.outOffsetX >= 0 && w.outOffsetY >= 0 && w.image_info.outputwidth >= 0 && w.image_info.outputheight >= 0) {
        stb->roiX = w.outOffsetX;
        stb->roiY = w.outOffsetY;
        stb->roiW = w.image_info.outputwidth;
        stb->roiH = w.image_info.outputheight;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stb->img_num:%d,sensorId:%d,zoomRatio:%f,restult roi:(%d,%d,%d,%d)", stb->k,
             stb->img_num, stb->sensorId, stb->zoomRatioCurVis, stb->roiX, stb->roiY, stb->roiW, stb->roiH);
}

void WarpPointShiftStabDiff(_stb_header_t* stb, int imgNum, kel_warp_info* warp, float* /*unusedA*/, float* /*unusedB*/,
                            float* /*unusedC*/) {
    const StbFrameInfo* d = StbFrameBack(stb, imgNum);
    const kel_image_info& img = warp->image_info;
    const int32_t halfW = SignedHalf(img.inputwidth, img.outputwidth);
    const int32_t halfH = SignedHalf(img.inputheight, img.outputheight);
    warp->outOffsetX = halfW + d->ispWarpXOffset;
    warp->outOffsetY = halfH + d->ispWarpYOffset;
    const int hn = std::clamp(d->gyro_grid_hnum, 0, kStbGridRows);
    const int wn = std::clamp(d->gyro_grid_wnum, 0, kStbGridPoints);
    const float cellW = std::ldexp(1.0f, d->cgsize_exp_h);
    const float cellH = std::ldexp(1.0f, d->cgsize_exp_v);
    EIS_LOGD(SWITCH_GENERAL,
             "img_num %d, fixed warp info for isp warp,offset origin(%d, %d),amend(%d, %d),i_offset:(%d, %d),"
             "grid2SrcDist:(%d,%d),cgrid_offset:(%d,%d)",
             imgNum, halfW, halfH, d->ispWarpXOffset, d->ispWarpYOffset, warp->outOffsetX, warp->outOffsetY,
             (static_cast<int32_t>(cellW * (wn - 1)) - d->srcWidth) / 2,
             (static_cast<int32_t>(cellH * (hn - 1)) - d->srcHeight) / 2, warp->grid_info_float.cgrid_offset_h,
             warp->grid_info_float.cgrid_offset_v);
    const bool zero = stb->eisDisable != 0 || (d->deviceOnTripod != 0 && d->frameSensorId != kTeleSensorId);
    const float limitW = static_cast<float>(stb->widthRestrictMax);
    const float limitH = static_cast<float>(stb->heightRestrictMax);
#if defined(__SSE2__)
    if (stb->warpRestrictEnable != 0 && hn > 0 && wn > 0) {
        // The corners' lines first, in the grid's order (they show the values before the clip), then every point,
        // two a vector: the points are one run of (x, y) pairs.
        const int cornerRows[2] = {0, hn - 1};
        const int cornerCols[2] = {0, wn - 1};
        for (int i = 0; i < (hn > 1 ? 2 : 1); ++i) {
            for (int j = 0; j < (wn > 1 ? 2 : 1); ++j) {
                const int r = cornerRows[i];
                const int c = cornerCols[j];
                const kel_grid_point& e = warp->grid[r * wn + c];
                const float vx = zero ? 0.0f : e.x - static_cast<float>(d->ispWarpXOffset);
                const float vy = zero ? 0.0f : e.y - static_cast<float>(d->ispWarpYOffset);
                EIS_LOGD(SWITCH_GENERAL, "after amend row %d, col %d, %f, %f, hOffsetAmend %d, wOffsetAmend %d", r, c,
                         vx, vy, d->ispWarpYOffset, d->ispWarpXOffset);
            }
        }
        const float ox = static_cast<float>(d->ispWarpXOffset);
        const float oy = static_cast<float>(d->ispWarpYOffset);
        const __m128 off = _mm_setr_ps(ox, oy, ox, oy);
        const __m128 low = _mm_setr_ps(-limitW, -limitH, -limitW, -limitH);
        const __m128 high = _mm_setr_ps(limitW, limitH, limitW, limitH);
        float* g = &warp->grid[0].x;
        const int floats = 2 * hn * wn;
        int i = 0;
        for (; i + 4 <= floats; i += 4) {
            const __m128 v = zero ? _mm_setzero_ps() : _mm_sub_ps(_mm_loadu_ps(g + i), off);
            _mm_storeu_ps(g + i, gridlanes::Clip(v, low, high));
        }
        if (i < floats) {  // an odd point count: the last point
            kel_grid_point& e = warp->grid[i / 2];
            const float vx = zero ? 0.0f : e.x - ox;
            const float vy = zero ? 0.0f : e.y - oy;
            e.x = ClipValueInline(vx, -limitW, limitW);
            e.y = ClipValueInline(vy, -limitH, limitH);
        }
        return;
    }
#endif
    for (int r = 0; r < hn; ++r) {
        for (int c = 0; c < wn; ++c) {
            kel_grid_point& e = warp->grid[r * wn + c];
            float vx = zero ? 0.0f : e.x - static_cast<float>(d->ispWarpXOffset);
            float vy = zero ? 0.0f : e.y - static_cast<float>(d->ispWarpYOffset);
            if (stb->warpRestrictEnable != 0) {
                e.x = ClipValueInline(vx, -limitW, limitW);
                e.y = ClipValueInline(vy, -limitH, limitH);
            }
            if ((r == 0 || r == hn - 1) && (c == 0 || c == wn - 1)) {
                EIS_LOGD(SWITCH_GENERAL, "after amend row %d, col %d, %f, %f, hOffsetAmend %d, wOffsetAmend %d", r, c,
                         vx, vy, d->ispWarpYOffset, d->ispWarpXOffset);
            }
        }
    }
}

FinalGridStep BeginFinalGrid(_stb_header_t* stb, int imgNum, const kel_warp_info* warp) {
    FinalGridStep step{};
    StbFrameInfo* d = StbFrameBack(stb, imgNum);
    step.d = d;
    step.hn = std::clamp(d->gyro_grid_hnum, 0, kStbGridRows);
    step.wn = std::clamp(d->gyro_grid_wnum, 0, kStbGridPoints);
    step.midRow = step.hn / 2;
    step.midCol = step.wn / 2;
    step.cellW = std::ldexp(1.0f, d->cgsize_exp_h);
    step.cellH = std::ldexp(1.0f, d->cgsize_exp_v);
    EIS_LOGD(SWITCH_GENERAL,
             "cgsize_exp_h:%d,cgsize_exp_v:%d,gridSizeW:%f,gridSizeH:%f,gyro_grid_hnum:%d,gyro_grid_wnum:%d,"
             "dstDiffXY:(%d,%d)",
             d->cgsize_exp_h, d->cgsize_exp_v, step.cellW, step.cellH, d->gyro_grid_hnum, d->gyro_grid_wnum,
             d->dstDiffXY[0], d->dstDiffXY[1]);
    // The grid is laid over the destination window centred in the source, less the header's grid offset.
    step.gx0 = static_cast<float>(SignedHalf(d->srcWidth, d->dstWidth) - warp->grid_info_float.cgrid_offset_h);
    step.gy0 = static_cast<float>(SignedHalf(d->srcHeight, d->dstHeight) - warp->grid_info_float.cgrid_offset_v);
    step.superMacro = d->isSuperMarco != 0;
    // Super macro stabilises fully; other frames fade in over the zoom region.
    stb->stabIntensity = step.superMacro ? 1.0f
                                         : ZoomRegionIntensity(stb->zoomRatioCurVis, stb->zoomRatioSmoRegion[0],
                                                               stb->zoomRatioSmoRegion[1]);
    save_t2b_smooth(stb, step.midRow);
    return step;
}

namespace {

// One log line per frame for displacements that are not finite; they become 0.
void ReportNonFinite(const _stb_header_t* stb, FinalGridStep& step, int row, int col) {
    if (!step.nonFiniteLogged) {
        EIS_LOGW("stb->k:%d, non-finite displacement at row %d, col %d set to 0", stb->k, row, col);
        step.nonFiniteLogged = true;
    }
}

#if defined(__SSE2__)
// FinalGridFirstPass's four points (x at xs, shifted by tx) into the gyro set at p; false (nothing written) when a
// lane's rounding needs the library call.
inline bool FirstPassLanes(const RowLanes& k, const float* xs, __m128 tx, bool tripodZero, int p, float* blockRef,
                           float* blockWarp, float* blockDiff) {
    const __m128 x = _mm_loadu_ps(xs);
    const __m128 px = _mm_add_ps(x, tx);
    const __m128 w = _mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m6, px), k.m7y), k.m8);
    const __m128 ux = _mm_sub_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m0, px), k.m1y), k.m2), w), x);
    const __m128 uy = _mm_sub_ps(_mm_div_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(k.m3, px), k.m4y), k.m5), w), k.y);
    __m128 dx;
    __m128 dy;
    if (!gridlanes::RoundToSixteenth(ux, dx) || !gridlanes::RoundToSixteenth(uy, dy)) {
        return false;
    }
    if (tripodZero) {
        dx = dy = _mm_setzero_ps();
    }
    gridlanes::StoreGridLanes(blockRef + p, blockWarp + p, blockDiff + p, x, k.y, dx, dy);
    return true;
}
#endif

}  // namespace

void FinalGridFirstPass(_stb_header_t* stb, FinalGridStep& step) {
    StbFrameInfo* d = step.d;
#if defined(__SSE2__)
    const bool tripodZero = d->deviceOnTripod != 0 && d->frameSensorId == kTeleSensorId;
    float xs[kStbGridPoints];  // each column's x, as the point forms it
    for (int c = 0; c < step.wn; ++c) {
        xs[c] = step.gx0 + c * step.cellW;
    }
#endif
    for (int r = 0; r < step.hn; ++r) {
        float tx = 0.0f;
        float ty = 0.0f;
        if (d->eis2dEnable == 0) {
            // No translation without the 2-D stage.
        } else if (step.superMacro && d->eis3dEnable == 0) {
            // Super macro without the 3-D stage moves each row by its own step.
            tx = static_cast<float>(stb->deltaTransOldGridStep[r][0]);
            ty = static_cast<float>(stb->deltaTransOldGridStep[r][1]);
        } else {
            tx = static_cast<float>(stb->TransCur[0] - stb->TransOld[0]);
            ty = static_cast<float>(stb->TransCur[1] - stb->TransOld[1]);
        }
        const float* h = stb->T2b[r];
#if defined(__SSE2__)
        const float yr = step.gy0 + r * step.cellH;
        const RowLanes lanes(h, yr, yr + ty, true);
        const __m128 txv = _mm_set1_ps(tx);
#endif
        for (int c = 0; c < step.wn; ++c) {
#if defined(__SSE2__)
            // Four points a step, but for the two that feed the dump; a lane beyond the rounding's fast range (a
            // non-finite one too) takes the point-by-point form.
            const int g = GroupStart(c, step.wn);
            if (g >= 0 && (r != 0 || g != 0) && (r != step.midRow || step.midRow < g || step.midRow >= g + 4) &&
                FirstPassLanes(lanes, xs + g, txv, tripodZero, BlockIndex(r, g, 0), d->eisGyroBlockRef,
                               d->eisGyroBlockWarp, d->eisGyroBlockDiff)) {
                c = g + 3;
                continue;
            }
#endif
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + r * step.cellH;
            const float px = x + tx;
            const float py = y + ty;
            if (r == 0 && c == 0) {
                step.transDiff[0] = px - x;
                step.transDiff[1] = py - y;
            }
            const float w = h[6] * px + h[7] * py + h[8];
            // Measured from the unshifted point: the translation is part of the displacement.
            float dx = (h[0] * px + h[1] * py + h[2]) / w - x;
            float dy = (h[3] * px + h[4] * py + h[5]) / w - y;
            if (r == step.midRow && c == step.midRow) {
                step.rotDiff[0] = dx - step.transDiff[0];
                step.rotDiff[1] = dy - step.transDiff[1];
                EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,gridDiff 1st diffXY:(%f,%f)", stb->k, RoundToSixteenth(dx),
                         RoundToSixteenth(dy));
            }
            dx = RoundToSixteenth(dx);
            dy = RoundToSixteenth(dy);
            if (!Finite(dx, dy)) {
                ReportNonFinite(stb, step, r, c);
                dx = dy = 0.0f;
            }
            // A telephoto camera on a tripod is held still.
            if (d->deviceOnTripod != 0 && d->frameSensorId == kTeleSensorId) {
                dx = dy = 0.0f;
            }
            const int p = BlockIndex(r, c, 0);
            d->eisGyroBlockRef[p] = x;
            d->eisGyroBlockRef[p + 1] = y;
            d->eisGyroBlockWarp[p] = x + dx;
            d->eisGyroBlockWarp[p + 1] = y + dy;
            d->eisGyroBlockDiff[p] = dx;
            d->eisGyroBlockDiff[p + 1] = dy;
        }
    }
}

void ComposeOisDistortion(_stb_header_t* stb, FinalGridStep& step) {
    StbFrameInfo* d = step.d;
    step.cornerBefore[0] = d->eisGyroBlockDiff[0];
    step.cornerBefore[1] = d->eisGyroBlockDiff[1];
    // With OIS folded into the rotations (enableOis2Gyro) the lens shift is already in the first pass.
    if (d->isOisValid != 0 && stb->isOrcEnable != 0 && stb->enableOis2Gyro == 0) {
        EIS_LOGD(SWITCH_GENERAL, "Enter Ois Compensation");
        WarpPointCalcBlockGridPositionOisDistortion(stb, stb->img_num);
        // The telephoto frame's image rotation writes the rotation set next.
        LinesAhead ahead(d->eisRotBlockRef, step.hn);
        TwoinOne(d->eisOisBlockRef, d->eisOisBlockWarp, d->eisGyroBlockRef, d->eisGyroBlockWarp, d->eisGyroBlockDiff,
                 step.hn, step.wn, stb->stabIntensity, d->frameSensorId == kTeleSensorId ? &ahead : nullptr);
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,before cetOffsetW:%f,cetOffsetH:%f | OIS after cetOffsetW:%f, cetOffsetH:%f.",
             stb->k, step.cornerBefore[0], step.cornerBefore[1], d->eisGyroBlockDiff[0], d->eisGyroBlockDiff[1]);
}

void ComposeImageRotation(_stb_header_t* stb, FinalGridStep& step) {
    StbFrameInfo* d = step.d;
    // Only the telephoto camera's image turns in its plane.
    if (d->frameSensorId == kTeleSensorId) {
        ImageOISRotationCorrect(stb);
    }
    // What the compositions moved point (0, 0) by, and the centre row's OIS, for the dump.
    step.finalDiffCetOis[0] = d->eisGyroBlockDiff[0] - step.cornerBefore[0];
    step.finalDiffCetOis[1] = d->eisGyroBlockDiff[1] - step.cornerBefore[1];
    stb->cetOis[0] = static_cast<float>(d->gridOisData[step.midRow][0]);
    stb->cetOis[1] = static_cast<float>(d->gridOisData[step.midRow][1]);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,finalDiffCetOIS:(%f,%f),stb->cetOis:(%f,%f)", stb->k, step.finalDiffCetOis[0],
             step.finalDiffCetOis[1], stb->cetOis[0], stb->cetOis[1]);
}

void FinalGridClipIntensity(_stb_header_t* stb, FinalGridStep& step) {
    StbFrameInfo* d = step.d;
    // The drop bookkeeping runs every frame so a fade can start and end; its ratio does not enter the grid.
    float dropRatio = 0.0f;
    GetFrameDropProcess(stb, StbFrameBack(stb, 1), d, step.midRow, step.midCol, dropRatio);
    // A source size below 1 never passes the frame setter; its ratio would be 0.
    d->cropRatioW = d->srcWidth >= 1 ? static_cast<float>(d->dstWidth) / static_cast<float>(d->srcWidth) : 0.0f;
    d->cropRatioH = d->srcHeight >= 1 ? static_cast<float>(d->dstHeight) / static_cast<float>(d->srcHeight) : 0.0f;
    const bool largeCrop = d->cropRatioW > kLargeCropRatio || d->cropRatioH > kLargeCropRatio;
    step.intensity = FrameClipIntensity(step.superMacro, d->frameChanged != 0, largeCrop, d->cropRatioW,
                                        d->frameSensorId, stb->zoomRatioCurVis);
}

namespace {

#if defined(__SSE2__)
// ClipFinalGrid's rules of the frame, formed once as the point-by-point form forms them.
static_assert(sizeof(kel_grid_point) == 2 * sizeof(float), "grid points are (x, y) float pairs");

struct ClipConsts {
    bool lanes;
    bool dst;        // the destination offset is added
    __m128 dstXY;    // (dstX, dstY) twice
    bool macroZero;  // zero before the clip
    __m128 low;      // the pad bounds, (x, y) twice
    __m128 high;
    bool zero;  // zero after the clip
    float xs[kStbGridPoints + 4];  // each column's x, as the point forms it
};

bool BytesDisjoint(const void* a, size_t aBytes, const void* b, size_t bBytes) {
    const uintptr_t ua = reinterpret_cast<uintptr_t>(a);
    const uintptr_t ub = reinterpret_cast<uintptr_t>(b);
    return ua + aBytes <= ub || ub + bBytes <= ua;
}

bool ClipArraysDisjoint(const StbFrameInfo* d, const float* blockRef, const float* blockWarp, const float* blockDiff,
                        const kel_grid_point* grid, int points) {
    const size_t block = sizeof(float) * static_cast<size_t>(kStbBlockFloats);
    const void* arrays[] = {d->eisGyroBlockRef, d->eisGyroBlockWarp, d->eisGyroBlockDiff, blockRef, blockWarp,
                            blockDiff};
    const size_t gridBytes = sizeof(kel_grid_point) * static_cast<size_t>(std::max(points, 0));
    for (size_t i = 0; i < 6; ++i) {
        if (!BytesDisjoint(arrays[i], block, grid, gridBytes)) {
            return false;
        }
        for (size_t j = i + 1; j < 6; ++j) {
            if (!BytesDisjoint(arrays[i], block, arrays[j], block)) {
                return false;
            }
        }
    }
    return true;
}

// ClipFinalGrid's rules on one (x, y) pair vector (two points' displacements).
inline __m128 ClipPairs(const ClipConsts& k, __m128 d0) {
    using namespace gridlanes;
    __m128 v = d0;
    if (k.dst) {
        v = _mm_add_ps(v, k.dstXY);
    }
    if (k.macroZero) {
        v = _mm_setzero_ps();
    }
    v = Clip(v, k.low, k.high);
    if (k.zero) {
        v = _mm_setzero_ps();
    }
    return v;
}

// ClipFinalGrid's `points` (2 or 4) points from column c of row r (reference y of the row: y), the (x, y) pairs
// two points a vector; false (nothing written) when a displacement is not finite.
inline bool ClipLanes(const ClipConsts& k, __m128 y, int r, int c, int points, StbFrameInfo* d, float* blockRef,
                      float* blockWarp, float* blockDiff, kel_grid_point* grid) {
    using namespace gridlanes;
    const int p = BlockIndex(r, c, 0);
    const __m128 d0 = _mm_loadu_ps(d->eisGyroBlockDiff + p);
    const __m128 d1 = points == 4 ? _mm_loadu_ps(d->eisGyroBlockDiff + p + 4) : _mm_setzero_ps();
    if (_mm_movemask_ps(_mm_and_ps(FiniteMask(d0), FiniteMask(d1))) != 0xF) {
        return false;
    }
    const __m128 x = _mm_loadu_ps(k.xs + c);
    const __m128 ref[2] = {_mm_unpacklo_ps(x, y), _mm_unpackhi_ps(x, y)};
    const __m128 dv[2] = {d0, d1};
    float* g = &grid[0].x;
    for (int j = 0; j < points / 2; ++j) {
        const int q = p + 4 * j;
        const __m128 v = ClipPairs(k, dv[j]);
        _mm_storeu_ps(blockDiff + q, dv[j]);
        _mm_storeu_ps(blockRef + q, _mm_loadu_ps(d->eisGyroBlockRef + q));
        _mm_storeu_ps(blockWarp + q, _mm_loadu_ps(d->eisGyroBlockWarp + q));
        _mm_storeu_ps(d->eisGyroBlockRef + q, ref[j]);
        _mm_storeu_ps(d->eisGyroBlockWarp + q, _mm_add_ps(ref[j], v));
        _mm_storeu_ps(d->eisGyroBlockDiff + q, v);
        _mm_storeu_ps(g + 4 * j, v);
    }
    return true;
}
#endif

}  // namespace

void ClipFinalGrid(_stb_header_t* stb, FinalGridStep& step, kel_warp_info* warp, float* blockRef, float* blockWarp,
                   float* blockDiff) {
    StbFrameInfo* d = step.d;
    // Only super-macro frames and frames of the telephoto camera keep displacements.
    const bool zeroRule = !step.superMacro && d->frameSensorId != kTeleSensorId;
    const bool dumpOn = g_dump[0] != 0;
#if defined(__SSE2__)
    // Four points a step while the dump is off, when no array written overlaps another array of the step.
    ClipConsts k{};
    k.lanes = !dumpOn && ClipArraysDisjoint(d, blockRef, blockWarp, blockDiff, warp->grid, step.hn * step.wn);
    k.dst = d->frameSensorId != kTeleSensorId;
    const float dstX = static_cast<float>(d->dstDiffXY[0]);
    const float dstY = static_cast<float>(d->dstDiffXY[1]);
    k.dstXY = _mm_setr_ps(dstX, dstY, dstX, dstY);
    k.macroZero = step.superMacro && stb->sensorId == kMacroZeroSensorId;
    const float lowX = -step.intensity * static_cast<float>(d->padLeft);
    const float highX = step.intensity * static_cast<float>(d->padRight);
    const float lowY = -step.intensity * static_cast<float>(d->padTop);
    const float highY = step.intensity * static_cast<float>(d->padBottom);
    k.low = _mm_setr_ps(lowX, lowY, lowX, lowY);
    k.high = _mm_setr_ps(highX, highY, highX, highY);
    k.zero = stb->eisDisable != 0 || zeroRule;
    for (int c = 0; c < step.wn; ++c) {
        k.xs[c] = step.gx0 + c * step.cellW;
    }
#endif
    for (int r = 0; r < step.hn; ++r) {
        for (int c = 0; c < step.wn; ++c) {
#if defined(__SSE2__)
            // The centre point logs; a group with a displacement that is not finite takes the point-by-point form.
            const int points = c + 4 <= step.wn ? 4 : (c + 2 <= step.wn ? 2 : 0);  // two at a row's end
            if (k.lanes && points > 0 && (r != step.midRow || step.midRow < c || step.midRow >= c + points) &&
                ClipLanes(k, _mm_set1_ps(step.gy0 + r * step.cellH), r, c, points, d, blockRef, blockWarp, blockDiff,
                          warp->grid + r * step.wn + c)) {
                c += points - 1;
                continue;
            }
#endif
            const int p = BlockIndex(r, c, 0);
            if (!Finite(d->eisGyroBlockDiff[p], d->eisGyroBlockDiff[p + 1])) {
                // A composition that left no finite displacement: the point stays where it is.
                ReportNonFinite(stb, step, r, c);
                d->eisGyroBlockDiff[p] = d->eisGyroBlockDiff[p + 1] = 0.0f;
                d->eisGyroBlockWarp[p] = d->eisGyroBlockRef[p];
                d->eisGyroBlockWarp[p + 1] = d->eisGyroBlockRef[p + 1];
            }
            float dx = d->eisGyroBlockDiff[p];
            float dy = d->eisGyroBlockDiff[p + 1];
            const bool centre = r == step.midRow && c == step.midRow;
            if (centre) {
                EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,gridDiff 2st diffXY:(%f,%f)", stb->k, dx, dy);
            }
            // The telephoto window is not moved by the destination offset.
            if (d->frameSensorId != kTeleSensorId) {
                dx += static_cast<float>(d->dstDiffXY[0]);
                dy += static_cast<float>(d->dstDiffXY[1]);
            }
            if (step.superMacro && stb->sensorId == kMacroZeroSensorId) {
                dx = dy = 0.0f;
            }
            dx = ClipValueInline(dx, -step.intensity * static_cast<float>(d->padLeft),
                                 step.intensity * static_cast<float>(d->padRight));
            dy = ClipValueInline(dy, -step.intensity * static_cast<float>(d->padTop),
                                 step.intensity * static_cast<float>(d->padBottom));
            if (centre) {
                EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,stabIntensity:%f,gridDiff 3st diffXY:(%f,%f)", stb->k,
                         stb->stabIntensity, dx, dy);
            }
            if (stb->eisDisable != 0 || zeroRule) {
                dx = dy = 0.0f;
            }
            if (dumpOn) {
                step.maxDiff[0] = std::fabs(dx) > std::fabs(step.maxDiff[0]) ? dx : step.maxDiff[0];
                step.maxDiff[1] = std::fabs(dy) > std::fabs(step.maxDiff[1]) ? dy : step.maxDiff[1];
            }
            // The outputs keep the displacement before the clip: the corners are computed from it.
            blockDiff[p] = d->eisGyroBlockDiff[p];
            blockDiff[p + 1] = d->eisGyroBlockDiff[p + 1];
            blockRef[p] = d->eisGyroBlockRef[p];
            blockRef[p + 1] = d->eisGyroBlockRef[p + 1];
            blockWarp[p] = d->eisGyroBlockWarp[p];
            blockWarp[p + 1] = d->eisGyroBlockWarp[p + 1];
            const float x = step.gx0 + c * step.cellW;
            const float y = step.gy0 + r * step.cellH;
            d->eisGyroBlockRef[p] = x;
            d->eisGyroBlockRef[p + 1] = y;
            d->eisGyroBlockWarp[p] = x + dx;
            d->eisGyroBlockWarp[p + 1] = y + dy;
            d->eisGyroBlockDiff[p] = dx;
            d->eisGyroBlockDiff[p + 1] = dy;
            warp->grid[r * step.wn + c] = kel_grid_point{dx, dy};
        }
    }
}

void AmendWarpWindow(_stb_header_t* stb, int imgNum, FinalGridStep& step, kel_warp_info* warp, float* blockRef,
                     float* blockWarp, float* blockDiff) {
    StbFrameInfo* d = step.d;
    int32_t wOffsetAmend = 0;
    int32_t hOffsetAmend = 0;
    // The window moves by the clipped centre displacement in even pixels, within the window's own pad.
    if (step.hn > 0 && step.wn > 0 && stb->enableWarpAmend != 0) {
        const int p = BlockIndex(step.midRow, step.midCol, 0);
        const float dx = d->eisGyroBlockDiff[p];
        const float dy = d->eisGyroBlockDiff[p + 1];
        const int32_t padW = std::max(SignedHalf(warp->image_info.inputwidth, warp->image_info.outputwidth), 0);
        const int32_t padH = std::max(SignedHalf(warp->image_info.inputheight, warp->image_info.outputheight), 0);
        wOffsetAmend = EvenTowardZero(
            static_cast<int32_t>(std::trunc(ClipValue(dx, -static_cast<float>(padW), static_cast<float>(padW)))));
        hOffsetAmend = EvenTowardZero(
            static_cast<int32_t>(std::trunc(ClipValue(dy, -static_cast<float>(padH), static_cast<float>(padH)))));
        EIS_LOGD(SWITCH_GENERAL,
                 "row %d, col %d, diffX:%f, diffY:%f, wOffsetAmend %d, hOffsetAmend %d,intensityX %f, "
                 "intensityY %f",
                 step.midRow, step.midCol, dx, dy, wOffsetAmend, hOffsetAmend, 0.0, 0.0);
    }
    warp->grid_info_float.gridMark = 5;
    d->ispWarpXOffset = wOffsetAmend;
    d->ispWarpYOffset = hOffsetAmend;
    WarpPointShiftStabDiff(stb, imgNum, warp, blockRef, blockWarp, blockDiff);
    StbSetOutCropROI(stb);
}

void CalcOutFinalDiff(_stb_header_t* stb, int imgNum, kel_warp_info* warp, float* blockRef, float* blockWarp,
                      float* blockDiff) {
    FinalGridStep step = BeginFinalGrid(stb, imgNum, warp);
    FinalGridFirstPass(stb, step);
    ComposeOisDistortion(stb, step);
    ComposeImageRotation(stb, step);
    FinalGridClipIntensity(stb, step);
    ClipFinalGrid(stb, step, warp, blockRef, blockWarp, blockDiff);
    AmendWarpWindow(stb, imgNum, step, warp, blockRef, blockWarp, blockDiff);
    SaveOutFinalDiff(stb, step.d, stb->stabIntensity, step.rotDiff[0], step.rotDiff[1], step.transDiff[0],
                     step.transDiff[1], step.finalDiffCetOis[0], step.finalDiffCetOis[1], step.maxDiff[0],
                     step.maxDiff[1]);
}
