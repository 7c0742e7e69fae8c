// Four-lane (SSE2) forms of the grid builds' per-point arithmetic. Each lane takes the scalar expression's
// operations in its order (IEEE add, subtract, multiply and divide are exact per lane), so a lane holds the scalar
// result bit for bit; where the scalar form takes a library call the lane form declines and the caller runs it.
#ifndef RUVOV3_CORE_EIS_GRIDLANES_H
#define RUVOV3_CORE_EIS_GRIDLANES_H

#if defined(__SSE2__)
#include <emmintrin.h>

#include <limits>

namespace gridlanes {

inline __m128 SignBits() { return _mm_set1_ps(-0.0f); }

// Every lane's bits but the sign.
inline __m128 Abs(__m128 v) { return _mm_andnot_ps(SignBits(), v); }

// All-ones lanes where v is finite (NaN and infinities are not).
inline __m128 FiniteMask(__m128 v) { return _mm_cmplt_ps(Abs(v), _mm_set1_ps(std::numeric_limits<float>::infinity())); }

// RoundToSixteenth of each lane into out, when every lane's 16 v is below 2^23 in magnitude (RoundHalfAway's own
// range: the truncation is exact in an int32 and the remainder exact); false otherwise (a NaN, an infinity or a
// large value in any lane), out untouched, for the scalar form.
inline bool RoundToSixteenth(__m128 v, __m128& out) {
    const __m128 s = _mm_mul_ps(_mm_set1_ps(16.0f), v);
    const __m128 a = Abs(s);
    if (_mm_movemask_ps(_mm_cmplt_ps(a, _mm_set1_ps(8388608.0f))) != 0xF) {
        return false;
    }
    __m128 t = _mm_cvtepi32_ps(_mm_cvttps_epi32(a));
    const __m128 up = _mm_cmpge_ps(_mm_sub_ps(a, t), _mm_set1_ps(0.5f));
    t = _mm_add_ps(t, _mm_and_ps(up, _mm_set1_ps(1.0f)));  // t + 0 leaves t (never -0) as it is
    t = _mm_or_ps(t, _mm_and_ps(SignBits(), s));           // copysign: t has no sign bit of its own
    out = _mm_div_ps(t, _mm_set1_ps(16.0f));
    return true;
}

// where mask ? a : b, lane by lane.
inline __m128 Select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

// ClipValueInline lane by lane: high above high, else low below low, else v (a NaN stays).
inline __m128 Clip(__m128 v, __m128 low, __m128 high) {
    return Select(_mm_cmpgt_ps(v, high), high, Select(_mm_cmplt_ps(v, low), low, v));
}

// Four points' x and y lanes into eight interleaved floats (x0, y0, x1, y1, ...) at out.
inline void StorePairs(float* out, __m128 x, __m128 y) {
    _mm_storeu_ps(out, _mm_unpacklo_ps(x, y));
    _mm_storeu_ps(out + 4, _mm_unpackhi_ps(x, y));
}

// Four grid points into the three sets: the reference points (x, y), the warped points (x + dx, y + dy) and the
// displacements (dx, dy), each as interleaved pairs.
inline void StoreGridLanes(float* ref, float* warped, float* diff, __m128 x, __m128 y, __m128 dx, __m128 dy) {
    StorePairs(ref, x, y);
    StorePairs(warped, _mm_add_ps(x, dx), _mm_add_ps(y, dy));
    StorePairs(diff, dx, dy);
}

// An affine or projective row's operands as lanes, formed once a row: the products by the row's y (the same for
// every point of the row, so formed once: the same products) and the constants. yr is the row's y, ym the y the
// matrix is applied at (yr moved by a translation, or yr itself).
struct RowLanes {
    __m128 m0, m3, m6;     // by x
    __m128 m1y, m4y, m7y;  // the row's y terms
    __m128 m2, m5, m8;     // constants
    __m128 y;

    RowLanes(const float* m, float yr, float ym, bool projective)
        : m0(_mm_set1_ps(m[0])), m3(_mm_set1_ps(m[3])), m6(_mm_set1_ps(projective ? m[6] : 0.0f)),
          m1y(_mm_set1_ps(m[1] * ym)), m4y(_mm_set1_ps(m[4] * ym)), m7y(_mm_set1_ps(projective ? m[7] * ym : 0.0f)),
          m2(_mm_set1_ps(m[2])), m5(_mm_set1_ps(m[5])), m8(_mm_set1_ps(projective ? m[8] : 0.0f)),
          y(_mm_set1_ps(yr)) {}
};

}  // namespace gridlanes

#endif
#endif
