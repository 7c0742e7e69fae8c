// Feature warp of the 2-D path: row homographies of the smoothed 3-D warp, point and corner warps, 2-D pads,
// residual translation and its spread over the grid rows.
#include "core/eis/Eis2dFeatureWarp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/debug/EisPathDump.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisUtils.h"
#include "core/eis/PointFill.h"
#include "core/eis/SinglePrecision.h"
#include "logging/EisLog.h"

namespace {

constexpr int kMatrixFloats = 9;
constexpr float kMaxMeanMotion = 400.0f;  // pixels: a larger mean motion is no camera motion
constexpr int kMinPairs = 5;
constexpr int kMinPairsMoon = 3;
constexpr int kCornerFirst = 5;  // crop-corner record of window frame 0

const FeaturePoint kPlaceholder{kInvalidFeatureCoord, kInvalidFeatureCoord};

template <typename T>
const T* AtOrNull(const std::vector<T>& v, long long i) {
    return i >= 0 && static_cast<size_t>(i) < v.size() ? &v[static_cast<size_t>(i)] : nullptr;
}

bool IsPlaceholder(const FeaturePoint& p) { return p.x == kInvalidFeatureCoord && p.y == kInvalidFeatureCoord; }

int GridRows(const StbFrameInfo* f, size_t capacity) {
    return std::min({std::max(f->gyro_grid_hnum, 0), kStbGridRows, static_cast<int>(capacity)});
}

FeaturePoint Project(const float* h, const FeaturePoint& p) {
    const float w = h[6] * p.x + h[7] * p.y + h[8];
    return FeaturePoint{(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

// Grid-row spacing and the grid's overhang above the image: row r lies at y = r cell - rowOffset.
void RowGeometry(const StbFrameInfo* f, float& cell, float& rowOffset) {
    cell = static_cast<float>(1 << std::min(std::max(f->cgsize_exp_v, 0), 30));
    rowOffset =
        (cell * static_cast<float>(std::max(f->gyro_grid_hnum, 1) - 1) - static_cast<float>(f->srcHeight)) / 2.0f;
}

}  // namespace

bool IsOisSeqValid(const double* oisSeq, int row) {
    if (oisSeq == nullptr) {
        EIS_LOGE("*oisSeq is nullptr");
        return false;
    }
    static const char* const kNames[3] = {"ox is nan", "oy is nan", "theta is nan"};
    for (int c = 0; c < 3; ++c) {
        if (std::isnan(oisSeq[3 * row + c])) {
            EIS_LOGE("%s", kNames[c]);
            return false;
        }
    }
    return true;
}

void GetHomographyRotCenterReverse(const StbFrameInfo* frame, const std::vector<double>& rot,
                                   const std::vector<double>& smoothRot, float focal,
                                   std::vector<std::vector<float>>& rotRes, const double* oisSeq, int /*unused*/) {
    const int rows = GridRows(frame, rotRes.size());
    for (int r = 0; r < rows; ++r) {
        std::vector<float>& m = rotRes[static_cast<size_t>(r)];
        if (m.size() < kMatrixFloats) continue;
        RotMatOIS(m.data(), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, static_cast<float>(frame->srcWidth),
                  static_cast<float>(frame->srcHeight), focal);
    }
    if (rows > 0 && rot.size() >= 3 && smoothRot.size() >= 3) {
        EIS_LOGD(SWITCH_GENERAL, "i[%d], rot=(%f,%f,%f), rotCenter=(%f,%f,%f), oisSeq=(%f,%f)", 0, rot[0], rot[1],
                 rot[2], smoothRot[0], smoothRot[1], smoothRot[2], oisSeq != nullptr ? oisSeq[0] : 0.0,
                 oisSeq != nullptr ? oisSeq[1] : 0.0);
    }
}

void GetHomographyRotCenterReverseOrc(const StbFrameInfo* frame, const std::vector<double>& rot,
                                      const std::vector<double>& smoothRot, float focal,
                                      std::vector<std::vector<float>>& rotRes, const double* oisSeq, int /*unused*/) {
    const int rows = GridRows(frame, rotRes.size());
    // The rows share the camera: their matrices are formed together.
    float rx[kStbGridRows];
    float ry[kStbGridRows];
    float rz[kStbGridRows];
    float* out[kStbGridRows];
    int formed = 0;
    for (int r = 0; r < rows; ++r) {
        std::vector<float>& m = rotRes[static_cast<size_t>(r)];
        if (m.size() < kMatrixFloats) continue;
        double angle[3] = {0.0, 0.0, 0.0};
        const size_t base = static_cast<size_t>(3 * r);
        if (IsOisSeqValid(oisSeq, r) && rot.size() >= base + 3 && smoothRot.size() >= 3) {
            for (size_t c = 0; c < 3; ++c) angle[c] = smoothRot[c] - rot[base + c];
        }
        rx[formed] = static_cast<float>(angle[0]);
        ry[formed] = static_cast<float>(angle[1]);
        rz[formed] = static_cast<float>(angle[2]);
        out[formed++] = m.data();
    }
    RotMatOISRows(formed, rx, ry, rz, 0.0f, 0.0f, static_cast<float>(frame->srcWidth),
                  static_cast<float>(frame->srcHeight), focal, out);
}

void GetOROTReverse(const StbFrameInfo* frame, std::vector<std::vector<float>>& orotRes, const double* oisSeq,
                    int isOis2GyroOn) {
    const int rows = GridRows(frame, orotRes.size());
    OisOrotRows orot;
    for (int r = 0; r < rows; ++r) {
        std::vector<float>& m = orotRes[static_cast<size_t>(r)];
        if (m.size() < kMatrixFloats) continue;
        float ox = 0.0f;
        float oy = 0.0f;
        float theta = 0.0f;
        if (isOis2GyroOn != 1 && IsOisSeqValid(oisSeq, r)) {
            ox = static_cast<float>(oisSeq[3 * r]);
            oy = static_cast<float>(oisSeq[3 * r + 1]);
            theta = static_cast<float>(oisSeq[3 * r + 2]);
        }
        orot.Form(static_cast<unsigned>(frame->srcHeight), static_cast<unsigned>(frame->srcWidth), m.data(), ox, oy,
                  theta);
    }
}

namespace {

// Rows of info.rotRes and info.orotRes a grid build wrote (0 when the window frame has no record).
struct BuiltRows {
    int rot = 0;
    int orot = 0;
};

// The grids of window frame warp.frameIdx into warp, its row homographies into rotRes and OIS rows into orotRes
// (info's own lists, or lists of their shape).
BuiltRows BuildWarpHomo(FrameFeatureInfo& info, WarpParam& warp, std::vector<std::vector<float>>& rotRes,
                        std::vector<std::vector<float>>& orotRes, int caseNum, const std::vector<double>& smoothRot,
                        int eis3dEnable, int isOrcEnable) {
    BuiltRows built;
    unsigned pos = static_cast<unsigned>(std::max(warp.frameIdx, 0));
    unsigned total = static_cast<unsigned>(std::max(info.qptParam->osqpInput + 1, 1));
    const unsigned len = info.oisFrameList.validLen;
    EIS_LOGD(SWITCH_GENERAL, "k:%d,pos:%u,total:%u,loopTableLen:%u", info.k, pos, total, len);
    if (len < total) {
        total = len;
        EIS_LOGE("visit oisFrameList error: total > loopTableLen=%u, using total=%u", len, total);
    }
    if (total > 0 && pos >= total) {
        pos = total - 1;
        EIS_LOGE("visit oisFrameList error: pos >= total=%u, using pos=%u", total, pos);
    }
    const double* oisSeq = total > 0 ? info.oisFrameList.At(pos, total) : nullptr;
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, pos);
    const std::vector<double>* rot = AtOrNull(info.rot, pos);
    const float* focal = AtOrNull(info.focal0, pos);
    const std::vector<float>* zoomMat = AtOrNull(info.zoomMatSeq, pos);
    if (framePtr == nullptr || *framePtr == nullptr || rot == nullptr || focal == nullptr || zoomMat == nullptr) {
        EIS_LOGE("window frame %u has no record", pos);
        return built;
    }
    const StbFrameInfo* frame = *framePtr;
    if (eis3dEnable == 0) {
        EIS_LOGD(SWITCH_GENERAL, "did not enter OIS_mesh");
        GetHomographyRotCenterReverse(frame, *rot, smoothRot, *focal, rotRes, oisSeq, 0);
    } else {
        EIS_LOGD(SWITCH_GENERAL, "enter OIS_mesh,k:%d,osqpIdx:%d,caseNum:%d,isOrcEnable:%d", info.k, info.osqpIdx,
                 caseNum, isOrcEnable);
        const int32_t* folded = AtOrNull(info.isOis2GyroOnVec, pos);
        GetOROTReverse(frame, orotRes, oisSeq, folded != nullptr ? *folded : 0);
        // The later window frame's OIS grid is most often the one the match intake built into these arrays.
        WarpPointsGridsOisUnlessHeld(frame, orotRes, warp);
        GetHomographyRotCenterReverseOrc(frame, *rot, smoothRot, *focal, rotRes, oisSeq, 0);
        built.orot = GridRows(frame, orotRes.size());
    }
    WarpBlockGrids(frame, rotRes, *zoomMat, warp);
    built.rot = GridRows(frame, rotRes.size());
    return built;
}

}  // namespace

void GetWarpHomoAfter3D(FrameFeatureInfo& info, WarpParam& warp, int caseNum, const std::vector<double>& smoothRot,
                        int eis3dEnable, int isOrcEnable) {
    BuildWarpHomo(info, warp, info.rotRes, info.orotRes, caseNum, smoothRot, eis3dEnable, isOrcEnable);
}

namespace {

// Whether WarpFeaturePoints(info, warp, in, out, ..., eis3dEnable) writes every entry of an out of in's size
// (points entries): with the 3-D path both stages warp point by point, and a point-major warp writes the result
// of each point it handles (placed, extrapolated, or the point itself without a grid) once the window frame has
// a record and the four arrays exist; a warp handles at most kWarpMaxPoints points.
bool WritesEveryPoint(const FrameFeatureInfo& info, const WarpParam& warp, int eis3dEnable, size_t points) {
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, warp.frameIdx);
    return eis3dEnable != 0 && framePtr != nullptr && *framePtr != nullptr && warp.gyroBlockWarp != nullptr &&
           warp.gyroBlockDiff != nullptr && warp.oisBlockWarp != nullptr && warp.oisBlockDiff != nullptr &&
           points <= static_cast<size_t>(kWarpMaxPoints);
}

// out as a list of n placeholders for a warp of n points: only sized where the warp writes every entry.
void PrepareWarpedList(const FrameFeatureInfo& info, const WarpParam& warp, int eis3dEnable, size_t n,
                       std::vector<FeaturePoint>& out) {
    if (WritesEveryPoint(info, warp, eis3dEnable, n)) {
        out.resize(n);
    } else {
        AssignPoints(out, n, kPlaceholder);
    }
}

// Calls of at most this many points (the box warp's two) take their own OIS-stage list, so that the pair
// warps' list keeps its length from frame to frame.
constexpr size_t kShortCall = 8;

}  // namespace

void WarpFeaturePoints(const FrameFeatureInfo& info, WarpParam& warp, std::vector<FeaturePoint>& in,
                       std::vector<FeaturePoint>& out, int caseNum, int eis3dEnable, int /*unused*/) {
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, warp.frameIdx);
    if (framePtr == nullptr || *framePtr == nullptr) return;
    const StbFrameInfo* frame = *framePtr;
    // The OIS stage's points: the host thread's lists kept between frames, no allocation once they have the room.
    thread_local std::vector<FeaturePoint> shortTmp;
    thread_local std::vector<FeaturePoint> longTmp;
    std::vector<FeaturePoint>& tmp = in.size() <= kShortCall ? shortTmp : longTmp;
    const bool withOis = eis3dEnable != 0;
    if (!withOis) {
        WarpPointsInGridBackward(frame, warp, in, out);
    } else {
        if (tmp.capacity() < static_cast<size_t>(kFeatureWarpMaxPairs)) tmp.reserve(kFeatureWarpMaxPairs);
        // The gyro stage reads only the entries the OIS stage handles.
        PrepareWarpedList(info, warp, eis3dEnable, in.size(), tmp);
        WarpPointsInGridBackward2Ois(frame, warp, in, tmp);
        WarpPointsInGridBackward2(frame, warp, tmp, out);
    }
    for (size_t i = 0; i < std::min<size_t>(4, std::min(in.size(), out.size())); ++i) {
        // Without the OIS stage the point enters the gyro stage as it is.
        const FeaturePoint& ois = withOis && i < tmp.size() ? tmp[i] : in[i];
        EIS_LOGD(SWITCH_GENERAL, "k:%d,i:%zu/%zu,caseNum:%d,points:(%f,%f),pointsOis:(%f,%f),pointsOut:(%f,%f)", info.k,
                 i, in.size(), caseNum, in[i].x, in[i].y, ois.x, ois.y, out[i].x, out[i].y);
    }
}

