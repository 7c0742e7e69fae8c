// Per-frame setters of the stb layer.
#include "core/STBFrameSetters.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "core/EisInitRelease.h"
#include "core/EngineFacts.h"
#include "core/STBFrameConfig.h"
#include "core/STBFrameGeometry.h"
#include "core/StbTiming.h"
#include "core/debug/EisBinaryDump.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/EisSensorIntake.h"
#include "core/eis/EisUtils.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {
constexpr double kUndefinedFocalShare = 0.7921007;  // focal length per source width of an unknown camera
constexpr float kMinZoom = 0.001f;
constexpr float kTeleZoomMark = 10.0f;                            // zoom at which the tele-2 focal length is given
constexpr float kWideZoomShare = 0.6f;                            // zoom share of sensor 4 away from zoom 1
constexpr double kOisAfterExposure = static_cast<double>(0.02f);  // s after the end of the exposure
// Record size a gyro pack must announce in structSize; UsableGyroSampleCount answers 0 for another
// size, since indexing such an array would read at wrong offsets.
constexpr unsigned kGyroRecordSize = 96;
constexpr unsigned kOisRecordSize = 96;
// Number of values expected for each sensor type, indexed by the type 0 to 5 in stb_sensor_update.
constexpr int kSensorValueCounts[6] = {3, 3, 2, 3, 3, 4};
// Sample counts arrive unsigned but are passed on as int, so a larger count could not be
// represented.
constexpr unsigned kMaxSampleCount = static_cast<unsigned>(std::numeric_limits<int32_t>::max());

// Bypass makes the setters that ask for it return before they touch the stream. The gyro, OIS,
// sensor zoom and AF parameter updates do not ask and run regardless.
bool Bypass() { return g_switch[SWITCH_BYPASS] != 0; }

// initOK is dropped to 0 by StbSetFrameInfo on an invalid source size, so later setters that test
// it refuse as well.
bool StreamReady(const _stb_header_t* stb) { return stb != nullptr && stb->initOK != 0; }

// A zoom that cannot scale a focal length (at most 0.001, or not finite) counts as 1.
float UsableZoom(float zoomRatio) {
    if (!(zoomRatio > kMinZoom) || !std::isfinite(zoomRatio)) return 1.0f;
    return zoomRatio;
}

// Source size over ISP input size, 1 when the input size is below 1 pixel.
float IspRatio(int32_t size, int32_t ispSize) {
    // Example: a source of 1920 from an ISP input of 3840 gives 0.5.
    return ispSize >= 1 ? static_cast<float>(size) / static_cast<float>(ispSize) : 1.0f;
}

// Stops NaN and infinity at the setter, where the name can still be logged, instead of letting
// them spread through stored state.
float FiniteOr(float v, float fallback, const char* name) {
    if (std::isfinite(v)) return v;
    EIS_LOGE("%s(%f) is not finite, use %f", name, v, fallback);
    return fallback;
}

// Moves n new samples into a ring of kStbSensorRing entries, oldest first.
template <typename T, typename List>
void MoveIntoRing(T* ring, const List& list, const char* failMessage) {
    // The ring is a plain array with the newest entry at index kStbSensorRing - 1, so there is no
    // head index to maintain. An empty list leaves it as it is.
    const int n = list.Size();
    if (n <= 0) return;
    if (n < kStbSensorRing) {
        const size_t keep = static_cast<size_t>(kStbSensorRing - n) * sizeof(T);
        // Source and destination overlap, which memmove_s allows. With n = 3 the entries from
        // index 3 on move to index 0 on, dropping the three oldest and freeing the last three
        // places.
        const errno_t ret = memmove_s(ring, sizeof(T) * kStbSensorRing, ring + n, keep);
        if (ret != EOK)
            EIS_LOGE("%s ret=%d dstSize:%lu, srcSize=%lu\n", failMessage, ret, keep, sizeof(T) * kStbSensorRing);
        for (int i = 0; i < n; ++i) ring[kStbSensorRing - n + i] = list[i];
    } else {
        // With a full ring of new samples or more, nothing old survives and the newest
        // kStbSensorRing entries are copied in order.
        for (int i = 0; i < kStbSensorRing; ++i) ring[i] = list[n - kStbSensorRing + i];
    }
}

// Drops entry 0 of both buffers, which hold img_num + 2 entries. The last entry keeps its old
// value, so the caller has to write the new one afterwards; position and re-init mark move
// together to stay paired.
void ShiftLensBuffers(_stb_header_t* stb) {
    const int n = stb->img_num + 2;
    for (int i = 0; i < n - 1; ++i) {
        stb->lensPositionBuffer[i] = stb->lensPositionBuffer[i + 1];
        stb->lensPositionReInit[i] = stb->lensPositionReInit[i + 1];
    }
}

// Works on entry 0, the oldest: a value written at the end gets here after img_num + 1 shifts,
// which delays the lens position along with the buffered frames.
void UpdateLensCurrent(_stb_header_t* stb) {
    stb->lensPositionCur = stb->lensPositionBuffer[0];
    if (stb->lensPositionReInit[0] != 0) {
        // A marked entry restarts the filter at its own value, so a jump is not dragged out over
        // many frames.
        stb->lensPositionSmooth = stb->lensPositionBuffer[0];
    } else {
        // Slow low-pass filter: each call moves the smooth value a thousandth of the way, so 100
        // with a new position of 200 becomes 100.1.
        stb->lensPositionSmooth = 0.999f * stb->lensPositionSmooth + 0.001f * stb->lensPositionBuffer[0];
    }
}
}  // namespace

