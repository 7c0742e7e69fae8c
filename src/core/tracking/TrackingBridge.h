// Bridge to the external tracking library: binding its entries, tracker creation on worker 2, the
// per-frame detection job on worker 1 and the intake of its answer into the frame's body records.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGBRIDGE_H
#define RUVOV3_CORE_TRACKING_TRACKINGBRIDGE_H

#include <cstdint>

#include "core/STBHeader.h"
#include "core/tracking/TrackingEnable.h"
#include "core/tracking/TrackingLibrary.h"
#include "core/tracking/TrackingParam.h"
#include "ruvov3.h"

constexpr float kTrackingRefRatioAlong = 0.4f;  // reference point from the head end along the body
constexpr float kTrackingRefRatioAcross = 0.5f;

extern "C" {
// Tracking set-up of a new stream whose creation record enables tracking: the tracking state, the library, its
// entries and the tracker creation job. No failure fails the stream; each is logged and answers false.
bool TrackingSetupForStream(_stb_header_t* stb, const STBHeaderNewParamTag* param);

// Binds the three entries in order, storing each lookup; 1 when all were found, 0 at the first missing one.
int TestSmartCameraMovFuncExists(_stb_header_t* stb);
void InitTrackingCreatePara(ZoRudezIvurodEveCreatPara* para, _stb_header_t* stb, unsigned frameWidth,
                            unsigned frameHeight, unsigned dstOutWidth, unsigned dstOutHeight);
// Fills the creation job and starts it on worker 2; the start's result.
int TrackerCreateProcess(_stb_header_t* stb, unsigned frameWidth, unsigned frameHeight, unsigned dstOutWidth,
                         unsigned dstOutHeight);
void TrackerCreateSubthreadProc(TrackerCreateJob* job);
// Destroys the tracker and unloads the library; 0 without a library, else the unload's result.
int TrackerDestoryAll(TrackingParam* param);

// Waits for the detection job and answers the wait's result.
int WaitAndGetLastTrackerBbox(_stb_header_t* stb);
// Clears the newest frame's body records and starts its detection job.
ResultCode GetBboxProcessSchedule(_stb_header_t* stb);
// RC_OK when the detection job of the newest frame was started, RC_Error when it was not.
ResultCode BboxDetectProcess(_stb_header_t* stb);
void TrackingSubthreadProc(BboxThreadParam* job);
void UpdateLatestBboxInfoThread(const BboxThreadParam* job, int unused);
// Hero choice and reference point of an answer into the frame's records.
void SetBBoxDetectResult(const ZoRudezIvurodEveProcessPara* para, int oriBodyNum, TrackingBodyInfoStuct* bboxInfo,
                         TrackingBodyInfoStuct* bboxOriInfo, TrackingBodyInfoStuct* bboxSmoInfo,
                         TrackingBodyInfoStuct* bbox3dInfo);
void UpdateProcessInputBaseParam(_stb_header_t* stb, ZoRudezIvurodEveProcessPara* para, StbFrameInfo* frame);
void UpdateProcessInputGetParam(_stb_header_t* stb, ZoRudezIvurodEveProcessPara* para, StbFrameInfo* frame);
void InitTrackingBodyInfo(TrackingBodyInfoStuct* info, int srcWidth, int srcHeight, int dstWidth, int dstHeight);
// Motion of the output window's four corners under the first row homographies, into stabMotion 0 to 7.
void GetDstConnerDiff(_stb_header_t* stb, StbFrameInfo* frame, ZoRudezIvurodEveProcessPara* para);
void getConnerDiff(_stb_header_t* stb, double rowHeight, int rowCount, TouchPoint corner, double* diffX, double* diffY);
// The reference-point rule by rotation: kept width and height (in place) and the centre.
void GetAdjustBboxPosition(const ZoRudezIvurodEveProcessPara* para, int index, int rotation, int x, int y, int* width,
                           int* height, double* centerX, double* centerY);
// Writes the hero box and centre into three body records.
void SetBboxInfo(uint8_t isTracked, int id, int x, int y, int width, int height, double centerX, double centerY,
                 TrackingBodyInfoStuct* first, TrackingBodyInfoStuct* second, TrackingBodyInfoStuct* third);
}

#endif