void BboxWarpAfter3dSmooth(_stb_header_t* stb, FrameFeatureInfo& info, const WarpParam& warp, int eis3dEnable,
                           int /*unused*/) {
    EIS_LOGD(SWITCH_GENERAL, "in bbox warp, stb->k:%d, k:%d, osqpIdx:%d", stb->k, info.k, info.osqpIdx);
    const int d = info.osqpIdx - info.qptParam->osqpInput + 1;
    const StbFrameInfo* a = StbFrameBack(stb, stb->img_num - d);
    StbFrameInfo* b = StbFrameBack(stb, stb->oisDelayNum - d);
    if (info.osqpIdx < 0 || static_cast<size_t>(info.osqpIdx) >= info.cetWarpSeq.size()) return;
    std::vector<FeaturePoint>& warped = info.cetWarpSeq[static_cast<size_t>(info.osqpIdx)];
    if (warped.size() < 2) warped.resize(2, kPlaceholder);
    const FeaturePoint image{static_cast<float>(a->bboxSmoInfo.srcWidth) / 2.0f,
                             static_cast<float>(a->bboxSmoInfo.srcHeight) / 2.0f};
    const FeaturePoint box{static_cast<float>(a->bboxSmoInfo.bboxCenterX),
                           static_cast<float>(a->bboxSmoInfo.bboxCenterY)};
    thread_local std::vector<FeaturePoint> points;  // kept between frames
    points.assign({image, box});
    WarpParam& w = const_cast<WarpParam&>(warp);
    WarpFeaturePoints(info, w, points, warped, 1, eis3dEnable, 0);
    const float x = std::isnan(warped[1].x) ? box.x : warped[1].x;
    const float y = std::isnan(warped[1].y) ? box.y : warped[1].y;
    b->bbox3dInfo.bboxCenterX = ClipValue(x, 0.0f, static_cast<float>(b->srcWidth));
    b->bbox3dInfo.bboxCenterY = ClipValue(y, 0.0f, static_cast<float>(b->srcHeight));
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,osqpIdx:%d,bboxCet before:(%f,%f),warped:(%f,%f),imgCet before:(%f,%f),warped:(%f,%f)", stb->k,
             info.osqpIdx, box.x, box.y, warped[1].x, warped[1].y, image.x, image.y, warped[0].x, warped[0].y);
}

