// CSV writers of the subject-tracking stages.
#include "core/debug/TrackingDump.h"

#include "core/STBHeader.h"
#include "core/StreamRecords.h"
#include "core/debug/DumpCommon.h"
#include "core/eis/QptParam.h"
#include "core/tracking/TrackingParam.h"

using EisDump::AppendRow;

// Stage machine and crop offset.

void save_doc_latest(_stb_header_t* stb, const StbFrameInfo* frame, float stepRatio, const std::vector<double>& rawDoc,
                     const std::vector<double>& finalDoc, const std::vector<double>& pads2d) {
    // The dump switch is tested first, so a disabled dump costs one comparison and none of the
    // tracking state is read.
    if (g_dump[DUMP_EIS] == 0) return;
    const TrackingParam* tp = stb->trackingParam;
    // Pointers are tested before the vectors behind them. The row reads x and y from each offset
    // vector and four sides from pads2d, so a shorter vector means no row instead of a read past
    // its end.
    if (tp == nullptr || frame == nullptr || rawDoc.size() < 2 || finalDoc.size() < 2 || pads2d.size() < 4 ||
        tp->lastDoc.size() < 2 || tp->startDoc.size() < 2 || tp->targetDoc.size() < 2) {
        return;  // nothing to print the row from
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "doc_latest");
    // The row combines boxes from different frames: the original, current and 3-D boxes come from
    // the frame passed in, the smoothed box from the frame img_num back, and the touch state from
    // the newest frame. Values in one row therefore need not describe the same image.
    const TrackingBodyInfoStuct& ori = frame->bboxOriInfo;
    const TrackingBodyInfoStuct& body = frame->bboxInfo;
    const TrackingBodyInfoStuct& smo = StbFrameBack(stb, stb->img_num)->bboxSmoInfo;  // the output frame's box
    const TrackingBodyInfoStuct& touch = StbFrameBack(stb, 0)->bboxInfo;
    // Converting to float before halving keeps the half pixel: a width of 4000 gives 2000.0 and
    // 4001 gives 2000.5, which integer division would cut to 2000.
    const float srcCetW = static_cast<float>(frame->srcWidth) * 0.5f;
    const float srcCetH = static_cast<float>(frame->srcHeight) * 0.5f;
    // Some headings differ from the fields behind them: oriType prints the original box's
    // isTracked, sleepount prints sleepTimeCounter and isTouchOut prints isTouchExit. The match is
    // by position alone, so a new column must go into header, format and arguments at the same
    // place.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,oriType,isTracked,bodyNum,id,bboxOriX,bboxOriY,bboxX,bboxY,bbox3dX,bbox3dY,bboxSmoX,bboxSmoY,"
              "humanShiftX,humanShiftY,rawDocX,rawDocY,finalDocX,finalDocY,lastDocX,lastDocY,srcCetW,srcCetH,"
              "trackStage,isValid,pannX,pannY,maxRange,stepRatio,inOkTimes,tmpInOkTimes,outOkTimes,trackOkTimes,"
              "smoOkTimes,inStepLen,inStepLenX,inStepLenY,fullInStep,outStep,remainStep,startDocX,startDocY,"
              "targetDocX,targetDocY,isTouch,pointX,pointY,sleepount,isTouchIn,isTouchOut,2dLeft,2dRight,2dTop,"
              "2dBottom\n",
              "%d,%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%f,%f,%d,%d,%d,%d,%d,"
              "%d,%f,%f,%d,%d,%d,%f,%f,%f,%f,%d,%d,%d,%d,%d,%d,%f,%f,%f,%f\n",
              stb->k, ori.hero.isTracked, body.hero.isTracked, body.bodyNum, body.hero.id, ori.bboxCenterX,
              ori.bboxCenterY, body.bboxCenterX, body.bboxCenterY, frame->bbox3dInfo.bboxCenterX,
              frame->bbox3dInfo.bboxCenterY, smo.bboxCenterX, smo.bboxCenterY, body.humanShiftX, body.humanShiftY,
              rawDoc[0], rawDoc[1], finalDoc[0], finalDoc[1], tp->lastDoc[0], tp->lastDoc[1], srcCetW, srcCetH,
              frame->trackingStage, tp->isValid, frame->pannStageX, frame->pannStageY, tp->maxRange, stepRatio,
              tp->inOkTimes, tp->tmpInOkTimes, tp->outOkTimes, tp->trackOkTimes, tp->smoOkTimes, tp->inStepLen,
              tp->inStepLenX, tp->inStepLenY, tp->fullInStep, tp->outStep, tp->remainStep, tp->startDoc[0],
              tp->startDoc[1], tp->targetDoc[0], tp->targetDoc[1], touch.isTouch != 0 ? 1 : 0, touch.pointX,
              touch.pointY, tp->sleepTimeCounter, tp->isTouchIn, tp->isTouchExit, pads2d[0], pads2d[1], pads2d[2],
              pads2d[3]);
}

