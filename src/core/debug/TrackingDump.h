// CSV writers of the subject-tracking stages.
#ifndef RUVOV3_CORE_DEBUG_TRACKINGDUMP_H
#define RUVOV3_CORE_DEBUG_TRACKINGDUMP_H

#include <vector>

struct _stb_header_t;
struct StbFrameInfo;
class QptParam;

// Crop offset of the stage machine: one row per frame with the frame's body records, the doc pairs, the machine's
// counters and memories and the frame's 2-D pads. rawDoc and finalDoc hold (x, y), pads2d (left, right, top,
// bottom); no row when one is shorter.
void save_doc_latest(_stb_header_t* stb, const StbFrameInfo* frame, float stepRatio, const std::vector<double>& rawDoc,
                     const std::vector<double>& finalDoc, const std::vector<double>& pads2d);

// Display box smoothing: the detection of the frame img_num back, entry nB of the raw box curve, the newest
// smoothed box and the box-curve weights. No row when the curves lack those entries.
void save_bbox_smooth(_stb_header_t* stb, QptParam* qpt, bool unTrackedToTrack, float presmo_w, float presmo_h);

#endif
