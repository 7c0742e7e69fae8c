// Match intake: the host's matched pairs of the newest frame converted into source pixels, put through the
// raw-rotation, statistical and gyro-warp stages, and their mean motion.
#include "core/MatchIntake.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/EngineFacts.h"
#include "core/STBHeader.h"
#include "core/debug/EisDebugDump.h"
#include "core/eis/Eis2dFeatureWarp.h"
#include "core/eis/EisHomography.h"
#include "core/eis/EisWarp.h"
#include "core/eis/camera_path/source/KmeansFilter.h"
#include "core/orb/OrbFeatureFilter.h"
#include "logging/EisLog.h"
#include "platform/securec/securec.h"

namespace {

// Turns the host's matched pairs of the newest frame into source-pixel pairs in that frame's
// orbResult, thins them out and leaves their mean motion in deltaX and deltaY.
// ReceiveImgMatchDataPack drives the steps in a fixed order: conversion, an optional gyro
// prediction for a dump, the raw-rotation filter, the statistical filter, then the mean. Both
// filters work on the same orbResult, so a pair count read between two steps describes only that
// point of the road. The SSE2 and scalar branches must keep the same operations in the same order,
// or builds would differ in rounding and in which pairs survive.
constexpr int32_t kMatchBottomMargin = 10;  // match-image rows at the bottom whose matches are dropped
constexpr int kCvpRaw = 0;                  // point-dump stages
constexpr int kCvpConverted = 2;
constexpr int kCvpGyroWarp = 3;
constexpr int kCvpFront = 6;
constexpr int kCvpStd = 7;
constexpr int kCvpFinal = 8;
constexpr int kPointDumpSwitch = 6;  // g_dump byte of the point-pair dumps

#if !defined(__SSE2__)
// Frame value of a point in the converted frame: match-image pixels through the match crop into source pixels.
float ConvertCoord(float v, int32_t crop, int32_t matchSize, int32_t offset, int32_t src, int32_t ispCrop) {
    // With v 320, crop 3840, matchSize 640, offset 80, src 2000 and ispCrop 4000: 320 * 3840 / 640
    // = 1920, plus 80 is 2000, times 2000 / 4000 gives 1000.
    return ((v * static_cast<float>(crop)) / static_cast<float>(matchSize) + static_cast<float>(offset)) *
           static_cast<float>(src) / static_cast<float>(ispCrop);
}

// Both ends are excluded, so a point exactly on 0 or on high is dropped. NaN fails both
// comparisons and is dropped too.
bool InsideOpen(float v, float high) { return v > 0.0f && v < high; }
#endif

// The conversion writes the same geometry into both records, although the coordinates in raw stay
// in match-image pixels.
void SetOrbHeader(OrbResult* r, int32_t wc, int32_t hc, int32_t ws, int32_t hs, int32_t cw, int32_t ch, int32_t ow,
                  int32_t oh, int32_t offX, int32_t offY) {
    r->ispCropWH[0] = wc;
    r->ispCropWH[1] = hc;
    r->srcWidth = ws;
    r->srcHeight = hs;
    r->orbCropWH[0] = cw;
    r->orbCropWH[1] = ch;
    r->orbWH[0] = ow;
    r->orbWH[1] = oh;
    r->offsetXY[0] = offX;
    r->offsetXY[1] = offY;
}

// Sums of the first count pairs' motion (current minus reference), in pair order.
void SumMotion(const OrbResult& r, int32_t count, double& sumX, double& sumY) {
    // The index is shared with the scalar loop at the end, which takes the odd pair the vector
    // loop leaves: with count 5 the vector loop adds pairs 0 to 3 and the scalar loop adds pair 4.
    int32_t i = 0;
#if defined(__SSE2__)
    // Two pairs a step: (x, y) of each in lanes, the differences in floats widened, the sums in the two lanes of
    // one double vector, pair after pair.
    __m128d sum = _mm_setr_pd(sumX, sumY);
    for (; i + 2 <= count; i += 2) {
        // Each load reads just two floats, so nothing past pair i + 1 is touched. The interleaving
        // gives the lanes x0, y0, x1, y1.
        const __m128 cur = _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r.curX + i)),
                                           _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r.curY + i)));
        const __m128 pre = _mm_unpacklo_ps(_mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r.preX + i)),
                                           _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(r.preY + i)));
        const __m128 d = _mm_sub_ps(cur, pre);
        // The low half (pair i) is added before the high half (pair i + 1). Two separate additions
        // keep the scalar loop's order, and so its rounding; adding the pairs to each other first
        // would not.
        sum = _mm_add_pd(sum, _mm_cvtps_pd(d));
        sum = _mm_add_pd(sum, _mm_cvtps_pd(_mm_movehl_ps(d, d)));
    }
    sumX = _mm_cvtsd_f64(sum);
    sumY = _mm_cvtsd_f64(_mm_unpackhi_pd(sum, sum));
