// The 3.0 rotation step: window filler, grid-row interpolation and the pass-through program step.
#include "core/eis/camera_path/source/CameraPath30.h"

#include <cmath>

#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/StbTiming.h"
#include "core/debug/EisPathDump.h"
#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/source/RotationPathAssembly.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"
#include "ruvov3.h"

namespace {

// Collects a window of frames for rotation smoothing and runs the smoothing on it. The filler
// walks the frame ring and writes one record slot per frame, oldest first, including rotations
// interpolated between grid lines at the first and last output row. The fit step then takes the
// handle from that record, preprocesses the window and writes the smoothed rotations back into the
// record, so the filler has to run first. If preprocessing or the fit fails, the record's smo20
// rotations are written as the result and an error is still returned.
constexpr float kMinRowSpacing = 1e-6f;
constexpr const char* kPathVersion = "EIS_PATH VERSION 1.0";

// This frame's block-smoother rotation straight from the record: slot 0 holds the step's first new frame.
void WritePassThrough(EisCameraPathProcessParamTag* r) {
    const double* smo[3] = {r->smo20_cetRot_x, r->smo20_cetRot_y, r->smo20_cetRot_z};
    for (int a = 0; a < 3; ++a) {
        r->smoothedCenterRot[a] = smo[a][0];
        // Copies every slot, not just those the current window filled.
        for (int s = 0; s < kPathRecordSlots; ++s) {
            r->smoothedAllFrameRot[a][s] = smo[a][s];
        }
    }
}

// Rotation of image row pos of the frame framesBack in path axis order, and its OIS shift and angle negated.
void RowPathRotation(_stb_header_t* stb, int pos, int framesBack, double& x, double& y, double& z, double& oisX,
                     double& oisY, double& oisAngle) {
    double rot[3];
    double ois[3];
    get_coeffs_for_rotation_interp_between_grid_line_preview(stb, pos, framesBack, rot[0], rot[1], rot[2], ois[0],
                                                             ois[1], ois[2]);
    // Rotations pass through ToPathAxes just as the centre rotations do, which keeps both
    // comparable; the OIS values keep their order and only change sign.
    ToPathAxes(rot, x, y, z);
    oisX = -ois[0];
    oisY = -ois[1];
    oisAngle = -ois[2];
}

}  // namespace

void get_coeffs_for_rotation_interp_between_grid_line_preview(_stb_header_t* stb, int row, int framesBack, double& r0,
                                                              double& r1, double& r2, double& o0, double& o1,
                                                              double& o2) {
    // The outputs are zeroed so that callers, which get no status, still read defined values.
    if (stb == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb or frame ring is nullptr");
        r0 = r1 = r2 = o0 = o1 = o2 = 0.0;
        return;
    }
    const StbFrameInfo* f = StbFrameBack(stb, framesBack);
    float hsize = f->gridStepH;
    // Written as a negated comparison so that NaN is replaced too, along with zero and negative
    // spacings.
    if (!(hsize >= kMinRowSpacing)) {
        hsize = kMinRowSpacing;
    }
    int hnum = f->gyro_grid_hnum < 2 ? 1 : f->gyro_grid_hnum;
    if (hnum > kStbGridRows) {
        hnum = kStbGridRows;  // the frame holds 32 grid rows
    }
    double t = (row + 1) / static_cast<double>(hsize);
    // Clipping comes before the conversion to int, since a tiny spacing can make t too large for
    // one. Past the last line both indexes are equal, so the weights still sum to 1 and that
    // line's value is held even when w exceeds 1.
    int iFloor = static_cast<int>(ClipValue(static_cast<float>(std::floor(t)), 0.0f, static_cast<float>(hnum - 1)));
    int iCeil = static_cast<int>(ClipValue(static_cast<float>(iFloor + 1), 0.0f, static_cast<float>(hnum - 1)));
    float floorRows = hsize * static_cast<float>(iFloor);
    double w = ((row + 1) - static_cast<double>(floorRows)) / hsize;
    if (w < 0.0) {
        w = 0.0;
    }
    double r[3];
    double o[3];
    for (int k = 0; k < 3; ++k) {
        r[k] = w * f->gridRots[iCeil][k] + (1 - w) * f->gridRots[iFloor][k];
        o[k] = w * f->gridOisData[iCeil][k] + (1 - w) * f->gridOisData[iFloor][k];
    }
    r0 = r[0];
    r1 = r[1];
    r2 = r[2];
    o0 = o[0];
    o1 = o[1];
    o2 = o[2];
    EIS_LOGD(SWITCH_GENERAL, "gyroGridHnum %d, gyroGridHsize %f, iFloor=%d, iCeil=%d, dFloor=%f, dCeil=%f", hnum, hsize,
             iFloor, iCeil, w, 1 - w);
}