// Opens the ring slot of a new frame and must run before the frame's calibration, gyro and OIS
// setters, which fetch their frame through StbFrameBack(stb, 0). It validates first, then advances
// the ring and fills the slot, and finally derives zoom factor and grid configuration. Answers 1
// when refused, -1 for an invalid source size and 0 otherwise.
int StbSetFrameInfo(_stb_header_t* stb, const EisFrameInfo* info, unsigned /*flag*/, int64_t timeNs, int superMacro,
                    const BufferInfo* buffer) {
    if (Bypass()) return 1;
    if (stb == nullptr) {
        EIS_LOGE("stb pointer null");
        return 1;
    }
    if (stb->initOK == 0) {
        EIS_LOGE("stb->initOK is %d", stb->initOK);
        return 1;
    }
    if (info == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("eisFrameInfo or frame ring is nullptr");
        return 1;
    }
    if (stb->stageTimes != nullptr) {
        // No sub-thread is waited for here: the stage takes no time, and no clock is read for it.
        static const std::string kStageKey("WaitForSubThreadDone_SetResMode");  // built once, not per frame
        (*stb->stageTimes)[kStageKey] = 0.0f;
    }
    // Cleared for each accepted frame; stb_sensor_update sets it again when OIS values (type 2)
    // arrive.
    stb->ois_on_flag = 0;
    if (info->srcWidth < 1 || info->srcHeight < 1) {
        EIS_LOGE("src width %d height %d isn't valid", info->srcWidth, info->srcHeight);
        // Switches the stream off, not just this frame: the next call stops at the initOK test.
        // This happens before the ring advances, so no half-filled slot is left behind.
        stb->initOK = 0;
        return -1;
    }
    // A zoom ratio that is not finite would reach every zoom-dependent value of the stream: it counts as 1.
    const float zoomRatio = FiniteOr(info->zoomRatio, 1.0f, "zoomRatio");
    // Must come before zoomRatioCur is overwritten. The first frame has no predecessor and takes
    // its own zoom, so no zoom change is seen at the start.
    stb->zoomRatioPre = stb->k == 0 ? zoomRatio : stb->zoomRatioCur;
    stb->zoomRatioCur = zoomRatio;
    // Same zoom in units of the tele base zoom; the division runs in double and is narrowed once.
    stb->zoomRatioCurVis = static_cast<float>(static_cast<double>(stb->zoomRatioCur) / kTeleBaseZoom);
    stb->zoomRatioPreVis = static_cast<float>(static_cast<double>(stb->zoomRatioPre) / kTeleBaseZoom);

    const int64_t prevIndex = stb->newestIndex;
    stb->newestIndex = (stb->newestIndex + 1) % kStbRingSize;
    StbFrameInfo* frame = &stb->frameRing[stb->newestIndex];
    // The double modulo maps a negative index into the ring: with 280 slots, -1 becomes 279. A
    // plain remainder would stay negative and address memory before the array.
    const StbFrameInfo* prev = &stb->frameRing[((prevIndex % kStbRingSize) + kStbRingSize) % kStbRingSize];
    DumpSrcFrameBuffer(stb, buffer);

    frame->scalingMode = info->scalingMode;
    frame->frameTripodFlag = 0;
    frame->isSuperMarco = superMacro;
    frame->tripodTouchMode = info->tripodTouchMode;
    frame->deviceRotation = info->deviceRotation;
    frame->isMoonScene = info->isMoonScene;
    frame->orbEnable = 1;
    frame->zoomRatioVis = stb->zoomRatioCurVis;
    frame->frameID = info->frameID;
    frame->timeStampNs = timeNs;
    // Times are kept in seconds as well, the unit in which the gap test below and the sensor
    // setters compare them.
    frame->timeStampSec = static_cast<double>(timeNs) * kSecondsPerNs;
    frame->frameCVBad = 0;
    // The slot is reused every 280 frames: a frame that skips its 2-D step must not keep an old frame's stage.
    frame->moonStage = 0;
    frame->screenWorkMode = info->screenWorkMode;
    frame->postZoomRate = info->postZoomRate;
    frame->isCaptureDrop = 0;
    frame->pureAngleZ = static_cast<double>(info->pureAngleZ);

    // Frame drop: the gap against 2 and 4 frame periods; no test without a usable frame rate.
    frame->isFrameDrop = 0;
    const double gapTime = frame->timeStampSec - prev->timeStampSec;
    // Example at 30 fps: the period is 33.3 ms, so a gap above 66.7 ms marks a frame drop and one
    // above 133.3 ms also a capture drop. A rate below 1 gives 0 here, and the test below then
    // skips the check.
    const double normalTime = stb->fps >= 1 ? 1.0 / stb->fps : 0.0;
    // The k > 0 condition is needed because on the first frame prev is a slot without a
    // predecessor's time, and the gap would be meaningless.
    if (stb->k > 0 && stb->fps >= 1 && gapTime > 2.0 * normalTime) {
        frame->isFrameDrop = 1;
        if (gapTime > 4.0 * normalTime) frame->isCaptureDrop = 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,gapTime:%f,normalTime:%f,isFrameDrop:%d,isCaptureDrop:%d", stb->k, gapTime,
             normalTime, frame->isFrameDrop, frame->isCaptureDrop);
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,frameID:%d,zoomRatioCur:%f,zoomRatioCurVis:%f,sensorId:%d,isMoonScene:%d,tripodTouchMode:%d,"
             "deviceRotation:%d,isSuperMarco:%d,screenWorkMode:%d,dstDiffXY:(%d,%d), pureAngleZ:%f",
             stb->k, info->frameID, stb->zoomRatioCur, stb->zoomRatioCurVis, stb->sensorId, info->isMoonScene,
             info->tripodTouchMode, info->deviceRotation, superMacro, info->screenWorkMode, info->dstDiffXY[0],
             info->dstDiffXY[1], frame->pureAngleZ);

    int adjW = info->dstWidth;
    int adjH = info->dstHeight;
    if (AdjustAbnormalResolution(stb, info->srcWidth, info->srcHeight, &adjW, &adjH) != 0) {
        EIS_LOGE("resolution output error. in width %d, out width %d, in height %d, out height %d", info->srcWidth,
                 adjW, info->srcHeight, adjH);
    }
    EIS_LOGD(SWITCH_WORKFLOW,
             "imgNum %d,cameraId %d,sensorId %d,zoomRatio %f,srcWidth %d, srcHeight %d, dstWidth %d, dstHeight %d, "
             "scalingMode %d",
             stb->img_num, stb->cameraId, stb->sensorId, zoomRatio, info->srcWidth, info->srcHeight, info->dstWidth,
             info->dstHeight, info->scalingMode);

    // A zoom of 0.001 or less marks an unusable description, and the sensor mode of the previous
    // frame is kept.
    if (zoomRatio > kMinZoom) {
        stb->sensorMode = info->sensorMode;
        EIS_LOGD(SWITCH_GENERAL, "check sensorMode %d, sensorID %d, cameraID %d,zoomRatio:%f,scalingByZoom:%d",
                 stb->sensorMode, stb->sensorId, stb->cameraId, zoomRatio,
                 info->scalingMode == 1 || info->scalingMode == 2);
    }
    // Reads the post zoom back from the slot and zoomRatioCurVis from the stream, so both must
    // have been stored above. It gets the finite zoom ratio, not the raw one from info.
    const float zoomFactor = ComputeZoomFactor(zoomRatio, frame->postZoomRate, info->scalingMode, stb->zoomRatioCurVis,
                                               info->srcWidth, info->srcHeight, info->dstWidth, info->dstHeight);
    frame->zoomFactor = zoomFactor;
    (void)InitialFrameInfo(stb, *info, zoomFactor);
    // Answers 0 even when the grid turned out too small; that outcome shows in stb->initOK, which
    // callers have to look at.
    return 0;
}

