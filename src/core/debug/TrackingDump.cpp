// CSV writers of the subject tracking.
#include "core/debug/TrackingDump.h"

#include "core/StreamRecords.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/QptParam.h"

using EisDump::AppendRow;

// Writers of the box-curve smoothing.

void SaveBboxSmooththread(BboxSmoothThreadParam* job) {
    if (g_dump[DUMP_EIS] == 0 || job == nullptr || job->qptParam == nullptr) return;
    const QptParam* qpt = job->qptParam;
    const TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    if (t.nB < 0 || static_cast<size_t>(t.nB) >= qpt->bboxCenterRawpath.size() || qpt->bboxCenterSmopath.empty()) {
        return;  // the curves do not hold the entries the row reads
    }
    char path[EisDump::kPathMax];
    if (!EisDump::StreamCsvPath(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, job->eisDebugSaveName, job->img_num,
                                "bbox_smooth")) {
        return;
    }
    const BboxUXInfo& raw = qpt->bboxCenterRawpath[static_cast<size_t>(t.nB)];
    const BboxUXInfo& smo = qpt->bboxCenterSmopath.back();
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, job->k == job->img_num + 1,
              "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,smo_cetx,smo_cety,smo_w,smo_h,stdBboxW,"
              "stdBboxH,qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H\n",
              "%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", job->k, job->frameIsTracked,
              job->frameBodyNum, job->frameId, raw.centerX, raw.centerY, raw.width, raw.height, smo.centerX,
              smo.centerY, smo.width, smo.height, qpt->stdBboxW, qpt->stdBboxH, t.qrU, t.qrV, t.qrW, t.qrH, t.q1U,
              t.q1V, t.q1W, t.q1H);
}