// The window runs from img_num frames back to oisDelayNum frames back, with slot = img_num - i.
// For img_num 10 and oisDelayNum 3, the frame 10 back goes to slot 0 and the frame 3 back to slot
// 7.
void CameraPathEstimation30PrepareData(_stb_header_t* stb, EisCameraPathProcessParamTag* record) {
    if (stb == nullptr || record == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb, record or frame ring is nullptr");
        return;
    }
    EisCameraPathProcessParamTag& r = *record;
    r.handle = stb->pathHandle;
    EIS_LOGD(SWITCH_GENERAL, "stb->img_num:%d,stb->oisDelayNum:%d,EIS_CAMERA_PATH_FRAME_STEP:%d,inputFrameNum: %d",
             stb->img_num, stb->oisDelayNum, 1, stb->img_num - stb->oisDelayNum + 1);
    r.cameraId = stb->cameraId;
    r.frameStep[0] = 1;
    r.frameStep[1] = 1;
    // Neither of the two bytes that would select 1 or 0 is set on this platform.
    r.thirdFlag = -1;
    r.isTeleWindow = 0;
    // With no frame in the window the slots keep their old contents. Returning here also keeps
    // isTeleWindow at 0, as the loop below would run zero times and leave it at 1.
    if (stb->img_num < stb->oisDelayNum) {
        return;
    }
    // A telephoto window: every frame of it comes from sensor 8 or 16.
    r.isTeleWindow = 1;
    for (int i = stb->oisDelayNum; i <= stb->img_num; ++i) {
        const int32_t sensor = StbFrameBack(stb, i)->frameSensorId;
        if (sensor != 8 && sensor != 16) r.isTeleWindow = 0;
    }
    for (int i = stb->oisDelayNum; i <= stb->img_num; ++i) {
        int s = stb->img_num - i;
        // The loop starts with the newest frame, which has the highest slot, so a window longer
        // than the record loses its newest frames and keeps the oldest.
        if (s < 0 || s >= kPathRecordSlots) {
            EIS_LOGE("frame %d back has no record slot (%d slots)", i, kPathRecordSlots);
            continue;
        }
        const StbFrameInfo* f = StbFrameBack(stb, i);
        r.srcWidth[s] = f->srcWidth;
        r.srcHeight[s] = f->srcHeight;
        r.outWidth[s] = f->outWidth;
        r.outHeight[s] = f->outHeight;
        r.dstCropX[s] = f->dstCropXY[0];
        r.dstCropY[s] = f->dstCropXY[1];
        // The focal sequence is indexed in slot order, oldest first, unlike the ring, which counts
        // back from the newest frame.
        r.focal[s] =
            stb->focal_length_seq != nullptr ? static_cast<double>(stb->focal_length_seq[stb->img_num - i]) : 0.0;
        r.cropRatioH[s] = f->cropRatioH;
        r.cropRatioW[s] = f->cropRatioW;
        r.isTwiceCropOn[s] = 0;
        r.roiX[s] = f->roi[0];
        r.roiY[s] = f->roi[1];
        r.roiW[s] = f->roi[2];
        r.roiH[s] = f->roi[3];
        r.padLeft3d[s] = f->pad3d[0];
        r.padRight3d[s] = f->pad3d[1];
        r.padTop3d[s] = f->pad3d[2];
        r.padBottom3d[s] = f->pad3d[3];
        r.extraPadW[s] = f->extraPadW;
        r.extraPadH[s] = f->extraPadH;
        ToPathAxes(f->cetRot, r.input_cetRot_x[s], r.input_cetRot_y[s], r.input_cetRot_z[s]);
        ToPathAxes(f->smo20CetRot, r.smo20_cetRot_x[s], r.smo20_cetRot_y[s], r.smo20_cetRot_z[s]);
        EIS_LOGD(SWITCH_GENERAL, "procIndex: %d, i: %d,cropRatioW: %f, cropRatioH:%f", s, i, r.cropRatioW[s],
                 r.cropRatioH[s]);
        int topPos = f->padTop;
        // Inclusive last output row: padTop 100 and outHeight 1080 give 1179.
        int bottomPos = topPos + f->outHeight - 1;
        RowPathRotation(stb, topPos, i, r.topRot_x[s], r.topRot_y[s], r.topRot_z[s], r.topOisX[s], r.topOisY[s],
                        r.topOisAngle[s]);
        RowPathRotation(stb, bottomPos, i, r.bottomRot_x[s], r.bottomRot_y[s], r.bottomRot_z[s], r.bottomOisX[s],
                        r.bottomOisY[s], r.bottomOisAngle[s]);
        EIS_LOGD(SWITCH_GENERAL, "topPos: %d, bottom_pos: %d", topPos, bottomPos);
    }
}