void GetWarpedConnerPoints(const FeaturePoint (&corners)[4], const std::vector<std::vector<float>>& rotRes,
                           float cellSize, double rowOffset, FeaturePoint (&out)[4]) {
    const int rows = static_cast<int>(rotRes.size());
    if (rows == 0) {
        for (int i = 0; i < 4; ++i) out[i] = corners[i];
        return;
    }
    // A corner outside the grid's rows takes the nearest row.
    auto rowOf = [&](float y) {
        const double t = std::trunc((static_cast<double>(y) + rowOffset) / static_cast<double>(cellSize));
        if (!(t >= 0.0)) return 0;
        return static_cast<int>(std::min(t, static_cast<double>(rows - 1)));
    };
    const int top = rowOf(corners[0].y);
    const int bottom = rowOf(corners[2].y);
    EIS_LOGD(SWITCH_GENERAL, "up gridRow:%d", top);
    if (g_switch[SWITCH_GENERAL] != 0 && rotRes[static_cast<size_t>(top)].size() >= kMatrixFloats) {
        const float* m = rotRes[static_cast<size_t>(top)].data();
        EIS_LOGD(SWITCH_GENERAL, "rotRes[%d]:(%f,%f,%f,%f,%f,%f,%f,%f,%f)", top, m[0], m[1], m[2], m[3], m[4], m[5],
                 m[6], m[7], m[8]);
    }
    EIS_LOGD(SWITCH_GENERAL, "down gridRow:%d", bottom);
    const std::vector<float>& ht = rotRes[static_cast<size_t>(top)];
    const std::vector<float>& hb = rotRes[static_cast<size_t>(bottom)];
    if (ht.size() < kMatrixFloats || hb.size() < kMatrixFloats) {
        for (int i = 0; i < 4; ++i) out[i] = corners[i];
        return;
    }
    out[0] = Project(ht.data(), corners[0]);
    out[1] = Project(ht.data(), corners[1]);
    out[2] = Project(hb.data(), corners[2]);
    out[3] = Project(hb.data(), corners[3]);
}

int CalcQptPadsByWarpedGridCorners(const FrameFeatureInfo& info, int frameIdx, std::vector<float>& pads,
                                   const float* leftTop, const float* rightTop, const float* leftBottom,
                                   const float* rightBottom) {
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, frameIdx);
    if (framePtr == nullptr || *framePtr == nullptr || pads.size() < 4) return -1;
    const float w = static_cast<float>((*framePtr)->srcWidth);
    const float h = static_cast<float>((*framePtr)->srcHeight);
    EIS_LOGD(SWITCH_GENERAL, "k:%d", info.k);
    EIS_LOGD(SWITCH_GENERAL, "curInfo->srcWH:(%d,%d),curInfo->dstRealWH:(%d,%d)", (*framePtr)->srcWidth,
             (*framePtr)->srcHeight, (*framePtr)->dstRealWH[0], (*framePtr)->dstRealWH[1]);
    EIS_LOGD(SWITCH_GENERAL, "warped leftTop:(%f,%f),leftBottom:(%f,%f),rightTop:(%f,%f),rightBottom:(%f,%f)",
             leftTop[0], leftTop[1], leftBottom[0], leftBottom[1], rightTop[0], rightTop[1], rightBottom[0],
             rightBottom[1]);
    // Ties and unordered (NaN) pairs take the left-top, right-top or left-bottom corner.
    pads[0] = leftBottom[0] < leftTop[0] ? leftBottom[0] : leftTop[0];
    pads[1] = w - (rightBottom[0] > rightTop[0] ? rightBottom[0] : rightTop[0]);
    pads[2] = rightTop[1] < leftTop[1] ? rightTop[1] : leftTop[1];
    pads[3] = h - (rightBottom[1] > leftBottom[1] ? rightBottom[1] : leftBottom[1]);
    EIS_LOGD(SWITCH_GENERAL, "frame %d, qptPads(%f,%f,%f,%f)", frameIdx, pads[0], pads[1], pads[2], pads[3]);
    return 0;
}

void GetResPadAfter3D(FrameFeatureInfo& info, const WarpParam& warp, const std::vector<ConnerParamTag>& corners,
                      std::vector<float>& padFor2D) {
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, warp.frameIdx);
    const ConnerParamTag* c = AtOrNull(corners, info.osqpIdx + kCornerFirst);
    if (framePtr == nullptr || *framePtr == nullptr || c == nullptr || padFor2D.size() < 4) return;
    const StbFrameInfo* f = *framePtr;
    float cell = 1.0f;
    float rowOffset = 0.0f;
    RowGeometry(f, cell, rowOffset);
    // Record order: left-top, right-top, right-bottom, left-bottom.
    const FeaturePoint ori[4] = {{static_cast<float>(c->corner[0]), static_cast<float>(c->corner[1])},
                                 {static_cast<float>(c->corner[2]), static_cast<float>(c->corner[3])},
                                 {static_cast<float>(c->corner[6]), static_cast<float>(c->corner[7])},
                                 {static_cast<float>(c->corner[4]), static_cast<float>(c->corner[5])}};
    EIS_LOGD(SWITCH_GENERAL, "k:%d,osqpIdx:%d,ori lTop:(%f,%f),lBot:(%f,%f),rTop:(%f,%f),rBot:(%f,%f)", info.k,
             info.osqpIdx, ori[0].x, ori[0].y, ori[2].x, ori[2].y, ori[1].x, ori[1].y, ori[3].x, ori[3].y);
    FeaturePoint warped[4];
    GetWarpedConnerPoints(ori, info.rotRes, cell, rowOffset, warped);
    EIS_LOGD(SWITCH_OFFLINE_LOG,
             "k:%d,osqpIdx:%d,3d dstConnerWarped lTop:(%f,%f),lBot:(%f,%f),rTop:(%f,%f),rBot:(%f,%f)", info.k,
             info.osqpIdx, warped[0].x, warped[0].y, warped[2].x, warped[2].y, warped[1].x, warped[1].y, warped[3].x,
             warped[3].y);
    float pads[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    thread_local std::vector<float> padList;  // kept between frames
    padList.assign(4, 0.0f);
    const float lt[2] = {warped[0].x, warped[0].y};
    const float rt[2] = {warped[1].x, warped[1].y};
    const float lb[2] = {warped[2].x, warped[2].y};
    const float rb[2] = {warped[3].x, warped[3].y};
    CalcQptPadsByWarpedGridCorners(info, warp.frameIdx, padList, lt, rt, lb, rb);
    EIS_LOGD(SWITCH_OFFLINE_LOG, "get transPad:(%f,%f,%f,%f)", padList[0], padList[1], padList[2], padList[3]);
    std::copy(padList.begin(), padList.end(), pads);
    float ox = static_cast<float>(f->oisMoveX);
    float oy = static_cast<float>(f->oisMoveY);
    if (f->isSuperMarco != 0 || (f->eis2dEnable != 0 && f->eis3dEnable == 0)) {
        ox = 0.0f;
        oy = 0.0f;
    }
    const float roomW = static_cast<float>(f->srcWidth - f->dstWidth);
    const float roomH = static_cast<float>(f->srcHeight - f->dstHeight);
    const float next[4] = {ClipValue(pads[0] + ox, 0.0f, roomW), ClipValue(pads[1] - ox, 0.0f, roomW),
                           ClipValue(pads[2] + oy, 0.0f, roomH), ClipValue(pads[3] - oy, 0.0f, roomH)};
    for (int s = 0; s < 4; ++s) {
        if (std::isfinite(next[s])) padFor2D[static_cast<size_t>(s)] = next[s];
    }
    EIS_LOGD(SWITCH_GENERAL, "k:%d,osqpIdx:%d,transPad(%f,%f,%f,%f)", info.k, info.osqpIdx, padFor2D[0], padFor2D[1],
             padFor2D[2], padFor2D[3]);
}

