// Per-row motion as plain values: row times, ring weights, the OIS neighbour rule and the pad split.
#include "core/eis/EisRowMotion.h"

#include <algorithm>

#include "core/eis/EisUtils.h"

namespace {
constexpr float kPad3dCapShare = 0.2f;    // of the source width, on every side
constexpr float kSharedPadShare = 0.06f;  // of the source width kept out of the shared 2-D share
constexpr float kSharedPadMax = 100.0f;
}  // namespace

RowTiming ComputeRowTiming(int32_t srcHeight, int32_t cellExpV, int32_t rows, float exposureMs, float zoomArea,
                           float rsMs) {
    RowTiming t{};
    float spanned = 0.0f;
    if (rows >= 2 && srcHeight >= 1 && cellExpV >= 0 && cellExpV < 31) {
        const double cell = static_cast<double>(int64_t{1} << cellExpV);
        spanned = static_cast<float>(cell * (rows - 1) / static_cast<double>(srcHeight));
    }
    t.firstLineOffset =
        0.001f * (-exposureMs / 2.0f + zoomArea * rsMs * (1.0f - spanned) / 2.0f + rsMs * (1.0f - zoomArea) / 2.0f);
    t.lineStride = rows >= 2 ? 0.001f * zoomArea * rsMs * spanned / static_cast<float>(rows - 1) : 0.0f;
    return t;
}

double RowExposureTime(double frameSec, double offset, const RowTiming& timing, int r) {
    const float inFrame = timing.firstLineOffset + static_cast<float>(r) * timing.lineStride;
    return frameSec + offset + static_cast<double>(inFrame);
}

float RingWeight(double laterT, double earlierT, double rowTime) {
    const float den = static_cast<float>(laterT - earlierT);
    const double w = (laterT - rowTime) / static_cast<double>(den);
    if (w != w) return 1.0f;
    return static_cast<float>(std::min(std::max(w, 0.0), 1.0));
}

void OisPairWeights(double aT, int32_t aSensor, double cT, int32_t cSensor, double rowTime, int32_t sensorIdPre,
                    float w, float* wa, float* wc) {
    const bool aUsable =
        std::fabs(static_cast<float>(aT) - static_cast<float>(rowTime)) <= kOisUsableSeconds && aSensor == sensorIdPre;
    const bool cUsable =
        std::fabs(static_cast<float>(cT) - static_cast<float>(rowTime)) <= kOisUsableSeconds && cSensor == sensorIdPre;
    if (aUsable && cUsable) {
        *wa = w;
        *wc = 1.0f - w;
    } else if (aUsable) {
        *wa = 1.0f;
        *wc = 0.0f;
    } else if (cUsable) {
        *wa = 0.0f;
        *wc = 1.0f;
    } else {
        *wa = 0.0f;
        *wc = 0.0f;
    }
}

PadSplit SplitCropPads(const int32_t pads[4], int32_t srcWidth, bool capOnly, int32_t eis3dEnable,
                       int32_t eis2dEnable) {
    PadSplit s{};
    const float cap = kPad3dCapShare * static_cast<float>(srcWidth);
    const bool only3d = eis3dEnable == 1 && eis2dEnable == 0;
    const bool only2d = eis3dEnable == 0 && eis2dEnable == 1;
    if (capOnly || only3d) {
        for (int i = 0; i < 4; ++i) s.pad3d[i] = static_cast<int32_t>(std::min(static_cast<float>(pads[i]), cap));
        s.is3dOnly = 1;
        s.is2dOnly = (capOnly && only2d) ? 1 : 0;
        return s;
    }
    s.pad2dWritten = true;
    if (only2d) {
        for (int i = 0; i < 4; ++i) s.pad2d[i] = pads[i];
        s.is2dOnly = 1;
        return s;
    }
    const int32_t least = std::min(std::min(pads[0], pads[1]), std::min(pads[2], pads[3]));
    const float shared =
        ClipValue(static_cast<float>(least) - kSharedPadShare * static_cast<float>(srcWidth), 0.0f, kSharedPadMax);
    for (int i = 0; i < 4; ++i) {
        s.pad3d[i] = static_cast<int32_t>(ClipValue(static_cast<float>(pads[i]) - shared, 0.0f, cap));
        s.pad2d[i] = pads[i] - s.pad3d[i];
    }
    return s;
}
