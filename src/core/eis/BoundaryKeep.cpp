// Boundary keeping by quaternion slerp toward the raw rotation, with per-axis stepping as the fallback.
#include "core/eis/BoundaryKeep.h"

#include <cmath>
#include <cstdio>

#include "core/STBHeader.h"
#include "core/eis/EisHomography.h"
#include "logging/EisLog.h"

namespace {

constexpr double kPi = 3.141592653589793;
// The last step reaches t = 199 * 0.005 = 0.995, so the slerp stops just short of the raw rotation
// itself.
constexpr int kSlerpSteps = 199;
constexpr float kSlerpStep = 0.005f;
// Above this dot product the two quaternions nearly coincide and the sine that Slerp divides by
// tends to 0.
constexpr float kLinearDot = 0.9995f;
// Largest quaternion distance at which a recovered angle triple still counts as the same rotation.
// The distance is sensitive to sign, so q and -q do not match.
constexpr float kConsistentNorm = 0.001f;
constexpr int kAxisSteps = 100;

StbFrameInfo* TestedFrame(_stb_header_t* stb, int idx, int oisDelayNum) { return StbFrameBack(stb, idx + oisDelayNum); }

int ClampInt(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }

// atan2 forms of the two angle triples of one rotation.
float AngleA(float y, float x) {
    // atanf covers only -pi/2 to pi/2, so a negative x needs a shift by pi: y = 1, x = -1 gives
    // -pi/4 + pi = 3pi/4.
    const double base = atanf(y / x);
    if (x > 0.0f) return static_cast<float>(base);
    return static_cast<float>(y >= 0.0f ? base + kPi : base - kPi);
}

float AngleB(float y, float x) {
    // The shift falls on the other half-plane than in AngleA, so both results differ by pi: y = 1,
    // x = 1 gives pi/4 - pi = -3pi/4 here and pi/4 there.
    const double base = atanf(y / x);
    if (x < 0.0f) return static_cast<float>(base);
    return static_cast<float>(y >= 0.0f ? base - kPi : base + kPi);
}

// Rounding can push a sine slightly past 1, where asinf would return NaN.
float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

// Converts the angles back and compares with q. A triple that lands on -q is refused, which keeps
// the candidates on one continuous branch along the slerp.
bool Consistent(_stb_header_t* stb, const float* q, const float* euler) {
    float back[4];
    ToQuaternion(stb, euler, back);
    return Norm(stb, q, back, 4) < kConsistentNorm;
}

// The corner test reads the matrices in T2b, so they must be rebuilt first. Besides ishit, the
// call refreshes hitRatioX and hitRatioY, which the pull-back loops watch.
void Rebuild(_stb_header_t* stb, int idx, const float* rot) {
    GetHomographyOfGridModOisBound(stb, idx, rot, stb->oisDelayNum);
    stb->ishit = static_cast<uint8_t>(Calc4cornerInv(stb, idx));
}

// A NaN ratio counts as no hit, so it starts no pull-back.
bool Hits(float ratio) { return ratio != 0.0f && !std::isnan(ratio); }

// How far a displacement reaches past the pad on its side, as a share of that pad; 0 within the pads.
float Overshoot(float d, float padPositive, float padNegative) {
    // With a pad of 40, a displacement of 50 gives (50 - 40) / 40 = 0.25.
    if (d > padPositive) return (std::fabs(d) - padPositive) / padPositive;
    if (d < -padNegative) return (std::fabs(d) - padNegative) / padNegative;
    return 0.0f;
}

// Steps rot[axis] toward target[axis] by a hundredth of the gap and the roll by half that share, rebuilding the
// row homographies after each step, until ratio (a hit ratio the rebuild updates) clears or the steps run out.
void PullBackAxis(_stb_header_t* stb, int idx, float* rot, const float* target, int axis, const float& ratio) {
    // Both steps are fixed from the gap at entry. A full run of 100 steps therefore closes the
    // axis gap completely and the roll gap by half.
    const float sa = 0.01f * (target[axis] - rot[axis]);
    const float sz = 0.005f * (target[2] - rot[2]);
    for (int i = 0; i < kAxisSteps; ++i) {
        rot[axis] += sa;
        rot[2] += sz;
        Rebuild(stb, idx, rot);
        // ratio refers to the field in stb, so it shows the value Rebuild has just written. Passed
        // by value it would never change and the loop could not stop early.
        if (ratio == 0.0f) break;
    }
}

}  // namespace