// Share of the ISP input that the crop keeps, per axis: a crop width of 2000 from an input of 4000
// gives 0.5. The factors are in and out: with an ISP input size below 1 the caller's value
// survives and is merely clipped, so they must be initialised before the call.
int CalcZoomFactorFromISPCrop(const StbFrameInfo* frame, float zoomRatioCurVis, float* widthFactor,
                              float* heightFactor) {
    EIS_LOGD(SWITCH_GENERAL,
             "zoomRatioVis:%f,ispCropWH:(%d,%d,%d,%d),srcWH:(%d,%d),dstWH:(%d,%d),ispInWH:(%d,%d),dstCropXY:(%d,%d),"
             "dstCenterCropXY:(%d,%d)",
             zoomRatioCurVis, frame->ispCropWH[0], frame->ispCropWH[1], frame->ispCropWH[2], frame->ispCropWH[3],
             frame->srcWidth, frame->srcHeight, frame->dstWidth, frame->dstHeight, frame->ispInWH[0], frame->ispInWH[1],
             frame->dstCropXY[0], frame->dstCropXY[1], (frame->srcWidth - frame->dstWidth) / 2,
             (frame->srcHeight - frame->dstHeight) / 2);
    if (frame->ispInWH[0] >= 1) {
        *widthFactor = static_cast<float>(frame->ispCropWH[2]) / static_cast<float>(frame->ispInWH[0]);
    }
    *widthFactor = ClipValue(*widthFactor, 0.001f, 1.0f);
    if (frame->ispInWH[1] >= 1) {
        *heightFactor = static_cast<float>(frame->ispCropWH[3]) / static_cast<float>(frame->ispInWH[1]);
    }
    *heightFactor = ClipValue(*heightFactor, 0.001f, 1.0f);
    EIS_LOGD(SWITCH_GENERAL, "zoomFactorFromISPCropW=%f, zoomFactorFromISPCropH=%f, lowerValue=%f, upperValue=%f",
             *widthFactor, *heightFactor, 0.001, 1.0);
    return 0;
}

