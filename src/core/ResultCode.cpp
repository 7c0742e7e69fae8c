// Names of the result codes for messages.
#include "ruvov3.h"

// Maps a result code to its enumerator's name for log and error text. The strings are literals, so
// they stay valid for the whole run and the caller must not free them.
extern "C" const char* ResultCodeName(ResultCode code) {
    switch (code) {
        case RC_OK:
            return "RC_OK";
        case RC_NG:
            return "RC_NG";
        case RC_Error:
            return "RC_Error";
        case RC_NoImplementation:
            return "RC_NoImplementation";
        case RC_NullPointer:
            return "RC_NullPointer";
        case RC_OutOfMemory:
            return "RC_OutOfMemory";
        case RC_NoEntity:
            return "RC_NoEntity";
        case RC_NoInterface:
            return "RC_NoInterface";
        case RC_Busy:
            return "RC_Busy";
        case RC_InvalidArgument:
            return "RC_InvalidArgument";
        case RC_IndexOutOfRange:
            return "RC_IndexOutOfRange";
        case RC_OutOfTime:
            return "RC_OutOfTime";
        case RC_Retry:
            return "RC_Retry";
        case RC_OpenFailed:
            return "RC_OpenFailed";
        case RC_RWFailed:
            return "RC_RWFailed";
        case RC_InitFailed:
            return "RC_InitFailed";
        // Takes values without a case above, such as a code newly added to the enum, so the result
        // is never null and can go straight into a %s.
        default:
            return "unknow error code";
    }
}