#endif
    for (; i < count; ++i) {
        sumX += r.curX[i] - r.preX[i];
        sumY += r.curY[i] - r.preY[i];
    }
}

}  // namespace

int32_t MatchCountTaken(const ImgMatchInfo& info) {
    const int32_t count = info.matchNum;  // a copy: the packed field may be misaligned
    // A negative count is treated like an empty pack, so callers can use the returned value
    // directly as a loop bound.
    if (info.matches == nullptr || count < 1) {
        return 0;
    }
    return std::min(count, kOrbMaxMatches);
}

// raw keeps the host's indices and holds each pair taken, dropped ones included, while out is
// packed without gaps. The same index therefore names different matches in the two records as soon
// as one pair has been dropped.
void ConvertReceivedMatchResult(_stb_header_t* stb, const ImgMatchInfo& info, OrbResult* raw, OrbResult* out) {
    const StbFrameInfo* n = StbFrameBack(stb, 0);
    // Elements 2 and 3 serve as the crop's width and height. They are divisors below: a zero makes
    // the converted coordinate infinite or NaN, which the open range tests then reject.
    const int32_t wc = n->ispCropWH[2];
    const int32_t hc = n->ispCropWH[3];
    const int32_t ws = n->srcWidth;
    const int32_t hs = n->srcHeight;
    const int32_t cw = info.orbCropWidth;
    const int32_t ch = info.orbCropHeight;
    const int32_t ow = info.orbWidth;
    const int32_t oh = info.orbHeight;
    // The match crop is taken as centred in the ISP crop; its x and y are not used.
    const int32_t offX = static_cast<int32_t>((static_cast<int64_t>(wc) - cw) / 2);
    // The subtraction is done in 64 bits so that it cannot overflow. Height 3000 with a match crop
    // of 2800 gives 100; a match crop larger than the ISP crop gives a negative offset.
    const int32_t offY = static_cast<int32_t>((static_cast<int64_t>(hc) - ch) / 2);
    const int32_t taken = MatchCountTaken(info);
    if (info.matches != nullptr && info.matchNum > kOrbMaxMatches) {
        EIS_LOGW("stb->k:%d, matchNum %d above the capacity %d, the first %d taken", stb->k, info.matchNum,
                 kOrbMaxMatches, kOrbMaxMatches);
    }
    // For an image of 480 rows the limit is 470: y 469.5 passes, 470 does not. With 10 rows or
    // fewer no y can be above 0 and below the limit, so all pairs are dropped.
    const float yLimit = static_cast<float>(static_cast<int64_t>(oh) - kMatchBottomMargin);
    const float fws = static_cast<float>(ws);
    const float fhs = static_cast<float>(hs);
    int32_t kept = 0;
#if defined(__SSE2__)
    // A match's (curX, curY, refX, refY) in the four lanes, each converted by ConvertCoord's operations in its order
    // and tested as InsideOpen tests it.
    const __m128 crop = _mm_setr_ps(static_cast<float>(cw), static_cast<float>(ch), static_cast<float>(cw),
                                    static_cast<float>(ch));
    const __m128 size = _mm_setr_ps(static_cast<float>(ow), static_cast<float>(oh), static_cast<float>(ow),
                                    static_cast<float>(oh));
    const __m128 offset = _mm_setr_ps(static_cast<float>(offX), static_cast<float>(offY), static_cast<float>(offX),
                                      static_cast<float>(offY));
    const __m128 source = _mm_setr_ps(static_cast<float>(ws), static_cast<float>(hs), static_cast<float>(ws),
                                      static_cast<float>(hs));
    const __m128 isp = _mm_setr_ps(static_cast<float>(wc), static_cast<float>(hc), static_cast<float>(wc),
                                   static_cast<float>(hc));
    const __m128 high = _mm_setr_ps(fws, fhs, fws, fhs);
    const __m128 yHigh = _mm_set1_ps(yLimit);
    const __m128 zero = _mm_setzero_ps();
    const ImgMatchPoint* const matches = info.matches;  // read once: the stores below could alias the record
    int32_t i = 0;
    {
        // Four matches a step, transposed: each coordinate of the four in one vector (the raw copy then four
        // stores), converted by the same operations lane by lane with that coordinate's constants; four kept
        // matches are stored whole, a step with a drop goes match by match in order.
        const __m128 cropX = _mm_set1_ps(static_cast<float>(cw));
        const __m128 cropY = _mm_set1_ps(static_cast<float>(ch));
        const __m128 sizeX = _mm_set1_ps(static_cast<float>(ow));
        const __m128 sizeY = _mm_set1_ps(static_cast<float>(oh));
        const __m128 offsetX = _mm_set1_ps(static_cast<float>(offX));
        const __m128 offsetY = _mm_set1_ps(static_cast<float>(offY));
        const __m128 sourceX = _mm_set1_ps(static_cast<float>(ws));
        const __m128 sourceY = _mm_set1_ps(static_cast<float>(hs));
        const __m128 ispX = _mm_set1_ps(static_cast<float>(wc));
        const __m128 ispY = _mm_set1_ps(static_cast<float>(hc));
        const __m128 highX = _mm_set1_ps(fws);
        const __m128 highY = _mm_set1_ps(fhs);
        auto convert = [](__m128 v, __m128 cropV, __m128 sizeV, __m128 offsetV, __m128 sourceV, __m128 ispV) {
            return _mm_div_ps(_mm_mul_ps(_mm_add_ps(_mm_div_ps(_mm_mul_ps(v, cropV), sizeV), offsetV), sourceV),
                              ispV);
        };
        auto insideOpen = [zero](__m128 v, __m128 highV) {
            return _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmplt_ps(v, highV));
        };
        // Only whole groups of four run here; with 10 matches, 0 to 7 go through this loop and 8
        // and 9 through the single-match loop below, which continues with the same i and kept.
        for (; i + 4 <= taken; i += 4) {
            const ImgMatchPoint* const m = matches + i;
            // Loads four floats starting at curX, which relies on curX, curY, refX and refY lying
            // next to each other in that order in ImgMatchPoint. Until the transpose, the four
            // variables hold matches 0 to 3 and not the coordinates they are named after.
            __m128 curX = _mm_loadu_ps(&m[0].curX);
            __m128 curY = _mm_loadu_ps(&m[1].curX);
            __m128 refX = _mm_loadu_ps(&m[2].curX);
            __m128 refY = _mm_loadu_ps(&m[3].curX);
            _MM_TRANSPOSE4_PS(curX, curY, refX, refY);
            // The raw copy is stored at i before any test, so the dumps and the logged raw mean
            // also see the pairs that are dropped.
            _mm_storeu_ps(raw->curX + i, curX);
            _mm_storeu_ps(raw->curY + i, curY);
            _mm_storeu_ps(raw->preX + i, refX);
            _mm_storeu_ps(raw->preY + i, refY);
            const __m128 cx = convert(curX, cropX, sizeX, offsetX, sourceX, ispX);
            const __m128 cy = convert(curY, cropY, sizeY, offsetY, sourceY, ispY);
            const __m128 px = convert(refX, cropX, sizeX, offsetX, sourceX, ispX);
            const __m128 py = convert(refY, cropY, sizeY, offsetY, sourceY, ispY);
            // x is tested only after conversion. y is tested twice: converted against the source
            // height, and unconverted against the bottom margin, which is defined in match-image
            // rows.
            const __m128 inside =
                _mm_and_ps(_mm_and_ps(_mm_and_ps(insideOpen(cx, highX), insideOpen(px, highX)),
                                      _mm_and_ps(insideOpen(cy, highY), insideOpen(py, highY))),
                           _mm_and_ps(insideOpen(curY, yHigh), insideOpen(refY, yHigh)));
            // Bit j stands for match j, the same numbering _mm_movemask_ps gives its lanes, so the
            // two masks can be combined directly.
            const int states = (m[0].state != 0 ? 1 : 0) | (m[1].state != 0 ? 2 : 0) | (m[2].state != 0 ? 4 : 0) |
                               (m[3].state != 0 ? 8 : 0);
            // If all four are inside but match 2 has state 0, this is 1111 & 1011 = 1011, and only
            // match 2 is dropped.
            const int keep = _mm_movemask_ps(inside) & states;
            // kept never runs ahead of i, so these four-wide stores end no later than the raw
            // stores made above for the same group.
            if (keep == 0xf) {
                _mm_storeu_ps(out->curX + kept, cx);
                _mm_storeu_ps(out->curY + kept, cy);
                _mm_storeu_ps(out->preX + kept, px);
                _mm_storeu_ps(out->preY + kept, py);
                kept += 4;
                continue;
            }
            // The first index is the coordinate and the second the match: lanes[2][1] is the
            // converted reference x of the group's second match.
            float lanes[4][4];
            _mm_storeu_ps(lanes[0], cx);
            _mm_storeu_ps(lanes[1], cy);
            _mm_storeu_ps(lanes[2], px);
            _mm_storeu_ps(lanes[3], py);
            for (int j = 0; j < 4; ++j) {
                // The shift binds tighter than the and, so this reads bit j. Going through j
                // upwards keeps the host's order in out, the same order the other two loops
                // produce.
                if ((keep >> j & 1) == 0) {
                    EIS_LOGD(SWITCH_FP, "delelte point,i:%d,oriPt:(%f,%f),(%f,%f),state:%d,eisPt:(%f,%f),(%f,%f)",
                             i + j, m[j].curX, m[j].curY, m[j].refX, m[j].refY, m[j].state, lanes[0][j], lanes[1][j],
                             lanes[2][j], lanes[3][j]);
                    continue;
                }
                out->curX[kept] = lanes[0][j];
                out->curY[kept] = lanes[1][j];
                out->preX[kept] = lanes[2][j];
                out->preY[kept] = lanes[3][j];
                ++kept;
            }
        }
    }
    for (; i < taken; ++i) {
        const ImgMatchPoint& m = matches[i];
        raw->curX[i] = m.curX;
        raw->curY[i] = m.curY;
        raw->preX[i] = m.refX;
        raw->preY[i] = m.refY;
        // Here one vector holds a single match, with x in lanes 0 and 2 and y in lanes 1 and 3.
        // The constants crop, size, offset, source and isp alternate in the same way.
        const __m128 v = _mm_loadu_ps(&m.curX);
        const __m128 c = _mm_div_ps(
            _mm_mul_ps(_mm_add_ps(_mm_div_ps(_mm_mul_ps(v, crop), size), offset), source), isp);
        const __m128 inside = _mm_and_ps(_mm_cmpgt_ps(c, zero), _mm_cmplt_ps(c, high));
        // Lanes 1 and 3 (curY, refY) against the match image's rows.
        const __m128 rows = _mm_and_ps(_mm_cmpgt_ps(v, zero), _mm_cmplt_ps(v, yHigh));
        // Mask 0xa is binary 1010, lanes 1 and 3. The x lanes of rows were compared with a row
        // limit and mean nothing, so they are masked out.
        const bool keep = m.state != 0 && _mm_movemask_ps(inside) == 0xf && (_mm_movemask_ps(rows) & 0xa) == 0xa;
        if (!keep) {
            // The switch is checked first so that the converted lanes are written to memory only
            // when the message is wanted.
            if (g_switch[SWITCH_FP] != 0) {
                float cv[4];
                _mm_storeu_ps(cv, c);
                EIS_LOGD(SWITCH_FP, "delelte point,i:%d,oriPt:(%f,%f),(%f,%f),state:%d,eisPt:(%f,%f),(%f,%f)", i,
                         m.curX, m.curY, m.refX, m.refY, m.state, cv[0], cv[1], cv[2], cv[3]);
            }
            continue;
        }
        // _mm_store_ss writes lane 0 only, so lanes 1, 2 and 3 are each moved down to lane 0
        // before their store.
        _mm_store_ss(&out->curX[kept], c);
        _mm_store_ss(&out->curY[kept], _mm_shuffle_ps(c, c, _MM_SHUFFLE(1, 1, 1, 1)));
        _mm_store_ss(&out->preX[kept], _mm_movehl_ps(c, c));
        _mm_store_ss(&out->preY[kept], _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 3, 3, 3)));
        ++kept;
    }
