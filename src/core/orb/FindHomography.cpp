// RANSAC homography pieces: pair record, generator, subset tests, linear solve, adaptive iteration count.
#include "core/orb/FindHomography.h"

#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

#include "logging/EisLog.h"
#include "ruvov3.h"

// Fits a homography to matched point pairs by random sampling, one iteration per call. RunRANSAC
// draws four distinct pairs, refuses degenerate or inconsistently oriented samples, solves an 8 by
// 9 linear system for the model and scores that model over the whole record. The generator state
// travels by reference through the draws, so the samples repeat only if iterations start from the
// same state and run in the same order. A record from MbrMatchPairInit belongs to the caller and
// goes back through MbrMatchPairdestroy, also when the status reports an error but the pointer is
// not null.
MbrMatchPair* MbrMatchPairInit(int& status, int count) {
    status = 0;
    MbrMatchPair* pairs = new (std::nothrow) MbrMatchPair{nullptr, nullptr, nullptr, nullptr, 0};
    if (pairs == nullptr) {
        EIS_LOGE("featurePoints ini error");
        status = RC_Error;
        return nullptr;
    }
    // A negative count gives zero-length arrays while the count field keeps the negative value,
    // which RunRANSAC turns away as fewer than four pairs.
    const size_t n = count > 0 ? static_cast<size_t>(count) : 0;
    pairs->x1 = new (std::nothrow) float[n];
    pairs->y1 = new (std::nothrow) float[n];
    pairs->x2 = new (std::nothrow) float[n];
    pairs->y2 = new (std::nothrow) float[n];
    pairs->count = count;
    // A partly allocated record is still returned with the failed arrays null. Releasing it works
    // because delete[] accepts null.
    if (pairs->x1 == nullptr || pairs->y1 == nullptr || pairs->x2 == nullptr || pairs->y2 == nullptr) {
        status = RC_Error;
    }
    return pairs;
}

void MbrMatchPairdestroy(MbrMatchPair* pairs) {
    if (pairs == nullptr) return;
    delete[] pairs->x1;
    delete[] pairs->y1;
    delete[] pairs->x2;
    delete[] pairs->y2;
    delete pairs;
}

void ParamsIni(MbrRansacParams* params) {
    if (params == nullptr) return;
    params->maxIters = 100;
    params->reprojThreshold = 3.0f;
    params->maxSubsetAttempts = 100;
    params->confidence = 0.995f;
    params->unused = 5.0f;
}

uint32_t MbrRandomNext(uint64_t& state) {
    // The high half of the state is the carry of the previous product, so the full 64 bits must be
    // kept between calls, not just the returned number.
    state = (state & 0xFFFFFFFFULL) * kRansacMultiplier + (state >> 32);
    return static_cast<uint32_t>(state);
}

void MbrDrawSubset(uint64_t& state, int m, int idx[4]) {
    const uint32_t um = static_cast<uint32_t>(m);
    for (int k = 0; k < 4; ++k) {
        bool repeated = true;
        // With one to three candidates this loop could not end, because some index would repeat
        // forever. RunRANSAC checks the count before it draws.
        while (repeated) {
            idx[k] = static_cast<int>(MbrRandomNext(state) % um);
            repeated = false;
            for (int j = 0; j < k; ++j) repeated = repeated || idx[j] == idx[k];
        }
    }
}

int RANSACUpdateNumIters(float confidence, float outlierRatio, int modelPoints, int maxIters) {
    const float ep = std::fmin(std::fmax(outlierRatio, 0.0f), 1.0f);
    const float p = std::fmin(std::fmax(confidence, 0.0f), 1.0f);
    // Chance that a sample holds at least one outlier: half outliers and four points give 1 -
    // 0.5^4 = 0.9375.
    const float denom = 1.0f - static_cast<float>(std::pow(static_cast<double>(1.0f - ep), modelPoints));
    if (denom < FLT_MIN) return 0;
    const float num = std::log(std::fmax(1.0f - p, FLT_MIN));
    const float d = std::log(denom);
    // Comparing as a product first keeps a tiny d from giving a quotient too large for int. With
    // confidence 0.995, ratio 0.5 and limit 100, 6.45 exceeds 5.30, so the result is 82; at ratio
    // 0.6 the product is 2.59 and the limit is returned.
    if (d >= 0.0f || static_cast<float>(maxIters) * (-d) <= -num) return maxIters;
    return static_cast<int>(static_cast<double>(num) / static_cast<double>(d) + 0.5);
}

bool HaveCollinearPoints(const float* x, const float* y, int count) {
    if (count < 2) return false;
    const int i = count - 1;
    for (int j = 0; j < i; ++j) {
        const float dx1 = x[j] - x[i];
        const float dy1 = y[j] - y[i];
        for (int k = j + 1; k < i; ++k) {
            const float dx2 = x[k] - x[i];
            const float dy2 = y[k] - y[i];
            const float cross = dx1 * dy2 - dx2 * dy1;
            const float scale = std::fabs(dx2) + std::fabs(dy2) + std::fabs(dx1) + std::fabs(dy1);
            // Equality counts, so three coincident points, which make both sides zero, are
            // collinear too.
            if (std::fabs(cross) <= FLT_EPSILON * scale) return true;
        }
    }
    return false;
}