void GetHomographyOfGridModOisBound(_stb_header_t* stb, int idx, const float* rot, int oisDelayNum) {
    const StbFrameInfo* frame = TestedFrame(stb, idx, oisDelayNum);
    // Rows beyond the 32 matrices and a history entry outside the 140 kept are never touched.
    const int rows = ClampInt(frame->gyro_grid_hnum, 0, kStbGridRows);
    // Histories are stored oldest first: idx 0 reads the last entry, idx 5 the one five places
    // before it.
    const int hist = kStbRowHistLen - 1 - idx;
    if (hist < 0 || hist >= kStbRowHistLen || stb->gridRotHist == nullptr || stb->T2b == nullptr) return;
    const int focalLen = (stb->img_num > 1 ? stb->img_num : 1) + 1;
    // Entry img_num belongs to the newest frame. With img_num 30, a delay of 10 and idx 5 the
    // frame is 15 back and entry 15 is read; the clamp keeps the index within 0 to img_num.
    const int focalIdx = ClampInt(stb->img_num - (oisDelayNum + idx), 0, focalLen - 1);
    const float focal = stb->focal_length_seq != nullptr ? stb->focal_length_seq[focalIdx] : 0.0f;
    const double* rowRots = stb->gridRotHist[hist];
    // Rows the caller rewrites anyway are skipped, all but the first and the last, which the corner test reads.
    const int rewritten = ClampInt(stb->t2bRowsRewritten, 0, rows);
    for (int r = 0; r < rows; ++r) {
        if (r < rewritten && r != 0 && r != rows - 1) continue;
        // Each row gets the trial rotation minus the raw rotation recorded for that row, so one
        // rot for the whole frame still yields a different matrix per row.
        const double dx = static_cast<double>(rot[0]) - rowRots[3 * r];
        const double dy = static_cast<double>(rot[1]) - rowRots[3 * r + 1];
        const double dz = static_cast<double>(rot[2]) - rowRots[3 * r + 2];
        RotMatOIS(stb->T2b[r], static_cast<float>(dx), static_cast<float>(dy), static_cast<float>(dz), 0.0f, 0.0f,
                  static_cast<float>(frame->srcWidth), static_cast<float>(frame->srcHeight), focal);
    }
}

