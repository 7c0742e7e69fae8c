// Reader of the tracking configuration file: ten values, each range-tested; any bad value gives all defaults.
#ifndef RUVOV3_CORE_TRACKING_TRACKINGCONFIG_H
#define RUVOV3_CORE_TRACKING_TRACKINGCONFIG_H

#include <cstdint>

namespace tinyxml2 {
class XMLElement;
}

// The device's tracking configuration file; also the name handed to the tracking library at tracker creation.
constexpr const char* kTrackingConfigPath = "/chip_prod/etc/camera/smartTracking/tele_track_config.xml";

struct TrackingConfigParam {
    int32_t isLoaded;  // 1 once a file was read (values valid or defaulted)
    int32_t trackingEnable;
    int32_t windowSize;
    int32_t trackOkSize;
    int32_t smoOkSize;
    int32_t inOkSize;
    int32_t outOkSize;
    int32_t inStep;
    int32_t outStep;
    int32_t uxShowScence;
    float startZoomRatio;
};

// 0 when the file was read (values valid or defaulted), 1 when the file or its root element is missing. A null
// path reads the device's file.
int LoadTrackingConfigParam(TrackingConfigParam* param, const char* path = kTrackingConfigPath);
// Attribute "value" of element (defaultValue when it has none readable) into value; 1 when it lies in [min, max].
// A missing element answers 0.
int checkAndGetIntValueValid(const tinyxml2::XMLElement* element, int& value, int defaultValue, int minValue,
                             int maxValue);
int checkAndGetFloatValueValid(const tinyxml2::XMLElement* element, float& value, float defaultValue, float minValue,
                               float maxValue);
// min <= value <= max.
int CheckFloatValueValid(int value, int minValue, int maxValue);
// Neither above max nor below min (NaN passes).
int CheckFloatValueValid(float value, float minValue, float maxValue);

#endif
