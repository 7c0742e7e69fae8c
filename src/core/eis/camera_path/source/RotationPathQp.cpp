// Rotation-path program weights, difference-penalty matrices and the axis-weight rules.
#include "core/eis/camera_path/source/RotationPathQp.h"

#include <cmath>

#include "core/STBHeader.h"
#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "core/eis/camera_path/source/EisCameraPath.h"
#include "logging/EisLog.h"

namespace {

// Entries of the order-k forward difference row: (-1)^(k-j) C(k, j), j = 0 .. k.
void DifferenceRow(int k, long long* coeffs) {
    // Each coefficient follows from the one before, so no factorials are needed; k = 2 gives 1,
    // -2, 1. The sign is chosen so that the last coefficient, at j = k, is positive.
    long long binom = 1;
    for (int j = 0; j <= k; ++j) {
        coeffs[j] = ((k - j) % 2 == 0 ? 1 : -1) * binom;
        // The product binom * (k - j) equals C(k, j + 1) * (j + 1), so the integer division is
        // exact. Multiplying has to come before dividing.
        binom = binom * (k - j) / (j + 1);
    }
}

// Writes the non-zero entries of Dk' Dk (n x n): entry (a, b) sums over the rows r of Dk that touch both
// columns, so short windows (n < 2k) are exact too.
void SetDifferencePenalty(zuvi::NdimArray<double>& Q, int32_t n, int k) {
    if (n < 1) {
        return;
    }
    // Five slots hold the k + 1 coefficients of orders up to 4, the highest order passed in here;
    // a higher order needs a larger array.
    long long d[5] = {};
    DifferenceRow(k, d);
    for (int a = 0; a < n; ++a) {
        // Columns more than k apart share no difference row, so only the band of width k around
        // the diagonal is visited, cut off at the matrix edges.
        int lo = a - k < 0 ? 0 : a - k;
        int hi = a + k > n - 1 ? n - 1 : a + k;
        for (int b = lo; b <= hi; ++b) {
            long long sum = 0;
            // There are n - k rows, so a window of k samples or fewer runs no pass and leaves Q
            // untouched. For k = 1 and n = 3 the two rows give the diagonal 1, 2, 1 with -1 beside
            // it.
            for (int r = 0; r + k < n; ++r) {
                int ja = a - r;
                int jb = b - r;
                if (ja >= 0 && ja <= k && jb >= 0 && jb <= k) {
                    sum += d[ja] * d[jb];
                }
            }
            if (sum != 0) {
                Q.call(a, b) = static_cast<double>(sum);
            }
        }
    }
}

// An array without storage counts as empty whatever its mSize says, which sends CalRMSE into its
// empty-window answer instead of a read through null.
int32_t ElementCount(const zuvi::NdimArray<double>& a) {
    return a.mData == nullptr ? 0 : static_cast<int32_t>(a.mSize);
}

// |max - min| + 1e-8 of a window.
double Range(zuvi::NdimArray<double>& a) { return std::fabs(mc_max(a) - mc_min(a)) + 1e-8; }

double Sq(double v) { return v * v; }

// One axis of the motion schedule: the smooth and follow weights blended by the panning stage.
float QrByPanning(const MotionParam& m, float follow, float base, float baseQrRatio) {
    // The scaled part is multiplied in single precision, added to base in double and rounded back,
    // so rewriting the casts can change the last bit of the weight.
    float smooth = static_cast<float>(static_cast<double>(base) + static_cast<double>(baseQrRatio * m.ratio2));
    // The follow weight is held at or above the smooth one. With follow 12, ratio2 0.5 and smooth
    // 10.005 the product 6 loses and both weights are 10.005, so every stage then gives the same
    // answer.
    float followQr = follow * m.ratio2 > smooth ? follow * m.ratio2 : smooth;
    // Stage 1 ramps from smooth to follow by stepRatio, and the default ramps back the other way.
    // With smooth 10.01, follow 12 and stepRatio 0.5 either ramp gives 11.005.
    switch (m.pannStage) {
        case 0:
            return smooth;
        case 1:
            return std::fmaf(m.stepRatio, followQr - smooth, smooth);
        case 2:
            return followQr;
        default:
            return std::fmaf(m.stepRatio, smooth - followQr, followQr);
    }
}

// The best of a's entries: each entry that beats the one held replaces it, so the first of equals stays; false
// for an array without storage.
template <typename Beats>
bool Extreme(zuvi::NdimArray<double>& a, Beats beats, double& best) {
    // On false, best keeps the caller's value, which is how mc_max and mc_min come to answer 0.
    // With their comparisons a NaN in the first slot stays to the end, while a later NaN is passed
    // over.
    const double* d = a.data();
    if (d == nullptr || a.mSize == 0) return false;
    best = d[0];
    for (uint32_t i = 1; i < a.mSize; ++i) {
        if (beats(d[i], best)) best = d[i];
    }
    return true;
}

}  // namespace

