// Per-frame setters of the stb layer: frame description, calibration, OIS parameters, sensor zoom rates,
// gyro and OIS sample packs, autofocus and the other sensors.
#ifndef RUVOV3_CORE_STBFRAMESETTERS_H
#define RUVOV3_CORE_STBFRAMESETTERS_H

#include <cstdint>

#include "core/EisFrameInfo.h"
#include "core/STBHeader.h"
#include "ruvov3.h"

// New ring entry, zoom factor and grid configuration. 0 done, 1 bypass or no stream, -1 invalid source size.
int StbSetFrameInfo(_stb_header_t* stb, const EisFrameInfo* info, unsigned flag, int64_t timeNs, int superMacro,
                    const BufferInfo* buffer);
// Width and height share of the ISP crop in the ISP input, each limited to 0.001 .. 1. Answers 0.
int CalcZoomFactorFromISPCrop(const StbFrameInfo* frame, float zoomRatioCurVis, float* widthFactor,
                              float* heightFactor);
void StbSetCalibrateInfo(_stb_header_t* stb, int cameraId, int sensorId, const void* unused, int fps, int dynamicFPS,
                         int luxIdx, int exposureTime, float zoomRatio, float rsTime, float gyroOffset,
                         float xmlFocalLength);
void StbSetOisXmlPara(_stb_header_t* stb, int oisAxisAngle, unsigned driverICType, float oisOffset, float extrapX,
                      float extrapY, double orcRatio);
// 0, or RC_Error when the stream, the record or its entries are null.
int StbUpdateSensorZoomRate(_stb_header_t* stb, const SensorCfgInfo* config);
// Integrates the pack's samples newer than the last one taken into the rotation ring. Answers 0.
int StbUpdateGyroData(_stb_header_t* stb, const GyroData* samples, unsigned count, int64_t frameTimeNs);
// Takes the pack's samples up to 20 ms after the frame's exposure into the OIS ring. Answers 0.
int StbUpdateOISData(_stb_header_t* stb, const OISData* samples, unsigned count, unsigned valid, double frameTime);
void stb_sensor_update(_stb_header_t* stb, const double* values, unsigned count, int64_t time, unsigned type);
void stb_laserAFChanged(_stb_header_t* stb, int distance);
void stb_set_auto_focus_limits(_stb_header_t* stb, const void* limits);
// 0, or -1 when the stream is null or not initialised.
int StbUpdateAfParams(_stb_header_t* stb, float minLensPos, float maxLensPos, float minLensPosCode,
                      float maxLensPosCode);
void stb_set_zoom_correction_switch(_stb_header_t* stb, bool on);
void stb_set_auto_focus_info(_stb_header_t* stb, int afStartCode, int afEndCode, int afStartTime, int afCostTime);

// Samples the per-frame entry may hand on from a host pack: 0 for a pack that is not valid, has no samples, a
// wrong element size or a count below 1; never more than the pack holds.
unsigned UsableGyroSampleCount(const GyroDataPack& pack);
unsigned UsableOisSampleCount(const OISDataPack& pack);

#endif
