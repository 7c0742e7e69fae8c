// Stream creation and release helpers: buffers, per-start values, worker pool, interface frames.
#ifndef RUVOV3_CORE_EISINITRELEASE_H
#define RUVOV3_CORE_EISINITRELEASE_H

#include <ctime>

#include "core/STBHeader.h"

// Look-ahead the buffers hold: the step record keeps two slots per frame (img_num - oisDelayNum of 0 or 1).
constexpr int kStbMaxLookAhead = 1;

// Allocates the per-start buffers and sets the per-start values; a failed allocation clears initOK.
void InitializeHeader(_stb_header_t* stb, int imgNum, float gyroOffset, float unused, float focalLength, float rsTime,
                      float exposure, float minLensPos, float maxLensPos, float minLensPosCode, float maxLensPosCode);
// The stream's dump name "%d_%d_%d" of local's hour, minute and second (left as it is when local is null), then
// its grid dump file under that name.
void NameStreamDumps(_stb_header_t* stb, const std::tm* local);
// Per-start values of the record; also run by every start.
void InitializeHeaderValue(_stb_header_t* stb, int imgNum, float gyroOffset, float unused, float focalLength,
                           float rsTime, float exposure, float minLensPos, float maxLensPos, float minLensPosCode,
                           float maxLensPosCode, float resType);
// Frees every buffer that is set, clearing its pointer; accepts a partly built record.
void stb_header_release(_stb_header_t* stb);
// Frame ring, row matrices and row histories; 0 done, 1 allocation failed, -1 null stream.
int InitializeWarpParam(_stb_header_t* stb, int srcWidth, int srcHeight, int dstWidth, int dstHeight, int cameraId,
                        int sensorId);
void InitFunctionPtr(_stb_header_t* stb);
void SetDriverICType(_stb_header_t* stb, int type);
void InitDynamic2dParam(_stb_header_t* stb);
void InitEis20Param(_stb_header_t* stb);
void LoadStabIntensityConfigParam(_stb_header_t* stb, const STBHeaderNewParamTag* param);

// Worker pool of the stream.
int SubThreadInit(int threadNum, int* outThreadNum, void** threadPool);
int SubThreadRelease(void* pool);
// Returns when worker id has no unfinished job; 0 at once for a null pool.
int WaitForSubThreadDone(void* pool, SubThreadID id);

// Interface-frame slots.
int InitInterfaceFrame(int delayNum, InterfaceFrameBlock* block);
int UpdateInterfaceFrameInfo(InterfaceFrameBlock* block, int delayNum);
bool InterfaceFrameDelayOK(const _stb_header_t* stb);
// ORB job of the newest frame on the interface slot before the write index (nothing without a handle or with the
// frame's ORB off); 0, or RC_Error when the job could not start.
int OrbProcessSchedule(_stb_header_t* stb);
// Points the slot two before the write index at the handle's last finished result; UpdateOrbResult's code.
int UpdateOrbResultSchedule(_stb_header_t* stb);

// True for an even width and height of at least 64 each.
bool CheckResolutionValid(int width, int height);

#endif
