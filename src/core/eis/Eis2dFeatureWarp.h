// Feature warp of the 2-D path: the host's matched points of each window frame go through the smoothed 3-D warp,
// their mean remaining motion (the residual translation) and the room the 3-D warp left (the 2-D pads) enter the
// translation windows; after the solve, the frame's correction is spread over the grid rows.
#ifndef RUVOV3_CORE_EIS_EIS2DFEATUREWARP_H
#define RUVOV3_CORE_EIS_EIS2DFEATUREWARP_H

#include <cstdint>
#include <vector>

#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/eis/EisWarp.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/QptParam.h"

constexpr int kFeatureWarpMaxPairs = kMaxMatches;  // pairs a window frame may warp

// Keeps the pairs whose two warped points both lie right of and below the top-left border (x > 0 and y > 0;
// a placeholder or NaN fails): the four lists keep their order and shrink to the pairs kept, whose count is
// answered. Pairs beyond the shortest list are dropped.
size_t KeepPlacedPairs(std::vector<FeaturePoint>& kp1, std::vector<FeaturePoint>& kp2, std::vector<FeaturePoint>& w1,
                       std::vector<FeaturePoint>& w2);

// Per-frame driver: warps the window frames' points and pushes residual translation, outlier flag and pads.
// The grid argument is not used.
void FeatureWarpAfter3dSmoothNFrame(_stb_header_t* stb, FrameFeatureInfo& info,
                                    const std::vector<ConnerParamTag>& corners,
                                    double (&deltaTransOldGridStep)[kStbGridRows][2]);
// Row homographies (rotRes) of the window frame warp.frameIdx and its gyro grid arrays; with the 3-D path on also
// the OIS matrices (orotRes) and grid.
void GetWarpHomoAfter3D(FrameFeatureInfo& info, WarpParam& warp, int caseNum, const std::vector<double>& smoothRot,
                        int eis3dEnable, int isOrcEnable);
// Every row the identity mapping (focal times the identity).
void GetHomographyRotCenterReverse(const StbFrameInfo* frame, const std::vector<double>& rot,
                                   const std::vector<double>& smoothRot, float focal,
                                   std::vector<std::vector<float>>& rotRes, const double* oisSeq, int unused);
// Row r through the rotation smoothRot - rot[row r] (identity rows where the OIS entry is not a number).
void GetHomographyRotCenterReverseOrc(const StbFrameInfo* frame, const std::vector<double>& rot,
                                      const std::vector<double>& smoothRot, float focal,
                                      std::vector<std::vector<float>>& rotRes, const double* oisSeq, int unused);
// Per-row OIS matrices from oisSeq (zero shift when folded into the gyro, or not a number).
void GetOROTReverse(const StbFrameInfo* frame, std::vector<std::vector<float>>& orotRes, const double* oisSeq,
                    int isOis2GyroOn);
bool IsOisSeqValid(const double* oisSeq, int row);
// Warps the image centre and the smoothed box centre of the window frame; writes the box centre's warp.
void BboxWarpAfter3dSmooth(_stb_header_t* stb, FrameFeatureInfo& info, const WarpParam& warp, int eis3dEnable,
                           int unused);
// The 2-D pads after the 3-D warp from the window frame's crop corners; a non-finite side keeps its value.
void GetResPadAfter3D(FrameFeatureInfo& info, const WarpParam& warp, const std::vector<ConnerParamTag>& corners,
                      std::vector<float>& padFor2D);
// Corners (left-top, right-top, left-bottom, right-bottom) through the homography of their grid row; the row is
// clamped to the rows rotRes holds.
void GetWarpedConnerPoints(const FeaturePoint (&corners)[4], const std::vector<std::vector<float>>& rotRes,
                           float cellSize, double rowOffset, FeaturePoint (&out)[4]);
int CalcQptPadsByWarpedGridCorners(const FrameFeatureInfo& info, int frameIdx, std::vector<float>& pads,
                                   const float* leftTop, const float* rightTop, const float* leftBottom,
                                   const float* rightBottom);
// Warps window frame idx's pairs (both frames) and drops pairs a warp could not place.
void GetWarpedPointsAfter3D(FrameFeatureInfo& info, WarpParam& warp, int idx, int eis3dEnable, int isOrcEnable);
void WarpFeaturePoints(const FrameFeatureInfo& info, WarpParam& warp, std::vector<FeaturePoint>& in,
                       std::vector<FeaturePoint>& out, int caseNum, int eis3dEnable, int unused);
// Mean motion of the warped pairs over the pairs both lists hold that are not placeholders: 0 valid, 1 outlier
// (too few pairs, a tripod frame, or a mean above 400 pixels).
int CalcTransDeltaAfter3D(_stb_header_t* stb, const FrameFeatureInfo& info, std::vector<FeaturePoint>& warped1,
                          const std::vector<FeaturePoint>& warped2, std::vector<double>& delta,
                          double (&grid)[kStbGridRows][2], int finalNum, bool isRansacSelected);
// Per grid row the frame's translation correction; rows weighted 0.4 .. 1.0 across the frame unless zooming.
void TranslationRollingShutterCorrectionQ(const StbFrameInfo* frame, const QptParam* qpt, int unused, float rst,
                                          bool isZoomFail, double (&out)[kStbGridRows][2]);

// Per-row previous-to-current homographies of the newest frame: the row rotation difference after the OIS fold,
// each frame's OIS shift; all zero on the stream's first frame.
void GetHomographyFrameRotReverse(_stb_header_t* stb, std::vector<std::vector<float>>& rotRes);

// Without a caller in the per-frame step:
// Pads from the centred real destination rectangle of window frame warp.frameIdx, its corners moved through the
// homographies of their grid rows.
void GetTransPadByDstCornersWarp(const FrameFeatureInfo& info, const WarpParam& warp, std::vector<float>& pads);
// Latch of the trans-fixed state with a 5-frame countdown; zeroes delta while the state holds.
void DealAndSwitchExceptionStatus(FrameFeatureInfo& info, int& isTransFixed, std::vector<double>& delta);
// Super-stabilisation streams: a latch without a fixed frame among the new ones clears after 6 frames.
void DealAndSwitchExceptionStatusTurn(FrameFeatureInfo& info);
// Row r of out (81 floats, filled by the caller) receives the row's OIS matrix in its first 9 entries and zeros
// after them.
void GetDistortionMatrix(const StbFrameInfo* frame, std::vector<std::vector<float>>& out);

#endif
