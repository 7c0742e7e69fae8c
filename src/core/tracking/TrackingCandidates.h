// Subject choice while the tracking library tracks nothing: candidates seen often enough become the subject, and
// the last locked subject id is reused for a few frames; the run of tracked frames the display smoothing starts from.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGCANDIDATES_H
#define RUVOV3_CORE_TRACKING_TRACKINGCANDIDATES_H

#include <cstdint>
#include <vector>

#include "core/eis/TrackingBody.h"
#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;

constexpr int kCandidateShowFrames = 15;  // sightings in the last frames a candidate needs
constexpr int kCandidateMinFrameMargin = 16;  // k must exceed img_num by more than this
constexpr int kReuseTimeLimit = 10;           // consecutive reuses of the locked id
constexpr int kDetectedLengthFrames = 7;      // frames of the tracked run
constexpr float kReuseCenterDiffPixels = 20.0f;
constexpr float kReuseCenterDiffRatio = 0.1f;

// The library tracks the frame's hero.
inline bool HeroTracked(const TrackingBodyInfoStuct& body) { return body.hero.isTracked == 1; }
// Entries of bodies that a record's bodyNum names, held to the array.
inline int BodyCount(const TrackingBodyInfoStuct& body) {
    return body.bodyNum < 0 ? 0 : (body.bodyNum > kTrackingMaxBodies ? kTrackingMaxBodies : body.bodyNum);
}

// frame is the one before the newest. 1 when a rule here set the frame's subject; the caller resets
// reuseTimeCount on 0. The stream must have a TrackingParam.
int AdjustBboxData(_stb_header_t* stb, StbFrameInfo* frame);
// 1 when the rule applied (the frame's subject is then set).
int CheckCandidateValidToShowSinglePerson(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum);
int CheckCandidateValidToShowMultiPerson(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum);
int CheckCandidateReuseTrackMode(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum);
// 1 when body l of the record overlaps another of its bodies (touching edges count).
int CheckOverlap(int l, TrackingBodyInfoStuct record);
// Writes box as the frame's tracked subject into its bboxInfo, bbox3dInfo and bboxSmoInfo; 0 when the centre
// check refused it (nothing written).
int UpdateReusedBobyInfoToCurrent(_stb_header_t* stb, OutPutBodyCrop box, StbFrameInfo* frame, bool centerCheck);
// 1 when the centre moved less than 20 pixels or by at most a tenth.
int IsBboxCenterReuseDiffValid(double centerNew, double centerLast);
// Appends the tracked frames of the last 7 (oldest first, up to the first untracked) to both arrays and their
// centres to the sums; 1 when fewer than 7 were tracked.
int JudgeDetectedLength(_stb_header_t* stb, std::vector<TrackingBodyInfoStuct>& detected,
                        std::vector<TrackingBodyInfoStuct>& detectedCopy, float& sumX, float& sumY);

#endif