// Returns 0 only when both preprocessing and the fit succeed; record->result keeps the code of the
// stage that failed.
int32_t CameraPathEstimation30PathFit(_stb_header_t* stb, EisCameraPathProcessParamTag* record) {
    StbClock clock;
    EIS_LOGD(SWITCH_GENERAL, "%s enter. Version:%s", __func__, kPathVersion);
    if (record == nullptr) {
        EIS_LOGE("EisCameraPathProcess fail. eisParam is nullptr");
        return static_cast<int32_t>(RC_Error);
    }
    // Set before the handle check so that an early return leaves the record marked as failed. On
    // that path the smoothed rotations are not written at all.
    record->result = -1;
    EisPathHandleInfoTag* h = record->handle;
    if (h == nullptr) {
        EIS_LOGE("EisCameraPathProcess fail. eisParam handle is nullptr");
        return static_cast<int32_t>(RC_Error);
    }
    // What the handle keeps of the record.
    h->isTeleWindow = record->isTeleWindow;
    h->cameraId = record->cameraId;
    h->baseWqr = record->baseWqr;
    h->reservedFloat = record->reservedFloat;
    h->reservedFlag = record->superEisCornerMode;
    record->result = PreprocessData(record, h);
    if (record->result != 0) {
        EIS_LOGE("EisCameraPathProcess is fail as PreprocessData is not ok.");
        WritePassThrough(record);
        return static_cast<int32_t>(RC_Error);
    }
    SaveQprEmuParams(stb, h);
    STB_PATH_TIME_LINE("___PreprocessData__", clock);
    // Clears the per-row translations of earlier frames. The 2.0 path step writes the same table,
    // so its values last only if it runs after this point.
    errno_t ret =
        memset_s(h->deltaTransOldGridStep, sizeof(h->deltaTransOldGridStep), 0, sizeof(h->deltaTransOldGridStep));
    if (ret != EOK) {
        EIS_LOGW("memset failed, code %d", ret);
    }
    record->result = EisPathFit(stb, h, record->smoothedCenterRot, false, record->smoothedAllFrameRot);
    STB_PATH_TIME_LINE("__EisPathFit__", clock);
    if (record->result != 0) {
        EIS_LOGE("CameraPathEstimation30PathFit is fail. ret=%d.", record->result);
        // Replaces whatever the failed fit may have left in the smoothed outputs.
        WritePassThrough(record);
        return static_cast<int32_t>(RC_Error);
    }
    EIS_LOGD(SWITCH_GENERAL, "CameraPathEstimation30PathFit is ok.");
    STB_PATH_TIME_LINE("___EisCameraPathProcess__", clock);
    const double ms = clock.ElapsedMs();
    if (ms > 1.0) STB_TIME_LINE_MS(__func__, ms);
    return 0;
}
