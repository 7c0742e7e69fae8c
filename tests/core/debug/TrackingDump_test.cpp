// Writers of the subject tracking: their rows of the writers' table.
#include <vector>

#include "DumpWriterTable.h"
#include "core/STBHeader.h"
#include "core/debug/DumpCommon.h"
#include "core/debug/TrackingDump.h"

namespace dumptest {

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

}  // namespace dumptest
