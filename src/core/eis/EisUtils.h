// Small helpers shared by the whole engine: float clamp, float comparison, debug-switch query.
#ifndef RUVOV3_CORE_EIS_EISUTILS_H
#define RUVOV3_CORE_EIS_EISUTILS_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// high when value > high, else low when value < low, else value; NaN passes through.
float ClipValue(float value, float low, float high);
// value truncated toward zero into the int32 range: beyond it the nearest end, NaN 0 (a plain conversion of such a
// value is undefined).
int32_t SaturatingTruncInt32(double value);
// |a - b| < 1e-6; false when either is NaN.
bool IsFloatEqual(float a, float b);
// A switch property is on when its value begins with "1"; this platform has none set.
bool IsAdbSetProperty(const char* name);

#ifdef __cplusplus
}

#include <cmath>

// ClipValue's rule inline, for per-point loops; ClipValue is defined by it.
inline float ClipValueInline(float value, float low, float high) {
    if (value > high) return high;
    if (value < low) return low;
    return value;
}

// std::round(value) (nearest integer, halves away from zero) without the library call: below 2^23 in magnitude
// the integer part is exact in an int32 and |value| minus it is exact, so the comparison with 0.5 decides as
// std::round does; the sign (of a zero result too) is value's. Larger values, infinities and NaN go to
// std::round.
inline float RoundHalfAway(float value) {
    const float a = std::fabs(value);
    if (!(a < 8388608.0f)) {
        return std::round(value);
    }
    float t = static_cast<float>(static_cast<int32_t>(a));
    if (a - t >= 0.5f) {
        t += 1.0f;
    }
    return std::copysign(t, value);
}

// Nearest 1/16 pixel, halves away from zero.
inline float RoundToSixteenth(float value) { return RoundHalfAway(16.0f * value) / 16.0f; }
#endif

#endif