#else
    for (int32_t i = 0; i < taken; ++i) {
        const ImgMatchPoint& m = info.matches[i];
        raw->curX[i] = m.curX;
        raw->curY[i] = m.curY;
        raw->preX[i] = m.refX;
        raw->preY[i] = m.refY;
        const float cx = ConvertCoord(m.curX, cw, ow, offX, ws, wc);
        const float cy = ConvertCoord(m.curY, ch, oh, offY, hs, hc);
        const float px = ConvertCoord(m.refX, cw, ow, offX, ws, wc);
        const float py = ConvertCoord(m.refY, ch, oh, offY, hs, hc);
        // The same conditions as in the vector branch; a change to one of them has to be made in
        // the four-wide loop, the single-match loop and here.
        const bool keep = m.state != 0 && InsideOpen(m.refY, yLimit) && InsideOpen(m.curY, yLimit) &&
                          InsideOpen(cx, fws) && InsideOpen(px, fws) && InsideOpen(cy, fhs) && InsideOpen(py, fhs);
        if (!keep) {
            EIS_LOGD(SWITCH_FP, "delelte point,i:%d,oriPt:(%f,%f),(%f,%f),state:%d,eisPt:(%f,%f),(%f,%f)", i, m.curX,
                     m.curY, m.refX, m.refY, m.state, cx, cy, px, py);
            continue;
        }
        out->curX[kept] = cx;
        out->curY[kept] = cy;
        out->preX[kept] = px;
        out->preY[kept] = py;
        ++kept;
    }