namespace {

// The pair warp of window frame idx: warpBoth(kp1, w1, kp2, w2) warps both frames' points; then the pairs a warp
// could not place go.
template <typename WarpBoth>
void WarpPairsOfFrame(FrameFeatureInfo& info, int idx, WarpBoth warpBoth) {
    const size_t i = static_cast<size_t>(idx);
    if (idx < 0 || i >= info.keyPoints1.size() || i >= info.keyPoints2.size() || i >= info.keyPointsWarpped1.size() ||
        i >= info.keyPointsWarpped2.size() || i >= info.kpThreshSeq.size() || i >= info.kpFinalSeq.size() ||
        i >= info.smoothRot.size()) {
        EIS_LOGE("window frame %d outside the point buffers", idx);
        return;
    }
    std::vector<FeaturePoint>& kp1 = info.keyPoints1[i];
    std::vector<FeaturePoint>& kp2 = info.keyPoints2[i];
    const size_t size1 = kp1.size();
    const size_t size2 = kp2.size();
    EIS_LOGD(SWITCH_GENERAL, "frameInfo.k:%d,osqpIdx %d,origin kpNum %zu,kp2Num:%zu", info.k, idx, size1, size2);
    if (size1 == 0 || size1 > static_cast<size_t>(kFeatureWarpMaxPairs) || size1 != size2) {
        info.kpThreshSeq[i] = 0;
        info.kpFinalSeq[i] = 0;
        EIS_LOGD(SWITCH_GENERAL, "kpNum(%zu) unvalid, early returned.", size1);
        return;
    }
    std::vector<FeaturePoint>& w1 = info.keyPointsWarpped1[i];
    std::vector<FeaturePoint>& w2 = info.keyPointsWarpped2[i];
    // warpBoth readies w1 and w2 (PrepareWarpedList) once it holds each frame's grids. The auxiliary lists hold
    // only placeholders (the intake appends them so, and nothing else writes them): one of the pairs' length
    // holds what the fill would leave.
    for (std::vector<std::vector<FeaturePoint>>* aux : {&info.keyPointsAux1, &info.keyPointsAux2}) {
        if (i < aux->size() && (*aux)[i].size() != size1) AssignPoints((*aux)[i], size1, kPlaceholder);
    }
    info.kpFinalSeq[i] = static_cast<int32_t>(size1);
    warpBoth(kp1, w1, kp2, w2);

    // Pairs a warp could not place (placeholders), or placed on or beyond the top or left border, go.
    const size_t keep = KeepPlacedPairs(kp1, kp2, w1, w2);
    if (keep > 0) {
        const size_t m = keep / 2;
        EIS_LOGD(
            SWITCH_GENERAL,
            "after 3DWarp kpNum:%zu,kp1WarpedNum:%zu,kp1:(%f,%f),kpWarpped1:(%f,%f),kp2:(%f,%f),kpWarpped2:(%f,%f)",
            keep, w1.size(), kp1[m].x, kp1[m].y, w1[m].x, w1[m].y, kp2[m].x, kp2[m].y, w2[m].x, w2[m].y);
    }
}

// to as a list of from's shape: as many rows, each of the same length (no allocation once it has them).
void ShapeLike(const std::vector<std::vector<float>>& from, std::vector<std::vector<float>>& to) {
    if (to.size() != from.size()) to.resize(from.size());
    for (size_t r = 0; r < from.size(); ++r) {
        if (to[r].size() != from[r].size()) to[r].resize(from[r].size());
    }
}

// Rows [first, end) of a build into from copied into to, lists of one shape: the matrix of each row the build
// wrote (one with room for it).
void CopyBuiltRows(const std::vector<std::vector<float>>& from, std::vector<std::vector<float>>& to, int first,
                   int end) {
    for (int r = std::max(first, 0); r < end && static_cast<size_t>(r) < from.size(); ++r) {
        const std::vector<float>& m = from[static_cast<size_t>(r)];
        if (m.size() < kMatrixFloats) continue;
        std::copy(m.begin(), m.begin() + kMatrixFloats, to[static_cast<size_t>(r)].begin());
    }
}

// GetWarpedPointsAfter3D when warp already holds window frame idx + 1's grids, built from smoothRot[idx] (the
// rows it wrote: next): frame idx's grids are built in scratch with its rows in lists of their own, and info's
// rows past next's are then given frame idx's, as a rebuild of frame idx + 1 after frame idx would leave them.
void WarpPairsOfFrameBuilt(FrameFeatureInfo& info, WarpParam& warp, WarpParam& scratch, BuiltRows next, int idx,
                           int eis3dEnable, int isOrcEnable) {
    WarpPairsOfFrame(info, idx,
                     [&](std::vector<FeaturePoint>& kp1, std::vector<FeaturePoint>& w1, std::vector<FeaturePoint>& kp2,
                         std::vector<FeaturePoint>& w2) {
                         thread_local std::vector<std::vector<float>> rotEarlier;  // kept between frames
                         thread_local std::vector<std::vector<float>> orotEarlier;
                         ShapeLike(info.rotRes, rotEarlier);
                         ShapeLike(info.orotRes, orotEarlier);
                         // The builds write the cleared rows again: the clear is held back for them.
                         scratch.BeginGridRebuild(idx);
                         const BuiltRows earlier = BuildWarpHomo(info, scratch, rotEarlier, orotEarlier, 3,
                                                                 info.curSmoothRot, eis3dEnable, isOrcEnable);
                         scratch.EndGridRebuild();
                         CopyBuiltRows(rotEarlier, info.rotRes, next.rot, earlier.rot);
                         CopyBuiltRows(orotEarlier, info.orotRes, next.orot, earlier.orot);
                         PrepareWarpedList(info, scratch, eis3dEnable, kp1.size(), w1);
                         WarpFeaturePoints(info, scratch, kp1, w1, 3, eis3dEnable, isOrcEnable);
                         PrepareWarpedList(info, warp, eis3dEnable, kp2.size(), w2);
                         WarpFeaturePoints(info, warp, kp2, w2, 4, eis3dEnable, isOrcEnable);
                     });
}

}  // namespace

