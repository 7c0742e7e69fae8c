// Foreground/background classification of matched pairs against the gyro prediction, and the front-frame
// decision over the stream's recent frames.
#ifndef RUVOV3_CORE_ORB_FRONTSELECT_H
#define RUVOV3_CORE_ORB_FRONTSELECT_H

#include <cstdint>
#include <vector>

#include "core/STBHeader.h"
#include "core/orb/OrbFeatureFilter.h"

// Quadrant bounds: float 1.5707 (not pi / 2) and one unit in the last place above the double nearest pi.
constexpr float kQuadrantBound = 1.5707f;
constexpr double kAnglePi = 3.1415926535897936;
constexpr double kAngleTwoPi = 6.283185307179587;

// Working lists of one classification, n entries each (index = pair number). cmpX, cmpY, flowX and flowY are
// sorted largest magnitude first; the rest are in pair order.
struct FrontPointLists {
    std::vector<PointXY> cmpX, cmpY, cmpAngle;     // observed minus predicted motion
    std::vector<PointXY> gtX, gtY, gtAngle;        // predicted (gyro) motion
    std::vector<PointXY> flowX, flowY, flowAngle;  // observed motion
    std::vector<FeaturePoint> flowVector;
};

// Float statistics over the unflagged pairs; angles in radians, the spread in radians squared.
struct FrontPointStats {
    float meanFlowX, meanFlowY, meanGtX, meanGtY;
    float stdGtX, stdGtY, stdFlowX, stdFlowY;
    float meanCmpX, meanCmpY, stdCmpX, stdCmpY;
    float gtAngleMean, gtAngleSpread;
};

// The six float outputs of the classification: mean gyro and flow motion before the stages, and the mean flow of
// the pairs left as background.
struct FrontMotionOutputs {
    float meanGyroX, meanGyroY;
    float meanFlowX, meanFlowY;
    float backMeanFlowX, backMeanFlowY;
};

// Largest share of n pairs the stages may flag: ClipValue(1 - 10 / n, 0, 1) in float (0 for n of 10 or less).
float CalcDeleteRatio(int32_t n);

// Classifies the newest frame's pairs with flags (one per pair; 1 = flagged on entry, left out) and the gyro
// prediction (pair i: the reference point and where the gyro carries it). The flagged pairs go to a foreground
// record from frontCnt on (at most 1,200 entries, frontCnt advanced), the rest stay in the frame, compacted.
// The frame's info record is appended to the stream's history (oldest dropped, 14 kept). True when no split took
// place; a flag list or prediction shorter than the frame's pairs is refused with an error line (true).
bool FilterOrbKPByGyro(_stb_header_t* stb, FrontSelectInfo& info, std::vector<int32_t> flags, const OrbResult& predict,
                       bool dumpFront, int32_t& frontCnt, FrontMotionOutputs& out);
// The classification of frame against predict; flags changed in place; gyroChecked becomes 1 once the gyro
// checks passed. 1 when it returned before the stages, 0 after them.
int32_t FrontPointsFilterProcess(_stb_header_t* stb, OrbResult& frame, const OrbResult& predict,
                                 std::vector<int32_t>& flags, FrontMotionOutputs& out, FrontSelectInfo& info,
                                 uint8_t& gyroChecked);
// Fills and sorts the lists for the first n pairs, the statistics over the unflagged ones and info.
void CalculatePointStatistic(int32_t k, int32_t n, const OrbResult& frame, const OrbResult& predict,
                             FrontPointLists& lists, const std::vector<int32_t>& flags, FrontPointStats& stats,
                             FrontSelectInfo& info);

// Stage 1: flags every pair whose |Cmp| exceeds 20 on either axis; recomputes the Cmp and Flow statistics in
// stats (the Flow means are the caller's copies). Answers the deletion count.
int32_t FrontSelectionByEliminateDiff1st(int32_t n, FrontPointStats& stats, std::vector<int32_t>& flags,
                                         const FrontPointLists& lists, FrontSelectInfo& info);
// Stage 2: while the Cmp spread stays wide, flags the largest |Cmp| above 10. Answers the deletion count.
int32_t FrontSelectionByMinimizeStd2nd(int32_t n, int32_t isAllDelete, float deleteRatio, int32_t deleteCnt,
                                       const FrontPointLists& lists, std::vector<int32_t>& flags,
                                       const FrontPointStats& stats);
// Stage 3: flags |Cmp| at or above a threshold from the spread and the smaller mean. Answers the deletion count.
int32_t FrontSelectionByStd3nd(int32_t n, int32_t isAllDelete, float deleteRatio, int32_t keepLeast, int32_t deleteCnt,
                               const FrontPointLists& lists, std::vector<int32_t>& flags, const FrontPointStats& stats,
                               uint8_t& isCntValid, uint8_t& isCmpDistValid);
// Stage 4: flags large |Cmp| whose flow direction lies outside the gyro direction's range. Answers the deletion
// count.
int32_t FrontSelectionByAngleStd4nd(int32_t n, int32_t isAllDelete, float margin, float deleteRatio, int32_t keepLeast,
                                    int32_t deleteCnt, const FrontPointLists& lists, std::vector<int32_t>& flags,
                                    const FrontPointStats& stats, uint8_t& isCntValid, uint8_t isCmpDistValid,
                                    float angleMean, float angleSpread);

// Mean and population deviation of the values whose pair flag is 0 (0 and 0 without one).
void CalcVectorStdDist(const std::vector<PointXY>& list, const std::vector<int32_t>& flags, float& mean, float& std);
// Mean direction of the unflagged angles, unwrapping those below -1.5707 when the mean lies beyond 1.5707, and the
// mean squared angular deviation (no root). Both 0 at frame 0 and without an angle.
void CalcVectorStdAngle(int32_t k, const std::vector<PointXY>& list, const std::vector<int32_t>& flags, float& mean,
                        float& spread);
// 1: [0, 1.5707]; 2: (1.5707, pi]; 3: [-pi, -1.5707]; 4: anything else, NaN and the float nearest pi included.
int32_t GetAngleQuadrant(float angle);
// Whether a lies between b1 and b2 (ends included); a range from quadrant 3 to a positive bound crosses pi.
bool IsAngleValid(float a, float b1, float b2);

// Front-frame decision of the current frame: the history tests, then (during the first 25 frames) the front flags
// of the recent frame records.
bool JudgeFront(_stb_header_t* stb, int32_t unused, const FrontSelectInfo& cur, float meanGyroX, float meanGyroY);
// History tests over the list, oldest first: change and spread against the last 12 records (skipped unless the
// list holds 12 valid ones), then persistent compensated motion over the last 3 (skipped below 3 records).
bool JudgeIsFrontProcess(const _stb_header_t* stb, const std::vector<FrontSelectInfo>& history, float cmpX, float cmpY,
                         float flowX, float flowY, float gyroX, float gyroY);
// Means and population deviations of the last m records' gyro and shifted flow motions, scaled by the first used
// record's gyro magnitude.
struct FrontHistoryStats {
    float meanGyroX, meanGyroY, stdGyroX, stdGyroY;
    float meanFlowX, meanFlowY, stdFlowX, stdFlowY;
};
void CalcFrontVectorStd(const std::vector<FrontSelectInfo>& history, int32_t m, FrontHistoryStats& out);
// Drops the oldest record and appends info, keeping the list's length.
void AdvanceFrontHistory(std::vector<FrontSelectInfo>& history, const FrontSelectInfo& info);

#endif