#endif
    // The two counts differ by the number of dropped pairs: out counts the converted pairs kept,
    // raw all the pairs taken.
    out->matchedNum = kept;
    raw->matchedNum = taken;
    SetOrbHeader(out, wc, hc, ws, hs, cw, ch, ow, oh, offX, offY);
    SetOrbHeader(raw, wc, hc, ws, hs, cw, ch, ow, oh, offX, offY);
    if (g_switch[SWITCH_GENERAL] != 0) {
        double sumX = 0.0;
        double sumY = 0.0;
        // This mean is formed over the unconverted pairs, so the logged dx and dy are in
        // match-image pixels and not comparable with deltaX and deltaY.
        SumMotion(*raw, taken, sumX, sumY);
        // At least 1, so that a frame without pairs logs 0 and does not divide 0 by 0.
        const double count = static_cast<double>(std::max(taken, 1));
        EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, matchedNum:%d,dx:%lf, dy:%lf are valid.", stb->k, taken, sumX / count,
                 sumY / count);
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,zoomRatio:%f,CV points matchNum from %d select to %d,ispcropWH(%d,%d),orbCrop(%d,%d,%d,%d),"
                 "orbWH(%d,%d),offset(%d,%d)",
                 stb->k, n->zoomRatioVis, taken, kept, wc, hc, info.orbCropX, info.orbCropY, cw, ch, ow, oh, offX,
                 offY);
    }
}