void GetWarpedPointsAfter3D(FrameFeatureInfo& info, WarpParam& warp, int idx, int eis3dEnable, int isOrcEnable) {
    const size_t i = static_cast<size_t>(idx);
    WarpPairsOfFrame(info, idx,
                     [&](std::vector<FeaturePoint>& kp1, std::vector<FeaturePoint>& w1, std::vector<FeaturePoint>& kp2,
                         std::vector<FeaturePoint>& w2) {
                         warp.ResetWarpParam(idx);
                         GetWarpHomoAfter3D(info, warp, 3, info.curSmoothRot, eis3dEnable, isOrcEnable);
                         PrepareWarpedList(info, warp, eis3dEnable, kp1.size(), w1);
                         WarpFeaturePoints(info, warp, kp1, w1, 3, eis3dEnable, isOrcEnable);
                         warp.ResetWarpParam(idx + 1);
                         GetWarpHomoAfter3D(info, warp, 4, info.smoothRot[i], eis3dEnable, isOrcEnable);
                         PrepareWarpedList(info, warp, eis3dEnable, kp2.size(), w2);
                         WarpFeaturePoints(info, warp, kp2, w2, 4, eis3dEnable, isOrcEnable);
                     });
}

size_t KeepPlacedPairs(std::vector<FeaturePoint>& kp1, std::vector<FeaturePoint>& kp2, std::vector<FeaturePoint>& w1,
                       std::vector<FeaturePoint>& w2) {
    const size_t size1 = std::min({kp1.size(), kp2.size(), w1.size(), w2.size()});
    auto badPair = [](const FeaturePoint& a, const FeaturePoint& b) {
#if defined(__SSE2__)
        // The four coordinates against 0 in one comparison (NaN fails it, as it fails each scalar one).
        const __m128 v = _mm_loadh_pi(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(&a)),
                                      reinterpret_cast<const __m64*>(&b));
        return _mm_movemask_ps(_mm_cmpgt_ps(v, _mm_setzero_ps())) != 0xf;
#else
        return !(a.x > 0.0f) || !(a.y > 0.0f) || !(b.x > 0.0f) || !(b.y > 0.0f);
#endif
    };
    // Pairs before the first one that goes stay where they are.
    size_t keep = 0;
#if defined(__SSE2__)
    // Four pairs a step (sixteen coordinates against 0 in four comparisons, one test), then two: their eight
    // coordinates in two comparisons.
    static_assert(sizeof(FeaturePoint) == 2 * sizeof(float), "two floats a point");
    for (; keep + 4 <= size1; keep += 4) {
        const __m128 a = _mm_and_ps(_mm_cmpgt_ps(_mm_loadu_ps(&w1[keep].x), _mm_setzero_ps()),
                                    _mm_cmpgt_ps(_mm_loadu_ps(&w1[keep + 2].x), _mm_setzero_ps()));
        const __m128 b = _mm_and_ps(_mm_cmpgt_ps(_mm_loadu_ps(&w2[keep].x), _mm_setzero_ps()),
                                    _mm_cmpgt_ps(_mm_loadu_ps(&w2[keep + 2].x), _mm_setzero_ps()));
        if (_mm_movemask_ps(_mm_and_ps(a, b)) != 0xf) break;
    }
    for (; keep + 2 <= size1; keep += 2) {
        const __m128 a = _mm_cmpgt_ps(_mm_loadu_ps(&w1[keep].x), _mm_setzero_ps());
        const __m128 b = _mm_cmpgt_ps(_mm_loadu_ps(&w2[keep].x), _mm_setzero_ps());
        if (_mm_movemask_ps(_mm_and_ps(a, b)) != 0xf) break;
    }
#endif
    while (keep < size1 && !badPair(w1[keep], w2[keep])) ++keep;
    for (size_t j = keep; j < size1; ++j) {
        if (badPair(w1[j], w2[j])) continue;
        kp1[keep] = kp1[j];
        kp2[keep] = kp2[j];
        w1[keep] = w1[j];
        w2[keep] = w2[j];
        ++keep;
    }
    kp1.resize(keep);
    kp2.resize(keep);
    w1.resize(keep);
    w2.resize(keep);
    return keep;
}

int CalcTransDeltaAfter3D(_stb_header_t* stb, const FrameFeatureInfo& info, std::vector<FeaturePoint>& warped1,
                          const std::vector<FeaturePoint>& warped2, std::vector<double>& delta,
                          double (&/*grid*/)[kStbGridRows][2], int finalNum, bool isRansacSelected) {
    if (delta.size() < 2) delta.resize(2);
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, info.osqpIdx);
    const bool tripod = framePtr != nullptr && *framePtr != nullptr && (*framePtr)->deviceOnTripod == 1;
    EIS_LOGD(SWITCH_OFFLINE_LOG, "calc trans get isDeviceOnTripod:%d", tripod);
    if (warped1.size() != warped2.size()) {
        EIS_LOGD(SWITCH_GENERAL, "unvalid kp num:finalNum(%d),kp1(%zu),kp2(%zu)", finalNum, warped1.size(),
                 warped2.size());
    }
    const bool moon = StbFrameBack(stb, 0)->isMoonScene != 0;
    const int minTh = moon ? kMinPairsMoon : kMinPairs;
    if (moon) EIS_LOGD(SWITCH_GENERAL, "due to isMoonScene:%d,down minTh to %d.", 1, minTh);
    // Only pairs both lists hold count, and a placeholder pair carries no motion.
    const size_t len = std::min(warped1.size(), warped2.size());
    double sumX = 0.0;
    double sumY = 0.0;
    int n = 0;
    size_t i = 0;
