// CSV writers of the subject-tracking stages.
#ifndef RUVOV3_CORE_DEBUG_TRACKINGDUMP_H
#define RUVOV3_CORE_DEBUG_TRACKINGDUMP_H

struct _stb_header_t;
class QptParam;

// Display box smoothing: the detection of the frame img_num back, entry nB of the raw box curve, the newest
// smoothed box and the box-curve weights. No row when the curves lack those entries.
void save_bbox_smooth(_stb_header_t* stb, QptParam* qpt, bool unTrackedToTrack, float presmo_w, float presmo_h);

#endif