void GetGyroWarpResult(_stb_header_t* stb, const OrbResult& src, OrbResult& dst, std::vector<int32_t>& flags) {
    const int32_t pairs = std::clamp(src.matchedNum, 0, kOrbMaxMatches);
    // Leaves dst and flags as they were, as the failed CreateWarpParam below does. The caller must
    // therefore set dst.matchedNum beforehand.
    if (pairs < 1) {
        return;
    }
    const StbFrameInfo* n = StbFrameBack(stb, 0);
    std::vector<std::vector<float>> rows(kStbGridRows, std::vector<float>(9, 1.0f));
    GetHomographyFrameRotReverse(stb, rows);
    WarpParam warp(0, kStbBlockFloats);
    if (!warp.CreateWarpParam()) {
        EIS_LOGD(SWITCH_GENERAL, "Fail to create warp param!");
        return;
    }
    WarpBlockGrids(n, rows, std::vector<float>(9, 0.0f), warp);
    std::vector<FeaturePoint> reference(static_cast<size_t>(pairs));
    for (int32_t i = 0; i < pairs; ++i) {
        reference[i] = FeaturePoint{src.preX[i], src.preY[i]};
    }
    // y starts at the invalid mark, so a point the warp does not write counts as not placed in the
    // test below.
    std::vector<FeaturePoint> warped(static_cast<size_t>(pairs), FeaturePoint{0.0f, kInvalidFeatureCoord});
    WarpPointsInGridBackward(n, warp, reference, warped);
    // resize gives 0 only to new elements, and the loop below sets ones without clearing any. A
    // caller that reuses the vector has to zero it first.
    flags.resize(static_cast<size_t>(pairs), 0);
    for (int32_t i = 0; i < pairs; ++i) {
        dst.preX[i] = src.preX[i];
        dst.preY[i] = src.preY[i];
        if (warped[i].x == kInvalidFeatureCoord || warped[i].y == kInvalidFeatureCoord) {
            flags[i] = 1;
            // A pair without a prediction keeps its measured current point, so dst stays index for
            // index in step with src.
            dst.curX[i] = src.curX[i];
            dst.curY[i] = src.curY[i];
            EIS_LOGD(SWITCH_FP, "stb->k:%d, i:%d, unvalid gyro warp:(%f,%f)", stb->k, i, warped[i].x, warped[i].y);
        } else {
            dst.curX[i] = warped[i].x;
            dst.curY[i] = warped[i].y;
        }
    }
    dst.matchedNum = src.matchedNum;
    // pairs is at least 1 here, so the middle index is valid; a single pair gives index 0.
    const int32_t mid = pairs / 2;
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d,front warp,idx:%d,points:(%f,%f),pointsOrb:(%f,%f),pointWarp:(%f,%f)", stb->k,
             mid, src.preX[mid], src.preY[mid], src.curX[mid], src.curY[mid], dst.curX[mid], dst.curY[mid]);
}

