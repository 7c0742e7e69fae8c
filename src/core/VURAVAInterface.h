// Steps of the C entries: record checks (VURAVACheck), the start's fill of the stream parameter record
// (VURAVAStreamParam) and the per-frame steps (VURAVAInterface).
#ifndef RUVOV3_CORE_VURAVAINTERFACE_H
#define RUVOV3_CORE_VURAVAINTERFACE_H

#include <cstdint>
#include <map>

#include "core/EisFrameInfo.h"
#include "core/STBHeaderNewParam.h"
#include "core/VURAVAHandle.h"
#include "ruvov3.h"

// Host array lengths are counted by their low 32 bits, signed.
inline int32_t Count32(uint64_t length) { return static_cast<int32_t>(static_cast<uint32_t>(length)); }

// Focal length the stream parameter record and the stream's start take.
constexpr float kStartFocalLength = 0.5f;

// RC_OK, or RC_NullPointer for a null record or a null allocator, caller handle or dynamic-crop callback.
ResultCode CheckCreateAlgoParam(const VURAVACreateParam* param);
// RC_OK, RC_NullPointer (record, paths, element pointers) or RC_InvalidArgument (element sizes, zero lengths).
ResultCode CheckStartAlgoParam(const VURAVAStartParam* param);
// RC_OK, RC_NullPointer or RC_InvalidArgument (struct sizes, faces or samples missing behind a valid pack).
ResultCode CheckCalculateWarpInfoParam(const CalculateWarpInfoParam* param);

// Header fields taken from the start record, the create copy in the handle, the handle and constants.
void ReceiveHeaderParam(const VURAVAStartParam* param, const VURAVAHandle* handle, const CameraSensorParam& startCamera,
                        STBHeaderNewParamTag& header);
// Zoom ratios, main lens type and the telephoto OIS period from the camera and OIS maps.
void RecieveSensorCamKey(STBHeaderNewParamTag& header, std::map<uint32_t, CameraSensorParam>& cameras,
                         const std::map<uint32_t, OISSensorParam>& oisModules);
// Algorithm-configuration fields of the header and the handle's warp restriction.
void ReceiveAlgoXmlConfig(STBHeaderNewParamTag& header, ISPWarpRestrict& warpRestrict, Config::AlgorithmConfig config);
void AppendStabIntensityParam(STBHeaderNewParamTag& header, Config::StabIntensityParams params);
void AppendQptParam(STBHeaderNewParamTag& header, Config::QptParams params);
void AppendOrbParam(STBHeaderNewParamTag& header, Config::OrbParams params);
void AppendEISCapTrackingParam(STBHeaderNewParamTag& header, Config::TrackingParams params);

// Rewrites camera-table entries from the host's new sensor zoom rates; RC_Error for a null handle or record.
ResultCode UpdateCameraSensorCfg(VURAVAHandle* handle, const SensorCfgInfo* info);
// Frame description from the host's plus the zoom-stabilisation and sensor-mode-switch lookups.
ResultCode ReceiveFrameInfo(VURAVAHandle* handle, const WarpInfoParam& frame, EisFrameInfo& info, int cameraPosition,
                            int cameraIndex, int resolution, int lensType);

#endif