// Fills in sensor timing and derives focal length, OIS offset and OIS scale for the newest frame.
// It reads the frame's scaling mode and source size, so StbSetFrameInfo comes first, and it reads
// the values of StbSetOisXmlPara, so those must be in place too. Each sensor id has its own way of
// turning zoom into a focal length in pixels.
void StbSetCalibrateInfo(_stb_header_t* stb, int cameraId, int sensorId, const void* /*unused*/, int fps,
                         int dynamicFPS, int luxIdx, int exposureTime, float zoomRatio, float rsTime, float gyroOffset,
                         float xmlFocalLength) {
    if (Bypass()) return;
    if (!StreamReady(stb) || stb->frameRing == nullptr) {
        EIS_LOGE("stb is NULL or initial is not success");
        return;
    }
    EIS_LOGD(SWITCH_GENERAL,
             "StbSetCalibrateInfo: cameraId[%d] sensorId[%d] gyroOffset[%f]zoomRatio[%f] fps[%d] dynamicFPS[%d] "
             "rollingShutterTime[%f] xmlFocalLength[%f]",
             cameraId, sensorId, gyroOffset, zoomRatio, fps, dynamicFPS, rsTime, xmlFocalLength);
    stb->fps = fps;
    stb->dynamicFPS = dynamicFPS;
    // Saved before sensorId is replaced, otherwise a sensor switch could not be told.
    stb->sensorIdPre = stb->sensorId;
    stb->sensorId = sensorId;
    // Times that are not finite would reach every row time; a negative readout time is no readout.
    stb->gyroOffset = FiniteOr(gyroOffset, 0.0f, "gyroOffset");
    stb->rs_time = FiniteOr(rsTime, 0.0f, "rs_time");
    if (stb->rs_time < 0.0f) {
        EIS_LOGE("rs_time(%f) is negative, use 0", stb->rs_time);
        stb->rs_time = 0.0f;
    }
    // Scales by a thousandth: an exposureTime of 10000 is stored as 10.
    stb->exposure = static_cast<float>(exposureTime * 0.001);
    EIS_LOGD(SWITCH_WORKFLOW, "stb->dynamicFPS[%d] stb->fps[%d] stb->sensorMode[%d],rst[%.2f] gyroOffset[%.2f]",
             stb->dynamicFPS, stb->fps, stb->sensorMode, stb->rs_time, stb->gyroOffset);

    StbFrameInfo* frame = StbFrameBack(stb, 0);
    frame->luxIdx = luxIdx;
    frame->frameSensorId = sensorId;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,zoomRatioCurVis:%f,cameraId:%d,sensorID:%d", stb->k, stb->zoomRatioCurVis,
             cameraId, sensorId);
    // Starting values for the in-out factors: without an ISP input size they mean that nothing is
    // cropped.
    float widthFactor = 1.0f;
    float heightFactor = 1.0f;
    CalcZoomFactorFromISPCrop(frame, stb->zoomRatioCurVis, &widthFactor, &heightFactor);

    const float zoom = UsableZoom(zoomRatio);
    const float W = static_cast<float>(frame->srcWidth);
    const float o = stb->xmlOisOffset;
    const float ex = stb->xmlOisExtrapX;
    const float ey = stb->xmlOisExtrapY;
    // In the branches that scale with the ISP input, the height ratio goes with useExtrap[0] and
    // the width ratio with useExtrap[1].
    const float ratioH = IspRatio(frame->srcHeight, frame->ispInWH[1]);
    const float ratioW = IspRatio(frame->srcWidth, frame->ispInWH[0]);
    // Fallback for unknown cameras and sensors: a width of 1920 at zoom 1 gives about 1520.8
    // pixels. Those branches leave oisOffset and useExtrap as the previous call set them.
    const float undefinedFocal = static_cast<float>(static_cast<double>(W * zoom) * kUndefinedFocalShare);
    if (cameraId != 0) {
        stb->focal_length = undefinedFocal;
        EIS_LOGE("warning, undefined cameraId %d with productId %d", cameraId, stb->productID);
    } else if (sensorId == 2) {
        stb->oisOffset = o;
        // xmlFocalLength is a share of the source width, so width and zoom turn it into pixels:
        // 1920 at zoom 2 with a share of 0.75 gives 2880.
        stb->focal_length = zoom * W * xmlFocalLength;
        stb->useExtrap[0] = ex * ratioH * zoom;
        stb->useExtrap[1] = ey * ratioW * zoom;
    } else if (sensorId == 4) {
        // Away from zoom 1 the zoom is taken relative to 0.6, so zoom 0.6 gives f = 1 and zoom 0.9
        // gives 1.5. Exactly 1 is a case of its own and is used unscaled.
        const float c = zoom == 1.0f ? 1.0f : kWideZoomShare;
        const float f = zoom / c;
        stb->oisOffset = o;
        stb->focal_length = f * W * xmlFocalLength;
        stb->useExtrap[0] = ex * ratioH * f;
        stb->useExtrap[1] = ey * ratioW * f;
    } else if (sensorId == 8) {
        // This sensor takes its magnification from the ISP crop and not from the zoom ratio: with
        // a = 0.5, width 1920 and a share of 0.75 the focal length is 1920 / 0.5 x 0.75 = 2880.
        // The lower clip of the factor is what keeps the divisions by a finite.
        const float a = widthFactor;  // at least 0.001
        stb->zoomArea = a;
        stb->useExtrap[0] = ex / a;
        stb->useExtrap[1] = ey / a;
        stb->oisOffset = o;
        // Kept per frame as well, because the stream's value is replaced by the next calibration
        // while older frames remain in the ring.
        frame->zoomArea = a;
        stb->focal_length = W / a * xmlFocalLength;
        EIS_LOGD(SWITCH_GENERAL,
                 "scalingMode:%d,factorFromISPCropW:%f,isSuperMarco:%d,srcWidth[%d],zoomFactor[%f],xmlFocalLength[%f],"
                 "use focal_length[%f]",
                 frame->scalingMode, a, frame->isSuperMarco, frame->srcWidth, frame->zoomFactor, xmlFocalLength,
                 stb->focal_length);
        EIS_LOGD(SWITCH_GENERAL,
                 "productId:%d,zoomRatio:%f,zoomFactor:%f,oisOffset=%f,xmlOisExtrap:(%f,%f),useExtrap:(%f,%f),"
                 "zoomArea=%f",
                 stb->productID, zoomRatio, frame->zoomFactor, stb->oisOffset, ex, ey, stb->useExtrap[0],
                 stb->useExtrap[1], stb->zoomArea);
    } else if (sensorId == 16) {
        // The focal length is given at zoom 10, so zoom 20 gives s = 0.5 and doubles it. Scaling
        // mode 3 and zoom 1 take it unscaled. The OIS factors are not scaled in this branch.
        const float s = (frame->scalingMode == 3 || zoom == 1.0f) ? 1.0f : kTeleZoomMark / zoom;
        stb->focal_length = W / s * xmlFocalLength;
        EIS_LOGD(SWITCH_GENERAL, "xmlFocalLength[%f]", xmlFocalLength);
        stb->oisOffset = o;
        stb->useExtrap[0] = ex;
        stb->useExtrap[1] = ey;
        EIS_LOGD(SWITCH_GENERAL, "tele extrap x=%f,y=%f", ex, ey);
    } else {
        stb->focal_length = undefinedFocal;
        EIS_LOGD(SWITCH_GENERAL, "warning, undefined sensorId %d,with cameraId %d,productId %d", sensorId, 0,
                 stb->productID);
    }
    // A focal length that is not a finite positive number gives identity homographies downstream.
    if (!(stb->focal_length > 0.0f) || !std::isfinite(stb->focal_length)) {
        EIS_LOGE("focal length %f is not usable, set to 0", stb->focal_length);
        stb->focal_length = 0.0f;
    }
    // stb_set_auto_focus_info reads this flag as the re-init mark of a new lens position, so after
    // a calibration such positions are smoothed until the flag is set again.
    stb->afReInitFlag = 0;
    stb->cameraId = cameraId;
    stb->sensorId = sensorId;
    EIS_LOGD(SWITCH_GENERAL,
             "rs_time=%f, focal=%f, ois_off=%f, extrap_x=%f, extrap_y=%f, gyroOffset=%f,stb->xmlOisExtrapX=%f",
             stb->rs_time, stb->focal_length, stb->oisOffset, stb->useExtrap[0], stb->useExtrap[1], stb->gyroOffset,
             stb->xmlOisExtrapX);
    stb->fpsPre = stb->fps;
}

