// Per-row motion as plain values: rolling-shutter row times, the sample-ring search with its weights, the
// OIS neighbour rule and the split of the crop pads between the 3-D and the 2-D correction.
#ifndef RUVOV3_CORE_EIS_EISROWMOTION_H
#define RUVOV3_CORE_EIS_EISROWMOTION_H

#include <cmath>
#include <cstdint>

#include "core/STBHeader.h"

constexpr int kSampleRingSize = 260;       // gyro rotations and OIS samples kept per stream
constexpr double kOisRowOffsetRate = 500;  // the OIS time offset is in units of 1/500 s
constexpr float kOisUsableSeconds = 0.1f;  // an OIS sample further from the row time is not used

// Row r of a frame is exposed at frame time + offset + (firstLineOffset + r x lineStride), seconds.
struct RowTiming {
    float firstLineOffset;
    float lineStride;
};

// exposureMs and rsMs in milliseconds; zoomArea the fraction of the sensor rows read. A grid of fewer than two
// rows, or a height below 1, has a stride of 0 (every row at the first line).
RowTiming ComputeRowTiming(int32_t srcHeight, int32_t cellExpV, int32_t rows, float exposureMs, float zoomArea,
                           float rsMs);

// Time of row r in seconds; the in-frame term is computed in float.
double RowExposureTime(double frameSec, double offset, const RowTiming& timing, int r);

// The pair of ring samples around a row time: the later c, the earlier a and the earlier's weight w.
struct RingPick {
    int a;
    int c;
    float w;
    bool found;  // false when the row time is not before the newest sample
};

// Weight of the earlier sample, (later - row) / (later - earlier) with the denominator in float, clamped to
// [0, 1]; a NaN gives 1.
float RingWeight(double laterT, double earlierT, double rowTime);

// Search of a ring of n samples, oldest first, whose entries carry a time t in seconds. cursor starts at 0 for
// a frame and only advances from row to row (rows come in increasing time).
template <typename Sample>
RingPick PickRingPair(const Sample* ring, int n, double rowTime, int* cursor) {
    RingPick pick{};
    int c = *cursor;
    if (c < 0) c = 0;
    if (c > n - 1) c = n - 1;
    while (c < n - 1 && !(ring[c].t > rowTime)) ++c;
    pick.found = ring[c].t > rowTime;
    pick.c = c;
    pick.a = pick.found ? (c > 0 ? c - 1 : 0) : n - 2;
    if (pick.a < 0) pick.a = 0;
    pick.w = RingWeight(ring[pick.c].t, ring[pick.a].t, rowTime);
    *cursor = c;
    return pick;
}

// OIS weights of the pair (a, c): a sample is usable within 0.1 s of the row time and from the sensor the
// stream held before. With no usable neighbour both weights are 0 and the row's shift is 0.
void OisPairWeights(double aT, int32_t aSensor, double cT, int32_t cSensor, double rowTime, int32_t sensorIdPre,
                    float w, float* wa, float* wc);

// Split of the crop pads (left, right, top, bottom). capOnly: a frame that is not super macro below the 2-D
// zoom threshold, whose 3-D pads are the capped pads alone.
struct PadSplit {
    int32_t pad3d[4];
    int32_t pad2d[4];
    bool pad2dWritten;
    int32_t is3dOnly;
    int32_t is2dOnly;
};
PadSplit SplitCropPads(const int32_t pads[4], int32_t srcWidth, bool capOnly, int32_t eis3dEnable, int32_t eis2dEnable);

// Row rotations of the frame oisDelayNum back from the rotation ring, the per-row history and the centre.
extern "C" void stackCurrentFrameRotationBlock_GridPosition(_stb_header_t* stb);
// Row OIS shifts of the frame oisDelayNum back (the newest while k < oisDelayNum); answers 0.
extern "C" int StackCurrentFrameBlockGridPositionOIS(_stb_header_t* stb);
// Folds the row OIS shifts into the row rotations while enableOis2Gyro is set.
extern "C" void StackCurrentFrameRotationBloackGridPositionXY2angle(_stb_header_t* stb);
// pad3d and pad2d of frame from its crop pads.
void CalcEISPadAssignment(_stb_header_t* stb, StbFrameInfo* frame);
// True with the vertical share of the ISP crop's offset for a super-macro frame of sensor 4 off centre.
bool IsNonConcentricISPCrop(const StbFrameInfo* frame, float& ratio);

#endif
