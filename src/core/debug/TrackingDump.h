// CSV writers of the subject tracking.
#ifndef RUVOV3_CORE_DEBUG_TRACKINGDUMP_H
#define RUVOV3_CORE_DEBUG_TRACKINGDUMP_H

struct BboxSmoothThreadParam;

// Writers of the box-curve smoothing.

// Runs on worker 3: reads only the job record (its own copies of the dump name, img_num, k and the target frame's
// detection) and the QptParam it points to. One row of the job's box: raw box at position nB, the smoothed box
// appended last, the size steadiness and the curve weights; no row when the curves lack those entries.
void SaveBboxSmooththread(BboxSmoothThreadParam* job);

#endif