void PrepareQprParam(_stb_header_t* stb, EisPathHandleInfoTag* handle, bool /*unused*/) {
    if (stb == nullptr || handle == nullptr) {
        EIS_LOGE("stb or handle is nullptr");
        return;
    }
    // The spread is stored on every call that has both pointers, also when the branch below does
    // not use it.
    handle->qprRmse = CalRMSE(handle->inputCetRotX, handle->inputCetRotY, handle->inputCetRotZ);
    // Both names are references into the handle, so last shows the previous step's weights only
    // until the copy at the end of the method.
    QprWeightsTag& cur = handle->curQprWeights;
    const QprWeightsTag& last = handle->lastQprWeights;
    cur = QprWeightsTag{0.1f, 0.1f, 0.1f, 10.0f, 10.0f, 5.0f, 0.0f, 1};
    if (stb->motionDetectParam == nullptr) {
        EIS_LOGE("stb->k:%d,periodId:%d, stb->motionDetectParam == nullptr, using default.", stb->k, handle->periodId);
        cur.qrX = cur.qrY = cur.qrZ = 50.0f;
        // A calm window moves the weights by a fixed factor per step instead of switching them:
        // wq1 climbs 7 percent up to 20 and wq2 falls 7 percent down to 5. From 5, wq1 needs 21
        // calm steps to reach 20.
        if (handle->qprRmse < kQprSpreadThreshold) {
            float wq1 = last.wq1 * 1.07f;
            cur.wq1 = wq1 < 20.0f ? wq1 : 20.0f;
            float wq2 = last.wq2 * 0.93f;
            cur.wq2 = wq2 > 5.0f ? wq2 : 5.0f;
        } else {
            // A restless window, or a NaN spread, goes the other way and faster: wq1 drops 12
            // percent a step, from 20 to its floor of 5 in 11 steps, and wq2 grows 16 percent up
            // to 10, so 9 becomes 10 rather than 10.44.
            float wq1 = last.wq1 * 0.88f;
            cur.wq1 = wq1 > 5.0f ? wq1 : 5.0f;
            float wq2 = last.wq2 * 1.16f;
            cur.wq2 = wq2 >= 10.0f ? 10.0f : wq2;
        }
    }
    EIS_LOGD(SWITCH_GENERAL,
             "enableQprParamAdjust:%d, zoomRatioCurVis:%f, wqr:(%f,%f,%f),q1:%f,q2:%f,last qr:(%f,%f,%f),wq1:%f,wq2:%f",
             0, stb->zoomRatioCurVis, cur.qrX, cur.qrY, cur.qrZ, cur.wq1, cur.wq2, last.qrX, last.qrY, last.qrZ,
             last.wq1, last.wq2);
    // The copy comes last because the adaptive branch and the log line both still need the
    // previous step's values through last.
    handle->lastQprWeights = cur;
}

double CalRMSE(zuvi::NdimArray<double>& x, zuvi::NdimArray<double>& y, zuvi::NdimArray<double>& z) {
    // The length comes from x alone, so y and z must hold at least as many samples.
    int32_t m = ElementCount(x);
    if (m < 1) {
        EIS_LOGE("CalRMSE of an empty window, answered 0");
        return 0.0;
    }
    double sum = 0.0;
    // The first pass gets the mean of the squared magnitudes and the second their deviation from
    // it. Squared magnitudes 1 and 4 have mean 2.5 and give 1.5. Axes that change while the
    // magnitude stays constant give 0.
    for (int32_t i = 0; i < m; ++i) {
        sum += x.at(i) * x.at(i) + y.at(i) * y.at(i) + z.at(i) * z.at(i);
    }
    double mean = sum / m;
    double dev = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        double s = x.at(i) * x.at(i) + y.at(i) * y.at(i) + z.at(i) * z.at(i);
        dev += (s - mean) * (s - mean);
    }
    return std::sqrt(dev / m);
}

