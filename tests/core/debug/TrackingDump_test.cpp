// Writers of the subject tracking: their table rows.
#include <cstring>
#include <vector>

#include "DumpWriterTable.h"
#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/TrackingDump.h"
#include "core/eis/QptParam.h"

namespace dumptest {

namespace {

// Box-curve state of a 7-position window: raw box at the output position 5, the last smoothed box, steadiness
// and weights, filled once with the values the row below expects.
QptParam* BoxCurveQpt() {
    static QptParam* q = [] {
        auto* p = new QptParam(6, 1, 1, 1, 2, false);
        p->bboxCenterRawpath[5] = BboxUXInfo{300.0f, 500.0f, 1000.5f, 600.25f, 1};
        p->bboxCenterRawpath[6] = BboxUXInfo{1, 1, 1, 1, 1};  // not position 5: not printed
        p->bboxCenterSmopath.back() = BboxUXInfo{301.5f, 502.0f, 1001.25f, 601.75f, 1};
        p->stdBboxW = 0.5f;
        p->stdBboxH = 0.25f;
        TrackingCurveQptParam& t = p->trackingCurveQptParam;
        t.nB = 5;
        t.qrU = 1.5f;
        t.qrV = 1.25f;
        t.qrW = 0.125f;
        t.qrH = 0.0625f;
        t.q1U = 5;
        t.q1V = 6;
        t.q1W = 12;
        t.q1H = 13;
        return p;
    }();
    return q;
}

}  // namespace

std::vector<WriterCase> TrackingCases() {
    return {
        // The job's own copies of the name, img_num and k, and of its frame's detection.
        {"SaveBboxSmooththread", DUMP_EIS, "bbox_smooth", Rule::KImgPlus1,
         [](_stb_header_t* s) {
             static BboxSmoothThreadParam job;
             std::memset(static_cast<void*>(&job), 0, sizeof(job));
             std::strcpy(job.eisDebugSaveName, s->eisDebugSaveName);
             job.img_num = s->img_num;
             job.k = s->k;
             job.qptParam = BoxCurveQpt();
             job.frameIsTracked = 1;
             job.frameBodyNum = 3;
             job.frameId = 42;
             SaveBboxSmooththread(&job);
         },
         "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,smo_cetx,smo_cety,smo_w,smo_h,stdBboxW,stdBboxH,"
         "qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H",
         "{k},1,3,42,1000.500000,600.250000,300.000000,500.000000,1001.250000,601.750000,301.500000,502.000000,"
         "0.500000,0.250000,1.500000,1.250000,0.125000,0.062500,5.000000,6.000000,12.000000,13.000000",
         "fp is nullptr"},
    };
}

}  // namespace dumptest
