// Scene judgements of the 2-D path and its stage machine: MOON_OUT (ordinary hand-held smoothing) and
// MOON_STATIC (a still camera on a far static subject, path nearly locked), with the touch-driven power mode.
#ifndef RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_SCENESTRATEGY_H
#define RUVOV3_CORE_EIS_CAMERA_PATH_SOURCE_SCENESTRATEGY_H

#include <cstdint>
#include <vector>

#include "core/STBHeader.h"
#include "core/eis/QptParam.h"

constexpr int MOON_OUT = 5;
constexpr int MOON_STATIC = 6;
constexpr int TOUCH_IN = 1;
constexpr int TOUCH_OUT = 2;

// Advances the newest frame's moonStage; runs first in the translation step.
void MoonStageTrans(_stb_header_t* stb, QptParam* qpt);
// Matching quality of the newest frame and over the 7 newest frames: frameCVBad, isCVBad, isCVNotWork,
// isCVSupportsIn.
void JudgeCVFailed(_stb_header_t* stb, int unused1, int unused2, Dynamic2dParam* moonParam);
// Panning by image (range of the accumulated path over the last 20 frames) or by gyro; pushes onto isPannQueue.
void JudgePannMode(int k, const StbFrameInfo* newest, const std::vector<std::vector<double>>& accum,
                   const std::vector<std::vector<double>>& delta, std::vector<int32_t>& isPannQueue);
// isInstantStatic and isMoveFast from the range of the window's accumulated path.
void JudgeInstantStatic(_stb_header_t* stb, QptParam* qpt, int32_t motionMode, int32_t isSuperMarco, int32_t preStage);
// Static over the last 25 (35 from a zoom of 25) frames with no pan in the last 10; never before frame 41.
void JudgeStatic(_stb_header_t* stb, int unused, const std::vector<int32_t>& isStatic,
                 const std::vector<int32_t>& isPann, bool& isStaticEnough);
// The stage transition and the power-mode overlay.
void GetTransMoonState(_stb_header_t* stb, const StbFrameInfo* newest, Dynamic2dParam* moonParam, int isStaticEnough,
                       bool isPann, int preStage, int& curStage);
// 1 when the newest frame's mean raw match motion exceeds moveThres on either axis.
int CheckImgMove(_stb_header_t* stb, int unused, float moveThres);
// isRawImgMove: a large raw step, or the last 7 output positions all farther than the pad from the anchor.
void GetImgHitAndMoveFlag(_stb_header_t* stb, const StbFrameInfo* newest, QptParam* qpt, Dynamic2dParam* moonParam);
// After the solve, ordinary frames: anchors initRaw on entering MOON_STATIC, tests leaving it afterwards.
void JudgeImgMove(_stb_header_t* stb, QptParam* qpt, Dynamic2dParam* moonParam, int preStage, int curStage);
// After the solve, super-macro frames: image or gyro movement while in MOON_STATIC.
void JudgeMacroImgMove(_stb_header_t* stb, QptParam* qpt, int preStage, int curStage, uint8_t& isRawImgMove);

#endif
