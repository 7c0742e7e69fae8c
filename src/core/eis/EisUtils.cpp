// Float clamp, float comparison and the debug-switch query.
#include "core/eis/EisUtils.h"

#include <strings.h>

#include <cmath>

#include "logging/EisLog.h"
#include "platform/properties/system_properties.h"
#include "platform/securec/securec.h"

namespace {
// Compared in double: the float nearest 1e-6 lies below it and would refuse a difference of exactly that float.
constexpr double kFloatEqualEps = 1e-6;
constexpr size_t kPropertyValueSize = 256;
}  // namespace

extern "C" float ClipValue(float value, float low, float high) { return ClipValueInline(value, low, high); }

extern "C" int32_t SaturatingTruncInt32(double value) {
    if (!(value == value)) return 0;
    // Every double below 2^31 and above -2^31 - 1 truncates into range.
    constexpr double kLimit = 2147483648.0;
    if (value >= kLimit) return INT32_MAX;
    if (value <= -kLimit - 1.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

extern "C" bool IsFloatEqual(float a, float b) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) < kFloatEqualEps;
}

extern "C" bool IsAdbSetProperty(const char* name) {
    char value[kPropertyValueSize];
    const errno_t ret = memset_s(value, sizeof(value), 0, sizeof(value));
    if (ret != EOK) EIS_LOGE("memset_s error, errnoRet[%d]", ret);
    if (name != nullptr) (void)RuvoGetSystemProperty(name, value, sizeof(value));
    value[kPropertyValueSize - 1] = '\0';
    if (strncasecmp(value, "1", 1) != 0) return false;
    EIS_LOGD(SWITCH_GENERAL, "%s = 1!", name);
    return true;
}
