// Per-row motion as plain values: row times, ring weights, the OIS neighbour rule and the pad split.
#include "core/eis/EisRowMotion.h"

#include <algorithm>

#include "common/SlideWindow.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/EisUtils.h"
#include "core/motion/MotionDetect.h"
#include "logging/EisLog.h"

namespace {
constexpr float kPad3dCapShare = 0.2f;    // of the source width, on every side
constexpr float kSharedPadShare = 0.06f;  // of the source width kept out of the shared 2-D share
// Upper limit of the shared 2-D share, in the pads' own units. With a source width of 4000 it is
// reached once the smallest pad is 240 + 100 = 340 or more.
constexpr float kSharedPadMax = 100.0f;
}  // namespace

// Places the grid rows symmetrically about (rsMs - exposureMs) / 2, whatever the zoom area. For
// height 2048, cellExpV 6, 33 rows, exposure 4 ms, zoom area 0.5 and readout 20 ms, spanned is 64
// * 32 / 2048 = 1, the first line is at 0.001 * (-2 + 0 + 5) = 0.003 s, the stride is 0.0003125 s
// and the last row is at 0.013 s.
RowTiming ComputeRowTiming(int32_t srcHeight, int32_t cellExpV, int32_t rows, float exposureMs, float zoomArea,
                           float rsMs) {
    RowTiming t{};
    float spanned = 0.0f;
    // Keeps the shift within range and the divisor above zero. When the test fails, spanned stays
    // 0, so the stride is 0 and every row shares the time (rsMs - exposureMs) / 2.
    if (rows >= 2 && srcHeight >= 1 && cellExpV >= 0 && cellExpV < 31) {
        const double cell = static_cast<double>(int64_t{1} << cellExpV);
        spanned = static_cast<float>(cell * (rows - 1) / static_cast<double>(srcHeight));
    }
    t.firstLineOffset =
        0.001f * (-exposureMs / 2.0f + zoomArea * rsMs * (1.0f - spanned) / 2.0f + rsMs * (1.0f - zoomArea) / 2.0f);
    t.lineStride = rows >= 2 ? 0.001f * zoomArea * rsMs * spanned / static_cast<float>(rows - 1) : 0.0f;
    return t;
}

// Only the small in-frame part is held in float. The sum has to stay in double, because at 100000
// s neighbouring floats are about 8 ms apart, more than the time between rows.
double RowExposureTime(double frameSec, double offset, const RowTiming& timing, int r) {
    const float inFrame = timing.firstLineOffset + static_cast<float>(r) * timing.lineStride;
    return frameSec + offset + static_cast<double>(inFrame);
}

// With samples at 10.000 and 10.010 s, a row at 10.004 s gives the earlier one 0.006 / 0.010 =
// 0.6. A row past the later sample gives a negative quotient, clamped to 0, so the later sample is
// held instead of extrapolating.
float RingWeight(double laterT, double earlierT, double rowTime) {
    const float den = static_cast<float>(laterT - earlierT);
    const double w = (laterT - rowTime) / static_cast<double>(den);
    // Has to come before the clamp, since std::max and std::min in this argument order would let a
    // NaN through. It arises as 0 / 0 when both samples and the row have the same time.
    if (w != w) return 1.0f;
    return static_cast<float>(std::min(std::max(w, 0.0), 1.0));
}

// The weights add up to 1 or to 0. A lone usable neighbour takes the full weight whatever w says,
// so an unusable sample does not scale the shift down; the caller recognises the 0, 0 case and
// looks for a replacement.
void OisPairWeights(double aT, int32_t aSensor, double cT, int32_t cSensor, double rowTime, int32_t sensorIdPre,
                    float w, float* wa, float* wc) {
    const bool aUsable =
        std::fabs(static_cast<float>(aT) - static_cast<float>(rowTime)) <= kOisUsableSeconds && aSensor == sensorIdPre;
    const bool cUsable =
        std::fabs(static_cast<float>(cT) - static_cast<float>(rowTime)) <= kOisUsableSeconds && cSensor == sensorIdPre;
    if (aUsable && cUsable) {
        *wa = w;
        *wc = 1.0f - w;
    } else if (aUsable) {
        *wa = 1.0f;
        *wc = 0.0f;
    } else if (cUsable) {
        *wa = 0.0f;
        *wc = 1.0f;
    } else {
        *wa = 0.0f;
        *wc = 0.0f;
    }
}

