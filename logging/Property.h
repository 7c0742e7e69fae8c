// Integer system-property query of the logging library.
#ifndef RUVOV3_LOGGING_PROPERTY_H
#define RUVOV3_LOGGING_PROPERTY_H

#include <climits>

namespace ZEZ {

// Value answered for a property that is not set or not an integer.
constexpr int PROPERTY_NOT_SET = INT_MIN;

// The property's integer value; PROPERTY_NOT_SET on this platform, which has no property store.
int GetIntProperty(const char* name);

}  // namespace ZEZ

#endif
