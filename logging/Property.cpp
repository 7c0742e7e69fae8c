// Integer system properties over the platform's property query.
#include "logging/Property.h"

#include <cerrno>
#include <cstdlib>

#include "platform/properties/system_properties.h"

namespace ZEZ {

// Accepts a property only when its whole text is one decimal int; every failure becomes
// PROPERTY_NOT_SET.
int GetIntProperty(const char* name) {
    if (name == nullptr) return PROPERTY_NOT_SET;
    char value[96] = {0};
    if (RuvoGetSystemProperty(name, value, sizeof(value)) < 0) return PROPERTY_NOT_SET;
    errno = 0;
    char* end = nullptr;
    const long parsed = std::strtol(value, &end, 10);
    // Rejects empty text, trailing characters as in "12ms", and values that fit a 64-bit long but
    // not an int.
    if (end == value || *end != '\0' || errno != 0 || parsed < INT_MIN || parsed > INT_MAX) return PROPERTY_NOT_SET;
    return static_cast<int>(parsed);
}

}  // namespace ZEZ