// Display box smoothing.

void save_bbox_smooth(_stb_header_t* stb, QptParam* qpt, bool unTrackedToTrack, float presmo_w, float presmo_h) {
    // Shows one smoothing step of the display box: the raw box, the size before smoothing supplied
    // by the caller, the smoothed box and the weights in use. It has to run after the smoothed box
    // has been appended, since the last entry of that curve is taken as the result.
    if (g_dump[DUMP_EIS] == 0 || qpt == nullptr) return;
    const TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    // A negative nB is rejected before the cast to an unsigned type. With three raw entries, nB 2
    // is accepted and nB 3 gives no row. The smoothed curve just has to be non-empty because its
    // last entry is read.
    if (t.nB < 0 || static_cast<size_t>(t.nB) >= qpt->bboxCenterRawpath.size() || qpt->bboxCenterSmopath.empty()) {
        return;  // the curves do not hold the entries the row reads
    }
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "bbox_smooth");
    // The identity columns come from the frame img_num back, whereas the box values come from the
    // curves in qpt. The two agree only while entry nB of the raw curve belongs to that same
    // frame.
    const TrackingBodyInfoStuct& body = StbFrameBack(stb, stb->img_num)->bboxInfo;
    const BboxUXInfo& raw = qpt->bboxCenterRawpath[static_cast<size_t>(t.nB)];
    const BboxUXInfo& smo = qpt->bboxCenterSmopath.back();
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,unTrackedToTrack,smo_cetx,smo_cety,presmo_w,"
              "presmo_h,smo_w,smo_h,stdBboxW,stdBboxH,qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H\n",
              "%d,%d,%d,%d,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", stb->k,
              static_cast<int>(body.hero.isTracked), body.bodyNum, body.hero.id, raw.centerX, raw.centerY, raw.width,
              raw.height, unTrackedToTrack ? 1 : 0, smo.centerX, smo.centerY, presmo_w, presmo_h, smo.width, smo.height,
              qpt->stdBboxW, qpt->stdBboxH, t.qrU, t.qrV, t.qrW, t.qrH, t.q1U, t.q1V, t.q1W, t.q1H);
}

// Writers of the box-curve smoothing.

