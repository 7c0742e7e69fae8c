// The 2.0 path step of the camera-path handle.
#include "core/eis/camera_path/source/CameraPath20.h"

#include <cstdio>

#include "core/StbTiming.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "core/eis/camera_path/source/QptTranslation.h"
#include "core/tracking/TrackingStage.h"
#include "logging/EisLog.h"

namespace {
constexpr int kTeleSensorId = 8;
constexpr float kTeleZoomHoldOff = 4.0f;
}  // namespace

void CameraPathEstimation20PathFit(_stb_header_t* stb, EisPathHandleInfoTag* handle) {
    if (stb == nullptr || handle == nullptr || handle->featureInfoCur == nullptr ||
        handle->featureInfoCur->qptParam == nullptr) {
        EIS_LOGE("2.0 path step without a stream, handle or translation state");
        return;
    }
    FrameFeatureInfo& c = *handle->featureInfoCur;
    QptParam* q = c.qptParam;
    EIS_LOGD(SWITCH_GENERAL, "eisHandle_periodId: %d", handle->periodId);
    qpt::ReAccumulate2dRawAccumTrans(q);
    StbStageTimer timer;
    // The crop offset of subject tracking, only for a stream made with tracking; the C entries make none.
    if (stb->trackingParam != nullptr && stb->trackingEnable != 0) GetTrackingDocAfter3dSmoothFrame(stb, q);
    timer.Report("SmoothBboxAndGetDoc");
    qpt::QptRun(stb, q);
    timer.Report("QptRun");
    // The first solve of the stream has no continuity rows; every later one has. Cleared by the first step that
    // runs, whatever periodId says, so a stream whose first frame had its 2-D path off is not re-summed forever.
    q->is1stQptSeg = 0;
    // The stream's first frame starts the tracking window's validity afresh.
    if (handle->periodId == 0 && stb->trackingParam != nullptr) stb->trackingParam->isValid = 0;
    const StbFrameInfo* newest = StbFrameBack(stb, 0);
    const bool isZoomFail =
        (stb->sensorId != kTeleSensorId || stb->zoomRatioCurVis < kTeleZoomHoldOff) && newest->frameChanged != 0;
    qpt::GetPerSmoothedTransCurAndOld(c, handle->TransCur, handle->TransOld, handle->imgDeltaTheta,
                                      handle->imgAccumTheta, handle->imgSmoothTheta, 0);
    TranslationRollingShutterCorrectionQ(newest, q, 0, stb->rs_time, isZoomFail, handle->deltaTransOldGridStep);
    EIS_LOGD(SWITCH_GENERAL, "K=%d, eisHandle->deltaTransOldGridStep[%d][0]: (%lf, %lf)", c.k, 0,
             handle->deltaTransOldGridStep[0][0], handle->deltaTransOldGridStep[0][1]);
}
