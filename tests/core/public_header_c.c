/* The public header compiled as C: record sizes and host-filled offsets as a C host sees them. */
#include "ruvov3.h"

const size_t g_cRecordLayout[] = {
    sizeof(VURAVACreateParam),
    sizeof(VURAVACreateResult),
    sizeof(VURAVAStartParam),
    sizeof(VURAVAStartResult),
    sizeof(CalculateWarpInfoParam),
    sizeof(CalculateWarpInfoResult),
    sizeof(ProcessImageParam),
    sizeof(ProcessImageResult),
    sizeof(ImgMatchDataPack),
    offsetof(VURAVAStartParam, cameraSensorConfigs),
    offsetof(CalculateWarpInfoParam, imgMatchDataPack),
    offsetof(CalculateWarpInfoResult, tripodEisOutInfo),
};
const size_t g_cRecordLayoutCount = sizeof(g_cRecordLayout) / sizeof(g_cRecordLayout[0]);
