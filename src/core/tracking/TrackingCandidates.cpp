// Subject choice while the tracking library tracks nothing, and the tracked run of the last frames.
#include "core/tracking/TrackingCandidates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/STBHeader.h"
#include "core/tracking/TrackingBridge.h"
#include "core/tracking/TrackingParam.h"
#include "logging/EisLog.h"

namespace {

// Adds in 64 bits and clamps, since a signed 32-bit overflow would be undefined. For example
// 2147483000 + 1000 gives 2147483647.
int32_t SaturatingAdd(int32_t a, int32_t b) {
    const int64_t sum = static_cast<int64_t>(a) + b;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// The frame whose subject a reuse continues and whose centre the centre check compares with. The newest frame's
// detection job may still be running on worker 1 while this runs, so the frame before it stands in when the OIS
// lag is 0.
const StbFrameInfo* ReuseReferenceFrame(_stb_header_t* stb) { return StbFrameBack(stb, std::max(stb->oisDelayNum, 1)); }

// Both show checks call this before they look at history. Equality still counts as too early, so
// the first k that passes is img_num + kCandidateMinFrameMargin + 1.
bool TooEarlyForCandidates(const _stb_header_t* stb) { return stb->k <= stb->img_num + kCandidateMinFrameMargin; }

OutPutBodyCrop CropOf(const TrackingBodyBox& b) { return OutPutBodyCrop{b.x, b.y, b.width, b.height, b.id}; }

// Index of the first of the record's bodies with id, or -1.
int FindBodyWithId(const TrackingBodyInfoStuct& record, int32_t id) {
    const int n = BodyCount(record);
    for (int j = 0; j < n; ++j) {
        if (record.bodies[j].id == id) return j;
    }
    return -1;
}

}  // namespace

// Answers 1 when a candidate was made the hero here. 0 covers both a hero the library already
// tracks and a frame where no candidate qualified, so it doesn't mean that nothing is tracked.
int AdjustBboxData(_stb_header_t* stb, StbFrameInfo* frame) {
    TrackingParam* tp = stb->trackingParam;
    const TrackingBodyInfoStuct& info = frame->bboxInfo;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d get last bbox info:srcHeight:%d,isTracked:%d", stb->k, info.srcHeight,
             info.hero.isTracked);
    if (HeroTracked(info)) {
        // Remembered so that CheckCandidateReuseTrackMode can look for the same id among the
        // candidates once the library loses its subject.
        tp->lastTrackLockedId = info.hero.id;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,newFrame isTracked=1 already, no need to adjust, early returned.", stb->k);
        return 0;
    }
    // Beyond the count, just the first body's width is tested. Clearing the locked id keeps a
    // later frame from resuming the old subject by its id.
    if (info.bodyNum < 1 || info.bodies[0].width == 0) {
        tp->lastTrackLockedId = 0;
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,newFrame do not have any candidates, cannot adjust, early returned.",
                 stb->k);
        return 0;
    }
    EIS_LOGD(SWITCH_GENERAL, "reuseTimeCount:%d", tp->reuseTimeCount);
    // The stage is read img_num frames back, not from the newest frame. Non-zero tries to continue
    // the previous subject; zero looks for a new one that has been visible long enough.
    const int32_t stage = StbFrameBack(stb, stb->img_num)->trackingStageNext;
    const int n = info.bodyNum;
    if (stage != 0) {
        if (CheckCandidateReuseTrackMode(stb, frame, n) != 0) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, laestKnownTrackStage:%d, adjust candidate to 1.", stb->k, stage);
            // Counts successful reuses; CheckCandidateReuseTrackMode refuses once the count
            // reaches kReuseTimeLimit, which bounds how long a subject is carried without the
            // library tracking it.
            tp->reuseTimeCount += 1;
            return 1;
        }
    } else {
        const int shown = tp->uxShowScence == 1 ? CheckCandidateValidToShowSinglePerson(stb, frame, n)
                                                : CheckCandidateValidToShowMultiPerson(stb, frame, n);
        if (shown != 0) {
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,laestKnownTrackStage:%d, adjust green to 1.", stb->k, stage);
            return 1;
        }
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, laestKnownTrackStage:%d, not adjust.", stb->k, stage);
    return 0;
}

