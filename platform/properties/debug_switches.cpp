// Storage of the process-wide debug switches.
#include "platform/properties/debug_switches.h"

extern "C" {
unsigned char g_switch[RUVOV3_SWITCH_COUNT] = {0};
unsigned char g_dump[RUVOV3_DUMP_COUNT] = {0};
FILE* g_offlineLogFp = nullptr;
}
