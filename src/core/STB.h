// Stream lifecycle of the stb layer as the C interface calls it.
#ifndef RUVOV3_CORE_STB_H
#define RUVOV3_CORE_STB_H

#include <cstdint>
#include <ctime>

#include "core/STBHeaderNewParam.h"

// State record of one started stream.
struct _stb_header_t;

// The new stream, or null when the record is refused or the stream cannot be built.
_stb_header_t* stb_header_new(STBHeaderNewParamTag* param, uint64_t paramSize);
// Per-start defaults; unused has no effect.
void stb_header_initialize(_stb_header_t* stb, int imgNum, int resType, float gyroOffset, float rsTime,
                           float focalLength, float exposure, float unused, float minLensPos, float maxLensPos,
                           float minLensPosCode, float maxLensPosCode);
// Waits for the stream's workers; the result of the last wait.
int stb_header_stop(_stb_header_t* stb);
// Releases the stream and everything it owns.
void stb_header_destroy(_stb_header_t* stb);

// Opens the offline log "<dump folder><hour>_<minute>_<second>_d0_EIS_debug.log" of local (the stamp empty when
// local is null) for appending; an open log stays. True when the log is open for this caller.
bool OpenOfflineLog(const std::tm* local);

#endif