// Accepts a lone person whose id was also the hero of a one-body record in each of the preceding
// kCandidateShowFrames frames.
int CheckCandidateValidToShowSinglePerson(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum) {
    TrackingParam* tp = stb->trackingParam;
    if (TooEarlyForCandidates(stb)) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d is too small to use green, early returned.", stb->k);
        return 0;
    }
    if (bodyNum >= 2) {
        EIS_LOGD(SWITCH_GENERAL, "bodyNum:%d is more than one person, early returned.", bodyNum);
        return 0;
    }
    TrackingBodyInfoStuct& info = frame->bboxInfo;
    const int32_t newId = info.hero.id;
    const int32_t newWidth = info.hero.width;
    if (newId == 0 || newWidth == 0) {
        EIS_LOGD(SWITCH_GENERAL, "id:%d, width:%d is not valid, early returned.", newId, newWidth);
        return 0;
    }
    int showTimes = 0;
    // Starts at 1 because the newest frame is the one being judged. A past frame with a second
    // person doesn't count, even if it holds the same id.
    for (int back = 1; back <= kCandidateShowFrames; ++back) {
        const TrackingBodyInfoStuct& seen = StbFrameBack(stb, back)->bboxInfo;
        if (seen.bodyNum == 1 && seen.hero.id == newId) ++showTimes;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,bodyNum:%d,newId:%d,newWidth:%d,tmpIdShowTimes:%d,lastMostShowId:%d", stb->k,
             bodyNum, newId, newWidth, showTimes, tp->lastMostShowId);
    // The count can't exceed kCandidateShowFrames, so a single frame without the id is enough to
    // refuse.
    if (showTimes < kCandidateShowFrames) {
        EIS_LOGD(SWITCH_GENERAL, "new green is not show enough times in history, early returned.");
        return 0;
    }
    // The body's own flag has to be set here, as the update below writes the hero and the centre
    // but not the bodies array. With the centre check off the update can't refuse, so its result
    // is ignored.
    info.bodies[0].isTracked = 1;
    UpdateReusedBobyInfoToCurrent(stb, CropOf(info.bodies[0]), frame, false);
    tp->lastMostShowId = newId;
    return 1;
}

// Picks the candidate present in all of the preceding kCandidateShowFrames frames that touched no
// other body in any of them.
int CheckCandidateValidToShowMultiPerson(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum) {
    TrackingParam* tp = stb->trackingParam;
    if (TooEarlyForCandidates(stb)) {
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d is too small to use green, early returned.", stb->k);
        return 0;
    }
    TrackingBodyInfoStuct& info = frame->bboxInfo;
    // Keeps the index inside the bodies array whatever count the caller passes.
    const int n = std::clamp(bodyNum, 0, kTrackingMaxBodies);
    int mostShowTimes = 0;
    int32_t mostShowId = info.hero.id;
    int mostShowIdx = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t candId = info.bodies[i].id;
        int showTimes = 0;
        int overlapHappens[kCandidateShowFrames] = {};
        int sumOverlapTimes = 0;
        for (int back = 1; back <= kCandidateShowFrames; ++back) {
            const TrackingBodyInfoStuct& seen = StbFrameBack(stb, back)->bboxInfo;
            // The id is looked up afresh in each past record, because the same person may sit at
            // another index there; l, not i, is the index that belongs to seen.
            const int l = FindBodyWithId(seen, candId);
            if (l < 0) continue;
            ++showTimes;
            EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,n:%d,newCandidateId:%d,k:%d", stb->k, n, candId, back);
            overlapHappens[back - 1] = CheckOverlap(l, seen);
            sumOverlapTimes += overlapHappens[back - 1];
        }
        for (int f = 0; f < kCandidateShowFrames; ++f) {
            EIS_LOGD(SWITCH_GENERAL, "sumOverlapTimes:%d, overlapHappends[%d]:%d", sumOverlapTimes, f,
                     overlapHappens[f]);
        }
        // One overlap in any past frame rules a candidate out. On equal counts the last adopted id
        // wins, otherwise the earlier entry stays. With ids 4 and 7 both seen in every frame and
        // lastMostShowId 7, 4 leads first and 7 then replaces it, which stops the choice from
        // flipping between people.
        if (sumOverlapTimes == 0 &&
            (showTimes > mostShowTimes || (showTimes == mostShowTimes && candId == tp->lastMostShowId))) {
            mostShowTimes = showTimes;
            mostShowId = candId;
            mostShowIdx = i;
        }
        EIS_LOGD(SWITCH_GENERAL,
                 "i:%d/%d,newCandId:%d,tmpIdShowTimes:%d,mostShowId:%d,mostShowTimes:%d,lastMostShowId:%d", i, n,
                 candId, showTimes, mostShowId, mostShowTimes, tp->lastMostShowId);
    }
    if (mostShowTimes < kCandidateShowFrames) {
        EIS_LOGD(SWITCH_GENERAL, "new green is not show enough times in history, early returned.");
        return 0;
    }
    info.bodies[mostShowIdx].isTracked = 1;
    UpdateReusedBobyInfoToCurrent(stb, CropOf(info.bodies[mostShowIdx]), frame, false);
    tp->lastMostShowId = mostShowId;
    return 1;
}

