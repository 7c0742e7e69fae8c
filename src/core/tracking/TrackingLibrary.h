// Records exchanged with the external tracking library (native alignment, layouts pinned below) and the two job
// records of a stream: tracker creation on worker 2 and subject detection on worker 1.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGLIBRARY_H
#define RUVOV3_CORE_TRACKING_TRACKINGLIBRARY_H

#include <cstddef>
#include <cstdint>

#include "core/tracking/TrackingParam.h"
#include "ruvov3.h"

struct StbFrameInfo;

// The library is opened by file name (the loader's search path decides where it comes from).
constexpr const char* kTrackingLibraryName = "davivEdediRevAvav.so";
constexpr const char* kTrackingCreateEntry = "ZoRudezIvurodEveCreat";
constexpr const char* kTrackingProcessEntry = "ZoRudezIvurodEveProcess";
constexpr const char* kTrackingDestroyEntry = "ZoRudezIvurodEveDestory";
// Configuration file name handed to the library at creation.
constexpr char kTrackingCreateXmlName[] = "/chip_prod/etc/camera/smartTracking/tele_track_config.xml";
constexpr int kTrackingBodySlots = 10;  // bodies of one library answer
constexpr int kTrackingProcessFailed = -1;

// Create parameters (40 bytes).
struct ZoRudezIvurodEveCreatPara {
    uint32_t frameWidth;  // stream input size
    uint32_t frameHeight;
    uint32_t dstOutWidth;  // stream output size
    uint32_t dstOutHeight;
    int32_t img_num;
    int32_t cameraId;
    char* xml_name;                       // writable copy of kTrackingCreateXmlName
    zir_algo_mem_allocator_t* allocator;  // the stream's copy of the host allocator record
};

struct ZoRudezIvurodEveRect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
};

// Output window the library may work in; note the height before the width.
struct ZoRudezIvurodEveValidRect {
    int32_t x;
    int32_t y;
    int32_t height;
    int32_t width;
};

// One body of an answer (24 bytes).
struct ZoRudezIvurodEveBody {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
    int32_t id;
    uint8_t isTracked;
    uint8_t reserved21[3];
};

// Output part of the process record, filled by the library (336 bytes).
struct ZoRudezIvurodEveOutput {
    int32_t dstOutWidth;
    int32_t dstOutHeight;
    int32_t padWidth;  // logged only
    int32_t padHeight;
    int32_t humanShiftX;
    int32_t humanShiftY;
    int32_t pushAndpullDone;  // logged only
    int32_t bodyNum;          // as the library reports it: may exceed the slots
    ZoRudezIvurodEveBody bodyInfo[kTrackingBodySlots];
    ZoRudezIvurodEveRect FovCropInfo;
    ZoRudezIvurodEveRect trackRoi;  // logged only
    uint8_t reserved304[32];
};

// Per-frame process record (560 bytes): the input part up to 224, then the library's output part.
struct ZoRudezIvurodEveProcessPara {
    void* image;  // the interface frame's buffer
    int32_t dataFormat;
    int32_t width;
    int32_t height;
    int32_t stride;
    int32_t rotation;  // degrees
    int32_t lastTime;
    int32_t pushPullMode;
    float zoomRatio;
    uint8_t isPTZConnected;
    uint8_t reserved41[3];
    ZoRudezIvurodEveRect inputCropPara[2];
    uint8_t reserved76[4];  // not written
    ZoRudezIvurodEveValidRect validRect;
    int64_t timestamp;
    TouchPoint point;
    int32_t curFPS;
    uint8_t isTouch;
    uint8_t reserved117[3];
    double stabMotion[9];  // corner motion of the output window, entries 0 to 7
    uint8_t reserved192[32];
    ZoRudezIvurodEveOutput output;
};

// Tracker creation job of worker 2.
struct TrackerCreateJob {
    ZoRudezIvurodEveCreateFunc createFunc;
    ZoRudezIvurodEveCreatPara para;
    char xmlName[sizeof(kTrackingCreateXmlName)];  // what para.xml_name points at
    uint8_t isCreateSuccess;                       // written by worker 2
    void** objectDetectHanle;                      // where the library writes the tracker handle
};

// Detection job of worker 1: written by the host thread only while worker 1 is idle.
struct BboxThreadParam {
    ZoRudezIvurodEveProcessFunc processFunc;
    void* out;  // the host's pass-through pointer
    ZoRudezIvurodEveProcessPara processPara;
    void* objectDetectHanle;
    StbFrameInfo* frame;  // the newest frame when the job was started; its body records receive the answer
};

static_assert(sizeof(ZoRudezIvurodEveCreatPara) == 40, "ZoRudezIvurodEveCreatPara is 40 bytes");
static_assert(offsetof(ZoRudezIvurodEveCreatPara, img_num) == 16, "img_num at 16");
static_assert(offsetof(ZoRudezIvurodEveCreatPara, cameraId) == 20, "cameraId at 20");
static_assert(offsetof(ZoRudezIvurodEveCreatPara, xml_name) == 24, "xml_name at 24");
static_assert(offsetof(ZoRudezIvurodEveCreatPara, allocator) == 32, "allocator at 32");
static_assert(sizeof(ZoRudezIvurodEveBody) == 24, "a body is 24 bytes");
static_assert(offsetof(ZoRudezIvurodEveBody, isTracked) == 20, "isTracked at 20");
static_assert(sizeof(ZoRudezIvurodEveOutput) == 336, "ZoRudezIvurodEveOutput is 336 bytes");
static_assert(sizeof(ZoRudezIvurodEveProcessPara) == 560, "ZoRudezIvurodEveProcessPara is 560 bytes");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, dataFormat) == 8, "dataFormat at 8");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, rotation) == 24, "rotation at 24");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, pushPullMode) == 32, "pushPullMode at 32");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, zoomRatio) == 36, "zoomRatio at 36");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, isPTZConnected) == 40, "isPTZConnected at 40");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, inputCropPara) == 44, "inputCropPara at 44");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, validRect) == 80, "validRect at 80");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, timestamp) == 96, "timestamp at 96");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, point) == 104, "touch point at 104");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, curFPS) == 112, "curFPS at 112");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, isTouch) == 116, "isTouch at 116");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, stabMotion) == 120, "stabMotion at 120");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output) == 224, "output part at 224");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output.humanShiftX) == 240, "humanShiftX at 240");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output.bodyNum) == 252, "bodyNum at 252");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output.bodyInfo) == 256, "bodyInfo at 256");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output.FovCropInfo) == 496, "FovCropInfo at 496");
static_assert(offsetof(ZoRudezIvurodEveProcessPara, output.trackRoi) == 512, "trackRoi at 512");

#endif
