// CSV writers of the subject tracking.
#include "core/debug/TrackingDump.h"

#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"

using EisDump::AppendRow;

// --- Host entries and the tracking step ---

void saveReturnUXInfo(_stb_header_t* stb, StbFrameInfo* frame, int stage, int smoX, int smoY, int smoW, int smoH,
                      int finalIsTracked) {
    (void)stage;
    if (g_dump[DUMP_EIS] == 0 || frame == nullptr) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "return_UX");
    const TrackingBodyInfoStuct& raw = frame->bboxInfo;
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,trackingStage,isTracked,raw_x,raw_y,raw_w,raw_h,raw_cetX,raw_cetY,smo_x,smo_y,smo_w,smo_h,"
              "smo_cetX,smo_cetY,final_isTracked\n",
              "%d,%d,%d,%d,%d,%d,%d,%f,%f,%d,%d,%d,%d,%f,%f,%d\n", stb->k, frame->trackingStage, raw.hero.isTracked,
              raw.hero.x, raw.hero.y, raw.hero.width, raw.hero.height, raw.bboxCenterX, raw.bboxCenterY, smoX, smoY,
              smoW, smoH, frame->bboxSmoInfo.bboxCenterX, frame->bboxSmoInfo.bboxCenterY, finalIsTracked);
}

void save_bbox_center_thread2(_stb_header_t* stb) {
    if (g_dump[DUMP_EIS] == 0) return;
    EIS_DUMP_STREAM_PATH(EisDump::kCodeOpenFp, "bbox_center_thread2");
    const TrackingBodyInfoStuct& info = StbFrameBack(stb, 1)->bboxInfo;
    AppendRow(EIS_DUMP_SITE, EisDump::kCodeOpenFp, path, stb->k == stb->img_num,
              "stb->k,is_tracked,bboxCetX,bboxCetY,x,y,w,h\n", "%d,%d,%f,%f,%d,%d,%d,%d\n", stb->k, info.hero.isTracked,
              info.bboxCenterX, info.bboxCenterY, info.hero.x, info.hero.y, info.hero.width, info.hero.height);
}