// The default MotionSums holds no sums of this frame. Its pairs must not equal a count of 5 or
// more, or its values would be taken as the sums.
void GetDeltaDiff(_stb_header_t* stb) { GetDeltaDiff(stb, MotionSums{}); }

void GetDeltaDiff(_stb_header_t* stb, const MotionSums& sums) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    const OrbResult& orb = n->orbResult;
    const int32_t count = std::clamp(orb.matchedNum, 0, kOrbMaxMatches);
    double sumX = 0.0;
    double sumY = 0.0;
    // Equal counts are the only check that the given sums belong to these pairs. Changing a pair
    // after the sums were formed, without changing the count, would give a stale mean.
    if (sums.pairs == count) {
        sumX = sums.x;
        sumY = sums.y;
    } else {
        SumMotion(orb, count, sumX, sumY);
    }
    // Five pairs with a summed x motion of 12.5 give deltaX 2.5. Below the minimum both are set to
    // 0, so no value from an earlier use of the record remains; the limit also rules out a
    // division by zero.
    if (count >= kDeltaMinMatches) {
        n->deltaX = static_cast<float>(sumX / count);
        n->deltaY = static_cast<float>(sumY / count);
    } else {
        n->deltaX = 0.0f;
        n->deltaY = 0.0f;
    }
    EIS_LOGD(SWITCH_GENERAL, "stb->k:%d, matchedNum:%d,dx:%lf, dy:%lf are valid.", stb->k, count,
             static_cast<double>(n->deltaX), static_cast<double>(n->deltaY));
}

