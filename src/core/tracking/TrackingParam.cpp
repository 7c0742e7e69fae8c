/*
 * Keeps the tracking settings of a stream and a fixed-length history of detection records. The
 * settings are copied once from the creation record and otherwise stay at the defaults of the
 * class. Each detection goes through UpdateTrackingVecInfo, where a flag decides whether it fills
 * the whole history or slides it by one.
 */
#include "core/tracking/TrackingParam.h"

#include <cstddef>

#include "common/SlideWindow.h"
#include "core/STBHeaderNewParam.h"
#include "logging/EisLog.h"

TrackingParam::TrackingParam() : trackingInfoVec(static_cast<size_t>(kTrackingVecSize), TrackingBodyInfoStuct{}) {}

void TrackingParam::UpdateTrackingConfigParam(const STBHeaderNewParamTag* param) {
    // Without a record the defaults stand, for example a window of 5 frames.
    if (param == nullptr) return;
    trackingEnable = param->trackingEnable;
    startZoomRatio = param->startZoomRatio;
    uxShowScence = param->ux_show_scence;
    windowSize = param->window_size;
    trackOkSize = param->track_ok_size;
    smoOkSize = param->smo_ok_size;
    inOkSize = param->in_ok_size;
    outOkSize = param->out_ok_size;
    inStep = param->in_step;
    outStep = param->out_step;
    EIS_LOGD(SWITCH_GENERAL,
             "trackingEnable:%d, windowSize :%d, trackOkSize :%d, smoOkSize :%d, inOkSize :%d,outOkSize :%d, "
             "inStep:%d, outStep:%d, uxShowScence:%d",
             trackingEnable, windowSize, trackOkSize, smoOkSize, inOkSize, outOkSize, inStep, outStep, uxShowScence);
}

void TrackingParam::UpdateTrackingVecInfoFirstTime(const TrackingBodyInfoStuct& info) {
    for (TrackingBodyInfoStuct& entry : trackingInfoVec) entry = info;
    isFirstTrackingVecUpdate = 0;
}

void TrackingParam::UpdateTrackingVecInfo(const TrackingBodyInfoStuct& info) {
    // Filling every entry at first keeps the zeroed records of the constructor out of the history,
    // so they can't pass for real positions near the origin.
    if (isFirstTrackingVecUpdate != 0) {
        UpdateTrackingVecInfoFirstTime(info);
    } else {
        SlideWindow(trackingInfoVec, info);
    }
    for (size_t i = 0; i < trackingInfoVec.size(); ++i) {
        const TrackingBodyInfoStuct& entry = trackingInfoVec[i];
        EIS_LOGD(SWITCH_GENERAL, "i:%d, trackingInfoVec: isTracked:%d, cetXY=(%f, %f)", static_cast<int>(i),
                 int{entry.hero.isTracked}, entry.bboxCenterX, entry.bboxCenterY);
    }
}
