/* A camera host: create, start with the sample configuration files, ten telephoto frames with their gyro and OIS
 * samples, stop, destroy; any answer other than RC_OK fails it. Usage: ruvov3_example_host CONFIG_DIR */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "ruvov3.h"

/* Runs the engine's whole life cycle once, as a camera application would, and reports the outcome
   through its exit code. The allocator functions wrap the C heap and are handed to CreateAlgo in
   kAllocator. Check prints each bad answer and records it in g_failed, which ends the frame loop
   early but still lets stop and destroy run. Every frame fills fresh sample arrays, points the
   input record at them and reads the answer before the next frame reuses them. The exit code is 0
   on success, 1 on a bad answer and 2 on wrong usage. */
static void* Malloc(uint32_t size, const char* tag, zir_alloc_attr attr) { return (void)tag, (void)attr, malloc(size); }
static void Free(void* block, const char* tag, int32_t flag) { (void)tag, (void)flag, free(block); }
static zir_ibuf* Ibuf(void* block) { return (void)block, NULL; }
static const zir_algo_mem_allocator_t kAllocator = {Malloc, Free, Ibuf, NULL};
static int g_callerHandle, g_cropCallback, g_failed; /* the first two: any stable, non-null addresses */

static void Check(const char* what, ResultCode code) {
    if (code != RC_OK) fprintf(stderr, "%s answered %s\n", what, ResultCodeName(code));
    /* The flag is only ever raised, so a later good answer cannot hide an earlier failure. */
    g_failed |= code != RC_OK;
}

/* A camera of the sample files (position 0) and its OIS module; sensor 4000 x 3000 pixels. */
static CameraSensorConfig Camera(int32_t index, float baseZoom) {
    /* Members left out of the initializer are zero, among them the position. */
    return (CameraSensorConfig){.cameraIndex = index,
                                .lensType = 3,
                                .sensorWidth = 4000,
                                .sensorHeight = 3000,
                                .minZoomRate = 1,
                                .baseZoomRate = baseZoom,
                                .maxZoomRate = 10};
}
static OISSensorConfig Ois(int32_t index) {
    return (OISSensorConfig){.driveric = 5, .cameraIndex = index, .sampleInterval = 0.5f, .oisIndexMaxPeriod = 1234};
}

