// CSV writers of the path-smoothing and match-filtering stages.
#include "core/debug/EisPathDump.h"

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "platform/securec/securec.h"

using EisDump::AppendRow;
using EisDump::StreamCsvPath;

namespace {
// Element idx of a window, or false (after the accessor's line for a window without data).
bool WindowAt(const zuvi::NdimArray<double>& window, unsigned idx, double* out) {
    // The caller's slot is written only on success. An index equal to mSize is already out of
    // range, so reading element 6 needs a window of at least 7 elements.
    const double* d = window.data();
    if (d == nullptr || window.mSize <= idx) return false;
    *out = d[idx];
    return true;
}

// Bounds test for the index fields of the path state, which are signed. With 5 entries, index 4
// passes while 5 and -1 fail. The sign is tested before the cast, so a negative index never
// reaches the unsigned comparison.
template <typename V>
bool HasEntry(const std::vector<V>& v, int idx) {
    return idx >= 0 && static_cast<size_t>(idx) < v.size();
}
}  // namespace

// Writes through its own file handle instead of AppendRow, because the 16 values are collected in
// a loop that can stop before a row exists. From the successful open onwards, each way out has to
// close fp.
void SaveQprEmuParams(_stb_header_t* stb, EisPathHandleInfoTag* handle) {
    if (g_dump[DUMP_OTHERS] == 0 || handle == nullptr) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "qpr_emulation");
    std::FILE* fp = EisDump::OpenAppend(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path);
    if (fp == nullptr) return;
    // The header goes out before the windows are read, so a first frame with incomplete windows
    // still leaves a header, and later rows follow it.
    if (stb->k == stb->img_num) {
        std::fputs(
            "k,rot_cur_x,rot_cur_y,rot_cur_z,rot_x,rot_y,rot_z,top_old_x,top_old_y,top_old_z,bottom_old_x,"
            "bottom_old_y,bottom_old_z,top_line_oisx,top_line_oisy,btm_line_oisx,btm_line_oisy\n",
            fp);
    }
    // Array position is column position: 0-2 fill rot_cur, 3-5 rot, 6-8 top_old, 9-11 bottom_old
    // and 12-15 the two OIS pairs. Moving an entry here shifts values under the wrong heading
    // without any compile error.
    const zuvi::NdimArray<double>* windows[16] = {
        &handle->inputCetRotX, &handle->inputCetRotY, &handle->inputCetRotZ, &handle->smo20CetRotX,
        &handle->smo20CetRotY, &handle->smo20CetRotZ, &handle->topRotX,      &handle->topRotY,
        &handle->topRotZ,      &handle->bottomRotX,   &handle->bottomRotY,   &handle->bottomRotZ,
        &handle->topOisX,      &handle->topOisY,      &handle->bottomOisX,   &handle->bottomOisY};
    double v[16];
    // All 16 values are fetched before formatting, so one short window drops the whole row and no
    // partly filled line reaches the file.
    for (int i = 0; i < 16; ++i) {
        if (!WindowAt(*windows[i], 6, &v[i])) {
            std::fclose(fp);
            return;
        }
    }
    char line[EisDump::kLineMax];
    // A negative result means the line could not be formatted into the buffer. The row is then
    // skipped, but control still reaches the fclose below.
    if (sprintf_s(line, sizeof(line), "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, v[0], v[1], v[2],
                  v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], v[14], v[15]) >= 0) {
        std::fputs(line, fp);
    }
    std::fclose(fp);
}