// Only stores the OIS parameters. StbSetCalibrateInfo turns offset and extrap values into the ones
// in use, so a change here takes effect with the next calibration.
void StbSetOisXmlPara(_stb_header_t* stb, int oisAxisAngle, unsigned driverICType, float oisOffset, float extrapX,
                      float extrapY, double orcRatio) {
    if (Bypass()) return;
    if (!StreamReady(stb)) {
        EIS_LOGD(SWITCH_GENERAL, "error! stb is NULL or initial is not success");
        return;
    }
    // Values that are not finite would reach every OIS shift: they count as 0 (no offset, no shift).
    stb->xmlOisOffset = FiniteOr(oisOffset, 0.0f, "xmlOisOffset");
    stb->xmlOisExtrapX = FiniteOr(extrapX, 0.0f, "xmlOisExtrapX");
    stb->xmlOisExtrapY = FiniteOr(extrapY, 0.0f, "xmlOisExtrapY");
    // Narrowed before the test, so a double too large for a float is caught as infinity as well.
    stb->ORC_ratio = FiniteOr(static_cast<float>(orcRatio), 0.0f, "ORC_ratio");
    stb->oisAxisAngle = static_cast<float>(oisAxisAngle);
    SetDriverICType(stb, static_cast<int>(driverICType));
    EIS_LOGD(SWITCH_GENERAL, "xmlOisOffset=%f,xmlOisExtrapX=%f,xmlOisExtrapY=%f,ORC_ratio=%f,oisAxisAngle=%f",
             stb->xmlOisOffset, stb->xmlOisExtrapX, stb->xmlOisExtrapY, stb->ORC_ratio, stb->oisAxisAngle);
}

