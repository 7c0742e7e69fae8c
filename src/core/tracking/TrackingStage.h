// Tracking stage machine and crop offset ("doc"): per frame, the tracked subject box becomes the offset (x, y) in
// source pixels by which the output window would move toward the subject. Five stages decide how much of the box's
// offset is applied: none, held while locking on, a stepwise approach, following, and a fade back to the centre.
// Also the direction routines of the translation weights and a few small routines of the tracking family.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGSTAGE_H
#define RUVOV3_CORE_TRACKING_TRACKINGSTAGE_H

#include <cstdint>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"
#include "core/eis/TrackingBody.h"
#include "core/tracking/TrackingParam.h"

// Tracking stages as a frame record keeps them.
constexpr int32_t kTrackStageNone = 0;       // no tracking, waits for a touch-in; doc (0, 0)
constexpr int32_t kTrackStageLocking = 1;    // subject confirmed over sliding windows; doc held at startDoc
constexpr int32_t kTrackStageMovingIn = 2;   // doc steps from the last doc toward the target
constexpr int32_t kTrackStageFollowing = 3;  // doc is the target
constexpr int32_t kTrackStageMovingOut = 4;  // doc fades from startDoc to (0, 0) over outStep frames

// The per-frame entry of the 2-D translation step: runs the stage machine on the newest frame, slides the doc into
// qpt's trackingDoc window and hands the frame to the doc dump. Nothing happens for a stream without a tracking
// state. Allocates nothing once the thread has run it once.
void GetTrackingDocAfter3dSmoothFrame(_stb_header_t* stb, QptParam* qpt);

// One frame of the machine on frame (the newest): raw doc of its 3-D-warped box into rawDoc and rawDocCopy, the
// stage transition, the step ratio and the doc into finalDoc; stores the frame's stage, next stage and ratio.
// The three vectors hold two doubles each (given their two entries when shorter).
void CalcAndUpdateDocToBack(_stb_header_t* stb, TrackingParam* tp, StbFrameInfo* frame, std::vector<double>& rawDoc,
                            std::vector<double>& rawDocCopy, std::vector<double>& finalDoc, float& stepRatio);

// Decides nextStage from curStage and the frame's smoothed box (body) with its raw doc.
void TrackingStageTrans(_stb_header_t* stb, StbFrameInfo* frame, TrackingParam* tp, int curStage, int& nextStage,
                        const TrackingBodyInfoStuct& body, const std::vector<double>& rawDoc);

// Appends the box's validity to the window step_group; once the window holds windowSize entries (a size below 1
// counting as 1), counts the entries equal to countValid, moves okTimes up (n >= okSize) or down (never below 0),
// drops the oldest entry and answers 1; answers 0 while the window is filling.
int TrackingStagePrepross(_stb_header_t* stb, StbFrameInfo* frame, TrackingParam* tp, const TrackingBodyInfoStuct& body,
                          int stage, int& okTimes, int okSize, bool countValid);

// Validity of a box: tracked, and in stages other than 0 and 1 no doc jump beyond maxRange (unless steady).
// Recomputes tp->maxRange.
bool JudgeIsValidBboxInfo(_stb_header_t* stb, const TrackingBodyInfoStuct& body, int stage, TrackingParam* tp);

// Doc-jump test against lastDoc: a jump beyond maxRange makes the box invalid unless its centre and those of the
// five frames before were steady.
void SetMoveDiffUnValid(_stb_header_t* stb, const TrackingBodyInfoStuct& body, const TrackingParam* tp, bool& validFlag,
                        float maxRange);

// The step ratio of a stage: 1 outside stages 2 and 4, the approach's progress in 2, the fade's in 4; in [0, 1].
void TrackingPrepareDocParas(int stage, TrackingParam* tp, float& stepRatio);

// The doc of the current stage into finalDoc, with the doc memories (startDoc, targetDoc, lastDoc, lastSmoDoc).
void TrackingCalculateDoc(int curStage, int nextStage, float stepRatio, const TrackingBodyInfoStuct& body,
                          TrackingParam* tp, const std::vector<double>& rawDoc, std::vector<double>& finalDoc);

// The raw doc of a tracked box (its centre less the image centre) into both vectors; (0, 0) when not tracked.
void TrackingGetRawDoc(const TrackingBodyInfoStuct& body, std::vector<double>& rawDoc, std::vector<double>& rawDocCopy);

// diffA = a1 - a2 and diffB = b1 - b2 in single precision; their signs (+1 from 0 on, -1 below) into directA and
// directB, each left as it was when its difference is not a number.
void GetPathDirection(double a1, double a2, double b1, double b2, float& diffA, float& diffB, int& directA,
                      int& directB);

// Same direction, or a magnitude below threshold that counts as no direction.
bool IsSameDirection(int directA, int directB, float magnitude, float threshold);

// Population standard deviation of values; 0 for none.
void CalcRMSE(const std::vector<float>& values, float& result);

// Strength strengthBase + (1 - strengthBase) g(x), g chosen by strengthMode (2 to 6); 1 for any other mode.
void DetermineStrength(QptParam* qpt, double x, double& strength);

// Debug line of the subject's offset relative to the half image, in stage 3 while the debug switch is on.
void TrackingStrengthRatio(int stage, const TrackingBodyInfoStuct& body, const TrackingParam* tp);

#endif