// Prints the raw, reference, 20-smoothed and final rotations side by side for one frame. The
// rotations and wx, wy, wz come from the caller, while the four qr and q columns are read from the
// handle, so the handle must still hold the weights that belong to these rotations when this is
// called.
void save_qpr_curve(_stb_header_t* stb, EisPathHandleInfoTag* handle, float rawRotX, float rawRotY, float rawRotZ,
                    float refRotX, float refRotY, float refRotZ, float smo20RotX, float smo20RotY, float smo20RotZ,
                    double smoRotX, double smoRotY, double smoRotZ, double wx, double wy, double wz) {
    if (g_dump[DUMP_EIS] == 0 || handle == nullptr) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "qpr30_curve");
    const QprWeightsTag& w = handle->curQprWeights;
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,zoomRatioVis,raw_rotX,raw_rotY,raw_rotZ,ref_rotX,ref_rotY,ref_rotZ,smo20_rotX,smo20_rotY,"
              "smo20_rotZ,smo_rotX,smo_rotY,smo_rotZ,qr_x,qr_y,q1,q2,wx,wy,wz\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis, rawRotX,
              rawRotY, rawRotZ, refRotX, refRotY, refRotZ, smo20RotX, smo20RotY, smo20RotZ, smoRotX, smoRotY, smoRotZ,
              w.qrX, w.qrY, w.wq1, w.wq2, wx, wy, wz);
}

// Two different indices are in play: h.nB selects the entry in the raw, tracking and fixed-flag
// windows, while qpt->nB selects the padding entry. The smoothed path is read at its last entry
// instead of at an index.
void save_doc_curve(_stb_header_t* stb, QptParam* qpt, float glClipX, float glClipY, float padXMax, float padXMin,
                    float padYMax, float padYMin) {
    if (g_dump[DUMP_EIS] == 0 || qpt == nullptr) return;
    const HandheldCurveQptParam& h = qpt->handheldQptParam;
    const int p = h.nB;
    // The outer index tests come first and short-circuit, so the inner size() calls below never
    // touch a missing entry. The inner sizes cover what the row reads: two coordinates per path
    // point and four padding sides.
    if (!HasEntry(qpt->rawAccumTrans, p) || !HasEntry(qpt->trackingDoc, p) || qpt->smoAccumTrans.empty() ||
        !HasEntry(qpt->isTransFixeds, p) || !HasEntry(h.handheldFixPadding, qpt->nB) ||
        qpt->rawAccumTrans[p].size() < 2 || qpt->trackingDoc[p].size() < 2 || qpt->smoAccumTrans.back().size() < 2 ||
        h.handheldFixPadding[qpt->nB].size() < 4) {
        return;  // the windows do not hold the entries the row reads
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "doc_curve");
    const std::vector<double>& raw = qpt->rawAccumTrans[p];
    const std::vector<double>& doc = qpt->trackingDoc[p];
    const std::vector<double>& smo = qpt->smoAccumTrans.back();
    const std::vector<float>& fix = h.handheldFixPadding[qpt->nB];
    // Guide line: raw minus doc in double, then single precision.
    const float glX = static_cast<float>(raw[0] - doc[0]);
    // Subtracting before narrowing keeps small offsets between large coordinates. For 100000.01
    // and 100000.00 the double difference is 0.01, whereas floats near 100000 are about 0.0078
    // apart and would have distorted it.
    const float glY = static_cast<float>(raw[1] - doc[1]);
    const StbFrameInfo* lag = StbFrameBack(stb, stb->oisDelayNum);
    // Touch flag and point come from the frame's detection record.
    const TrackingBodyInfoStuct& body = lag->bboxInfo;
    // The moon stage, tracking stage and touch columns all describe the frame oisDelayNum back,
    // while the k in the first column is the stream's current counter. Values are matched to the
    // header by position, so header, format and argument list have to change together.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,zoomRatio,rawPath_x,rawPath_y,doc_x,doc_y,gl_x,gl_y,glClipX,glClipY,smo_x,smo_y,is_fixed,"
              "pad_x_max,pad_x_min,pad_y_max,pad_y_min,stdBboxCetSmoX,stdBboxCetSmoY,needClipU,needClipV,qrU,qrV,q1U,"
              "q1V,q2,q3,moonStage,trackStage,isTouch,tpX,tpY,smoTK_directX,smo_directX,smoTK_directY,smo_directY,"
              "handheldFixPaddingLeft,handheldFixPaddingRight,handheldFixPaddingTop,handheldFixPaddingBottom\n",
              "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%d,%d,"
              "%d,%d,%f,%f,%f,%f\n",
              stb->k, stb->zoomRatioCurVis, raw[0], raw[1], doc[0], doc[1], glX, glY, glClipX, glClipY, smo[0], smo[1],
              qpt->isTransFixeds[p], padXMax, padXMin, padYMax, padYMin, qpt->stdBboxCetSmoX, qpt->stdBboxCetSmoY,
              qpt->needClipU, qpt->needClipV, h.qrU, h.qrV, h.q1U, h.q1V, h.q2, h.q3, lag->moonStage,
              lag->trackingStage, body.isTouch != 0 ? 1 : 0, body.pointX, body.pointY, qpt->smoTK_directX,
              qpt->smoDirectX, qpt->smoTK_directY, qpt->smoDirectY, fix[0], fix[1], fix[2], fix[3]);
}