double CalRMSE(zuvi::NdimArray<double>& a) {
    int32_t m = ElementCount(a);
    if (m < 1) {
        EIS_LOGE("CalRMSE of an empty array, answered 0");
        return 0.0;
    }
    // The element count was checked first, so the storage is known to be there for both passes;
    // dividing by m rather than m - 1 lets a single element answer 0.
    const double* d = a.data();
    double sum = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        sum += d[i];
    }
    double mean = sum / m;
    double dev = 0.0;
    for (int32_t i = 0; i < m; ++i) {
        dev += (d[i] - mean) * (d[i] - mean);
    }
    return std::sqrt(dev / m);
}

void SetQ1(zuvi::NdimArray<double>& Q, int32_t n) { SetDifferencePenalty(Q, n, 1); }
void SetQ2(zuvi::NdimArray<double>& Q, int32_t n) { SetDifferencePenalty(Q, n, 2); }
void SetQ3(zuvi::NdimArray<double>& Q, int32_t n) { SetDifferencePenalty(Q, n, 3); }
void SetQ4(zuvi::NdimArray<double>& Q, int32_t n) { SetDifferencePenalty(Q, n, 4); }

zuvi::NdimArray<double> BuildDisrectizedMatrix(float qr, float wq1, float wq2, float wq3, float wq4, int32_t n,
                                               int32_t /*periodId*/, int32_t axis) {
    // A refused call answers an array built with size 0, so callers have to test the result before
    // indexing into it.
    if (n < 1 || axis < 0 || axis > 2) {
        EIS_LOGE("BuildDisrectizedMatrix refused: n %d, axis %d", n, axis);
        return zuvi::NdimArray<double>(0u);
    }
    unsigned size = static_cast<unsigned>(n);
    {
        // The block's entries formed where they go, in the order of the array sums below, without their temporaries.
        zuvi::NdimArray<double> penalty[4] = {zuvi::NdimArray<double>(size, size), zuvi::NdimArray<double>(size, size),
                                              zuvi::NdimArray<double>(size, size), zuvi::NdimArray<double>(size, size)};
        // The work arrays live only in this inner scope, so their lifetime ends before the
        // fallback below creates its own.
        zuvi::NdimArray<double> out(3 * size, 3 * size);
        // The arguments have already passed the same range check, so a false here comes from
        // storage, and the array sums below are then tried instead.
        if (BuildDisrectizedMatrixInto(qr, wq1, wq2, wq3, wq4, n, axis, penalty, out)) return out;
    }
    // The penalties must start from zeros, because the SetQ methods write only their non-zero
    // entries.
    zuvi::NdimArray<double> q1 = zuvi::zeros(size, size);
    zuvi::NdimArray<double> q2 = zuvi::zeros(size, size);
    zuvi::NdimArray<double> q3 = zuvi::zeros(size, size);
    zuvi::NdimArray<double> q4 = zuvi::zeros(size, size);
    SetQ1(q1, n);
    SetQ2(q2, n);
    SetQ3(q3, n);
    SetQ4(q4, n);
    zuvi::NdimArray<double> a = zuvi::identity(size).multi(static_cast<double>(qr));
    // The terms are added in the order qr, wq1, wq2, wq3, wq4, as in BuildDisrectizedMatrixInto;
    // another order could round differently and make the two routes disagree.
    a = a.add(q1.multi(static_cast<double>(wq1)));
    a = a.add(q2.multi(static_cast<double>(wq2)));
    a = a.add(q3.multi(static_cast<double>(wq3)));
    a = a.add(q4.multi(static_cast<double>(wq4)));
    zuvi::NdimArray<double> out = zuvi::zeros(3 * size, 3 * size);
    if (out.mData == nullptr || a.mData == nullptr) {
        EIS_LOGE("BuildDisrectizedMatrix allocation failed");
        return zuvi::NdimArray<double>(0u);
    }
    // The block starts at row and column axis * n. For n = 10 and axis 1 it covers 10 to 19 of a
    // 30 x 30 matrix, and its entry (2, 3) lands at 12 * 30 + 13 = 373.
    int32_t base = axis * n;
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            out.mData[static_cast<size_t>(base + r) * 3 * size + base + c] = a.mData[r * n + c];
        }
    }
    return out;
}