void ReceiveImgMatchDataPack(_stb_header_t* stb) {
    StbFrameInfo* n = StbFrameBack(stb, 0);
    // The flag is raised only for the call in which k equals img_num and lowered again at the end,
    // so the dumps in between run with it set.
    if (stb->k == stb->img_num) {
        stb->ptsDumpHeaderPending = 1;
    }
    // Only the dumps read the unconverted pairs; left unfilled beyond the pairs taken.
    OrbResult raw;
    // Without a usable pack the raw dump below still receives this record, so its count has to be
    // 0.
    raw.matchedNum = 0;
    const ImgMatchDataPack* pack = stb->imMatchDataPackPtr;
    // Only the count is reset here; the sizes and offsets in orbResult are not rewritten. The
    // later steps still run, so the deltas are formed for such a frame as well.
    if (pack == nullptr || n->eis2dPause != 0 || pack->isValid == 0) {
        n->orbResult.matchedNum = 0;
    } else {
        ConvertReceivedMatchResult(stb, pack->matchInfo, &raw, &n->orbResult);
    }
    SaveCvpPts(stb, raw, kCvpRaw);
    // Must be taken before the filters shorten the list: with 100 converted pairs and 60 left at
    // the end, oriMatchNum stays 100.
    n->orbResult.oriMatchNum = n->orbResult.matchedNum;
    SaveCvpPts(stb, n->orbResult, kCvpConverted);
    n->oriMatchNum = n->orbResult.matchedNum;
    // Judged on the converted pairs, before either filter runs: 50 pairs set the mark, 51 do not.
    n->isPointLack = n->orbResult.matchedNum < kPointLackMatches ? 1 : 0;

    // The gyro prediction of the pairs feeds only its point dump: it is made while that dump is on.
    if (g_dump[kPointDumpSwitch] != 0) {
        OrbResult predicted;
        // GetGyroWarpResult can return without touching predicted, and the dump after it reads the
        // count.
        predicted.matchedNum = 0;
        std::vector<int32_t> flags(static_cast<size_t>(std::clamp(n->orbResult.matchedNum, 0, kOrbMaxMatches)), 0);
        GetGyroWarpResult(stb, n->orbResult, predicted, flags);
        SaveCvpPts(stb, predicted, kCvpGyroWarp);
    }
    // Frames before oisDelayNum skip this filter, and their pairs go to the statistical filter as
    // converted.
    if (stb->k >= stb->oisDelayNum) {
        FilterFrontPointsByRawRot(stb, n->orbResult);
        SaveCvpPts(stb, n->orbResult, kCvpFront);
    }
    // Read between the two filters for SaveDeltaDiff below. When the first filter was skipped it
    // equals the converted count.
    const int32_t frontSelectNum = n->orbResult.matchedNum;
    const int isSuccessRet = stb->k >= stb->oisDelayNum ? 0 : 1;
    EIS_LOGD(SWITCH_GENERAL, "[*]stb->k:%d, isFrontFilterOn:%d,isSuccessRet:%d,call std selection.", stb->k, 0,
             isSuccessRet);
    // The filters form the kept pairs' motion sums on the way where they can; the record is not changed before
    // the mean motion reads them.
    MotionSums sums;
    FilterOrbKPByStd(stb->k, n->orbResult, sums);
    if (g_switch[SWITCH_GENERAL] != 0) {
        // -1 marks a frame without a pack in the log.
        const int methodFlag = pack != nullptr ? pack->matchInfo.methodFlag : -1;
        const int isHandStatic = (n->pannStageX < 2 && n->pannStageY < 2) ? 1 : 0;
        EIS_LOGD(SWITCH_GENERAL,
                 "stb->k:%d,luxIdx:%d,isRansacOn:%d,isRansacSelected:%d,methodFlag:%d,oriMatchNum:%d,"
                 "ransacMatchNum:%d,finalMatchNum:%d,isPointLack:%d,isHandStatic:%d",
                 stb->k, n->luxIdx, stb->isRansacOn, stb->isRansacSelected, methodFlag, n->oriMatchNum, n->oriMatchNum,
                 n->orbResult.matchedNum, n->isPointLack, isHandStatic);
        for (size_t i = 0; i < stb->frontSelectList.size(); ++i) {
            const FrontSelectInfo& f = stb->frontSelectList[i];
            EIS_LOGD(SWITCH_GENERAL, "after, frontPtsVec[%zu].gyroValid:%d,meanCmpDistX:%f,meanCmpDistY:%f", i,
                     f.gyroValid, f.meanCmpDistX, f.meanCmpDistY);
        }
    }
    SaveCvpPts(stb, n->orbResult, kCvpStd);
    // No step lies between these two dumps, so both stages receive the same pairs.
    SaveCvpPts(stb, n->orbResult, kCvpFinal);
    GetDeltaDiff(stb, sums);
    // Has to follow GetDeltaDiff, which sets the deltaX and deltaY passed here.
    SaveDeltaDiff(stb, n->oriMatchNum, n->oriMatchNum, frontSelectNum, n->orbResult.matchedNum, n->deltaX, n->deltaY,
                  "EIS_evaPts_delta");
    if (stb->k == stb->img_num) {
        stb->ptsDumpHeaderPending = 0;
    }
}