// Puts the 2-D padding of entry qpt->nB next to the 3-D padding and sizes of the frame oisDelayNum
// back. The info argument is not used for the row.
void Save3DWarp(_stb_header_t* stb, FrameFeatureInfo& info, QptParam* qpt) {
    (void)info;
    if (g_dump[DUMP_DEBUG_CSV] == 0 || qpt == nullptr) return;
    // The entry must exist before its size is asked for, and it needs four values because left,
    // right, top and bottom are all printed.
    if (!HasEntry(qpt->qptPads, qpt->nB) || qpt->qptPads[qpt->nB].size() < 4) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "3dwarp");
    const std::vector<float>& res = qpt->qptPads[qpt->nB];
    // The header condition below is img_num + 1, one frame later than in most writers here: with
    // img_num 10 the header goes with k 11. The dstCet columns are computed in the call as half
    // the size difference in integers, so source width 4000 and target width 3200 give 400, and a
    // difference of 801 also gives 400.
    const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    // Columns in the order of the header (the super-macro flag before the sensor id).
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num + 1,
              "stb->k,zoomRatio,isSuperMacro,sensorId,scalingMode,sensorMode,zoomFactor,res2dLeft,res2dRight,"
              "res2dTop,res2dBottom,padLeft3d,padRight3d,padTop3d,padBottom3d,padLeft,padRight,padTop,padBottom,srcW,"
              "srcH,dstW,dstH,dstX,dstY,dstCetX,dstCetY,ispCropW,ispCropH,ispInW,ispInH\n",
              "%d,%f,%d,%d,%d,%d,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", stb->k,
              stb->zoomRatioCurVis, f->isSuperMarco, stb->sensorId, f->scalingMode, f->sensorMode, f->zoomFactor,
              res[0], res[1], res[2], res[3], f->pad3d[0], f->pad3d[1], f->pad3d[2], f->pad3d[3], f->padLeft,
              f->padRight, f->padTop, f->padBottom, f->srcWidth, f->srcHeight, f->dstWidth, f->dstHeight,
              f->dstDiffXY[0], f->dstDiffXY[1], (f->srcWidth - f->dstWidth) / 2, (f->srcHeight - f->dstHeight) / 2,
              f->ispCropWH[2], f->ispCropWH[3], f->ispInWH[0], f->ispInWH[1]);
}

// Mixes three sources in one row: the decision flags and stages passed by the caller, the counters
// and flags held in the stream's moonParam, and isMoonMode from the newest frame's isMoonScene.
// The moonParam values are those at the moment of the call, so calling before or after a stage
// update changes what the row shows.
void SaveMoonModeTrans(_stb_header_t* stb, int isStaicEnough, int isPannMode, int isTouchMode, int preStage,
                       int curStage) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "moonMode");
    const Dynamic2dParam& m = stb->moonParam;
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,zoomRatioVis,isCVSupportsIn,isCVBad,isCVNotWork,isStaicEnough,isRawImgMove,isPannMode,"
              "isTouchMode,isMoonMode,outCnt,staticCnt,powerCnt,preStage,curStage,isPowerMode\n",
              "%d,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d,%d\n", stb->k, stb->zoomRatioCurVis, m.isCVSupportsIn,
              m.isCVBad, m.isCVNotWork, isStaicEnough, m.isRawImgMove, isPannMode, isTouchMode,
              StbFrameBack(stb, 0)->isMoonScene, m.outCnt, m.staticCnt, m.powerCnt, preStage, curStage, m.isPowerMode);
}