// Takes over base zooms from the host's sensor list. Nothing changes unless the list is flagged as
// updated, and when several entries match the same sensor the last one wins.
int StbUpdateSensorZoomRate(_stb_header_t* stb, const SensorCfgInfo* config) {
    if (stb == nullptr || config == nullptr || config->cameraSensorConfig == nullptr) return static_cast<int>(RC_Error);
    EIS_LOGD(SWITCH_GENERAL, "before, stb->teleBaseZoomRatio:%f,stb->tele2BaseZoomRatio:%f", stb->teleBaseZoomRatio,
             stb->tele2BaseZoomRatio);
    if (config->isSensorCfgUpdated != 0) {
        for (int32_t i = 0; i < config->sensorCfgNum; ++i) {
            const CameraSensorConfig& c = config->cameraSensorConfig[i];
            // The negated comparison also skips a NaN rate; such an entry leaves the earlier base
            // zoom in force.
            if (!(c.baseZoomRate > kMinZoom) || !std::isfinite(c.baseZoomRate)) continue;
            // For index 8 the entry merely triggers the fixed tele base zoom and its own rate is
            // not used, whereas index 16 takes the rate from the entry.
            if (c.cameraPosition == 0 && c.cameraIndex == 8) stb->teleBaseZoomRatio = kTeleBaseZoomF;
            if (c.cameraPosition == 0 && c.cameraIndex == 16) stb->tele2BaseZoomRatio = c.baseZoomRate;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "after, stb->teleBaseZoomRatio:%f,stb->tele2BaseZoomRatio:%f", stb->teleBaseZoomRatio,
             stb->tele2BaseZoomRatio);
    return 0;
}

// Turns the new gyro samples into rotations in a work list, then appends them to the rotation ring
// in one move. The newest frame is handed along, so StbSetFrameInfo has to run first. The answer
// is 0 in all cases, refusals included.
int StbUpdateGyroData(_stb_header_t* stb, const GyroData* samples, unsigned count, int64_t frameTimeNs) {
    if (samples == nullptr) {
        EIS_LOGE("gyroData is nullptr, early returned.");
        return 0;
    }
    if (stb == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb is NULL or initial is not success");
        return 0;
    }
    // A count beyond the int range is a negative host count: no sample is taken.
    if (count > kMaxSampleCount) {
        EIS_LOGE("gyro sample count %u is not valid, no sample taken", count);
        // Continues with an empty pack instead of returning, so the reception record at the end is
        // still written.
        count = 0;
    }
    StbStageTimer timer;
    RotWorkList list;
    // Seeds the list with the newest rotation of the ring, giving the first new sample a
    // predecessor to continue from.
    list.PushBack(stb->rotDataVec[kStbSensorRing - 1]);
    StbFrameInfo* frame = StbFrameBack(stb, 0);
    int taken = 0;
    for (unsigned i = 0; i < count; ++i) {
        const double t = static_cast<double>(samples[i].timeStamp) * kSecondsPerNs;
        // Takes samples strictly newer than the last one taken, so overlapping packs and
        // duplicates are not integrated twice. With a last time of 5.010, samples at 5.005 and
        // 5.010 are skipped and 5.015 is taken. The negated form rejects a NaN too.
        if (!(t > stb->gyrotimeStampPre)) continue;
        SaveGyroData(stb, static_cast<long long>(samples[i].timeStamp), static_cast<float>(samples[i].x),
                     static_cast<float>(samples[i].y), static_cast<float>(samples[i].z));
        CalcRotationOntheFly(stb, frame, &list, samples[i].x, samples[i].y, samples[i].z, t);
        stb->gyroDumpCnt += 1;
        // Moved on after the rotation step, so that step still runs with the time of the sample
        // before.
        stb->gyrotimeStampPre = t;
        stb->gyroCount += 1;
        ++taken;
    }
    // The seed leaves the list; more than a ring of new rotations keeps the newest ring's worth.
    while (list.Size() > std::min(taken, kStbSensorRing)) list.PopFront();
    timer.Report("CalcRotationOntheFly");
    MoveIntoRing(stb->rotDataVec, list, "rotDataVec memmove_s fail.");
    // Number of filled entries, counted from the newest end; it grows until the ring is full and
    // then stays there.
    stb->rotDataNum = std::min(stb->rotDataNum + taken, kStbSensorRing);
    timer.Report("GyroDataMove");
    // Times of the pack's first and last sample, in ns and in s; all 0 for an empty pack.
    const double startNs = count > 0 ? static_cast<double>(samples[0].timeStamp) : 0.0;
    // The count test matters: with an unsigned count of 0, count - 1 would wrap to a huge index.
    const double endNs = count > 0 ? static_cast<double>(samples[count - 1].timeStamp) : 0.0;
    const double startTime = startNs * kSecondsPerNs;
    const double endTime = endNs * kSecondsPerNs;
    const double frameTime = static_cast<double>(frameTimeNs) * kSecondsPerNs;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,stb->streamFormat:%d,gyroDataNum:%d,validCnt:%d,startTime:%f,endTime:%f,frameTime:%f,gap:%f",
             stb->k, stb->streamFormat, static_cast<int>(count), taken, startTime, endTime, frameTime,
             endTime - frameTime);
    // Runs even when no sample was taken, so that packs that are empty or entirely stale are
    // recorded too.
    SaveGyroReceive(stb, startTime, endTime, startNs, endNs, static_cast<double>(frameTimeNs), taken,
                    static_cast<int>(count));
    return 0;
}