// Sends the left and right ends of the first and last grid rows through their own row matrices and
// compares how far they move with the pads. The ratios keep the worst overshoot per direction.
int Calc4cornerInv(_stb_header_t* stb, int idx) {
    const StbFrameInfo* frame = TestedFrame(stb, idx, stb->oisDelayNum);
    const int xCrop = (frame->srcWidth - frame->outWidth) / 2;
    const int yCrop = (frame->srcHeight - frame->outHeight) / 2;
    EIS_LOGD(SWITCH_WORKFLOW, "stb->k:%d,xCrop:%d,yCrop:%d,padLRTB:(%d,%d,%d,%d)", stb->k, xCrop, yCrop,
             frame->pad3d[0], frame->pad3d[1], frame->pad3d[2], frame->pad3d[3]);
    const int n = frame->gyro_grid_hnum;
    // One row would make the step below divide by zero, and more than kStbGridRows would read past
    // T2b. Such a frame is reported as not hitting, with both ratios cleared so no caller acts on
    // old ones.
    if (n < 2 || n > kStbGridRows) {
        EIS_LOGD(SWITCH_WORKFLOW, "st b->k: %d, curFrame->gyro_grid_hnum: %d", stb->k, n);
        stb->hitRatioX = 0.0f;
        stb->hitRatioY = 0.0f;
        return 0;
    }
    // Integer division: outHeight 1080 with 17 rows gives 67, so the last tested row lies 1072
    // below yCrop.
    const int step = frame->outHeight / (n - 1);
    const int testRows[2] = {0, n - 1};
    const float pL = static_cast<float>(frame->pad3d[0]);
    const float pR = static_cast<float>(frame->pad3d[1]);
    const float pT = static_cast<float>(frame->pad3d[2]);
    const float pB = static_cast<float>(frame->pad3d[3]);
    float hitX = 0.0f;
    float hitY = 0.0f;
    for (int row : testRows) {
        const float* h = stb->T2b[row];
        const float y = static_cast<float>(yCrop + step * row);
        const float xs[2] = {static_cast<float>(xCrop), static_cast<float>(xCrop + frame->outWidth)};
        for (float x : xs) {
            // h is a row-major 3x3 matrix. Dividing by w gives the mapped point, and subtracting
            // the start leaves the displacement that the pads limit.
            const float w = h[6] * x + h[7] * y + h[8];
            const float u = (h[0] * x + h[1] * y + h[2]) / w - x;
            const float v = (h[3] * x + h[4] * y + h[5]) / w - y;
            // The sign picks the pad: movement to the right is held against pR, to the left
            // against pL, and likewise pB and pT for down and up.
            const float overX = Overshoot(u, pR, pL);
            const float overY = Overshoot(v, pB, pT);
            if (overX > hitX) hitX = overX;
            if (overY > hitY) hitY = overY;
        }
    }
    stb->hitRatioX = hitX;
    stb->hitRatioY = hitY;
    return (hitX > 0.0f || hitY > 0.0f) ? 1 : 0;
}

// Fallback in stages: axis 0 with some roll while x overshoots, axis 1 with some roll while y
// does, then the remaining roll alone. rot ends at the first setting that passes, or as near to
// raw as the steps lead.
void BoundaryKeepDefault(_stb_header_t* stb, float* rot, int idx) {
    Rebuild(stb, idx, rot);
    if (stb->ishit == 0) return;
    std::printf("=============== hit the wall ===============\n");
    const double* raw = TestedFrame(stb, idx, stb->oisDelayNum)->cetRot;
    const float f[3] = {static_cast<float>(raw[0]), static_cast<float>(raw[1]), static_cast<float>(raw[2])};
    if (Hits(stb->hitRatioX)) {
        std::printf("================== xxxxx ==================\n");
        PullBackAxis(stb, idx, rot, f, 0, stb->hitRatioX);
    }
    // hitRatioY is fresh here, because each rebuild during the x stage updated both ratios.
    if (Hits(stb->hitRatioY)) {
        std::printf("================== yyyyy ==================\n");
        PullBackAxis(stb, idx, rot, f, 1, stb->hitRatioY);
    }
    Rebuild(stb, idx, rot);
    // Each stage watches only its own ratio, and the y stage also turns the roll, so the combined
    // outcome is checked again.
    if (stb->ishit == 0) return;
    std::printf("================== zzzzzz ==================\n");
    // Takes what is left of the roll gap. After two full stages a gap of 0.4 has shrunk to 0.2 and
    // then 0.1, so this step is 0.001.
    const float sz = 0.01f * (f[2] - rot[2]);
    for (int i = 0; i < kAxisSteps; ++i) {
        rot[2] += sz;
        Rebuild(stb, idx, rot);
        if (stb->ishit == 0) break;
    }
}