void SaveBboxSmooththread(BboxSmoothThreadParam* job) {
    // Works from the job record alone, without the stream header: the frame counter, save name,
    // tracked flag, body count and id are all taken from the job. The job's qptParam is still
    // reached through a pointer, so its curves must not change while the row is being built.
    if (g_dump[DUMP_EIS] == 0 || job == nullptr || job->qptParam == nullptr) return;
    const QptParam* qpt = job->qptParam;
    const TrackingCurveQptParam& t = qpt->trackingCurveQptParam;
    if (t.nB < 0 || static_cast<size_t>(t.nB) >= qpt->bboxCenterRawpath.size() || qpt->bboxCenterSmopath.empty()) {
        return;  // the curves do not hold the entries the row reads
    }
    char path[EisDump::kPathMax];
    // The path is built by a direct call because there is no stream header to take the name and
    // img_num from. If no path can be formed, the row is dropped.
    if (!EisDump::StreamCsvPath(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, job->eisDebugSaveName, job->img_num,
                                "bbox_smooth")) {
        return;
    }
    const BboxUXInfo& raw = qpt->bboxCenterRawpath[static_cast<size_t>(t.nB)];
    const BboxUXInfo& smo = qpt->bboxCenterSmopath.back();
    // The header goes with frame img_num + 1, for example k 11 when img_num is 10. The row has 22
    // columns against the 25 of save_bbox_smooth, as unTrackedToTrack and the two presmo sizes are
    // absent, so a reader of these files cannot assume one fixed layout.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, job->k == job->img_num + 1,
              "stb->k,isTracked,bodyNum,id,raw_cetx,raw_cety,raw_w,raw_h,smo_cetx,smo_cety,smo_w,smo_h,stdBboxW,"
              "stdBboxH,qrU,qrV,qrW,qrH,q1U,q1V,q1W,q1H\n",
              "%d,%d,%d,%d,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f\n", job->k, job->frameIsTracked,
              job->frameBodyNum, job->frameId, raw.centerX, raw.centerY, raw.width, raw.height, smo.centerX,
              smo.centerY, smo.width, smo.height, qpt->stdBboxW, qpt->stdBboxH, t.qrU, t.qrV, t.qrW, t.qrH, t.q1U,
              t.q1V, t.q1W, t.q1H);
}

// --- Host entries and the tracking step ---

void saveReturnUXInfo(_stb_header_t* stb, StbFrameInfo* frame, int stage, int smoX, int smoY, int smoW, int smoH,
                      int finalIsTracked) {
    (void)stage;
    // The stage argument is ignored, and the trackingStage column is read from the frame instead.
    if (g_dump[DUMP_EIS] == 0 || frame == nullptr) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "return_UX");
    const TrackingBodyInfoStuct& raw = frame->bboxInfo;
    // The smoothed rectangle comes from the integer arguments, but its centre comes from the
    // frame's bboxSmoInfo. The two centre columns therefore match the rectangle only if the caller
    // derived it from that same record and has already stored the record in the frame.
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,trackingStage,isTracked,raw_x,raw_y,raw_w,raw_h,raw_cetX,raw_cetY,smo_x,smo_y,smo_w,smo_h,"
              "smo_cetX,smo_cetY,final_isTracked\n",
              "%d,%d,%d,%d,%d,%d,%d,%f,%f,%d,%d,%d,%d,%f,%f,%d\n", stb->k, frame->trackingStage, raw.hero.isTracked,
              raw.hero.x, raw.hero.y, raw.hero.width, raw.hero.height, raw.bboxCenterX, raw.bboxCenterY, smoX, smoY,
              smoW, smoH, frame->bboxSmoInfo.bboxCenterX, frame->bboxSmoInfo.bboxCenterY, finalIsTracked);
}

// Logs the detected box as it stands in the frame record, with no smoothing and no checks on the
// tracked flag, so untracked frames also produce rows.
void save_bbox_center_thread2(_stb_header_t* stb) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "bbox_center_thread2");
    // Reads one frame behind the newest, so the row labelled k holds the box of the preceding
    // frame record. Keep this in mind when lining the file up with writers that use another
    // distance.
    const TrackingBodyInfoStuct& info = StbFrameBack(stb, 1)->bboxInfo;
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,is_tracked,bboxCetX,bboxCetY,x,y,w,h\n", "%d,%d,%f,%f,%d,%d,%d,%d\n", stb->k, info.hero.isTracked,
              info.bboxCenterX, info.bboxCenterY, info.hero.x, info.hero.y, info.hero.width, info.hero.height);
}