int main(int argc, char** argv) {
    /* The comma operator prints the usage text and then yields 2 as the return value. */
    if (argc != 2) return fprintf(stderr, "usage: %s CONFIG_DIR\n", argv[0]), 2;
    char algo[4096], pq[4096];
    snprintf(algo, sizeof algo, "%s/algo_config.xml", argv[1]);
    snprintf(pq, sizeof pq, "%s/param_pq.xml", argv[1]);

    /* The allocator and the two addresses have static storage, so they stay valid for the whole
       life of the engine. */
    VURAVACreateParam create = {.streamType = 1,
                                .allocator = &kAllocator,
                                .callerHandle = &g_callerHandle,
                                .dynamicCropCallBackFunc = &g_cropCallback};
    VURAVACreateResult createResult;
    VURAVAHandle* handle = NULL;
    Check("CreateAlgo", CreateAlgo(&handle, &create, sizeof create, &createResult, sizeof createResult));
    /* Returns directly, since without a successful creation there is nothing to stop or destroy. */
    if (g_failed) return 1;

    /* Index 2 main, 8 telephoto, 1 super macro. */
    const CameraSensorConfig cams[3] = {Camera(2, 1), Camera(8, 3), Camera(1, 1)};
    const OISSensorConfig ois[3] = {Ois(2), Ois(8), Ois(1)};
    const GyroSensorConfig gyro = {.gyroType = 1, .sampleInterval = 0.002f, .frequency = 500};
    const AccSensorConfig acc = {.accType = 1};
    const LaserSensorConfig laser = {.laserType = 1};
    const char* tnr = "tnr.xml"; /* printed only */
    /* curCamIndex has to name one of the cameras listed in cams, here the second. Each array
       member is pointer, element size and count, so the 3 must follow the sizes of cams and ois. */
    VURAVAStartParam start = {.algoType = 1,
                              .eisAlgo = algo,
                              .eisPQParameter = pq,
                              .mainCameraTNR = tnr,
                              .wideCameraTNR = tnr,
                              .teleCameraTNR = tnr,
                              .superTeleCameraTNR = tnr,
                              .curCamIndex = 8,
                              .imageColorSpace = 4,
                              .imageInOutSize = {4000, 3000, 3840, 2160},
                              .cameraSensorConfigs = {cams, sizeof cams[0], 3},
                              .oisSensorConfigs = {ois, sizeof ois[0], 3},
                              .gyroSensorConfigs = {&gyro, sizeof gyro, 1},
                              .accSensorConfigs = {&acc, sizeof acc, 1},
                              .laserSensorConfigs = {&laser, sizeof laser, 1},
                              .resolutionType = 1};
    VURAVAStartResult startResult;
    Check("StartAlgo", StartAlgo(handle, &start, sizeof start, &startResult, sizeof startResult));
    /* startResult is not initialised, so it is read only after StartAlgo has succeeded. */
    if (!g_failed) Check("StartAlgo's result record", startResult.result);

    static CalculateWarpInfoParam frame; /* records of kilobytes: kept off the stack */
    static CalculateWarpInfoResult result;
    static uint8_t tripodOut[32]; /* the engine writes its display mode at 0 and the output window at 16 */
    GyroData gyroSamples[17];
    OISData oisSamples[17];
    int valid = 0, n = 0;
    /* A failing frame is still counted, because n rises before the condition is tested again. When
       the start failed, n stays 0. */
    for (; n < 10 && !g_failed; ++n) {
        const int64_t frameNs = 1000000000LL + n * 33333333LL; /* 30 frames per second */
        memset(gyroSamples, 0, sizeof gyroSamples);
        memset(oisSamples, 0, sizeof oisSamples); /* the lens at rest */
        for (int s = 0; s < 17; ++s) {            /* 500 Hz over the frame period up to the frame; gyro rad/s */
            /* Sample 0 falls on the previous frame's time and sample 16 is 1,333,333 ns before
               this one, so times keep rising from frame to frame without overlap. */
            gyroSamples[s].timeStamp = oisSamples[s].timeStamp = frameNs - 33333333LL + s * 2000000LL;
            /* Cycles through -0.01, 0 and 0.01 rad/s, giving a small shake that averages to zero
               over three frames. */
            gyroSamples[s].x = 0.01 * (n % 3 - 1);
        }
        /* Clears what the previous frame left, so members not assigned below are zero. */
        memset(&frame, 0, sizeof frame);
        frame.warpInfoParam = (WarpInfoParam){.index = n + 1,
                                              .timeStamp = frameNs,
                                              .cameraIndex = 8,
                                              .frameRate = 30,
                                              .exposureTime = 10000 /* us */,
                                              .rollingShutterTime = 13 /* ms */,
                                              .zoomRate = 1,
                                              .baseCropRatio = 1,
                                              .srcWidth = 4000,
                                              .srcHeight = 3000,
                                              .dstWidth = 3840,
                                              .dstHeight = 2160,
                                              .ispInW = 4000,
                                              .ispInH = 3000,
                                              .ispCropRegion = {0, 0, 4000, 3000}};
        /* The packs hold pointers into the local arrays, which therefore must not change until
           CalculateWarpInfo returns. */
        frame.gyroDataPack = (GyroDataPack){1, gyroSamples, sizeof gyroSamples[0], 17};
        frame.oisDataPack = (OISDataPack){1, oisSamples, sizeof oisSamples[0], 17, .cameraIndex = 8};
        result.tripodEisOutInfo = tripodOut;
        Check("CalculateWarpInfo", CalculateWarpInfo(handle, &frame, sizeof frame, &result, sizeof result));
        /* The corners are checked only for a valid grid. A frame without one is not a failure; it
           is just missing from the second number printed at the end. */
        if (!g_failed && result.gridCalculateResult == 0) {
            Check("the window corners", result.warpCornersResult);
            ++valid;
        }
    }
    /* Reached after a failed start or frame as well, so the created engine is released on that
       path too. */
    Check("StopAlgo", StopAlgo(handle));
    Check("DestroyAlgo", DestroyAlgo(handle));
    printf("%d frames, %d with a valid grid%s\n", n, valid, g_failed ? "; failed" : "");
    return g_failed;
}