#if defined(__SSE2__)
    {
        // Two pairs a step: both axes' differences in the lanes of one vector, each pair's (x, y) widened and
        // added to (sumX, sumY) in the pairs' order, the scalar sums' operations lane by lane.
        static_assert(sizeof(FeaturePoint) == 2 * sizeof(float), "two floats a point");
        const __m128 placeholder = _mm_set1_ps(kInvalidFeatureCoord);
        __m128d sums = _mm_setzero_pd();
        {
            // While every coordinate lies in [1, 2^19), each difference is a multiple of 2^-23 below 2^19 in
            // magnitude, and every partial sum of at most 2^11 of them is exact in double: such a run's sums do
            // not depend on the order of the additions, so four pairs a step go to four sums of their own (and
            // no pair is a placeholder). The first step with a coordinate outside ends the run; the pairs' order
            // takes over from there with the run's exact sums.
            const size_t runEnd = std::min(len, size_t{2048});
            const __m128i one = _mm_set1_epi32(0x3F800000);  // the bits of 1.0f
            const __m128i sign = _mm_set1_epi32(INT32_MIN);
            // (bits - one) below 2^19's bits - one, unsigned: a float in [1, 2^19), never a NaN or negative.
            const __m128i limit = _mm_set1_epi32(static_cast<int32_t>((0x49000000u - 0x3F800000u) ^ 0x80000000u));
            const auto inRange = [&](__m128 v) {
                return _mm_cmplt_epi32(_mm_xor_si128(_mm_sub_epi32(_mm_castps_si128(v), one), sign), limit);
            };
            __m128d s1 = _mm_setzero_pd();
            __m128d s2 = _mm_setzero_pd();
            __m128d s3 = _mm_setzero_pd();
            for (; i + 4 <= runEnd; i += 4) {
                const __m128 a0 = _mm_loadu_ps(&warped1[i].x);
                const __m128 a1 = _mm_loadu_ps(&warped1[i + 2].x);
                const __m128 b0 = _mm_loadu_ps(&warped2[i].x);
                const __m128 b1 = _mm_loadu_ps(&warped2[i + 2].x);
                const __m128i in =
                    _mm_and_si128(_mm_and_si128(inRange(a0), inRange(a1)), _mm_and_si128(inRange(b0), inRange(b1)));
                if (_mm_movemask_epi8(in) != 0xFFFF) {
                    break;
                }
                const __m128 d0 = _mm_sub_ps(b0, a0);
                const __m128 d1 = _mm_sub_ps(b1, a1);
                sums = _mm_add_pd(sums, _mm_cvtps_pd(d0));
                s1 = _mm_add_pd(s1, _mm_cvtps_pd(_mm_movehl_ps(d0, d0)));
                s2 = _mm_add_pd(s2, _mm_cvtps_pd(d1));
                s3 = _mm_add_pd(s3, _mm_cvtps_pd(_mm_movehl_ps(d1, d1)));
            }
            sums = _mm_add_pd(_mm_add_pd(sums, s1), _mm_add_pd(s2, s3));
            n = static_cast<int>(i);
        }
        for (; i + 2 <= len; i += 2) {
            const __m128 a = _mm_loadu_ps(&warped1[i].x);
            const __m128 b = _mm_loadu_ps(&warped2[i].x);
            // Bits 0 and 1 (2 and 3) set: the first (second) point of its list is a placeholder.
            const int held = _mm_movemask_ps(_mm_cmpeq_ps(a, placeholder));
            const int got = _mm_movemask_ps(_mm_cmpeq_ps(b, placeholder));
            const __m128 d = _mm_sub_ps(b, a);
            if ((held & 3) != 3 && (got & 3) != 3) {
                sums = _mm_add_pd(sums, _mm_cvtps_pd(d));
                ++n;
            }
            if ((held & 12) != 12 && (got & 12) != 12) {
                sums = _mm_add_pd(sums, _mm_cvtps_pd(_mm_movehl_ps(d, d)));
                ++n;
            }
        }
        sumX = _mm_cvtsd_f64(sums);
        sumY = _mm_cvtsd_f64(_mm_unpackhi_pd(sums, sums));
    }
#endif
    for (; i < len; ++i) {
        if (IsPlaceholder(warped1[i]) || IsPlaceholder(warped2[i])) continue;
        sumX += static_cast<double>(warped2[i].x - warped1[i].x);
        sumY += static_cast<double>(warped2[i].y - warped1[i].y);
        ++n;
    }
    if (n < minTh || tripod) {
        delta[0] = 0.0;
        delta[1] = 0.0;
        EIS_LOGD(SWITCH_GENERAL,
                 "k:%d,dx:%lf,dy:%lf,kpNum:%d,thres:%d,isRansacSelected:%d,isDeviceOnTripod:%d,set as outlier", info.k,
                 delta[0], delta[1], n, minTh, isRansacSelected, tripod);
        return 1;
    }
    EIS_LOGD(SWITCH_GENERAL, "kpNum:%d,keyPoints1.size():%zu,deltaXSum:%f,deltaYSum:%f", n, warped1.size(), sumX, sumY);
    if (std::fabs(sumX) / n > kMaxMeanMotion || std::fabs(sumY) / n > kMaxMeanMotion) {
        delta[0] = 0.0;
        delta[1] = 0.0;
        EIS_LOGD(SWITCH_GENERAL, "k:%d, dx:%lf, dy:%lf, set as outlier", info.k, sumX / n, sumY / n);
        return 1;
    }
    delta[0] = qpt::ToSingle(sumX / n);
    delta[1] = qpt::ToSingle(sumY / n);
    EIS_LOGD(SWITCH_OFFLINE_LOG, "stb->k:%d,deltaTransCur:(%f,%f)", stb->k, delta[0], delta[1]);
    if (!std::isfinite(delta[0])) {
        EIS_LOGE("deltaTransCur X is nan, turn to 0.0");
        delta[0] = 0.0;
    }
    if (std::isnan(delta[1])) delta[1] = 0.0;
    EIS_LOGD(SWITCH_GENERAL, "k:%d,finalNum:%d,dx:%lf, dy:%lf are valid.", info.k, finalNum, delta[0], delta[1]);
    return 0;
}

void TranslationRollingShutterCorrectionQ(const StbFrameInfo* frame, const QptParam* qpt, int /*unused*/, float rst,
                                          bool isZoomFail, double (&out)[kStbGridRows][2]) {
    // The grid has at most 32 rows; a single row takes the frame's whole step.
    const int rows = std::min(std::max(frame->gyro_grid_hnum, 1), kStbGridRows);
    const size_t nb = static_cast<size_t>(std::max(qpt->nB, 1));
    static const double kZero[2] = {0.0, 0.0};
    auto pairOf = [](const std::vector<std::vector<double>>& w, size_t i) {
        return i < w.size() && w[i].size() >= 2 ? w[i].data() : kZero;
    };
    const double* a = pairOf(qpt->rawAccumTrans, nb - 1);
    const double* b = pairOf(qpt->rawAccumTrans, nb);
    const double* s = qpt->smoAccumTrans.empty() ? kZero : pairOf(qpt->smoAccumTrans, qpt->smoAccumTrans.size() - 1);
    EIS_LOGD(SWITCH_GENERAL, "rst:%f,raw:(%f,%f),smo:(%f,%f)", rst, b[0], b[1], s[0], s[1]);
    const float stepX = qpt::ToSingle(b[0] - a[0]);
    const float stepY = qpt::ToSingle(b[1] - a[1]);
    for (int i = 0; i < rows; ++i) {
        if (isZoomFail) {
            out[i][0] = b[0] - s[0];
            out[i][1] = b[1] - s[1];
        } else {
            const float w = rows == 1 ? 1.0f : static_cast<float>(i) / static_cast<float>(rows - 1) * 0.6f + 0.4f;
            const float partX = w * stepX;
            const float partY = w * stepY;
            out[i][0] = a[0] + partX - s[0];
            out[i][1] = a[1] + partY - s[1];
        }
        EIS_LOGD(SWITCH_GENERAL, "i:%d,isZoomFail:%d,deltaGrid(%f,%f)", i, isZoomFail, out[i][0], out[i][1]);
    }
}

