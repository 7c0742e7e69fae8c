/* The public header compiled as ISO C11: result codes and record layout as a C host sees them. */
#include "ruvov3.h"

_Static_assert(RC_Error < 0, "a failure code is negative in C");
_Static_assert(RC_InitFailed < 0, "the last failure code is negative in C");
_Static_assert(RC_OK == 0 && RC_NG > 0, "success and RC_NG are not negative");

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

/* A host's own failure test: StartAlgo without a handle, compared with 0 as C sees its result. */
int CHostSeesStartFailureAsNegative(void) {
    VURAVAStartResult result;
    return StartAlgo(NULL, NULL, 0, &result, sizeof(result)) < 0;
}
