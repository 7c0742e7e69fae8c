// Foreground filter of a frame's matched pairs: pairs whose residual motion after the raw gyro rotation is far
// from the background's (moving subjects, mismatches) are removed by a three-cluster k-means of the motion lengths.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_KMEANSFILTER_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_KMEANSFILTER_H

#include <cstdint>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/EisWarp.h"
#include "core/eis/FrameFeatureInfo.h"
#include "core/eis/OrbResult.h"

// Compacts r to the background pairs (and clusters within 15 pixels of it); fewer than 10 pairs: unchanged.
void FilterFrontPointsByRawRot(_stb_header_t* stb, OrbResult& r);
// Points of frame with the OIS shift removed (the stream's current OR_OT rows; identity rows while ORC is off).
// out must hold one entry per point; points the grid cannot place keep out's value.
void GetWarppedPointsOIS(_stb_header_t* stb, const StbFrameInfo* frame, std::vector<FeaturePoint>& in,
                         std::vector<FeaturePoint>& out);
// GetWarppedPointsOIS of first's points, then of second's; one grid build where the two frames' grid geometry is
// equal.
void GetWarppedPointsOISOfPair(_stb_header_t* stb, const StbFrameInfo* first, std::vector<FeaturePoint>& firstIn,
                               std::vector<FeaturePoint>& firstOut, const StbFrameInfo* second,
                               std::vector<FeaturePoint>& secondIn, std::vector<FeaturePoint>& secondOut);
// Previous-frame points preU predicted into the current frame from the two frames' raw row rotations.
void GetWarppedPointsPre2Cur(const StbFrameInfo* previous, const StbFrameInfo* current,
                             const std::vector<FeaturePoint>& preU, std::vector<FeaturePoint>& curU,
                             std::vector<FeaturePoint>& out);
// The same prediction one pair at a time through RotMatOIS: the plain form the lane form above is held to.
void GetWarppedPointsPre2CurPerPair(const StbFrameInfo* previous, const StbFrameInfo* current,
                                    const std::vector<FeaturePoint>& preU, std::vector<FeaturePoint>& curU,
                                    std::vector<FeaturePoint>& out);
// Clusters the distances |curU - preWarp| and compacts r; labels receives each pair's cluster (-1: none).
void FilterFrontPairByKmeans(int k, const std::vector<FeaturePoint>& preWarp, std::vector<FeaturePoint>& curU,
                             OrbResult& r, std::vector<int>& labels);
// The pair filter's lengths |curU - preWarp| of n pairs (n <= kOrbMaxMatches) into dist, 500 for a pair rejected (a
// placeholder on either side, or beyond the threshold the lengths' spread gives), with the median of all lengths and
// that of the kept ones (the median when none is kept), the k-means' start.
void PairLengthStarts(int k, const std::vector<FeaturePoint>& preWarp, const std::vector<FeaturePoint>& curU, int n,
                      double* dist, double& median, double& keptMedian);
// float(sqrt(s / n)) with s the in-order sum of (dist[i] - median)^2: the lengths' deviation from their median.
float PairLengthDeviation(const double* dist, int n, double median);
// Hartigan's single-point-transfer k-means of n points of dim values (row-major); centres give the start and
// receive the result. 0, or -1 when n, dim or k is below 1. A point whose distance to every centre is not a
// number joins no cluster (label -1).
int KMeansAlgo(int dim, int n, int k, int maxIter, int& iterations, const double* data, int* labels, double* centres,
               int* counts);
// Stay intervals of the three-cluster passes that hold in every state within reach of centres and sizes: each
// centre within the drift answered of its value, each size at most transfers below its value. A point of cluster l
// whose computed x - centres[l] lies in [lows[l], highs[l]] takes no transfer in any such state. Answers the drift,
// or 0 with every interval empty (low above high) where the sizes, centres or their distances allow none.
double LooseStayIntervals(const double* centres, const double* sizes, int transfers, double* lows, double* highs);
// values[pos] after std::sort(values, values + n), bit for bit, with values reordered; 0 <= pos < n.
double SortedValueAt(double* values, int n, int pos);
// Keeps the points whose indexes are among the first count entries of keep (ascending), in order; erased grows by
// the points removed from one list.
void EraseKeyPointsByFilteredRecord(const std::vector<int>& keep, std::vector<FeaturePoint>& points1,
                                    std::vector<FeaturePoint>& points2, int& erased, int count);

// Without a caller in the per-frame step: a window frame's pairs warped by the current frame's raw centre
// rotation and thinned by the statistical pair filter (counts into kpThreshSeq, kpFinalSeq).
int FilterFeaturePointByRawRot(FrameFeatureInfo& info, FrameFeatureInfo& infoStep, bool useStep, int keepLimit,
                               int eis3dEnable, int isOrcEnable);
void WarpFeaturePairByRawRot(FrameFeatureInfo& prevInfo, int prevIdx, FrameFeatureInfo& curInfo, int curIdx,
                             int keepLimit, int eis3dEnable, int isOrcEnable);
void WarpFeaturePointsOfSingleFrame(FrameFeatureInfo& info, WarpParam& warp, const std::vector<double>& rot,
                                    std::vector<FeaturePoint> points, std::vector<FeaturePoint>& out, int eis3dEnable,
                                    int isOrcEnable);

#endif
