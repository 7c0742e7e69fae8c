// Writers of the subject-tracking stages: their rows of the dumps' writer table.
#include <cstring>
#include <string>
#include <vector>

#include "DumpWriterTable.h"
#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/TrackingDump.h"
#include "core/eis/QptParam.h"
#include "core/tracking/TrackingParam.h"

namespace dumptest {

namespace {

// Box-curve state of a 7-position window whose output position is 5: the raw box there, a raw box at position 6
// (never printed), the last smoothed box, the steadiness and the weights qr then q1 (U, V, W, H).
struct BoxCurveState {
    BboxUXInfo raw5, raw6, smoLast;
    float stdW, stdH;
    float qr[4], q1[4];
};

QptParam* NewBoxCurveQpt(const BoxCurveState& c) {
    auto* p = new QptParam(6, 1, 1, 1, 2, false);
    TrackingCurveQptParam& t = p->trackingCurveQptParam;
    t.nB = 5;
    p->bboxCenterRawpath[5] = c.raw5;
    p->bboxCenterRawpath[6] = c.raw6;
    p->bboxCenterSmopath.back() = c.smoLast;
    p->stdBboxW = c.stdW;
    p->stdBboxH = c.stdH;
    t.qrU = c.qr[0];
    t.qrV = c.qr[1];
    t.qrW = c.qr[2];
    t.qrH = c.qr[3];
    t.q1U = c.q1[0];
    t.q1V = c.q1[1];
    t.q1W = c.q1[2];
    t.q1H = c.q1[3];
    return p;
}

// The display row's box curves, made once.
QptParam* BboxCurves() {
    static QptParam* q = NewBoxCurveQpt({BboxUXInfo{30.5f, 40.25f, 100.5f, 200.75f, 1}, BboxUXInfo{-1, -1, -1, -1, 0},
                                         BboxUXInfo{31.5f, 41.5f, 101.25f, 199.5f, 1}, 0.125f, 0.25f,
                                         {2, 2.5f, 0.2f, 0.3f}, {5, 6, 12, 13}});
    return q;
}

// Stage-machine state with the values the doc row below expects.
TrackingParam* SharedTrackingParam() {
    static TrackingParam* tp = [] {
        auto* p = new TrackingParam();
        p->isValid = 1;
        p->maxRange = 1152.0f;
        p->inOkTimes = 5;
        p->tmpInOkTimes = 4;
        p->outOkTimes = 0;
        p->trackOkTimes = 1;
        p->smoOkTimes = 2;
        p->inStepLen = 12;
        p->inStepLenX = 11.25f;
        p->inStepLenY = 3.5f;
        p->fullInStep = 12;
        p->remainStep = 8;
        p->startDoc = {0.5, -0.25};
        p->targetDoc = {100.5, 30.25};
        p->lastDoc = {90.5, 27.25};
        p->sleepTimeCounter = 6;
        p->isTouchIn = 1;
        return p;
    }();
    return tp;
}

// The frame's four body records and stage; the output frame (img_num 2 back) holds the smoothed centre printed.
void FillDocFrame(_stb_header_t* s) {
    StbFrameInfo* f = &s->frameRing[0];
    f->bboxOriInfo.hero.isTracked = 1;
    f->bboxOriInfo.bboxCenterX = 2100.5;
    f->bboxOriInfo.bboxCenterY = 1400.25;
    f->bboxInfo.hero.isTracked = 1;
    f->bboxInfo.hero.id = 7;
    f->bboxInfo.bodyNum = 3;
    f->bboxInfo.bboxCenterX = 2101.5;
    f->bboxInfo.bboxCenterY = 1401.25;
    f->bboxInfo.humanShiftX = 4;
    f->bboxInfo.humanShiftY = -6;
    f->bboxInfo.isTouch = 1;
    f->bboxInfo.pointX = 37;
    f->bboxInfo.pointY = -12;
    f->bbox3dInfo.bboxCenterX = 2102.5;
    f->bbox3dInfo.bboxCenterY = 1402.25;
    f->bboxSmoInfo.bboxCenterX = -1.0;  // the newest frame's own smoothed box is not printed
    f->trackingStage = 2;
    f->pannStageX = 1;
    f->pannStageY = 0;
    StbFrameInfo* out = &s->frameRing[kStbRingSize - 2];
    out->bboxSmoInfo.bboxCenterX = 2103.5;
    out->bboxSmoInfo.bboxCenterY = 1403.25;
}

}  // namespace

std::vector<WriterCase> TrackingDisplayCases() {
    return {
        // The detection fields come from the frame img_num (2) back, ring entry 278, not from the newest.
        {"save_bbox_smooth", DUMP_EIS, "bbox_smooth", Rule::KImg,
         [](_stb_header_t* s) {
             TrackingBodyInfoStuct& back = s->frameRing[278].bboxInfo;
             back.hero.isTracked = 1;
             back.bodyNum = 3;
             back.hero.id = 7;
             s->frameRing[0].bboxInfo.bodyNum = 9;
             save_bbox_smooth(s, BboxCurves(), true, 33.5f, 44.5f);
         },
         "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,unTrackedToTrack,smo_cetx,smo_cety,presmo_w,"
         "presmo_h,smo_w,smo_h,stdBboxW,stdBboxH,qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H",
         "{k},1,3,7,100.500000,200.750000,30.500000,40.250000,1,101.250000,199.500000,33.500000,44.500000,31.500000,"
         "41.500000,0.125000,0.250000,2.000000,2.500000,0.200000,0.300000,5.000000,6.000000,12.000000,13.000000",
         "fp is nullptr"},
    };
}

// --- Host entries and the tracking step ---
std::vector<WriterCase> TrackingHostCases() {
    return {
        // The stage argument (99) is not printed: the row takes the frame's own stage.
        {"saveReturnUXInfo", DUMP_EIS, "return_UX", Rule::KImg,
         [](_stb_header_t* s) {
             StbFrameInfo* f = &s->frameRing[0];
             f->trackingStage = 3;
             f->bboxInfo.hero = TrackingBodyBox{10, 20, 30, 40, 7, 1};
             f->bboxInfo.bboxCenterX = 25.5;
             f->bboxInfo.bboxCenterY = 36.25;
             f->bboxSmoInfo.bboxCenterX = 26.5;
             f->bboxSmoInfo.bboxCenterY = 37.75;
             saveReturnUXInfo(s, f, 99, 11, 21, 31, 41, 2);
         },
         "stb->k,trackingStage,isTracked,raw_x,raw_y,raw_w,raw_h,raw_cetX,raw_cetY,smo_x,smo_y,smo_w,smo_h,smo_cetX,"
         "smo_cetY,final_isTracked",
         "{k},3,1,10,20,30,40,25.500000,36.250000,11,21,31,41,26.500000,37.750000,2", "fp is nullptr"},
        // The frame before the newest (ring entry 279 while the newest is entry 0).
        {"save_bbox_center_thread2", DUMP_EIS, "bbox_center_thread2", Rule::KImg,
         [](_stb_header_t* s) {
             StbFrameInfo* prev = StbFrameBack(s, 1);
             prev->bboxInfo.hero = TrackingBodyBox{5, 6, 70, 80, 3, 1};
             prev->bboxInfo.bboxCenterX = 40.5;
             prev->bboxInfo.bboxCenterY = 46.0;
             s->frameRing[0].bboxInfo.hero = TrackingBodyBox{1, 1, 1, 1, 1, 0};
             save_bbox_center_thread2(s);
         },
         "stb->k,is_tracked,bboxCetX,bboxCetY,x,y,w,h", "{k},1,40.500000,46.000000,5,6,70,80", "fp is nullptr"},
    };
}

namespace {

// The job row's box curves, made once.
QptParam* BoxCurveQpt() {
    static QptParam* q = NewBoxCurveQpt({BboxUXInfo{300.0f, 500.0f, 1000.5f, 600.25f, 1}, BboxUXInfo{1, 1, 1, 1, 1},
                                         BboxUXInfo{301.5f, 502.0f, 1001.25f, 601.75f, 1}, 0.5f, 0.25f,
                                         {1.5f, 1.25f, 0.125f, 0.0625f}, {5, 6, 12, 13}});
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

std::vector<WriterCase> TrackingStageCases() {
    return {
        // Source 4000 x 3000: image centre (2000, 1500).
        {"save_doc_latest", DUMP_EIS, "doc_latest", Rule::KImg,
         [](_stb_header_t* s) {
             FillDocFrame(s);
             s->trackingParam = SharedTrackingParam();
             save_doc_latest(s, &s->frameRing[0], 0.25f, {102.5, -97.75}, {40.5, 12.25}, {10.0, 20.0, 30.0, 40.0});
             s->trackingParam = nullptr;
         },
         "stb->k,oriType,isTracked,bodyNum,id,bboxOriX,bboxOriY,bboxX,bboxY,bbox3dX,bbox3dY,bboxSmoX,bboxSmoY,"
         "humanShiftX,humanShiftY,rawDocX,rawDocY,finalDocX,finalDocY,lastDocX,lastDocY,srcCetW,srcCetH,trackStage,"
         "isValid,pannX,pannY,maxRange,stepRatio,inOkTimes,tmpInOkTimes,outOkTimes,trackOkTimes,smoOkTimes,inStepLen,"
         "inStepLenX,inStepLenY,fullInStep,outStep,remainStep,startDocX,startDocY,targetDocX,targetDocY,isTouch,"
         "pointX,pointY,sleepount,isTouchIn,isTouchOut,2dLeft,2dRight,2dTop,2dBottom",
         "{k},1,1,3,7,2100.500000,1400.250000,2101.500000,1401.250000,2102.500000,1402.250000,2103.500000,"
         "1403.250000,4,-6,102.500000,-97.750000,40.500000,12.250000,90.500000,27.250000,2000.000000,1500.000000,2,1,"
         "1,0,1152.000000,0.250000,5,4,0,1,2,12,11.250000,3.500000,12,20,8,0.500000,-0.250000,100.500000,30.250000,1,"
         "37,-12,6,1,0,10.000000,20.000000,30.000000,40.000000",
         "fp is nullptr"},
    };
}

}  // namespace dumptest
