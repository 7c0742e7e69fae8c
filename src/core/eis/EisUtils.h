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
#endif

#endif