// Walks from the proposed rotation toward the raw one and stops at the first point whose corners
// stay within the pads, thus giving up as little smoothing as the step size allows. When the walk
// cannot continue, BoundaryKeepDefault takes over.
void BoundaryKeepSlerp(_stb_header_t* stb, float* rot, int idx) {
    Rebuild(stb, idx, rot);
    EIS_LOGD(SWITCH_GENERAL, "stb->ishit: %d ", stb->ishit);
    if (stb->ishit == 0) return;
    const double* raw = TestedFrame(stb, idx, stb->oisDelayNum)->cetRot;
    // Copies are needed because rot is overwritten during the walk, while the start and the
    // permitted range must stay fixed.
    const float t0[3] = {rot[0], rot[1], rot[2]};
    const float f0[3] = {static_cast<float>(raw[0]), static_cast<float>(raw[1]), static_cast<float>(raw[2])};
    float lo[3];
    float hi[3];
    // Per axis, a candidate must lie between the proposed and the raw angle; the angles of a
    // slerped rotation can swing outside that span.
    for (int a = 0; a < 3; ++a) {
        lo[a] = t0[a] < f0[a] ? t0[a] : f0[a];
        hi[a] = t0[a] < f0[a] ? f0[a] : t0[a];
    }
    float tw[3];
    float fw[3];
    float offset[3];
    NumArrayClac(stb, t0, f0, tw, fw, offset);
    float qT[4];
    float qF[4];
    ToQuaternion(stb, tw, qT);
    ToQuaternion(stb, fw, qF);
    for (int i = 1; i <= kSlerpSteps; ++i) {
        const float t = kSlerpStep * static_cast<float>(i);
        float q[4];
        // The first call may negate qF in place; later calls then find a dot product that is not
        // negative and leave it alone.
        Slerp(stb, qT, qF, q, t);
        float e1[3];
        float e2[3];
        Qua2Euler1(stb, q, e1);
        Qua2Euler2(stb, q, e2);
        const bool ok1 = Consistent(stb, q, e1);
        const bool ok2 = Consistent(stb, q, e2);
        if (!ok1 && !ok2) break;
        float c1[3];
        float c2[3];
        for (int a = 0; a < 3; ++a) {
            // The shift taken out by NumArrayClac goes back in, since rot, lo and hi hold
            // unshifted angles.
            c1[a] = e1[a] + offset[a];
            c2[a] = e2[a] + offset[a];
        }
        const float* c = ok1 ? c1 : c2;
        // When both triples describe q, the one nearer to the last accepted rot wins, which avoids
        // a jump between equivalent angles.
        if (ok1 && ok2 && Norm(stb, c2, rot, 3) < Norm(stb, c1, rot, 3)) c = c2;
        bool inside = true;
        for (int a = 0; a < 3; ++a) inside = inside && lo[a] <= c[a] && c[a] <= hi[a];
        if (!inside) break;
        rot[0] = c[0];
        rot[1] = c[1];
        rot[2] = c[2];
        Rebuild(stb, idx, rot);
        if (stb->ishit == 0) return;
        // After the last step the function returns with ishit still 1 and rot at t = 0.995,
        // without the fallback.
        if (i == kSlerpSteps) return;
    }
    // Reached only through the breaks above; the fallback starts from the last accepted rot, not
    // from the original proposal.
    BoundaryKeepDefault(stb, rot, idx);
}

void ToQuaternion(_stb_header_t* /*stb*/, const float* e, float* q) {
    const double a = e[0] / 2.0;
    const double b = e[1] / 2.0;
    const double c = e[2] / 2.0;
    const double ca = std::cos(a), sa = std::sin(a);
    const double cb = std::cos(b), sb = std::sin(b);
    const double cc = std::cos(c), sc = std::sin(c);
    // q[0] is the scalar part. A turn about one axis only shows the pairing: e[0] goes to q[3],
    // e[1] to q[2] and e[2] to q[1].
    q[0] = static_cast<float>(ca * cb * cc + sa * sb * sc);
    q[1] = static_cast<float>(ca * cb * sc - sa * sb * cc);
    q[2] = static_cast<float>(ca * sb * cc + sa * cb * sc);
    q[3] = static_cast<float>(sa * cb * cc - ca * sb * sc);
}

