// Reader of the tracking configuration file.
#include "core/tracking/TrackingConfig.h"

#include <tinyxml2.h>

#include "logging/EisLog.h"

namespace {

// Loads the tracking settings from an XML file on an all-or-nothing rule. The loader opens the
// document, takes its root element and fills a local record through the two attribute readers,
// which put in a default for an unreadable attribute and then test the range. One failed read
// drops the whole local record in favour of the defaults. The window size has to be read before
// the four sizes it limits. Nothing is kept between calls: the result lives in the caller's
// record.
constexpr const char* kValueAttribute = "value";

// The defaults every field falls back to.
constexpr TrackingConfigParam kDefaults = {1, 1, 5, 4, 4, 4, 4, 15, 10, 2, 17.65f};

constexpr int kEnableMin = 0;
constexpr int kEnableMax = 1;
constexpr int kWindowMin = 3;
constexpr int kWindowMax = 50;
constexpr int kStepMin = 0;
constexpr int kStepMax = 100;
constexpr int kShowScenceMin = 1;
constexpr int kShowScenceMax = 2;
constexpr float kZoomMin = 12.0f;
constexpr float kZoomMax = 150.0f;

// Reads the ten values in order; false at the first missing or out-of-range one.
bool ReadAll(const tinyxml2::XMLElement* root, TrackingConfigParam* v) {
    // The or-chain stops at the first failure, leaving v partly filled, so the caller must use v
    // only when this function returns true. The window is read here, ahead of the stage sizes,
    // because it is their upper limit. With window_size 3, a track_ok_size element without a
    // readable attribute falls back to 4, which exceeds 3, and the read as a whole fails.
    if (checkAndGetIntValueValid(root->FirstChildElement("trackingEnable"), v->trackingEnable,
                                 kDefaults.trackingEnable, kEnableMin, kEnableMax) == 0 ||
        checkAndGetIntValueValid(root->FirstChildElement("window_size"), v->windowSize, kDefaults.windowSize,
                                 kWindowMin, kWindowMax) == 0) {
        return false;
    }
    EIS_LOGD(SWITCH_GENERAL, "finalEnableTrack:%d, finalWindowSize:%d", v->trackingEnable, v->windowSize);
    // The stage-window sizes cannot exceed the window.
    return checkAndGetIntValueValid(root->FirstChildElement("track_ok_size"), v->trackOkSize, kDefaults.trackOkSize,
                                    0, v->windowSize) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("smo_ok_size"), v->smoOkSize, kDefaults.smoOkSize, 0,
                                    v->windowSize) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("in_ok_size"), v->inOkSize, kDefaults.inOkSize, 0,
                                    v->windowSize) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("out_ok_size"), v->outOkSize, kDefaults.outOkSize, 0,
                                    v->windowSize) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("in_step"), v->inStep, kDefaults.inStep, kStepMin,
                                    kStepMax) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("out_step"), v->outStep, kDefaults.outStep, kStepMin,
                                    kStepMax) != 0 &&
           checkAndGetIntValueValid(root->FirstChildElement("ux_show_scence"), v->uxShowScence,
                                    kDefaults.uxShowScence, kShowScenceMin, kShowScenceMax) != 0 &&
           checkAndGetFloatValueValid(root->FirstChildElement("enable_zoom_ratio"), v->startZoomRatio,
                                      kDefaults.startZoomRatio, kZoomMin, kZoomMax) != 0;
}

}  // namespace

int CheckFloatValueValid(int value, int minValue, int maxValue) {
    return (minValue <= value && value <= maxValue) ? 1 : 0;
}

// Written as a rejection test: both comparisons are false for NaN, so the answer is 1. Turning it
// into the form of the integer overload would make NaN fail.
int CheckFloatValueValid(float value, float minValue, float maxValue) {
    return (value > maxValue || value < minValue) ? 0 : 1;
}

int checkAndGetIntValueValid(const tinyxml2::XMLElement* element, int& value, int defaultValue, int minValue,
                             int maxValue) {
    // A missing element fails without touching value, whereas an element with an unreadable
    // attribute still gets the default below.
    if (element == nullptr) {
        EIS_LOGD(SWITCH_GENERAL, "xmlElement == nullptr");
        return 0;
    }
    int read = 0;
    // The default goes through the same range test as a read value, so a fallback can fail too. An
    // out-of-range number stays in value although the answer is 0.
    value = element->QueryIntAttribute(kValueAttribute, &read) == tinyxml2::XML_SUCCESS ? read : defaultValue;
    if (CheckFloatValueValid(value, minValue, maxValue) == 0) {
        EIS_LOGD(SWITCH_GENERAL, "value:%d, min_value:%d, max_value:%d", value, minValue, maxValue);
        return 0;
    }
    return 1;
}

int checkAndGetFloatValueValid(const tinyxml2::XMLElement* element, float& value, float defaultValue, float minValue,
                               float maxValue) {
    if (element == nullptr) return 0;
    float read = 0.0f;
    value = element->QueryFloatAttribute(kValueAttribute, &read) == tinyxml2::XML_SUCCESS ? read : defaultValue;
    EIS_LOGD(SWITCH_GENERAL, "value:%f, min_value:%f, max_value:%f", value, minValue, maxValue);
    return CheckFloatValueValid(value, minValue, maxValue);
}

int LoadTrackingConfigParam(TrackingConfigParam* param, const char* path) {
    if (param == nullptr) {
        EIS_LOGE("param is nullptr.");
        return 1;
    }
    const char* file = path != nullptr ? path : kTrackingConfigPath;
    // The document owns its nodes, so root and the elements found through it are valid only while
    // doc is in scope.
    tinyxml2::XMLDocument doc(true, tinyxml2::PRESERVE_WHITESPACE);
    if (doc.LoadFile(file) != tinyxml2::XML_SUCCESS) {
        EIS_LOGE("load %s failed", file);
        // Only the flag changes on a failed load; the other fields keep what the caller had in
        // them.
        param->isLoaded = 0;
        return 1;
    }
    const tinyxml2::XMLElement* root = doc.RootElement();
    if (root == nullptr) {
        EIS_LOGE("XMLElement root is nullptr.");
        return 1;
    }
    // Reading into a local copy keeps a half-read set of values out of param. If the eighth value
    // is bad, the seven good ones before it are dropped as well.
    TrackingConfigParam read = kDefaults;
    const bool isValueValid = ReadAll(root, &read);
    *param = isValueValid ? read : kDefaults;
    param->isLoaded = 1;
    EIS_LOGD(SWITCH_GENERAL,
             "isValueValid=%d,trackingEnable=%d,windowSize=%d,trackOkSize=%d,smoOkSize=%d,inOkSize=%d,outOkSize=%d,"
             "inStep=%d,outStep=%d,uxShowScence=%d,startZoomRatio=%f",
             isValueValid ? 1 : 0, param->trackingEnable, param->windowSize, param->trackOkSize, param->smoOkSize,
             param->inOkSize, param->outOkSize, param->inStep, param->outStep, param->uxShowScence,
             param->startZoomRatio);
    return 0;
}