// Three outcomes: capped pads for 3-D alone, whole pads for 2-D alone, or a division between the
// two. The last also applies when both enable flags are 0 or both are 1.
PadSplit SplitCropPads(const int32_t pads[4], int32_t srcWidth, bool capOnly, int32_t eis3dEnable,
                       int32_t eis2dEnable) {
    PadSplit s{};
    const float cap = kPad3dCapShare * static_cast<float>(srcWidth);
    const bool only3d = eis3dEnable == 1 && eis2dEnable == 0;
    const bool only2d = eis3dEnable == 0 && eis2dEnable == 1;
    // Tested before only2d, so capOnly wins even for a frame with just 2-D enabled; is3dOnly and
    // is2dOnly are then both 1. pad2dWritten stays false here, which tells the caller to leave the
    // frame's pad2d alone.
    if (capOnly || only3d) {
        for (int i = 0; i < 4; ++i) s.pad3d[i] = static_cast<int32_t>(std::min(static_cast<float>(pads[i]), cap));
        s.is3dOnly = 1;
        s.is2dOnly = (capOnly && only2d) ? 1 : 0;
        return s;
    }
    s.pad2dWritten = true;
    if (only2d) {
        for (int i = 0; i < 4; ++i) s.pad2d[i] = pads[i];
        s.is2dOnly = 1;
        return s;
    }
    // The smallest pad sets one shared amount for all sides. For width 4000 and pads 400, 400,
    // 300, 300, shared is 300 - 240 = 60, so 3-D gets 340, 340, 240, 240 and 2-D gets 60 on each
    // side. A smallest pad of 240 or less gives shared 0.
    const int32_t least = std::min(std::min(pads[0], pads[1]), std::min(pads[2], pads[3]));
    const float shared =
        ClipValue(static_cast<float>(least) - kSharedPadShare * static_cast<float>(srcWidth), 0.0f, kSharedPadMax);
    for (int i = 0; i < 4; ++i) {
        s.pad3d[i] = static_cast<int32_t>(ClipValue(static_cast<float>(pads[i]) - shared, 0.0f, cap));
        // Taken as the remainder so that the two parts add up to the original pad exactly; the 2-D
        // part also receives what the cap or the truncation removes. A pad of 1000 at width 4000
        // with shared 100 gives 800 and 200.
        s.pad2d[i] = pads[i] - s.pad3d[i];
    }
    return s;
}

namespace {
// Bounds the row count to the fixed row arrays. With 0 rows the loops are skipped and the centre
// index n / 2 is 0, still a valid slot.
int32_t GridRows(const StbFrameInfo* f) { return std::min(std::max(f->gyro_grid_hnum, 0), kStbGridRows); }

// Ring entry of the sensor nearest in time to the row, -1 when the ring holds none of that sensor.
int NearestOisOfSensor(const OISPixelStuct* ring, int n, double rowTime, int32_t sensorId) {
    int best = -1;
    double bestGap = 0.0;
    for (int i = n - 1; i >= 0; --i) {
        // Entries whose time is zero, negative or NaN do not count as samples.
        if (ring[i].sensorId != sensorId || !(ring[i].t > 0.0)) continue;
        const double gap = std::fabs(ring[i].t - rowTime);
        // The strict comparison, with the scan running from the newest entry down, lets the newer
        // entry win a tie.
        if (best < 0 || gap < bestGap) {
            best = i;
            bestGap = gap;
        }
    }
    return best;
}

RowTiming FrameRowTiming(const _stb_header_t* stb, const StbFrameInfo* f) {
    return ComputeRowTiming(f->srcHeight, f->cgsize_exp_v, GridRows(f), f->exposure, f->zoomArea, stb->rs_time);
}

void AppendFrameTheta(_stb_header_t* stb, const double rot[3]) {
    if (stb->motionDetectParam == nullptr) return;
    stb->motionDetectParam->frameThetaHist.Slide(std::array<double, 3>{rot[0], rot[1], rot[2]});
}
}  // namespace

