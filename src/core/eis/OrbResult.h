// Matched point records: a 2-D image point and the matched pairs of one frame.
#ifndef RUVOV3_CORE_EIS_ORBRESULT_H
#define RUVOV3_CORE_EIS_ORBRESULT_H

#include <cstddef>
#include <cstdint>

#include "core/EngineFacts.h"

// A 2-D image point in source pixels; (-200, -200) marks an invalid point.
struct FeaturePoint {
    float x;
    float y;
};

constexpr float kInvalidFeatureCoord = -200.0f;
constexpr int32_t kOrbMaxMatches = kMaxMatches;

// Matched pairs of one frame (28,848 bytes). Pair i maps the reference point (preX[i], preY[i]) of the
// previous frame to the current point (curX[i], curY[i]), source pixels.
struct OrbResult {
    int32_t matchedNum;    // valid pairs
    int32_t oriMatchNum;   // pairs right after the conversion, before any filter
    int32_t ispCropWH[2];  // ISP crop size used for the conversion
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t orbCropWH[2];  // part of the ISP crop the match image covers
    int32_t orbWH[2];      // match image size
    int32_t offsetXY[2];   // offset of the match crop inside the ISP crop
    float curX[kOrbMaxMatches];
    float curY[kOrbMaxMatches];
    float preX[kOrbMaxMatches];
    float preY[kOrbMaxMatches];
    uint8_t reserved[9600];  // not touched by the motion core
};

static_assert(sizeof(FeaturePoint) == 8, "FeaturePoint is two floats");
static_assert(sizeof(OrbResult) == 28848, "OrbResult is 28848 bytes");
static_assert(offsetof(OrbResult, curX) == 48, "pair arrays follow a 48-byte header");

#endif
