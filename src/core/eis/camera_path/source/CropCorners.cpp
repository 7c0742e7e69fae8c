// Crop-corner constraints: corner rows, box rows and the corners after ORC and OIS shift.
#include "core/eis/camera_path/source/CropCorners.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/eis/EisUtils.h"
#include "core/eis/camera_path/numerical/stack.h"
#include "core/eis/camera_path/numerical/zeros.h"
#include "logging/EisLog.h"

namespace {

// Degrees per radian as the angle round trip uses it.
constexpr double kRadPerDeg = 0.0174532924;

// Row r: rows[r][0..2] coefficients, rows[r][3] bound.
using CornerRows = double[4][4];

bool UsableFocal(double f) { return std::isfinite(f) && f != 0.0; }

// The four rows of one corner, each term formed in the stated expanded order.
void CornerRowValues(double f, int32_t cx, int32_t cy, double pw, double ph, double u, double v, double ex, double ey,
                     CornerRows& r) {
    double K = (cy - ey - v) / f;
    double U = (u + ex - cx) / f;
    r[0][0] = cx * (cy - ey) / f + pw * K - u * K - cx * v / f;
    r[0][1] = cx * u / f + (ex - cx) * cx / f + pw * U - f - u * U;
    r[0][2] = ey - cy + v;
    r[0][3] = pw + ex;
    r[1][0] = cx * v / f + pw * K + u * K - cx * (cy - ey) / f;
    r[1][1] = u * U + pw * U + f - (ex - cx) * cx / f - cx * u / f;
    r[1][2] = cy - ey - v;
    r[1][3] = pw - ex;
    r[2][0] = (cy - ey) * cy / f - v * K + ph * K + f - cy * v / f;
    r[2][1] = cy * u / f + (ex - cx) * cy / f + ph * U - v * U;
    r[2][2] = cx - ex - u;
    r[2][3] = ph + ey;
    r[3][0] = cy * v / f + v * K + ph * K - f - (cy - ey) * cy / f;
    r[3][1] = ph * U + v * U - (ex - cx) * cy / f - cy * u / f;
    r[3][2] = ex - cx + u;
    r[3][3] = ph - ey;
}

// Rows of the twice-crop variant; p, q act as a crop-corner position. cx cy, cx cx, cy cy in integers.
void TwiceCropRowValues(double f, int32_t cx, int32_t cy, double p, double q, double u, double v, double ex, double ey,
                        CornerRows& r) {
    double f2 = f * f;
    r[0][0] = (cx - u) * (cy - q) / f;
    r[0][1] = ((cx - u) * (p - cx) - f2) / f;
    r[0][2] = q - cy;
    r[0][3] = p - u;
    r[1][0] = (cx - u - ex) * (q - cy) / f;
    r[1][1] = ((cx - p) * (cx - u - ex) + f2) / f;
    r[1][2] = cy - q;
    r[1][3] = u + ex - p;
    r[2][0] = ((cy - v) * (cy - q) + f2) / f;
    r[2][1] = (v - cy) * (cx - p) / f;
    r[2][2] = cx - p;
    r[2][3] = q - v;
    r[3][0] = -((cy - v - ey) * (cy - q) + f2) / f;
    r[3][1] = (cx - p) * (cy - v - ey) / f;
    r[3][2] = p - cx;
    r[3][3] = v + ey - q;
}

// Writes rows[first..] into A and b through the element accessor (an array without storage logs and loses).
void WriteRows(const CornerRows& rows, const int* pick, int count, zuvi::NdimArray<double>& A,
               zuvi::NdimArray<double>& b) {
    for (int i = 0; i < count; ++i) {
        if (pick[i] < 0) {
            continue;  // row of zeros
        }
        for (int c = 0; c < 3; ++c) {
            A.call(i, c) = rows[pick[i]][c];
        }
        b.call(i, 0) = rows[pick[i]][3];
    }
}

// Rows kept by a simplified corner mode; -1 keeps a row of zeros.
void ModeRows(CornerModeNameTag mode, int* pick) {
    switch (mode) {
        case CORNER_LEFT_TOP:
            pick[0] = 0;
            pick[1] = 2;
            break;
        case CORNER_RIGHT_TOP:
            pick[0] = 1;
            pick[1] = 2;
            break;
        case CORNER_RIGHT_BOTTOM:
            pick[0] = 1;
            pick[1] = 3;
            break;
        case CORNER_LEFT_BOTTOM:
            pick[0] = 0;
            pick[1] = 3;
            break;
        default:
            pick[0] = -1;
            pick[1] = -1;
            break;
    }
}

// The two rows a simplified corner mode keeps, from the four that values forms; both rows zero for an unknown
// mode. False, with both rows zero, for an unusable focal length (the caller logs it under its own name).
using CornerRowValuesFn = void (*)(double, int32_t, int32_t, double, double, double, double, double, double,
                                   CornerRows&);
bool SimplifiedCornerRows(CornerRowValuesFn values, double f, int32_t cx, int32_t cy, double p, double q, double u,
                          double v, double ex, double ey, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b,
                          CornerModeNameTag mode) {
    A = zuvi::zeros(2, 3);
    b = zuvi::zeros(2, 1);
    if (!UsableFocal(f)) return false;
    CornerRows rows;
    values(f, cx, cy, p, q, u, v, ex, ey, rows);
    int pick[2];
    ModeRows(mode, pick);
    WriteRows(rows, pick, 2, A, b);
    return true;
}

// Bound of the box rows by box mode.
double BoxBound(int32_t mode) {
    if (mode == 1) return static_cast<double>(0.05f);
    if (mode == 2) return 1.0;
    return static_cast<double>(0.07f);
}

double Clamp(double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Finite doubles to int32 by truncation; out-of-range values are clamped so the conversion is defined.
int32_t TruncToInt(double v) {
    if (!std::isfinite(v)) {
        return 0;
    }
    return static_cast<int32_t>(Clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

void BoundaryForOneCornerOIS(double f, int32_t cx, int32_t cy, double pw, double ph, double u, double v, double ex,
                             double ey, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b) {
    if (!UsableFocal(f)) {
        EIS_LOGE("focal length %f: corner rows left zero", f);
        return;
    }
    CornerRows rows;
    CornerRowValues(f, cx, cy, pw, ph, u, v, ex, ey, rows);
    const int pick[4] = {0, 1, 2, 3};
    WriteRows(rows, pick, 4, A, b);
}

void BoundaryForOpenZAxisTilt(zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b, int32_t mode) {
    const double bound = BoxBound(mode);
    for (int r = 0; r < kCornerBoxRows; ++r) {
        A.call(r, r % 3) = r < 3 ? 1.0 : -1.0;
        b.call(r, 0) = bound;
    }
}

namespace {

// The ORC angle of an OIS record as the corner step uses it: degrees, and the cosine and sine of its round trip.
struct OrcAngle {
    double deg;
    double c;
    double s;
};

OrcAngle OrcAngleOf(const OISDataSt& o) {
    OrcAngle a;
    a.deg = o.theta / kRadPerDeg;
    const double t = a.deg * kRadPerDeg;
    a.c = std::cos(t);
    a.s = std::sin(t);
    return a;
}

// GetNewUvAfterORC with the record's angle formed by the caller: the four corners of a frame share it. (Both
// forms carry the name their lines are written under.) False when the corner is not finite (its error line written).
bool GetNewUvAfterORC(const OISDataSt& o, const OrcAngle& a, int32_t w, int32_t h, double u, double v, double& uNew,
                      double& vNew, double& padW, double& padH) {
    const double c = a.c;
    const double s = a.s;
    int32_t hw = w / 2;
    int32_t hh = h / 2;
    double tx = (1 - c) * hw - s * hh;
    double ty = s * hw + (1 - c) * hh;
    double qx = c * u + s * v + tx;
    double qy = -s * u + c * v + ty;
    uNew = o.ox + qx;
    vNew = o.oy + qy;
    if (!std::isfinite(uNew) || !std::isfinite(vNew)) {
        EIS_LOGE("corner (%f, %f) not finite after ORC (ox %f, oy %f, theta %f): kept with pads of 0", u, v, o.ox, o.oy,
                 o.theta);
        uNew = u;
        vNew = v;
        padW = 0.0;
        padH = 0.0;
        return false;
    }
    uNew = Clamp(uNew, 0.0, w);
    vNew = Clamp(vNew, 0.0, h);
    padW = uNew;
    padH = vNew;
    EIS_LOGD(SWITCH_GENERAL, "padW:%f,padH:%f", padW, padH);
    if (2 * padW > w) {
        padW = w - padW;
    }
    if (2 * padH > h) {
        padH = h - padH;
    }
    EIS_LOGD(SWITCH_GENERAL, "newUV are = ox(%f),oy(%f),theta(%f),u(%f),v(%f), %f, %f,u1(%f),v1(%f),padW(%f),padH(%f)",
             o.ox, o.oy, a.deg, u, v, qx, qy, uNew, vNew, padW, padH);
    return true;
}

}  // namespace

void GetNewUvAfterORC(OISDataSt first, OISDataSt second, int32_t w, int32_t h, double u, double v, double& uNew,
                      double& vNew, double& padW, double& padH, bool useFirst) {
    const OISDataSt& o = useFirst ? first : second;
    GetNewUvAfterORC(o, OrcAngleOf(o), w, h, u, v, uNew, vNew, padW, padH);
}

namespace {
// The four rows of one corner into rows first.. of the n x 3 A and n x 1 b (both with storage).
void PutCornerRows(const CornerRows& rows, unsigned first, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b) {
    for (unsigned i = 0; i < 4u; ++i) {
        for (unsigned c = 0; c < 3u; ++c) A.mData[(first + i) * 3u + c] = rows[i][c];
        b.mData[first + i] = rows[i][3];
    }
}

// GetBoundaryCoeffsForCorners, or with A and b null its corners alone (the same lines, no rows formed; both forms
// carry the name their lines are written under). False when it wrote an error line.
bool GetBoundaryCoeffsForCorners(const ImgInfoTag& info, const OISDataSt& first, ConnerParamTag& corners,
                                 zuvi::NdimArray<double>* A, zuvi::NdimArray<double>* b, int32_t boxMode,
                                 int32_t isOrcEnable) {
    int32_t cx = info.inW / 2;
    int32_t cy = info.inH / 2;
    int32_t padX = info.padLeft3d < info.padRight3d ? info.padLeft3d : info.padRight3d;
    int32_t padY = info.padTop3d < info.padBottom3d ? info.padTop3d : info.padBottom3d;
    double pad3dX = padX > 0 ? padX : 0;
    double pad3dY = padY > 0 ? padY : 0;
    double capX = info.extraPadW + pad3dX;
    double capY = info.extraPadH + pad3dY;
    EIS_LOGD(SWITCH_GENERAL, "inW:%d,inH:%d,outW:%d,outH:%d,outX:%d,outY:%d,padOrc:(%f,%f),pad3d:(%f,%f)", info.inW,
             info.inH, info.outW, info.outH, info.outX, info.outY, static_cast<double>(info.extraPadW),
             static_cast<double>(info.extraPadH), pad3dX, pad3dY);
    bool focalOk = UsableFocal(info.focalLength);
    bool clean = focalOk;
    if (!focalOk) {
        EIS_LOGE("focal length %f: every corner row left zero", info.focalLength);
    }
    const double cornerUV[4][2] = {
        {static_cast<double>(info.outX), static_cast<double>(info.outY)},
        {static_cast<double>(info.outX) + info.outW, static_cast<double>(info.outY)},
        {static_cast<double>(info.outX) + info.outW, static_cast<double>(info.outY) + info.outH},
        {static_cast<double>(info.outX), static_cast<double>(info.outY) + info.outH}};
    // Rows are written into A and b where they go (four per corner, then the box rows): A and b keep their
    // storage from call to call once they have the shape, and the rows are formed without scratch arrays.
    constexpr unsigned kRows = 16u + static_cast<unsigned>(kCornerBoxRows);
    bool storageOk = false;
    if (A != nullptr && b != nullptr) {
        zuvi::zerosInPlace(*A, kRows, 3u);
        zuvi::zerosInPlace(*b, kRows, 1u);
        storageOk = A->mData != nullptr && b->mData != nullptr && A->mSize == kRows * 3u && b->mSize == kRows;
    }
    const bool rowsOk = focalOk && storageOk;
    // Every corner goes through the first record's rotation: its angle is formed once.
    const OrcAngle orc = isOrcEnable != 0 ? OrcAngleOf(first) : OrcAngle{0.0, 1.0, 0.0};
    for (int k = 0; k < 4; ++k) {
        double u = cornerUV[k][0];
        double v = cornerUV[k][1];
        CornerRows rows;
        if (isOrcEnable != 0) {
            double uNew = u, vNew = v, padW = 0.0, padH = 0.0;
            if (!GetNewUvAfterORC(first, orc, info.inW, info.inH, u, v, uNew, vNew, padW, padH)) clean = false;
            corners.corner[2 * k] = TruncToInt(uNew);
            corners.corner[2 * k + 1] = TruncToInt(vNew);
            float pwF = ClipValue(static_cast<float>(padW - std::abs(info.padCutW)), 0.0f, static_cast<float>(capX));
            float phF = ClipValue(static_cast<float>(padH - std::abs(info.padCutH)), 0.0f, static_cast<float>(capY));
            double pw = static_cast<double>(pwF);
            double ph = static_cast<double>(phF);
            if (rowsOk) {
                CornerRowValues(info.focalLength, cx, cy, pw, ph, uNew, vNew, 0.0, 0.0, rows);
                PutCornerRows(rows, 4u * static_cast<unsigned>(k), *A, *b);
            }
            EIS_LOGD(SWITCH_GENERAL, "corner%d: u,v:(%f,%f),u1,v1:(%f,%f), pad_ois%d:(%f,%f),padWHQpr:(%f,%f)", k + 1,
                     u, v, uNew, vNew, k + 1, padW, padH, pw, ph);
        } else {
            corners.corner[2 * k] = TruncToInt(u);
            corners.corner[2 * k + 1] = TruncToInt(v);
            if (rowsOk) {
                CornerRowValues(info.focalLength, cx, cy, capX, capY, u, v, 0.0, 0.0, rows);
                PutCornerRows(rows, 4u * static_cast<unsigned>(k), *A, *b);
            }
        }
    }
    // The angle limits do not depend on the focal length: they stay whatever the corner rows could be made.
    if (storageOk) {
        const double bound = BoxBound(boxMode);
        for (unsigned r = 0; r < static_cast<unsigned>(kCornerBoxRows); ++r) {
            A->mData[(16u + r) * 3u + r % 3u] = r < 3u ? 1.0 : -1.0;
            b->mData[16u + r] = bound;
        }
    }
    return clean;
}

}  // namespace

void GetBoundaryCoeffsForCorners(ImgInfoTag info, OISDataSt first, OISDataSt /*second*/, double /*cropRatioH*/,
                                 double /*cropRatioW*/, ConnerParamTag& corners, zuvi::NdimArray<double>& A,
                                 zuvi::NdimArray<double>& b, int32_t boxMode, int32_t isOrcEnable) {
    GetBoundaryCoeffsForCorners(info, first, corners, &A, &b, boxMode, isOrcEnable);
}

bool GetCornersAfterOrc(const ImgInfoTag& info, const OISDataSt& first, ConnerParamTag& corners, int32_t isOrcEnable) {
    return GetBoundaryCoeffsForCorners(info, first, corners, nullptr, nullptr, 0, isOrcEnable);
}

Eigen::Matrix<double, 2, 3> GetRotationMatrix2DByEigen2(double cx, double cy, double angleDeg, double scale) {
    double a = scale * std::cos(angleDeg * kRadPerDeg);
    double s = scale * std::sin(angleDeg * kRadPerDeg);
    Eigen::Matrix<double, 2, 3> m;
    m << a, s, (1 - a) * cx - s * cy, -s, a, s * cx + (1 - a) * cy;
    return m;
}

void BoundaryForOneCornerOISSimplified(double f, int32_t cx, int32_t cy, double p, double q, double u, double v,
                                       double ex, double ey, zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b,
                                       CornerModeNameTag mode) {
    if (!SimplifiedCornerRows(CornerRowValues, f, cx, cy, p, q, u, v, ex, ey, A, b, mode)) {
        EIS_LOGE("focal length %f: corner rows left zero", f);
    }
}

void BoundaryForOneCornerTwiceCropSimplified(double f, int32_t cx, int32_t cy, double p, double q, double u, double v,
                                             double ex, double ey, zuvi::NdimArray<double>& A,
                                             zuvi::NdimArray<double>& b, CornerModeNameTag mode) {
    if (!SimplifiedCornerRows(TwiceCropRowValues, f, cx, cy, p, q, u, v, ex, ey, A, b, mode)) {
        EIS_LOGE("focal length %f: corner rows left zero", f);
    }
}

void GetBoundaryCoeffsForCornersSimplified(ImgInfoTag info, OISDataSt first, OISDataSt second,
                                           zuvi::NdimArray<double>& A, zuvi::NdimArray<double>& b) {
    int32_t cx = info.inW / 2;
    int32_t cy = info.inH / 2;
    int32_t padX = info.padLeft3d < info.padRight3d ? info.padLeft3d : info.padRight3d;
    int32_t padY = info.padTop3d < info.padBottom3d ? info.padTop3d : info.padBottom3d;
    double pad3dX = padX > 0 ? padX : 0;
    double pad3dY = padY > 0 ? padY : 0;
    const double uv[4][2] = {{static_cast<double>(info.outX), static_cast<double>(info.outY)},
                             {static_cast<double>(info.inW) - info.outX, static_cast<double>(info.outY)},
                             {static_cast<double>(info.inW) - info.outX, static_cast<double>(info.inH) - info.outY},
                             {static_cast<double>(info.outX), static_cast<double>(info.inH) - info.outY}};
    const CornerModeNameTag modes[4] = {CORNER_LEFT_TOP, CORNER_RIGHT_TOP, CORNER_RIGHT_BOTTOM, CORNER_LEFT_BOTTOM};
    std::vector<zuvi::NdimArray<double>> aParts;
    std::vector<zuvi::NdimArray<double>> bParts;
    for (int k = 0; k < 4; ++k) {
        const OISDataSt& o = k < 2 ? first : second;
        zuvi::NdimArray<double> a2(2u, 3u);
        zuvi::NdimArray<double> b2(2u, 1u);
        BoundaryForOneCornerOISSimplified(info.focalLength, cx, cy, pad3dX, pad3dY, uv[k][0], uv[k][1], o.ox, o.oy, a2,
                                          b2, modes[k]);
        aParts.push_back(std::move(a2));
        bParts.push_back(std::move(b2));
    }
    A = zuvi::vstack(aParts);
    b = zuvi::vstack(bParts);
}
