// The stream's description of one camera frame, built afresh from the host's frame description.
#ifndef RUVOV3_CORE_EISFRAMEINFO_H
#define RUVOV3_CORE_EISFRAMEINFO_H

#include <cstdint>

#include "ruvov3.h"

struct EisFrameInfo {
    int32_t frameID;         // host frame index
    int32_t carriedWord137;  // host bytes 137..140, read by nothing
    int32_t srcWidth;        // pixels
    int32_t srcHeight;
    int32_t dstWidth;
    int32_t dstHeight;
    int32_t scalingMode;    // host inputOutMode
    int32_t sensorId;       // host cameraIndex; 8 is the telephoto camera
    int32_t cameraId;       // host cameraPosition
    float minRatio;         // zoom-stabilisation lookup
    float inflectionPoint;  // zoom-stabilisation lookup
    float zoomRatio;
    float baseCropRatio;
    int32_t ispInWH[2];  // ISP input size, pixels
    int32_t sensorMode;
    float remosaicModeCoeff;  // sensor-mode-switch lookup
    int32_t ispCropWH[4];     // ISP crop x, y, width, height
    int32_t carriedWord169;   // host bytes 169..172, read by nothing
    int32_t tripodTouchMode;
    int32_t deviceRotation;
    int32_t dstDiffXY[2];  // host dstX, dstY
    int32_t screenWorkMode;
    float postZoomRate;
    int32_t isMoonScene;
    float pureAngleZ;
};

// Every field but the three looked-up ones (minRatio, inflectionPoint, remosaicModeCoeff), which stay as they are.
void FillEisFrameInfo(const WarpInfoParam& frame, EisFrameInfo& info);

#endif
