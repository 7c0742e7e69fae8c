// System-property queries of this platform. No property store exists here: every query answers "not set".
#ifndef RUVOV3_PLATFORM_SYSTEM_PROPERTIES_H
#define RUVOV3_PLATFORM_SYSTEM_PROPERTIES_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copies the property's value into value (capacity bytes, terminated) and answers its length,
// or -1 when the property is not set (always, on this platform).
int RuvoGetSystemProperty(const char* name, char* value, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