// Tells whether body l of the record meets any other body in it, stopping at the first hit. An
// index outside the array answers 0.
int CheckOverlap(int l, TrackingBodyInfoStuct record) {
    const int n = BodyCount(record);
    if (l < 0 || l >= kTrackingMaxBodies) return 0;
    const TrackingBodyBox& hero = record.bodies[l];
    int overlapHappens = 0;
    for (int i = 0; i < n && overlapHappens == 0; ++i) {
        if (i == l) continue;
        const TrackingBodyBox& tmp = record.bodies[i];
        EIS_LOGD(SWITCH_GENERAL, "hero[%d]:(%d,%d,%d,%d), tmp[%d]:(%d,%d,%d,%d)", l, hero.x, hero.y, hero.width,
                 hero.height, i, tmp.x, tmp.y, tmp.width, tmp.height);
        // Extents in 64 bits: a box near the int range's end must not wrap.
        const int64_t hx0 = hero.x;
        const int64_t hx1 = hx0 + hero.width;
        const int64_t hy0 = hero.y;
        const int64_t hy1 = hy0 + hero.height;
        const int64_t tx0 = tmp.x;
        const int64_t tx1 = tx0 + tmp.width;
        const int64_t ty0 = tmp.y;
        const int64_t ty1 = ty0 + tmp.height;
        // The comparisons are inclusive, so boxes that merely share an edge overlap: x from 0 to
        // 100 meets x from 100 to 150 when their y ranges also meet.
        if (hx0 <= tx1 && tx0 <= hx1 && hy0 <= ty1 && ty0 <= hy1) overlapHappens = 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "bodyNum:%d,overlapHappens:%d", record.bodyNum, overlapHappens);
    return overlapHappens;
}

// Continues the subject of the reference frame if its id is still among the new candidates.
int CheckCandidateReuseTrackMode(_stb_header_t* stb, StbFrameInfo* frame, int bodyNum) {
    TrackingParam* tp = stb->trackingParam;
    const TrackingBodyInfoStuct& last = ReuseReferenceFrame(stb)->bboxInfo;
    // A reused frame is itself written with a hero marked 1, so it can serve as the reference for
    // a later reuse; the time limit below is what ends such a chain.
    if (!HeroTracked(last)) {
        tp->lastTrackLockedId = 0;
        EIS_LOGD(SWITCH_GENERAL, "last isTracked=%d != 1, cannot reuse,early returned.", last.hero.isTracked);
        return 0;
    }
    // Unlike the other refusals, this one leaves lastTrackLockedId as it is.
    if (tp->reuseTimeCount >= kReuseTimeLimit) {
        EIS_LOGD(SWITCH_GENERAL, "reuseTimeCount:%d > Thres, early returned.", tp->reuseTimeCount);
        return 0;
    }
    TrackingBodyInfoStuct& info = frame->bboxInfo;
    const int n = std::clamp(bodyNum, 0, kTrackingMaxBodies);
    int sameIdIdx = -1;
    for (int i = 0; i < n; ++i) {
        EIS_LOGD(SWITCH_GENERAL, "bodyInfoCandidate[%d].id:%d, lastTrackLockedId:%d", i, info.bodies[i].id,
                 tp->lastTrackLockedId);
        // The loop doesn't stop at a match, so with duplicate ids the last one is marked.
        if (info.bodies[i].id == tp->lastTrackLockedId) {
            sameIdIdx = i;
            EIS_LOGD(SWITCH_GENERAL, "find sameId! sameIdIdx:%d", sameIdIdx);
        }
    }
    if (sameIdIdx < 0) {
        tp->lastTrackLockedId = 0;
        EIS_LOGD(SWITCH_GENERAL, "not find sameId in cur candidates, cannot reuse same id to track,early returned.");
        return 0;
    }
    info.bodies[sameIdIdx].isTracked = 1;
    // The box passed on is the reference frame's hero, not the candidate's new box; the candidate
    // only proves that the id is still present.
    const OutPutBodyCrop lastBox = CropOf(last.hero);
    UpdateReusedBobyInfoToCurrent(stb, lastBox, frame, false);
    tp->lastTrackLockedId = lastBox.id;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, valid diff, reuse sameId, set isTracked to 1.", stb->k);
    return 1;
}

