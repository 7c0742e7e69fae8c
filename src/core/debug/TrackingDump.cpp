// CSV writers of the subject-tracking stages.
#include "core/debug/TrackingDump.h"

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/QptParam.h"

using EisDump::AppendRow;

void save_bbox_smooth(_stb_header_t* stb, QptParam* qpt, bool unTrackedToTrack, float presmo_w, float presmo_h) {
    if (g_dump[DUMP_EIS] == 0 || qpt == nullptr) return;
    const TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    if (t.nB < 0 || static_cast<size_t>(t.nB) >= qpt->bboxCenterRawpath.size() || qpt->bboxCenterSmopath.empty()) {
        return;  // the curves do not hold the entries the row reads
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "bbox_smooth");
    const TrackingBodyInfoStuct& body = StbFrameBack(stb, stb->img_num)->bboxInfo;
    const BboxUXInfo& raw = qpt->bboxCenterRawpath[static_cast<size_t>(t.nB)];
    const BboxUXInfo& smo = qpt->bboxCenterSmopath.back();
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,unTrackedToTrack,smo_cetx,smo_cety,presmo_w,"
              "presmo_h,smo_w,smo_h,stdBboxW,stdBboxH,qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H\n",
              "%d,%d,%d,%d,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k,
              static_cast<int>(body.hero.isTracked), body.bodyNum, body.hero.id, raw.centerX, raw.centerY, raw.width,
              raw.height, unTrackedToTrack ? 1 : 0, smo.centerX, smo.centerY, presmo_w, presmo_h, smo.width,
              smo.height, qpt->stdBboxW, qpt->stdBboxH, t.qrU, t.qrV, t.qrW, t.qrH, t.q1U, t.q1V, t.q1W, t.q1H);
}