// Works like the gyro update, with two differences: the newest frame carries a validity flag, and
// samples well after the frame's exposure are held back. The upper time limit uses rs_time, so
// StbSetCalibrateInfo should have set it for this frame.
int StbUpdateOISData(_stb_header_t* stb, const OISData* samples, unsigned count, unsigned valid, double frameTime) {
    if (stb == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb is NULL or initial is not success");
        return 0;
    }
    StbFrameInfo* frame = StbFrameBack(stb, 0);
    if (samples == nullptr) {
        // The ring entry still holds the flag of the frame it held 280 frames ago.
        frame->isOisValid = 0;
        EIS_LOGE("oisData is nullptr, early returned.");
        return 0;
    }
    frame->isOisValid = 1;
    // Exactly 1 counts as valid; another value clears the flag again and leaves ring and last
    // sample time untouched.
    if (valid != 1) {
        frame->isOisValid = 0;
        EIS_LOGD(SWITCH_GENERAL, "oisDataPack.isValid(%d), early returned.", static_cast<int>(valid));
        return 0;
    }
    if (count > kMaxSampleCount) {
        EIS_LOGE("ois sample count %u is not valid, no sample taken", count);
        count = 0;
    }
    StbStageTimer timer;
    // rs_time is in milliseconds: a frame at 10.000 s with 20 ms of readout ends at 10.020 s, and
    // samples up to 10.040 s are taken.
    const double eof = frameTime + static_cast<double>(stb->rs_time) * 0.001;
    // Unlike the rotation list this one starts without a seed, so it holds nothing from the ring.
    OisWorkList list;
    int taken = 0;
    for (unsigned i = 0; i < count; ++i) {
        const double t = static_cast<double>(samples[i].timeStamp) * kSecondsPerNs;
        // A sample that is too late does not advance oistimeStampPre, so a later pack can deliver
        // it again for the next frame. Both tests are negated so that a NaN time is refused.
        if (!(t > stb->oistimeStampPre) || !(t - eof <= kOisAfterExposure)) continue;
        CalcOISOntheFly(stb, frame, &list, static_cast<int>(i), samples[i].x, samples[i].y, samples[i].z, t);
        stb->oistimeStampPre = t;
        ++taken;
    }
    timer.Report("CalcOISOntheFly");
    while (list.Size() > std::min(taken, kStbSensorRing)) list.PopFront();
    MoveIntoRing(stb->oisRing, list, "eis memory copy fail.");
    // Capped at the ring size, since MoveIntoRing drops the oldest entries beyond it.
    stb->oisRingNum = std::min(stb->oisRingNum + taken, kStbSensorRing);
    timer.Report("OisDataMove");
    const double startTime = count > 0 ? static_cast<double>(samples[0].timeStamp) * kSecondsPerNs : 0.0;
    const double endTime = count > 0 ? static_cast<double>(samples[count - 1].timeStamp) * kSecondsPerNs : 0.0;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,oisDataNum:%d,validCnt:%d,stb->oistimeStampPre:%f,startTime:%f,endTime:%f,eofTime:%f,"
             "frameTime:%f",
             stb->k, static_cast<int>(count), taken, stb->oistimeStampPre, startTime, endTime, eof, frameTime);
    SaveOisDataExtend(stb, true, static_cast<int>(count), taken, startTime, endTime, frameTime);
    return 0;
}

// Does not read the values: after the type and count check its one effect is to raise the OIS flag
// for type 2.
void stb_sensor_update(_stb_header_t* stb, const double* /*values*/, unsigned count, int64_t /*time*/, unsigned type) {
    if (Bypass()) return;
    if (!StreamReady(stb)) {
        EIS_LOGE("stb is NULL or initial is not success");
        return;
    }
    // The type is tested first because it indexes the count table; swapping the two conditions
    // would read past its six entries.
    if (type > 5 || count != static_cast<unsigned>(kSensorValueCounts[type])) {
        EIS_LOGE("flag(%d) or gyro data len(%u) is invalid.", static_cast<int>(type), count);
        return;
    }
    if (type == 2) stb->ois_on_flag = 1;
}

void stb_laserAFChanged(_stb_header_t* stb, int distance) {
    if (Bypass()) return;
    if (!StreamReady(stb)) {
        EIS_LOGE("stb is NULL or initial is not success");
        return;
    }
    stb->laserDistance = static_cast<float>(distance);
}

void stb_set_auto_focus_limits(_stb_header_t* stb, const void* /*limits*/) {
    if (Bypass()) return;
    if (!StreamReady(stb)) EIS_LOGE("stb is NULL or initial is not success");
}

// Stores the end points of the line from focus code to lens position that stb_set_auto_focus_info
// evaluates, so it has to come before that call. Answers -1 when the stream is not ready.
int StbUpdateAfParams(_stb_header_t* stb, float minLensPos, float maxLensPos, float minLensPosCode,
                      float maxLensPosCode) {
    if (stb == nullptr) {
        EIS_LOGE("stb pointer null");
        return -1;
    }
    if (stb->initOK == 0) {
        EIS_LOGE("stb->initOK is %d", stb->initOK);
        return -1;
    }
    stb->minLensPos = minLensPos;
    stb->maxLensPos = maxLensPos;
    stb->minLensPosCode = minLensPosCode;
    stb->maxLensPosCode = maxLensPosCode;
    return 0;
}