void FeatureWarpAfter3dSmoothNFrame(_stb_header_t* stb, FrameFeatureInfo& info,
                                    const std::vector<ConnerParamTag>& corners,
                                    double (&deltaTransOldGridStep)[kStbGridRows][2]) {
    // A started stream's grid arrays are reused: each window frame's grids are reset before they are built.
    WarpParam local(0, kWarpGridFloats);
    WarpParam& warp = stb->rawRotWarp != nullptr ? *stb->rawRotWarp : local;
    // Grids of the earlier frame of each pair: the host thread's arrays, kept between frames.
    thread_local WarpParam prevGrids(0, kWarpGridFloats);
    const bool withPrevGrids = prevGrids.CreateWarpParam();
    if (!warp.CreateWarpParam()) {
        EIS_LOGD(SWITCH_GENERAL, "Fail to create warp param buffer!\n");
        return;
    }
    QptParam* qpt = info.qptParam;
    StbFrameInfo* const* current = AtOrNull(info.infoSeq, info.osqpIdx + 1);
    if (qpt == nullptr || current == nullptr || *current == nullptr) {
        EIS_LOGE("feature buffers hold no current frame at window index %d", info.osqpIdx);
        return;
    }
    const StbFrameInfo* f = *current;
    const int eis3dEnable = f->eis3dEnable;
    // Lists of the host thread kept between frames (no allocation once they have their size).
    thread_local std::vector<float> padFor2D;
    thread_local std::vector<double> delta;
    padFor2D.assign({static_cast<float>(f->pad2d[0]), static_cast<float>(f->pad2d[1]), static_cast<float>(f->pad2d[2]),
                     static_cast<float>(f->pad2d[3])});
    delta.assign({0.0, 0.0});
    if (stb->k == stb->img_num) {
        qpt->UpdateRawDeltaTrans(delta, 0, 0, padFor2D);
        if (const std::vector<double>* r = AtOrNull(info.smoothRot, info.osqpIdx)) info.curSmoothRot = *r;
        info.osqpIdx += 1;
    }
    const size_t j0 = static_cast<size_t>(std::max(info.osqpIdx, 0));
    const bool isIdxValid = j0 < info.smoothRot.size() && j0 + 1 < info.rot.size() && j0 < info.keyPoints1.size() &&
                            j0 + 1 < info.infoSeq.size();
    EIS_LOGD(SWITCH_GENERAL, "isIdxValid:%d", isIdxValid);
    while (isIdxValid && info.osqpIdx < qpt->osqpInput) {
        const int j = info.osqpIdx;
        const size_t js = static_cast<size_t>(j);
        if (js >= info.smoothRot.size() || js >= info.keyPointsWarpped1.size() || js >= info.kpFinalSeq.size()) break;
        // The clear is held back for the grid builds, the only ones to touch the arrays until it ends.
        warp.BeginGridRebuild(j + 1);
        const BuiltRows next =
            BuildWarpHomo(info, warp, info.rotRes, info.orotRes, 1, info.smoothRot[js], eis3dEnable, stb->isOrcEnable);
        warp.EndGridRebuild();
        BboxWarpAfter3dSmooth(stb, info, warp, eis3dEnable, 0);
        GetResPadAfter3D(info, warp, corners, padFor2D);
        // The pair warp keeps these grids of frame j + 1 (the box and pad steps only read them); frame j's are
        // built beside them, or, without arrays for them, both frames' grids are built again in turn.
        if (withPrevGrids) {
            WarpPairsOfFrameBuilt(info, warp, prevGrids, next, j, eis3dEnable, stb->isOrcEnable);
        } else {
            GetWarpedPointsAfter3D(info, warp, j, eis3dEnable, stb->isOrcEnable);
        }
        if (j == qpt->osqpInput - 1) info.curSmoothRot = info.smoothRot[js];
        const bool selected = js < info.isRansacSelectedSeq.size() && info.isRansacSelectedSeq[js];
        const int outlier = CalcTransDeltaAfter3D(stb, info, info.keyPointsWarpped1[js], info.keyPointsWarpped2[js],
                                                  delta, deltaTransOldGridStep, info.kpFinalSeq[js], selected);
        if (js < info.isTransFixedSeq.size()) info.isTransFixedSeq[js] = 0;
        // Through the C entries (img_num 0) an outlier enters the window as a zero residual, never pinned.
        qpt->UpdateRawDeltaTrans(delta, j, stb->img_num >= 4 ? outlier : 0, padFor2D);
        if (j == qpt->osqpInput - 1) {
            StbFrameBack(stb, stb->oisDelayNum)->warpedKpNum = static_cast<int32_t>(info.keyPointsWarpped1[js].size());
            Save3DWarp(stb, info, qpt);
        }
        for (size_t s = 0; s < padFor2D.size(); ++s) {
            EIS_LOGD(SWITCH_OFFLINE_LOG, "after 3d warp,padFor2D[%zu]:%f", s, padFor2D[s]);
        }
        info.osqpIdx += 1;
    }
    if (const std::vector<double>* r = AtOrNull(info.smoothRot, qpt->osqpStep - 1)) info.curSmoothRot = *r;
    EIS_LOGD(SWITCH_GENERAL, "osqpStep:%d", qpt->osqpStep);
    SaveDeltaTrans(stb, delta);
    info.osqpIdx = 0;
}

namespace {
constexpr int32_t kFixedHoldFrames = 5;
constexpr int32_t kFixedTurnFrames = 6;
constexpr size_t kDistortionFloats = 81;
}  // namespace

void GetTransPadByDstCornersWarp(const FrameFeatureInfo& info, const WarpParam& warp, std::vector<float>& pads) {
    StbFrameInfo* const* framePtr = AtOrNull(info.infoSeq, warp.frameIdx);
    const std::vector<float>* zoomMat = AtOrNull(info.zoomMatSeq, warp.frameIdx);
    if (framePtr == nullptr || *framePtr == nullptr || zoomMat == nullptr || info.rotRes.empty() || pads.size() < 4) {
        EIS_LOGE("frame %d has no record, zoom matrix or row homographies", warp.frameIdx);
        return;
    }
    const StbFrameInfo* f = *framePtr;
    const float realW = static_cast<float>(f->dstRealWH[0]);
    const float realH = static_cast<float>(f->dstRealWH[1]);
    const float mX = (static_cast<float>(f->srcWidth) - realW) / 2.0f;
    const float mY = (static_cast<float>(f->srcHeight) - realH) / 2.0f;
    // Left-top, right-top, left-bottom, right-bottom of the centred rectangle.
    float corner[4][2] = {{mX, mY}, {mX + realW, mY}, {mX, mY + realH}, {mX + realW, mY + realH}};
    EIS_LOGD(SWITCH_GENERAL, "k:%d, ori leftTop:(%f,%f),leftBottom:(%f,%f),rightTop:(%f,%f),rightBottom:(%f,%f)",
             info.k, corner[0][0], corner[0][1], corner[2][0], corner[2][1], corner[1][0], corner[1][1], corner[3][0],
             corner[3][1]);
    const float cell = static_cast<float>(1 << std::min(std::max(f->cgsize_exp_h, 0), 30));
    const float rowOffset =
        ((static_cast<float>(f->gyro_grid_hnum) - 1.0f) * cell - static_cast<float>(f->srcHeight)) / 2.0f;
    // A row outside the homographies held takes the nearest one.
    const auto rowOf = [&](float y) {
        const float t = std::trunc((y + rowOffset) / cell);
        if (!(t >= 0.0f)) return size_t{0};
        return static_cast<size_t>(std::min(t, static_cast<float>(info.rotRes.size() - 1)));
    };
    const size_t top = rowOf(mY);
    const size_t bottom = rowOf(mY + realH);
    for (int i = 0; i < 4; ++i) {
        float moved[2] = {0.0f, 0.0f};
        WarpBlockGridSingle(f, *zoomMat, corner[i], info.rotRes[i < 2 ? top : bottom], moved);
        corner[i][0] += moved[0];
        corner[i][1] += moved[1];
    }
    EIS_LOGD(SWITCH_GENERAL, "k:%d, 3d warped leftTop:(%f,%f),leftBottom:(%f,%f),rightTop:(%f,%f),rightBottom:(%f,%f)",
             info.k, corner[0][0], corner[0][1], corner[2][0], corner[2][1], corner[1][0], corner[1][1], corner[3][0],
             corner[3][1]);
    CalcQptPadsByWarpedGridCorners(info, warp.frameIdx, pads, corner[0], corner[1], corner[2], corner[3]);
}