bool BuildDisrectizedMatrixInto(float qr, float wq1, float wq2, float wq3, float wq4, int32_t n, int32_t axis,
                                zuvi::NdimArray<double> (&penalty)[4], zuvi::NdimArray<double>& out) {
    // The check is repeated because this method is also called directly, with the caller's own
    // reusable arrays.
    if (n < 1 || axis < 0 || axis > 2) {
        EIS_LOGE("BuildDisrectizedMatrix refused: n %d, axis %d", n, axis);
        return false;
    }
    const unsigned size = static_cast<unsigned>(n);
    // Slot j holds the penalty of order j + 1. It is zeroed on each call, since the storage is
    // reused and entries outside the band would otherwise keep an earlier call's values.
    for (int j = 0; j < 4; ++j) {
        zuvi::zerosInPlace(penalty[j], size, size);
        if (penalty[j].mData == nullptr || penalty[j].mSize != size * size) return false;
        SetDifferencePenalty(penalty[j], n, j + 1);
    }
    // The output is touched only after all four penalties are ready, so a failure among them
    // cannot spoil its contents.
    zuvi::zerosInPlace(out, 3 * size, 3 * size);
    if (out.mData == nullptr || out.mSize != 9 * size * size) return false;
    const double w[4] = {static_cast<double>(wq1), static_cast<double>(wq2), static_cast<double>(wq3),
                         static_cast<double>(wq4)};
    const int32_t base = axis * n;
    for (int32_t r = 0; r < n; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const size_t k = static_cast<size_t>(r) * size + static_cast<size_t>(c);
            // Each entry starts with the identity's share of qr and then collects the four
            // penalties. With n = 3, qr = 50, wq1 = 10 and the rest 0, the middle diagonal entry
            // is 50 + 2 * 10 = 70 and its neighbours are -10.
            double v = (r == c ? 1.0 : 0.0) * static_cast<double>(qr);
            for (int j = 0; j < 4; ++j) {
                const double term = penalty[j].mData[k] * w[j];
                v = v + term;
            }
            out.mData[static_cast<size_t>(base + r) * 3 * size + base + c] = v;
        }
    }
    return true;
}

int32_t FindPeaks(zuvi::NdimArray<double>& a) {
    int32_t m = static_cast<int32_t>(a.mSize);
    // The end samples have only one neighbour, so fewer than three samples hold no turning point.
    if (m < 3) {
        return 0;
    }
    int32_t count = 0;
    for (int32_t i = 1; i < m - 1; ++i) {
        double p = a.at(i - 1);
        double v = a.at(i);
        double q = a.at(i + 1);
        // Both comparisons are strict, so a flat top counts for nothing: 1, 2, 2, 1 answers 0,
        // while 0, 1, 0, 1 answers 2.
        if ((p < v && v > q) || (p > v && v < q)) {
            ++count;
        }
    }
    return count;
}

double mc_max(zuvi::NdimArray<double>& a) {
    double best = 0.0;
    if (!Extreme(
            a, [](double v, double held) { return v > held; }, best)) {
        EIS_LOGE("mc_max of an array without storage, answered 0");
    }
    return best;
}

double mc_min(zuvi::NdimArray<double>& a) {
    double best = 0.0;
    if (!Extreme(
            a, [](double v, double held) { return v < held; }, best)) {
        EIS_LOGE("mc_min of an array without storage, answered 0");
    }
    return best;
}