void SaveSmoothDirect(_stb_header_t* stb, int motionDirectX, int smoDirectX, int motionDirectY, int smoDirectY,
                      bool isSameDirectX, bool isSameDirectY) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "smooth_direct");
    // The arguments are regrouped here by kind instead of by axis. A call with 1, 0, -1, 1 for the
    // four directions prints 1,-1,0,1. Since they are all integers, a mix-up would go unnoticed by
    // the compiler.
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == stb->img_num,
              "stb->k,motionDirectX,motionDirectY,smoDirectX,smoDirectY,isSameDirectX,isSameDirectY\n",
              "%d,%d,%d,%d,%d,%d,%d\n", stb->k, motionDirectX, motionDirectY, smoDirectX, smoDirectY,
              isSameDirectX ? 1 : 0, isSameDirectY ? 1 : 0);
}

void SaveDeltaTrans(_stb_header_t* stb, const std::vector<double>& delta) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "deltaTrans");
    // A short vector prints 0 for what it lacks; a stream without its path state prints no pan mode.
    const double dx = delta.size() > 0 ? delta[0] : 0.0;
    // Each component has its own size test, so a vector holding just 1.5 prints 1.500000 and
    // 0.000000, and an empty one prints two zeros.
    const double dy = delta.size() > 1 ? delta[1] : 0.0;
    int panMode = 0;
    // The tests run from the outside in, and the queue must be non-empty because back() on an
    // empty container is undefined. A printed 0 can therefore mean either a stored 0 or no pan
    // state at all.
    if (stb->pathHandle != nullptr && stb->pathHandle->qptParam != nullptr &&
        !stb->pathHandle->qptParam->isPannQueue.empty()) {
        panMode = stb->pathHandle->qptParam->isPannQueue.back();
    }
    AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, stb->k == 0, "stb->k,deltaX,deltaY,imgPannMode\n", "%d,%f,%f,%d\n",
              stb->k, dx, dy, panMode);
}

// The header here depends on a flag in the stream instead of the frame counter, so it goes with
// the first row that is written, whichever frame that is. With the dump switched off the flag
// stays untouched.
void SaveGyroWarpStd(_stb_header_t* stb, float meanGyroDistX, float meanGyroDistY, float stdGyroDistX,
                     float stdGyroDistY, float meanFlowDistX, float meanFlowDistY, float stdFlowDistX,
                     float stdFlowDistY) {
    if (g_dump[DUMP_DEBUG_CSV] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kPlain, "filter_std");
    // Copied before the call because the value is needed twice: to request the header and,
    // afterwards, to decide whether the flag may be cleared.
    const bool header = stb->isGyroWarpStdHeader != 0;
    // One header per stream: the flag is cleared once the header has gone out.
    if (AppendRow(EIS_DUMP_SITE, EisDump::kPlain, path, header,
                  "stb->k,zoomRatioVis,meanGyroDistX,meanGyroDistY,stdGyroDistX,stdGyroDistY,meanFlowDistX,"
                  "meanFlowDistY,stdFlowDistX,stdFlowDistY\n",
                  "%d,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k, stb->zoomRatioCurVis, meanGyroDistX, meanGyroDistY,
                  stdGyroDistX, stdGyroDistY, meanFlowDistX, meanFlowDistY, stdFlowDistX, stdFlowDistY) &&
        header) {
        // Reached only when AppendRow reports success on a call that asked for the header. After a
        // failed write the flag stays set, and the next call asks for the header again.
        stb->isGyroWarpStdHeader = 0;
    }
}
