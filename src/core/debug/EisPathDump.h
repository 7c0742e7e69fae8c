// CSV writers of the path-smoothing and match-filtering stages.
#ifndef RUVOV3_CORE_DEBUG_EISPATHDUMP_H
#define RUVOV3_CORE_DEBUG_EISPATHDUMP_H

#include <vector>

struct _stb_header_t;
struct EisPathHandleInfoTag;
class FrameFeatureInfo;
class QptParam;

// Element 6 (the newest frame) of the handle's rotation and OIS windows; no row when a window holds no data.
void SaveQprEmuParams(_stb_header_t* stb, EisPathHandleInfoTag* handle);
void save_qpr_curve(_stb_header_t* stb, EisPathHandleInfoTag* handle, float rawRotX, float rawRotY, float rawRotZ,
                    float refRotX, float refRotY, float refRotZ, float smo20RotX, float smo20RotY, float smo20RotZ,
                    double smoRotX, double smoRotY, double smoRotZ, double wx, double wy, double wz);
// Entry nB of the translation windows against the crop-offset path; no row when a window lacks the entry.
void save_doc_curve(_stb_header_t* stb, QptParam* qpt, float glClipX, float glClipY, float padXMax, float padXMin,
                    float padYMax, float padYMin);
void Save3DWarp(_stb_header_t* stb, FrameFeatureInfo& info, QptParam* qpt);

void SaveMoonModeTrans(_stb_header_t* stb, int isStaicEnough, int isPannMode, int isTouchMode, int preStage,
                       int curStage);
// Taken in the order X, X, Y, Y; printed in the order of the header (motion x, motion y, smooth x, smooth y).
void SaveSmoothDirect(_stb_header_t* stb, int motionDirectX, int smoDirectX, int motionDirectY, int smoDirectY,
                      bool isSameDirectX, bool isSameDirectY);
// delta: [0] x, [1] y.
void SaveDeltaTrans(_stb_header_t* stb, const std::vector<double>& delta);
void SaveGyroWarpStd(_stb_header_t* stb, float meanGyroDistX, float meanGyroDistY, float stdGyroDistX,
                     float stdGyroDistY, float meanFlowDistX, float meanFlowDistY, float stdFlowDistX,
                     float stdFlowDistY);

#endif