// Interpolates the rotation ring at each row's exposure time and stores the result in gridRots,
// gridRotsAlt, the newest history slot and cetRot.
// StackCurrentFrameRotationBloackGridPositionXY2angle edits those same places, so it must run
// after this one for the same frame.
extern "C" void stackCurrentFrameRotationBlock_GridPosition(_stb_header_t* stb) {
    StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    const int32_t n = GridRows(f);
    const RowTiming timing = FrameRowTiming(stb, f);
    // A sample count divided by the sample rate gives seconds: an offset of 5 at a rate of 500 is
    // 0.01 s. A rate that is not positive gives no offset.
    const double offset = stb->gyroFreq > 0.0f ? static_cast<double>(stb->gyroOffset) / stb->gyroFreq : 0.0;
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,frameTimeStamp:%f,exposure:%f,rs_time:%f,firstLineOffset:%f,lineStride:%f,xmlOffset:%f", stb->k,
             f->timeStampSec, f->exposure, stb->rs_time, timing.firstLineOffset, timing.lineStride, offset);
    // Starts at zero because the history copy below takes all kStbGridRows rows, including those
    // past n.
    double rows[kStbGridRows][3] = {};
    int cursor = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double rowTime = RowExposureTime(f->timeStampSec, offset, timing, i);
        // The cursor carries over from row to row, which relies on a stride that is not negative.
        // A row before the oldest sample gets that sample as both a and c; a row at or after the
        // newest is only logged, and RingWeight's clamp then holds the newest sample as long as
        // the last two times differ.
        const RingPick p = PickRingPair(stb->rotDataVec, kStbSensorRing, rowTime, &cursor);
        if (!p.found) EIS_LOGD(SWITCH_GENERAL, "warning! gyroIdx not find!");
        const RotStruct& a = stb->rotDataVec[p.a];
        const RotStruct& c = stb->rotDataVec[p.c];
        const float rot[3] = {p.w * a.rx + (1.0f - p.w) * c.rx, p.w * a.ry + (1.0f - p.w) * c.ry,
                              p.w * a.rz + (1.0f - p.w) * c.rz};
        for (int ax = 0; ax < 3; ++ax) {
            f->gridRots[i][ax] = rot[ax];
            f->gridRotsAlt[i][ax] = rot[ax];
            rows[i][ax] = rot[ax];
        }
        EIS_LOGD(SWITCH_OFFLINE_LOG,
                 "i:%d,closestIdx:%d,frameStamp:%f,gridStamp:%f,findGyroStampLR:(%f,%f),weight:(%f,%f),rot:(%f,%f,%f)",
                 i, p.c, f->timeStampSec, rowTime, a.t, c.t, p.w, 1.0f - p.w, rot[0], rot[1], rot[2]);
    }
    if (stb->gridRotHist != nullptr) {
        // The history moves by one frame: its entries are rotated, the oldest becomes the newest.
        std::rotate(stb->gridRotHist, stb->gridRotHist + 1, stb->gridRotHist + kStbRowHistLen);
        double* newest = stb->gridRotHist[kStbRowHistLen - 1];
        for (int i = 0; i < kStbGridRows; ++i) {
            for (int ax = 0; ax < 3; ++ax) newest[3 * i + ax] = rows[i][ax];
        }
    }
    stb->gridHistPos = kStbRowHistLen;
    const int32_t centre = n / 2;
    for (int ax = 0; ax < 3; ++ax) f->cetRot[ax] = f->gridRots[centre][ax];
    // Records the centre rotation as it stands here, before any OIS fold; the later change to
    // cetRot does not reach this entry.
    AppendFrameTheta(stb, f->cetRot);
}

