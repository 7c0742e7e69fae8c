// The 384-byte parameter record of the stream constructor, as the start fills it.
#ifndef RUVOV3_CORE_STBHEADERNEWPARAM_H
#define RUVOV3_CORE_STBHEADERNEWPARAM_H

#include <cstddef>
#include <cstdint>

#include "ruvov3.h"

#pragma pack(push, 1)
// Offsets in bytes; fields the start does not write stay 0.
struct STBHeaderNewParamTag {
    float gyroOffset;                           // 0: initial gyro offset, gyro sample periods
    int32_t img_num;                            // 4: look-ahead frames, 0 through the entries
    int32_t frameWidth;                         // 8: source size, pixels
    int32_t frameHeight;                        // 12: pixels
    int32_t outWidth;                           // 16: destination size, pixels
    int32_t outHeight;                          // 20: pixels
    float rs_time;                              // 24: rolling-shutter time, ms
    float focal_length;                         // 28: pixels
    float exposure_time;                        // 32: ms
    float reserved36;                           // 36: read by nothing
    float minLensPos;                           // 40: autofocus limits of the start camera, mm
    float maxLensPos;                           // 44: mm
    float minLensPosCode;                       // 48: lens driver steps
    float maxLensPosCode;                       // 52: lens driver steps
    const zir_algo_mem_allocator_t* allocator;  // 56: the handle's copy of the host allocator
    int32_t tnrFlag;                            // 64
    int32_t isStrideFixed;                      // 68: 1
    int32_t cameraId;                           // 72: camera position of the first camera
    int32_t sensorId;                           // 76: camera index of the first camera
    int32_t warpInMainThread;                   // 80: read by nothing
    int32_t productID;                          // 84
    int32_t reserved88;                         // 88: 20, read by nothing
    int32_t oisAxisSwapFlag;                    // 92: printed only
    uint32_t warpPlatform;                      // 96: 0 invalid, 1 CPU, 2 ISP, 3 OpenCL, 4 OpenGL
    uint8_t reserved100[4];                     // 100
    float teleBaseZoomRatio;                    // 104
    int32_t reserved108;                        // 108
    float tele2BaseZoomRatio;                   // 112
    uint8_t reserved116[4];                     // 116
    void* callerHandle;                         // 120: must not be null
    void* reservedParamA;                       // 128: read by nothing
    uint8_t reserved136[4];                     // 136
    int32_t orbImageMaxWidthCap;                // 140: pixels
    int32_t orbImageMaxHeightCap;               // 144: pixels
    uint8_t reserved148[16];                    // 148
    float forceSwitchTele;                      // 164
    float oisAxisAngle;                         // 168: degrees
    uint8_t reserved172[4];                     // 172
    int32_t cameraScene;                        // 176
    int32_t teleOisIndexMaxPeriod;              // 180: kept, read by nothing
    int32_t mainLensType;                       // 184: printed only
    int32_t frameFormat;                        // 188: 4 is UYVY
    int32_t streamType;                         // 192
    uint8_t reserved196[4];                     // 196
    int32_t enableRansac;                       // 200
    int32_t enableORC;                          // 204
    int32_t enableFrontFilter;                  // 208
    int32_t enableITS;                          // 212
    int32_t resType;                            // 216
    float gyroFrequency;                        // 220: Hz
    void* reservedParamB;                       // 224: read by nothing
    int32_t warpRestrictEnable;                 // 232
    int32_t widthRestrictMax;                   // 236: pixels
    int32_t heightRestrictMax;                  // 240: pixels
    float reserved244;                          // 244: 8.333, read by nothing
    int32_t enableOis2Gyro;                     // 248
    float zoomRatioSmoRegion[2];                // 252: start, end
    float enable2dZoomRatio;                    // 260
    uint8_t eisNormalEnable;                    // 264
    uint8_t reserved265[3];                     // 265
    int32_t eisMacroEnable;                     // 268
    int32_t usingRealOisData;                   // 272
    int32_t enableRSC;                          // 276
    int32_t enableControlStabIntensity;         // 280
    float intensityMaxX;                        // 284
    float intensityMaxY;                        // 288
    float intensityMinX;                        // 292
    float intensityMinY;                        // 296
    float linearFirstStep;                      // 300
    float linearSecondStep;                     // 304
    int32_t trackingEnable;                     // 308: 0 through the entries
    float startZoomRatio;                       // 312
    int32_t ux_show_scence;                     // 316
    int32_t window_size;                        // 320
    int32_t track_ok_size;                      // 324
    int32_t smo_ok_size;                        // 328
    int32_t in_ok_size;                         // 332
    int32_t out_ok_size;                        // 336
    int32_t in_step;                            // 340
    int32_t out_step;                           // 344
    float qptPadding;                           // 348
    float qptWqrX;                              // 352
    float qptWqrY;                              // 356
    float baseWqr;                              // 360
    float qptWq1;                               // 364
    float qptWq2;                               // 368
    float qptWq3;                               // 372
    int32_t meanFeatrueThresh;                  // 376
    float stdFactor;                            // 380
};
#pragma pack(pop)

static_assert(sizeof(STBHeaderNewParamTag) == 384, "STBHeaderNewParamTag is 384 bytes");
static_assert(offsetof(STBHeaderNewParamTag, allocator) == 56, "allocator at 56");
static_assert(offsetof(STBHeaderNewParamTag, warpPlatform) == 96, "warpPlatform at 96");
static_assert(offsetof(STBHeaderNewParamTag, teleBaseZoomRatio) == 104, "teleBaseZoomRatio at 104");
static_assert(offsetof(STBHeaderNewParamTag, callerHandle) == 120, "callerHandle at 120");
static_assert(offsetof(STBHeaderNewParamTag, forceSwitchTele) == 164, "forceSwitchTele at 164");
static_assert(offsetof(STBHeaderNewParamTag, cameraScene) == 176, "cameraScene at 176");
static_assert(offsetof(STBHeaderNewParamTag, gyroFrequency) == 220, "gyroFrequency at 220");
static_assert(offsetof(STBHeaderNewParamTag, reservedParamB) == 224, "reservedParamB at 224");
static_assert(offsetof(STBHeaderNewParamTag, eisNormalEnable) == 264, "eisNormalEnable at 264");
static_assert(offsetof(STBHeaderNewParamTag, eisMacroEnable) == 268, "eisMacroEnable at 268");
static_assert(offsetof(STBHeaderNewParamTag, trackingEnable) == 308, "trackingEnable at 308");
static_assert(offsetof(STBHeaderNewParamTag, qptPadding) == 348, "qptPadding at 348");
static_assert(offsetof(STBHeaderNewParamTag, meanFeatrueThresh) == 376, "meanFeatrueThresh at 376");

#endif
