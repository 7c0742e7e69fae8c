// Property store of this platform: none exists, so nothing is ever set.
#include "platform/properties/system_properties.h"

extern "C" int RuvoGetSystemProperty(const char* name, char* value, size_t capacity) {
    (void)name;
    if (value != nullptr && capacity > 0) value[0] = '\0';
    return -1;
}
