// Process-wide debug switches: one byte per switch, all off on this platform unless a test sets one.
#ifndef RUVOV3_PLATFORM_DEBUG_SWITCHES_H
#define RUVOV3_PLATFORM_DEBUG_SWITCHES_H

#include <stdio.h>

#define RUVOV3_SWITCH_COUNT 15
#define RUVOV3_DUMP_COUNT 7

#ifdef __cplusplus
extern "C" {
#endif

// g_switch bytes: 0 general debug, 3 work flow, 4 "[ALGOTIME]", 5 stage times, 6 OIS, 8 feature points,
// 11 configuration print-outs, 12 bypass, 14 offline log.
extern unsigned char g_switch[RUVOV3_SWITCH_COUNT];
// g_dump bytes: one per dump family.
extern unsigned char g_dump[RUVOV3_DUMP_COUNT];
// Offline log file; null unless the offline-log switch opened it.
extern FILE* g_offlineLogFp;

#ifdef __cplusplus
}
#endif

#endif
