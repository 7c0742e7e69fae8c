// Host entries of subject tracking: the camera application hands in its touch, rotation and crop input per frame
// and reads back the crop window and the subject box to draw. Order per frame: check, proceed, then (after the
// frame's step) the return entries; the proceed and return entries take records that passed the check.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGHOST_H
#define RUVOV3_CORE_TRACKING_TRACKINGHOST_H

#include <cstdint>

#include "ruvov3.h"

struct _stb_header_t;
struct StbFrameInfo;

constexpr uint8_t kObjectDetectionInfoSize = 16;  // size byte of a usable envelope
constexpr int32_t kTouchScaleMax = 1000;          // display touch points run 0..1000

// Values of returnType (and lastReturnUXType).
enum TrackingReturnType : int32_t {
    TRACKING_RETURN_TRACKED = 1,       // tracked subject box
    TRACKING_RETURN_CANDIDATE = 2,     // candidate box
    TRACKING_RETURN_NONE_IDLE = 3,     // no box while not tracking
    TRACKING_RETURN_NONE_TRACKING = 4  // no box while tracking
};

// 1 when the envelope is usable; its input is normalised in place (push-pull mode 0 or 1, rotation a quarter
// turn, touch point on the 0..1000 scale).
int CheckObjectDetectionInfoValid(_stb_header_t* stb, ObjectDetectionInfoTag& info);
// Takes the frame's input; frame is the record whose tracked flag decides a touch-in. Refused (one error line)
// without a TrackingParam or before odInfoLoadSuccess is set.
void ProceedDataForTracking(_stb_header_t* stb, ObjectDetectionInfoTag info, StbFrameInfo* frame);
// Crop window of the delivered frame, held inside the source image.
void ReturnCropInfoForUX(_stb_header_t* stb, ObjectDetectionInfoTag* info);
// Subject box of the delivered frame with its returnType; answers 0.
int ReturnTrackingDataForUX(_stb_header_t* stb, ObjectDetectionInfoTag* info);

// Moon-scene variants: the touch point is in source pixels of the newest frame.
int CheckObjectDetectionInfoValidMoon(_stb_header_t* stb, TrackingInputPara* inTrackInfo);
void ProceedDataForTrackingMoon(_stb_header_t* stb, TrackingInputPara* inTrackInfo);
// Answers 0; -1 when refused (no TrackingParam).
int ReturnTrackingDataForUXMoon(_stb_header_t* stb, BodyInfoPara* outTrackInfo);

#endif