// Yields the triple whose middle angle lies within -pi/2 to pi/2; Qua2Euler2 yields the other
// triple of the same rotation.
void Qua2Euler1(_stb_header_t* /*stb*/, const float* q, float* e) {
    const float x2 = static_cast<float>(1.0 - 2.0 * (q[1] * q[1] + q[2] * q[2]));
    const float x0 = static_cast<float>(1.0 - 2.0 * (q[2] * q[2] + q[3] * q[3]));
    e[2] = AngleA(2.0f * (q[0] * q[1] + q[2] * q[3]), x2);
    e[1] = asinf(Clamp1(2.0f * (q[0] * q[2] - q[1] * q[3])));
    e[0] = AngleA(2.0f * (q[0] * q[3] + q[1] * q[2]), x0);
}

void Qua2Euler2(_stb_header_t* /*stb*/, const float* q, float* e) {
    const float x2 = static_cast<float>(1.0 - 2.0 * (q[1] * q[1] + q[2] * q[2]));
    const float x0 = static_cast<float>(1.0 - 2.0 * (q[2] * q[2] + q[3] * q[3]));
    e[2] = AngleB(2.0f * (q[0] * q[1] + q[2] * q[3]), x2);
    const float v = Clamp1(2.0f * (q[0] * q[2] - q[1] * q[3]));
    const double s = v < 0.0f ? -1.0 : 1.0;
    // The supplementary angle has the same sine: v = 0.5 gives pi - pi/6 = 5pi/6, and v = -0.5
    // gives -5pi/6.
    e[1] = static_cast<float>(s * kPi - asinf(v));
    e[0] = AngleB(2.0f * (q[0] * q[3] + q[1] * q[2]), x0);
}

void Slerp(_stb_header_t* /*stb*/, const float* qa, float* qb, float* out, float t) {
    float dot = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    // q and -q are the same rotation, so flipping one end makes the path take the shorter arc.
    if (dot < 0.0f) {
        for (int i = 0; i < 4; ++i) qb[i] = -qb[i];
        dot = -dot;
    }
    float wa;
    float wb;
    // Also catches a dot product that rounding has lifted above 1, where the square root below
    // would be NaN.
    if (dot > kLinearDot) {
        wa = 1.0f - t;
        wb = t;
    } else {
        const float s = sqrtf(1.0f - dot * dot);
        const float theta = atan2f(s, dot);
        // Perpendicular inputs at t = 0.5 give theta = pi/2 and both weights sin(pi/4) = 0.707.
        wa = sinf((1.0f - t) * theta) / s;
        wb = sinf(t * theta) / s;
    }
    for (int i = 0; i < 4; ++i) out[i] = wa * qa[i] + wb * qb[i];
}

void NumArrayClac(_stb_header_t* /*stb*/, const float* a, const float* b, float* aWrapped, float* bWrapped,
                  float* offset) {
    for (int i = 0; i < 3; ++i) {
        float na;
        float nb;
        fix(static_cast<float>(a[i] / kPi), &na);
        fix(static_cast<float>(b[i] / kPi), &nb);
        // The larger whole number of half turns serves both values, so their gap is unchanged. For
        // a = 3.5 and b = 3.0 the counts are 1 and 0, n is 1, and the results are about 0.358 and
        // -0.142.
        const float n = std::fabs(na) > std::fabs(nb) ? na : nb;
        offset[i] = static_cast<float>(n * kPi);
        aWrapped[i] = static_cast<float>(a[i] - n * kPi);
        bWrapped[i] = static_cast<float>(b[i] - n * kPi);
    }
}

float Norm(_stb_header_t* /*stb*/, const float* a, const float* b, int n) {
    if (n < 1) return 0.0f;
    float sum = 0.0f;
    for (int i = 0; i < n; ++i) {
        const double d = static_cast<double>(a[i]) - b[i];
        sum = static_cast<float>(sum + d * d);
    }
    return sqrtf(sum);
}

void fix(float in, float* out) { *out = in < 0.0f ? std::ceil(in) : std::floor(in); }

void Sign(float in, int* out) { *out = in < 0.0f ? -1 : 1; }