extern "C" int StackCurrentFrameBlockGridPositionOIS(_stb_header_t* stb) {
    StbFrameInfo* f = stb->k < stb->oisDelayNum ? StbFrameBack(stb, 0) : StbFrameBack(stb, stb->oisDelayNum);
    const int32_t n = GridRows(f);
    const int32_t centre = n / 2;
    // Zero shifts are written explicitly, so rows left in the frame slot cannot be taken for
    // current data, and the centre is still saved.
    if (f->isOisValid == 0) {
        for (int32_t i = 0; i < n; ++i) {
            for (int ax = 0; ax < 3; ++ax) f->gridOisData[i][ax] = 0.0;
        }
        saveCenterOis(stb, static_cast<float>(f->gridOisData[centre][0]), static_cast<float>(f->gridOisData[centre][1]),
                      static_cast<float>(f->gridOisData[centre][2]));
        return 0;
    }
    const RowTiming timing = FrameRowTiming(stb, f);
    const double offset = static_cast<double>(stb->oisOffset) / kOisRowOffsetRate;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,xmlOisOffsetTime:%f,extrap_x:%f,extrap_y:%f", stb->k, offset, stb->useExtrap[0],
             stb->useExtrap[1]);
    const float gx = stb->useExtrap[0];
    const float gy = stb->useExtrap[1];
    int cursor = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Without enableRSC each row uses the centre row's time, so all rows receive the same
        // shift.
        const int r = stb->enableRSC != 0 ? i : n / 2;
        const double rowTime = RowExposureTime(f->timeStampSec, offset, timing, r);
        const RingPick p = PickRingPair(stb->oisRing, kStbSensorRing, rowTime, &cursor);
        if (!p.found) EIS_LOGD(SWITCH_GENERAL, "warning! ois closestIdx not find!");
        const OISPixelStuct& a = stb->oisRing[p.a];
        const OISPixelStuct& c = stb->oisRing[p.c];
        float wa = 0.0f;
        float wc = 0.0f;
        OisPairWeights(a.t, a.sensorId, c.t, c.sensorId, rowTime, stb->sensorIdPre, p.w, &wa, &wc);
        // The gains from useExtrap apply to x and y only; z is blended without one. The fallback
        // below follows the same rule.
        f->gridOisData[i][0] = wa * gx * a.x + wc * gx * c.x;
        f->gridOisData[i][1] = wa * gy * a.y + wc * gy * c.y;
        f->gridOisData[i][2] = wa * a.z + wc * c.z;
        if (wa == 0.0f && wc == 0.0f) {
            // No sample near the row (the OIS reports stalled): the lens is held where the sensor's nearest
            // sample left it, never moved to the centre.
            const int held = NearestOisOfSensor(stb->oisRing, kStbSensorRing, rowTime, stb->sensorIdPre);
            // A result of -1 leaves the zero-weighted values from above in place.
            if (held >= 0) {
                const OISPixelStuct& h = stb->oisRing[held];
                f->gridOisData[i][0] = gx * h.x;
                f->gridOisData[i][1] = gy * h.y;
                f->gridOisData[i][2] = h.z;
            }
        }
        EIS_LOGD(SWITCH_OFFLINE_LOG,
                 "i:%d,closestIdx:%d,frameStamp:%f,gridStamp:%f,findOisStampLR:(%f,%f),weight:(%f,%f),sensorId:(%d,%d),"
                 "frameSensorId:(%d,%d),ois:(%f,%f,%f)",
                 i, p.c, f->timeStampSec, rowTime, a.t, c.t, wa, wc, a.sensorId, c.sensorId, stb->sensorIdPre,
                 f->frameSensorId, f->gridOisData[i][0], f->gridOisData[i][1], f->gridOisData[i][2]);
    }
    saveCenterOis(stb, static_cast<float>(f->gridOisData[centre][0]), static_cast<float>(f->gridOisData[centre][1]),
                  static_cast<float>(f->gridOisData[centre][2]));
    stb->gridHistPos = kStbRowHistLen;
    return 0;
}

