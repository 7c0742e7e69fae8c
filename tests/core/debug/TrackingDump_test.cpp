// Writers of the subject-tracking stages: their table rows.
#include <vector>

#include "DumpWriterTable.h"
#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/TrackingDump.h"
#include "core/tracking/TrackingParam.h"

namespace dumptest {

namespace {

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