namespace {

// The sign gives the turning direction of a, b, c and the magnitude is twice the triangle's area.
float Orientation(const float* x, const float* y, int a, int b, int c) {
    return (x[b] - x[a]) * (y[c] - y[a]) - (x[c] - x[a]) * (y[b] - y[a]);
}

}  // namespace

bool NewCheckSubset(const float* srcX, const float* srcY, const float* dstX, const float* dstY, int count) {
    if (count > 1 && (HaveCollinearPoints(srcX, srcY, count) || HaveCollinearPoints(dstX, dstY, count))) {
        return false;
    }
    static const int kTriangles[4][3] = {{0, 1, 2}, {1, 2, 3}, {0, 2, 3}, {0, 1, 3}};
    int flipped = 0;
    for (const auto& t : kTriangles) {
        const float s = Orientation(srcX, srcY, t[0], t[1], t[2]);
        const float d = Orientation(dstX, dstY, t[0], t[1], t[2]);
        if (s * d < 0.0f) ++flipped;
    }
    // Four flips mean a mirrored set, which one homography can still produce. One to three mean
    // the order of the points was folded. A zero product is not a flip.
    return flipped == 0 || flipped == 4;
}

void GaussianElimination(float* a, int n) {
    const int rows = n - 1;
    auto at = [a, n](int r, int c) -> float& { return a[static_cast<size_t>(r) * n + c]; };
    int r = 0;
    int c = 0;
    while (r < rows && c < n) {
        int p = r;
        for (int k = r + 1; k < rows; ++k) {
            if (std::fabs(at(k, c)) > std::fabs(at(p, c))) p = k;
        }
        if (at(p, c) == 0.0f) {
            ++c;
            continue;
        }
        if (p != r) {
            for (int j = 0; j < n; ++j) std::swap(at(r, j), at(p, j));
        }
        // Copied first, because the loop below turns this entry into 1 on reaching column c; f is
        // held for the same reason.
        const float pivot = at(r, c);
        for (int j = 0; j < n; ++j) at(r, j) /= pivot;
        for (int k = r + 1; k < rows; ++k) {
            const float f = at(k, c);
            for (int j = 0; j < n; ++j) at(k, j) -= f * at(r, j);
        }
        ++r;
        ++c;
    }
    // With a pivot in each column the last unknown is already final, so substitution runs upward
    // and reads solved values from the last column.
    for (int k = n - 3; k >= 0; --k) {
        float sum = 0.0f;
        for (int j = k + 1; j <= n - 2; ++j) sum += at(k, j) * at(j, n - 1);
        at(k, n - 1) -= sum;
    }
}

int RunRANSAC(const MbrMatchPair* pairs, float* h, uint8_t* mask, int32_t* inlierCounts, float* /*scratch*/,
              uint64_t& state, int iter, const MbrRansacParams& params, float& errorSum) {
    const int m = pairs != nullptr ? pairs->count : 0;
    if (m < 4) {
        EIS_LOGD_IN(SWITCH_GENERAL, "GetSubSet", "featurePoints num less than 4 points");
        return -1;
    }
    const float threshold2 = params.reprojThreshold * params.reprojThreshold;
    for (int attempt = 0; attempt < params.maxSubsetAttempts; ++attempt) {
        int idx[4];
        MbrDrawSubset(state, m, idx);
        float sx[4], sy[4], dx[4], dy[4];
        for (int k = 0; k < 4; ++k) {
            sx[k] = pairs->x1[idx[k]];
            sy[k] = pairs->y1[idx[k]];
            dx[k] = pairs->x2[idx[k]];
            dy[k] = pairs->y2[idx[k]];
        }
        if (!NewCheckSubset(sx, sy, dx, dy, 4)) continue;

        float a[8][9];
        for (int k = 0; k < 4; ++k) {
            const float x = sx[k], y = sy[k], u = dx[k], v = dy[k];
            // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator makes it
            // linear in the eight unknowns. r0 is that equation for u, r1 the one for v.
            const float r0[9] = {-x, -y, -1.0f, 0.0f, 0.0f, 0.0f, x * u, y * u, -u};
            const float r1[9] = {0.0f, 0.0f, 0.0f, -x, -y, -1.0f, x * v, y * v, -v};
            for (int j = 0; j < 9; ++j) {
                a[2 * k][j] = r0[j];
                a[2 * k + 1][j] = r1[j];
            }
        }
        GaussianElimination(&a[0][0], 9);
        for (int k = 0; k < 8; ++k) h[k] = a[k][8];
        h[8] = 1.0f;

        int inliers = 0;
        for (int i = 0; i < m; ++i) {
            const float x = pairs->x1[i], y = pairs->y1[i];
            const float w = 1.0f / (h[6] * x + h[7] * y + 1.0f);
            const float ex = (h[0] * x + h[1] * y + h[2]) * w - pairs->x2[i];
            const float ey = (h[3] * x + h[4] * y + h[5]) * w - pairs->y2[i];
            const float e = ex * ex + ey * ey;
            // Squared values save the root: with a threshold of 3, an error of (2, 2) gives 8 and
            // passes, (3, 1) gives 10 and fails. A NaN error fails as well. errorSum is not reset
            // here.
            if (e <= threshold2) {
                mask[i] = 1;
                errorSum += e;
                ++inliers;
            } else {
                mask[i] = 0;
            }
        }
        inlierCounts[iter] = inliers;
        return 0;
    }
    // Only the generator state has changed on this path; h, mask, errorSum and inlierCounts keep
    // the caller's values.
    return -1;
}
