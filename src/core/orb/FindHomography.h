// Pieces of the RANSAC homography search: the pair record, its parameters, the generator, subset tests, the
// linear solve and one iteration.
#ifndef RUVOV3_CORE_ORB_FINDHOMOGRAPHY_H
#define RUVOV3_CORE_ORB_FINDHOMOGRAPHY_H

#include <cstdint>

// Pairs of one search: (x1, y1) previous, (x2, y2) current positions, count entries each.
struct MbrMatchPair {
    float* x1;
    float* y1;
    float* x2;
    float* y2;
    int32_t count;
};

// Search parameters (20 bytes).
struct MbrRansacParams {
    int32_t maxIters;           // 100
    float reprojThreshold;      // pixels; 3 from ParamsIni, the filter works with 100
    int32_t maxSubsetAttempts;  // 100
    float confidence;           // 0.995
    float unused;               // 5
};
static_assert(sizeof(MbrRansacParams) == 20, "MbrRansacParams is 20 bytes");

constexpr uint64_t kRansacSeed = 0xFFFFFFFFFFFFFFFFULL;  // generator state at the start of every search
constexpr uint64_t kRansacMultiplier = 4164903690ULL;

// The record with four arrays of count floats; status 0, or RC_Error when any allocation failed (null when the
// record itself could not be made). Release with MbrMatchPairdestroy.
MbrMatchPair* MbrMatchPairInit(int& status, int count);
void MbrMatchPairdestroy(MbrMatchPair* pairs);
void ParamsIni(MbrRansacParams* params);

// Multiply-with-carry step: state = low32(state) x 4164903690 + high32(state); answers low32(state).
uint32_t MbrRandomNext(uint64_t& state);
// Four distinct indices below m (m >= 4), each redrawn while it equals an earlier one.
void MbrDrawSubset(uint64_t& state, int m, int idx[4]);

// Iterations that reach the confidence for the outlier ratio with model-point samples; never above maxIters;
// 0 when every sample is all inliers (outlier ratio 0).
int RANSACUpdateNumIters(float confidence, float outlierRatio, int modelPoints, int maxIters);
// Whether the last point is collinear with two earlier ones (within float precision); false below two points.
bool HaveCollinearPoints(const float* x, const float* y, int count);
// Points 0 to 3: the last point collinear with two earlier ones in either set, or triangles whose orientation
// flips between the sets for some but not all four, refuse the subset.
bool NewCheckSubset(const float* srcX, const float* srcY, const float* dstX, const float* dstY, int count);
// Gauss-Jordan with partial pivoting on n - 1 rows of n columns (row-major, the last column the right-hand
// side), a zero pivot column skipped; the solution is left in the last column.
void GaussianElimination(float* a, int n);
// One iteration: draws subsets until one passes NewCheckSubset (at most maxSubsetAttempts), solves its model into
// h (h[8] = 1), marks the pairs within the threshold in mask, adds their squared errors to errorSum and writes
// inlierCounts[iter]. 0 after a scored model, -1 with fewer than 4 pairs or no usable subset.
int RunRANSAC(const MbrMatchPair* pairs, float* h, uint8_t* mask, int32_t* inlierCounts, float* scratch,
              uint64_t& state, int iter, const MbrRansacParams& params, float& errorSum);

#endif
