// CSV writers of the subject tracking.
#ifndef RUVOV3_CORE_DEBUG_TRACKINGDUMP_H
#define RUVOV3_CORE_DEBUG_TRACKINGDUMP_H

struct _stb_header_t;
struct StbFrameInfo;

// --- Host entries and the tracking step ---
// Box returned to the display for frame: its detection and smoothed centres beside the box as written. stage is
// not printed (the row takes the frame's own stage).
void saveReturnUXInfo(_stb_header_t* stb, StbFrameInfo* frame, int stage, int smoX, int smoY, int smoW, int smoH,
                      int finalIsTracked);
// Detection record of the frame before the newest.
void save_bbox_center_thread2(_stb_header_t* stb);

#endif