// Turns a box into the hero and reference point of three of the frame's records. Answers 0 only
// when the centre check is requested and fails, and then nothing has been written.
int UpdateReusedBobyInfoToCurrent(_stb_header_t* stb, OutPutBodyCrop box, StbFrameInfo* frame, bool centerCheck) {
    // The rotation the frame's detection was made with; a frame without one reads 0.
    const int32_t rotation = frame->bboxInfo.rotation;
    const float x = static_cast<float>(box.x);
    const float y = static_cast<float>(box.y);
    const float w = static_cast<float>(box.width);
    const float h = static_cast<float>(box.height);
    int32_t cornerX = box.x;
    int32_t cornerY = box.y;
    int32_t keptW = box.width;
    int32_t keptH = box.height;
    // Starts from the middle of the box, which remains the centre for a rotation other than the
    // four below.
    float cx = x + kTrackingRefRatioAcross * w;
    float cy = y + kTrackingRefRatioAcross * h;
    switch (rotation) {
        case 0:
            // The body is cut to the output height before the 0.4 ratio applies. With y 100,
            // height 1000 and outHeight 800, keptH is 800 and cy is 100 + 320 = 420.
            keptH = std::min(box.height, frame->outHeight);
            cy = y + kTrackingRefRatioAlong * static_cast<float>(keptH);
            break;
        case 90:
            keptW = std::min(box.width, frame->outWidth);
            cx = x + kTrackingRefRatioAlong * static_cast<float>(keptW);
            break;
        case 180:
            // Measured from the far edge, as the head end is at the bottom. The same numbers give
            // cy = 1100 - 320 = 780, and the stored corner becomes the far one, x + width and y +
            // height.
            keptH = std::min(box.height, frame->outHeight);
            cx = (x + w) - kTrackingRefRatioAcross * w;
            cy = (y + h) - kTrackingRefRatioAlong * static_cast<float>(keptH);
            cornerX = SaturatingAdd(box.x, box.width);
            cornerY = SaturatingAdd(box.y, box.height);
            break;
        case 270:
            // The same far-edge rule along x, with the width as the body's length.
            keptW = std::min(box.width, frame->outWidth);
            cx = (x + w) - kTrackingRefRatioAlong * static_cast<float>(keptW);
            cy = (y + h) - kTrackingRefRatioAcross * h;
            cornerX = SaturatingAdd(box.x, box.width);
            cornerY = SaturatingAdd(box.y, box.height);
            break;
        default:
            break;
    }
    if (centerCheck) {
        const TrackingBodyInfoStuct& last = ReuseReferenceFrame(stb)->bboxInfo;
        if (IsBboxCenterReuseDiffValid(cx, last.bboxCenterX) == 0 ||
            IsBboxCenterReuseDiffValid(cy, last.bboxCenterY) == 0) {
            return 0;
        }
    }
    TrackingBodyInfoStuct* records[3] = {&frame->bboxInfo, &frame->bbox3dInfo, &frame->bboxSmoInfo};
    for (TrackingBodyInfoStuct* r : records) {
        r->hero = TrackingBodyBox{cornerX, cornerY, keptW, keptH, box.id, 1};
        r->bboxCenterX = cx;
        r->bboxCenterY = cy;
    }
    return 1;
}

// Either a small pixel distance or a small relative one is enough. With a last centre of 0 the
// ratio is infinite or NaN and fails its test, so the pixel distance decides.
int IsBboxCenterReuseDiffValid(double centerNew, double centerLast) {
    const float last = static_cast<float>(centerLast);
    const float diff = std::fabs(static_cast<float>(centerNew) - last);
    const float ratio = diff / last;
    EIS_LOGD(SWITCH_GENERAL, "centerNew:%f,centerLast:%f,diffCet:%f(%d),diffRatio:%f(%f)", centerNew, centerLast, diff,
             static_cast<int>(kReuseCenterDiffPixels), ratio, kReuseCenterDiffRatio);
    return (diff < kReuseCenterDiffPixels || ratio <= kReuseCenterDiffRatio) ? 1 : 0;
}

// Collects the run of tracked frames from the oldest of the window to the newest. Answers 0 for a
// full window and 1 for a broken one. The vectors must arrive empty, as their size is the test,
// and the sums are added to, not reset.
int JudgeDetectedLength(_stb_header_t* stb, std::vector<TrackingBodyInfoStuct>& detected,
                        std::vector<TrackingBodyInfoStuct>& detectedCopy, float& sumX, float& sumY) {
    for (int i = 0; i < kDetectedLengthFrames; ++i) {
        const TrackingBodyInfoStuct& info = StbFrameBack(stb, kDetectedLengthFrames - 1 - i)->bboxInfo;
        // Stops at the first untracked frame, so the frames before the gap stay in the vectors and
        // sums even though the answer is 1.
        if (!HeroTracked(info)) break;
        detected.push_back(info);
        detectedCopy.push_back(info);
        sumX += static_cast<float>(detected.back().bboxCenterX);
        sumY += static_cast<float>(detected.back().bboxCenterY);
    }
    return detected.size() != static_cast<size_t>(kDetectedLengthFrames) ? 1 : 0;
}
