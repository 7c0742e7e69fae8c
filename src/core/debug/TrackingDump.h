// CSV writers of the subject-tracking stages.
#ifndef RUVOV3_CORE_DEBUG_TRACKINGDUMP_H
#define RUVOV3_CORE_DEBUG_TRACKINGDUMP_H

#include <vector>

struct _stb_header_t;
struct StbFrameInfo;
class QptParam;
struct BboxSmoothThreadParam;

// Crop offset of the stage machine: one row per frame with the frame's body records, the doc pairs, the machine's
// counters and memories and the frame's 2-D pads. rawDoc and finalDoc hold (x, y), pads2d (left, right, top,
// bottom); no row when one is shorter.
void save_doc_latest(_stb_header_t* stb, const StbFrameInfo* frame, float stepRatio, const std::vector<double>& rawDoc,
                     const std::vector<double>& finalDoc, const std::vector<double>& pads2d);

// Display box smoothing: the detection of the frame img_num back, entry nB of the raw box curve, the newest
// smoothed box and the box-curve weights. No row when the curves lack those entries.
void save_bbox_smooth(_stb_header_t* stb, QptParam* qpt, bool unTrackedToTrack, float presmo_w, float presmo_h);

// Writers of the box-curve smoothing.

// Runs on worker 3: reads only the job record (its own copies of the dump name, img_num, k and the target frame's
// detection) and the QptParam it points to. One row of the job's box: raw box at position nB, the smoothed box
// appended last, the size steadiness and the curve weights; no row when the curves lack those entries.
void SaveBboxSmooththread(BboxSmoothThreadParam* job);

// --- Host entries and the tracking step ---
// Box returned to the display for frame: its detection and smoothed centres beside the box as written. stage is
// not printed (the row takes the frame's own stage).
void saveReturnUXInfo(_stb_header_t* stb, StbFrameInfo* frame, int stage, int smoX, int smoY, int smoW, int smoH,
                      int finalIsTracked);
// Detection record of the frame before the newest.
void save_bbox_center_thread2(_stb_header_t* stb);

#endif