void DetermineWeights(zuvi::NdimArray<double>& x, zuvi::NdimArray<double>& y, zuvi::NdimArray<double>& z, double& wx,
                      double& wy, double& wz, int32_t mode) {
    // Range adds a small constant to each spread, so s stays above zero for still windows and the
    // divisions below are defined; three still axes have equal shares of one third.
    double rx = Range(x), ry = Range(y), rz = Range(z);
    double s = rx + ry + rz;
    double px = FindPeaks(x), py = FindPeaks(y), pz = FindPeaks(z);
    switch (mode) {
        case 1:
            wx = wy = wz = 1.0;
            break;
        case 2:
            // The quieter an axis is beside the others, the larger its weight. Ranges 1, 2, 1 give
            // (3/4)^2 = 0.5625, (2/4)^2 = 0.25 and 0.5625.
            wx = Sq((ry + rz) / s);
            wy = Sq((rx + rz) / s);
            wz = Sq((rx + ry) / s);
            break;
        case 3:
            // Turning points raise the weight further; the added 1 keeps an axis without any from
            // being weighted 0.
            wx = Sq((ry + rz) / s) * (px + 1);
            wy = Sq((rx + rz) / s) * (py + 1);
            wz = Sq((rx + ry) / s) * (pz + 1);
            break;
        case 4:
            // This mode turns the preference round: an axis is weighted by its own share of the
            // motion, so ranges 1, 2, 1 give 0.0625, 0.25, 0.0625 before the turning-point factor.
            wx = Sq(rx / s) * (px + 1);
            wy = Sq(ry / s) * (py + 1);
            wz = Sq(rz / s) * (pz + 1);
            break;
        case 5:
            wx = rx / s;
            wy = ry / s;
            wz = rz / s;
            break;
        case 6:
            wx = px + 1;
            wy = py + 1;
            wz = pz + 1;
            break;
        // The outputs are not written here, so the caller must have set them before passing an
        // unknown mode.
        default:
            break;
    }
}

void DetermineWeightsExt(zuvi::NdimArray<double>& a, zuvi::NdimArray<double>& b, QParametersTag& params, double& wa,
                         double& wb) {
    double ra = Range(a), rb = Range(b);
    double s = ra + rb;
    double pa = FindPeaks(a), pb = FindPeaks(b);
    switch (params.weightMode) {
        case 1:
            wa = wb = 1.0;
            break;
        case 2:
            // With two windows each is weighted by the other's share: ranges 3 and 1 give wa =
            // 0.0625 and wb = 0.5625.
            wa = Sq(rb / s);
            wb = Sq(ra / s);
            break;
        case 3:
            wa = Sq(rb / s) * (pa + 1);
            wb = Sq(ra / s) * (pb + 1);
            break;
        case 4:
            wa = Sq(ra / s) * (pa + 1);
            wb = Sq(rb / s) * (pb + 1);
            break;
        case 5:
            wa = ra / s;
            wb = rb / s;
            break;
        default:
            break;
    }
}

void AdjustQprParamByLastTimes(_stb_header_t* /*stb*/, float& qrA, float& qrB, float lastA, float lastB, bool fastUp,
                               bool fastDown) {
    float up = fastUp ? 2.0f : 1.2f;
    float down = fastDown ? 0.4f : 0.7f;
    EIS_LOGD(SWITCH_GENERAL, "lastQr:(%f,%f)", lastA, lastB);
    auto limit = [up, down](float& qr, float last) {
        if (std::fabs(qr - last) > 0.01f) {
            // The step limit is itself clipped between last and the wanted value, so the result
            // cannot overshoot the target. At the normal rates a last of 5 and a wanted 12 give 6,
            // and a last of 10 and a wanted 2.5 give 7.
            qr = qr > last ? ClipValue(up * last, last, qr) : ClipValue(down * last, qr, last);
        }
    };
    limit(qrA, lastA);
    limit(qrB, lastB);
    EIS_LOGD(SWITCH_GENERAL, "qr(%f,%f)", qrA, qrB);
}

