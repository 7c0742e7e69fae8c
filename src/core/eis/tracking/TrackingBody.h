// Subject-detection record of one frame, as the tracking library reports it.
#ifndef RUVOV3_CORE_EIS_TRACKING_TRACKINGBODY_H
#define RUVOV3_CORE_EIS_TRACKING_TRACKINGBODY_H

#include <cstdint>

constexpr int kTrackingMaxBodies = 10;

struct TrackingBodyBox {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t id;
    uint8_t isTracked;
};

struct TrackingBodyInfoStuct {
    double bboxCenterX;  // reference point of the hero box, source pixels
    double bboxCenterY;
    int32_t srcWidth;
    int32_t srcHeight;
    int32_t dstWidth;  // output (crop) size
    int32_t dstHeight;
    int32_t bodyNum;  // valid entries of bodies
    TrackingBodyBox bodies[kTrackingMaxBodies];
    double fovCropX;  // corner of the library's field-of-view crop
    double fovCropY;
    TrackingBodyBox hero;  // the chosen body; isTracked 1 while the library tracks it
    int32_t humanShiftX;
    int32_t humanShiftY;
    uint8_t isTouch;
    int32_t pointX;  // touch point
    int32_t pointY;
    int32_t isValid;   // stage-window validity
    int32_t rotation;  // degrees
};

#endif
