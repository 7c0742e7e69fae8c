// Fill of the stream's frame description from the host's.
#include "core/EisFrameInfo.h"

// Carries one frame's host description into the stream's record field by field, with no scaling or
// checking. The camera pair changes names on the way: cameraIndex becomes sensorId and
// cameraPosition becomes cameraId, so swapping them would break later tests on the sensor. Fields
// not written here keep the caller's values, which are zero in RunFrameRoad.
void FillEisFrameInfo(const WarpInfoParam& frame, EisFrameInfo& info) {
    info.frameID = frame.index;
    info.carriedWord137 = frame.reservedWord137;
    info.srcWidth = frame.srcWidth;
    info.srcHeight = frame.srcHeight;
    info.dstWidth = frame.dstWidth;
    info.dstHeight = frame.dstHeight;
    info.scalingMode = frame.inputOutMode;
    info.sensorId = frame.cameraIndex;
    info.cameraId = frame.cameraPosition;
    info.zoomRatio = frame.zoomRate;
    info.baseCropRatio = frame.baseCropRatio;
    info.ispInWH[0] = frame.ispInW;
    info.ispInWH[1] = frame.ispInH;
    info.sensorMode = frame.camSensorMode;
    for (int i = 0; i < 4; ++i) {
        info.ispCropWH[i] = frame.ispCropRegion[i];
    }
    info.carriedWord169 = frame.reservedWord169;
    info.tripodTouchMode = frame.tripodTouchMode;
    info.deviceRotation = frame.deviceRotation;
    info.dstDiffXY[0] = frame.dstX;
    info.dstDiffXY[1] = frame.dstY;
    info.screenWorkMode = frame.screenWorkMode;
    info.postZoomRate = frame.postZoomRate;
    info.isMoonScene = frame.isMoonMode;
    info.pureAngleZ = frame.pureAngleZ;
}
