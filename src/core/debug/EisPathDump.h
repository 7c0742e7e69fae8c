// CSV writers of the path-smoothing and match-filtering stages.
#ifndef RUVOV3_CORE_DEBUG_EISPATHDUMP_H
#define RUVOV3_CORE_DEBUG_EISPATHDUMP_H

#include <vector>

struct _stb_header_t;

void SaveMoonModeTrans(_stb_header_t* stb, int isStaicEnough, int isPannMode, int isTouchMode, int preStage,
                       int curStage);
// Taken in the order X, X, Y, Y; printed in the order of the header (motion x, motion y, smooth x, smooth y).
void SaveSmoothDirect(_stb_header_t* stb, int motionDirectX, int smoDirectX, int motionDirectY, int smoDirectY,
                      bool isSameDirectX, bool isSameDirectY);
// delta: [0] x, [1] y.
void SaveDeltaTrans(_stb_header_t* stb, std::vector<double> delta);
void SaveGyroWarpStd(_stb_header_t* stb, float meanGyroDistX, float meanGyroDistY, float stdGyroDistX,
                     float stdGyroDistY, float meanFlowDistX, float meanFlowDistY, float stdFlowDistX,
                     float stdFlowDistY);

#endif