void UpdateQpr30ParamByGyroStd(_stb_header_t* /*stb*/, double gyroStd, GyroCurveQprParam* cur,
                               const GyroCurveQprParam* last) {
    if (cur == nullptr || last == nullptr) {
        EIS_LOGE("weight block is nullptr");
        return;
    }
    // The weights follow the same rule as the adaptive branch of PrepareQprParam, so a change to
    // its factors or bounds belongs in both. Each value of last is read before the matching one in
    // cur is written, so both pointers may name one block.
    cur->qrX = cur->qrY = cur->qrZ = 50.0f;
    if (gyroStd < kQprSpreadThreshold) {
        float wq1 = last->wq1 * 1.07f;
        cur->wq1 = wq1 < 20.0f ? wq1 : 20.0f;
        float wq2 = last->wq2 * 0.93f;
        cur->wq2 = wq2 > 5.0f ? wq2 : 5.0f;
    } else {
        float wq1 = last->wq1 * 0.88f;
        cur->wq1 = wq1 > 5.0f ? wq1 : 5.0f;
        float wq2 = last->wq2 * 1.16f;
        cur->wq2 = wq2 >= 10.0f ? 10.0f : wq2;
    }
}

void UpdateQpr30ParamByMotion(_stb_header_t* stb, const EisPathHandleInfoTag* /*handle*/, GyroCurveQprParam* cur,
                              const GyroCurveQprParam* last) {
    if (stb == nullptr || cur == nullptr || last == nullptr || stb->frameRing == nullptr) {
        EIS_LOGE("stb, frame ring or weight block is nullptr");
        return;
    }
    float z = stb->zoomRatioCurVis;
    // These values serve zooms of 15 and above, and a NaN zoom. In every band follow is larger
    // than base, which the final clip relies on.
    float follow = 2.5f;
    float base = 2.3f;
    if (z < 12.0f) {
        follow = 12.0f;
        base = 10.0f;
    } else if (z < 13.5f) {
        follow = 10.0f;
        base = 9.0f;
    } else if (z < 15.0f) {
        follow = 9.0f;
        base = 8.5f;
    }
    EIS_LOGD(SWITCH_GENERAL, "realZoom:%f, zoomRatioCur:%f", z, stb->zoomRatioCur);
    // The ratio is 0 up to zoom 30 and reaches 1 at 100, taking baseQrRatio from 0.01 down to
    // 0.006; zoom 65 gives 0.5 and 0.008.
    float zoomRatio = ((z > 30.0f ? z : 30.0f) - 30.0f) / 70.0f;
    const float c = 0.006f - 0.01f;  // -0.0039999997 in single precision
    float baseQrRatio = std::fmaf(ClipValue(zoomRatio, 0.0f, 1.0f), c, 0.01f);
    EIS_LOGD(SWITCH_GENERAL, "zoomRatio:%f, baseQrRatio:%f", zoomRatio, baseQrRatio);
    const StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    float qrX = QrByPanning(f->motionParamX, follow, base, baseQrRatio);
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d", stb->k);
    EIS_LOGD(SWITCH_GENERAL, "panningStageY:%d,qrX:%f,baseQrFollow:%f,stepRatio:%f,baseQrSmooth:%f",
             f->motionParamX.pannStage, qrX, follow, f->motionParamX.stepRatio, base);
    float qrY = QrByPanning(f->motionParamY, follow, base, baseQrRatio);
    EIS_LOGD(SWITCH_GENERAL, "init firstTransToPannX:%d", f->motionParamY.firstTransToPann);
    EIS_LOGD(SWITCH_GENERAL, "panningStageY:%d,qrY:%f,baseQrFollow:%f,stepRatio:%f,baseQrSmooth:%f",
             f->motionParamY.pannStage, qrY, follow, f->motionParamY.stepRatio, base);
    // The change is limited before the clip below, so the rate limit works on the raw schedule
    // value and the zoom band has the last word.
    AdjustQprParamByLastTimes(stb, qrX, qrY, last->qrX, last->qrY, false, false);
    EIS_LOGD(SWITCH_GENERAL, "qrX:%f,qrY:%f", qrX, qrY);
    // The band overrides the rate limit. If zoom passes 15 with a last weight of 10 and a wanted
    // 2.3, the limiter answers 7 and this clip brings it to 2.5 at once. Only the x and y weights
    // are written; the other fields of cur stay as the caller set them.
    cur->qrX = ClipValue(qrX, base, follow);
    cur->qrY = ClipValue(qrY, base, follow);
}