// Switching on just sets the flag. Switching off also advances the lens buffers by one entry that
// repeats the newest position with a re-init mark, so the smoothing restarts once that entry
// reaches the front.
void stb_set_zoom_correction_switch(_stb_header_t* stb, bool on) {
    if (Bypass()) return;
    if (!StreamReady(stb)) {
        EIS_LOGE("stb is NULL or initial is not success");
        return;
    }
    stb->is_zoom_correction_on = on ? 1 : 0;
    EIS_LOGD(SWITCH_GENERAL, "set stb->is_zoom_correction_on = %d", stb->is_zoom_correction_on);
    // The buffers are touched only when both exist and img_num is not negative, since img_num + 1
    // is used as an index below.
    if (on || stb->lensPositionBuffer == nullptr || stb->lensPositionReInit == nullptr || stb->img_num < 0) return;
    const float v = stb->lensPositionBuffer[stb->img_num + 1];
    ShiftLensBuffers(stb);
    stb->lensPositionBuffer[stb->img_num + 1] = v;
    stb->lensPositionReInit[stb->img_num + 1] = 1;
    UpdateLensCurrent(stb);
}

// Converts the end code of a focus move to a lens position, queues it and updates the current and
// smoothed position. The start code and both times are not used.
void stb_set_auto_focus_info(_stb_header_t* stb, int /*afStartCode*/, int afEndCode, int /*afStartTime*/,
                             int /*afCostTime*/) {
    if (Bypass()) return;
    if (!StreamReady(stb)) {
        EIS_LOGE("stb is NULL or initial is not success");
        return;
    }
    if (stb->lensPositionBuffer == nullptr || stb->lensPositionReInit == nullptr || stb->img_num < 0) {
        EIS_LOGE("data is nullptr, lensPositionBuffer %p, lensPositionReInit %p",
                 static_cast<void*>(stb->lensPositionBuffer), static_cast<void*>(stb->lensPositionReInit));
        return;
    }
    // An end code of 0 means no new code, and the last one is used again.
    const float code = afEndCode != 0 ? static_cast<float>(afEndCode) : stb->lastAfCode;
    const double codeSpan = static_cast<double>(stb->maxLensPosCode) - static_cast<double>(stb->minLensPosCode);
    float p = stb->minLensPos;
    // Without a code range there is no line to evaluate and the position stays at minLensPos; this
    // also prevents a division by zero.
    if (std::fabs(codeSpan) > 1e-6) {
        // Example: positions 0 to 10 over codes 100 to 600 put code 350 at 5. The result is not
        // clamped: code 700 gives 12.
        p = stb->minLensPos + (stb->maxLensPos - stb->minLensPos) / (stb->maxLensPosCode - stb->minLensPosCode) *
                                  (code - stb->minLensPosCode);
    }
    const int n = stb->img_num + 2;
    if (stb->k != 0) {
        ShiftLensBuffers(stb);
        stb->lensPositionBuffer[n - 1] = p;
        // The entry is smoothed only with zoom correction on, a code change seen in an earlier
        // call and afReInitFlag at 0; otherwise it is marked and the filter restarts. The first
        // change itself is still marked, because afCodeChanged is raised further down.
        stb->lensPositionReInit[n - 1] =
            (stb->is_zoom_correction_on != 0 && stb->afCodeChanged != 0) ? stb->afReInitFlag : 1;
    } else {
        for (int i = 0; i < n; ++i) {
            // The first frame fills the whole buffer, so the delayed reads at entry 0 find a real
            // position at once instead of initial contents.
            stb->lensPositionBuffer[i] = p;
            stb->lensPositionReInit[i] = 1;
        }
        stb->lensPositionSmooth = p;
    }
    UpdateLensCurrent(stb);
    // Must stay after the re-init decision above, which relies on the state before this call.
    if (code != stb->lastAfCode) {
        stb->lastAfCode = code;
        stb->afCodeChanged = 1;
    }
}

// Accepts a pack only if it is flagged valid, has data and announces the expected record size. The
// length is judged by its low 32 bits read as signed, so 0xFFFFFFFF counts as -1 and gives 0
// samples.
unsigned UsableGyroSampleCount(const GyroDataPack& pack) {
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(pack.dataArrayLen & 0xFFFFFFFFu));
    if (pack.isValid == 0 || pack.gyroData == nullptr || pack.structSize != kGyroRecordSize || n < 1) return 0;
    const uint64_t length = pack.dataArrayLen;  // a copy: the packed field may be misaligned
    // The cap ensures that the answer does not exceed the announced length.
    return static_cast<unsigned>(std::min<uint64_t>(static_cast<uint64_t>(n), length));
}

// Same rules as for the gyro pack, tested against the OIS record size; a pack that fails one of
// them counts as empty.
unsigned UsableOisSampleCount(const OISDataPack& pack) {
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(pack.dataArrayLen & 0xFFFFFFFFu));
    if (pack.isValid == 0 || pack.oisData == nullptr || pack.structSize != kOisRecordSize || n < 1) return 0;
    const uint64_t length = pack.dataArrayLen;  // a copy: the packed field may be misaligned
    return static_cast<unsigned>(std::min<uint64_t>(static_cast<uint64_t>(n), length));
}