extern "C" void StackCurrentFrameRotationBloackGridPositionXY2angle(_stb_header_t* stb) {
    if (stb->enableOis2Gyro == 0 || stb->focal_length_seq == nullptr) return;
    StbFrameInfo* f = StbFrameBack(stb, stb->oisDelayNum);
    // The clamp covers the first frames: with img_num 2 and oisDelayNum 5 entry 0 is used.
    const float focal = stb->focal_length_seq[std::max(stb->img_num - stb->oisDelayNum, 0)];
    // Dividing by a focal length that is not a finite positive number would poison every row rotation.
    if (!(focal > 0.0f) || !std::isfinite(focal)) {
        EIS_LOGE("focal length %f is not usable, OIS not folded into the rotations", focal);
        return;
    }
    const int32_t n = GridRows(f);
    const int32_t centre = n / 2;
    const float ox = static_cast<float>(f->gridOisData[centre][0]);
    const float oy = static_cast<float>(f->gridOisData[centre][1]);
    // cetRot is a copy taken before the fold, so it needs its own correction to stay equal to the
    // centre row.
    f->cetRot[0] = f->cetRot[0] - ox / focal;
    f->cetRot[1] = f->cetRot[1] + oy / focal;
    // This slot belongs to the frame being folded only until the history is moved on again.
    double* newest = stb->gridRotHist != nullptr ? stb->gridRotHist[kStbRowHistLen - 1] : nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const float dx = static_cast<float>(f->gridOisData[i][0]) / focal;
        const float dy = static_cast<float>(f->gridOisData[i][1]) / focal;
        // The history row before and after the fold; the frame's own rows stand in when there is no history.
        const double rotX = newest != nullptr ? newest[3 * i] : f->gridRots[i][0];
        const double rotY = newest != nullptr ? newest[3 * i + 1] : f->gridRots[i][1];
        if (newest != nullptr) {
            newest[3 * i] -= dx;
            newest[3 * i + 1] += dy;
        }
        if (i == centre) {
            save_ois2gyro(stb, static_cast<unsigned long long>(f->timeStampNs), rotX, rotY,
                          static_cast<float>(f->gridOisData[i][0]), static_cast<float>(f->gridOisData[i][1]), focal, dx,
                          dy, rotX - dx, rotY + dy);
        }
        f->gridRots[i][0] -= dx;
        f->gridRots[i][1] += dy;
        f->gridRotsAlt[i][0] -= dx;
        f->gridRotsAlt[i][1] += dy;
    }
}

void CalcEISPadAssignment(_stb_header_t* stb, StbFrameInfo* frame) {
    const int32_t pads[4] = {frame->padLeft, frame->padRight, frame->padTop, frame->padBottom};
    // Super-macro frames never take the cap-only path, whatever their zoom.
    const bool capOnly = frame->isSuperMarco == 0 && stb->zoomRatioCurVis < stb->enable2dZoomRatio;
    const PadSplit s = SplitCropPads(pads, frame->srcWidth, capOnly, frame->eis3dEnable, frame->eis2dEnable);
    for (int i = 0; i < 4; ++i) {
        frame->pad3d[i] = s.pad3d[i];
        // On the 3-D only paths the frame keeps the pad2d values it already had.
        if (s.pad2dWritten) frame->pad2d[i] = s.pad2d[i];
    }
    EIS_LOGD(SWITCH_GENERAL,
             "stb->k:%d,zoomRatioVis:%f,curFrame->eis3dEnable:%d, curFrame->eis2dEnable:%d,is3dOnly:%d,is2dOnly:%d",
             stb->k, stb->zoomRatioCurVis, frame->eis3dEnable, frame->eis2dEnable, s.is3dOnly, s.is2dOnly);
}

// Compares the crop centre with the input centre. With input 4000 x 3000 and a 2000 x 1500 crop at
// (1000, 900), offX is 0 and offY is 750 + 900 - 1500 = 150, so ratio is 0.05. A purely horizontal
// offset returns true with ratio 0.
bool IsNonConcentricISPCrop(const StbFrameInfo* frame, float& ratio) {
    ratio = 0.0f;
    if (frame->isSuperMarco == 0 || frame->frameSensorId != 4) return false;
    const int32_t x = frame->ispCropWH[0];
    const int32_t y = frame->ispCropWH[1];
    const int32_t cw = frame->ispCropWH[2];
    const int32_t ch = frame->ispCropWH[3];
    const int32_t iw = frame->ispInWH[0];
    const int32_t ih = frame->ispInWH[1];
    int32_t offX = 0;
    int32_t offY = 0;
    // If any size is zero the offsets stay 0 and the crop counts as centred.
    if (cw != 0 && ch != 0 && iw != 0 && ih != 0) {
        offX = cw / 2 + x - iw / 2;
        offY = ch / 2 + y - ih / 2;
    }
    if (std::abs(offX) < 1 && std::abs(offY) < 1) return false;
    const float height = ih > 0 ? static_cast<float>(ih) : static_cast<float>(frame->srcHeight) + 1e-5f;
    ratio = static_cast<float>(offY) / height;
    return true;
}