void DealAndSwitchExceptionStatus(FrameFeatureInfo& info, int& isTransFixed, std::vector<double>& delta) {
    const QptParam* q = info.qptParam;
    const size_t idx = static_cast<size_t>(std::max(info.osqpIdx, 0));
    auto zeroDelta = [&delta]() { std::fill(delta.begin(), delta.end(), 0.0); };
    if (info.isSuperEIS) {
        if (idx < info.isTransFixedSeq.size()) info.isTransFixedSeq[idx] = isTransFixed;
        if (isTransFixed == 1) info.transFixedLatch = 1;
        if (isTransFixed == 1 || info.transFixedLatch != 0) zeroDelta();
        EIS_LOGD(SWITCH_GENERAL, "isTransFixed = %d, frameInfo.isSuperEIS = %d", isTransFixed, info.isSuperEIS);
    } else if (q != nullptr && (q->is1stQptSeg != 0 || info.osqpIdx >= q->osqpInput - q->osqpStep)) {
        if (info.transFixedLatch != 0) {
            if (isTransFixed == 1) {
                info.transFixedHoldCnt = kFixedHoldFrames;
            } else {
                zeroDelta();
                info.transFixedHoldCnt -= 1;
                if (info.transFixedHoldCnt <= 0) info.transFixedLatch = 0;
            }
        } else if (isTransFixed == 1) {
            info.transFixedLatch = 1;
            info.transFixedHoldCnt = kFixedHoldFrames;
        }
    } else if (q != nullptr) {
        const long long later = static_cast<long long>(q->osqpStep) + info.osqpIdx;
        if (later >= 0 && static_cast<size_t>(later) < info.isTransFixedSeq.size() &&
            info.isTransFixedSeq[static_cast<size_t>(later)] == 1) {
            zeroDelta();
        }
    }
    isTransFixed = 0;
    if (idx < info.isTransFixedSeq.size()) info.isTransFixedSeq[idx] = 0;
}

void DealAndSwitchExceptionStatusTurn(FrameFeatureInfo& info) {
    if (!info.isSuperEIS || info.transFixedLatch == 0 || info.qptParam == nullptr) return;
    bool anyFixed = false;
    for (int i = 0; i < info.qptParam->osqpInput && static_cast<size_t>(i) < info.isTransFixedSeq.size(); ++i) {
        anyFixed = anyFixed || info.isTransFixedSeq[static_cast<size_t>(i)] == 1;
    }
    if (anyFixed) {
        info.transFixedHoldCnt = 0;
        return;
    }
    info.transFixedHoldCnt += 1;
    if (info.transFixedHoldCnt >= kFixedTurnFrames) info.transFixedLatch = 0;
}

void GetDistortionMatrix(const StbFrameInfo* frame, std::vector<std::vector<float>>& out) {
    const int rows = GridRows(frame, out.size());
    for (int r = 0; r < rows; ++r) {
        std::vector<float>& row = out[static_cast<size_t>(r)];
        if (row.size() < kDistortionFloats) continue;
        const bool folded = frame->enableOis2Gyro != 0;
        const float ox = folded ? 0.0f : static_cast<float>(frame->gridOisData[r][0]);
        const float oy = folded ? 0.0f : static_cast<float>(frame->gridOisData[r][1]);
        std::fill(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(kDistortionFloats), 0.0f);
        OIS_OROT(static_cast<unsigned>(frame->srcHeight), static_cast<unsigned>(frame->srcWidth), row.data(), ox, oy,
                 static_cast<float>(frame->gridOisData[r][2]));
    }
}

void GetHomographyFrameRotReverse(_stb_header_t* stb, std::vector<std::vector<float>>& rotRes) {
    const StbFrameInfo* c = StbFrameBack(stb, 0);
    const StbFrameInfo* p = StbFrameBack(stb, 1);
    const float focal = stb->focal_length_seq != nullptr ? stb->focal_length_seq[1] : c->focal_length;
    EIS_LOGD(SWITCH_GENERAL, "focal_length_seq:%f", focal);
    const int rows = GridRows(c, rotRes.size());
    for (int i = 0; i < rows; ++i) {
        std::vector<float>& m = rotRes[static_cast<size_t>(i)];
        if (m.size() < kMatrixFloats) continue;
        float r[3] = {0.0f, 0.0f, 0.0f};
        float prevShift[2] = {0.0f, 0.0f};
        float curShift[2] = {0.0f, 0.0f};
        if (stb->k != 0) {
            for (int a = 0; a < 3; ++a) r[a] = static_cast<float>(c->gridRotsAlt[i][a] - p->gridRotsAlt[i][a]);
            prevShift[0] = static_cast<float>(-p->gridOisData[i][0]);
            prevShift[1] = static_cast<float>(-p->gridOisData[i][1]);
            curShift[0] = static_cast<float>(-c->gridOisData[i][0]);
            curShift[1] = static_cast<float>(-c->gridOisData[i][1]);
        }
        RotMatFrameOis(m.data(), r[0], r[1], r[2], prevShift[0], prevShift[1], curShift[0], curShift[1],
                       static_cast<float>(c->srcWidth), static_cast<float>(c->srcHeight), focal);
        if (i == c->gyro_grid_hnum / 2) {
            EIS_LOGD(SWITCH_OFFLINE_LOG,
                     "stb->k:%d,i[%d],focal:%f,pre2cur,preRot=(%f,%f,%f),curRot=(%f,%f,%f),oisSeq=(%f,%f),"
                     "rotOut=(%f,%f,%f,%f,%f,%f,%f,%f,%f)",
                     stb->k, i, focal, p->gridRotsAlt[i][0], p->gridRotsAlt[i][1], p->gridRotsAlt[i][2],
                     c->gridRotsAlt[i][0], c->gridRotsAlt[i][1], c->gridRotsAlt[i][2], curShift[0], curShift[1], m[0],
                     m[1], m[2], m[3], m[4], m[5], m[6], m[7], m[8]);
        }
    }
}
