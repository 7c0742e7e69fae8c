// "TrackingParam" group: record, range checks and parser.
#include "core/configparse/PQTrackingParams.h"

#include "logging/EisLog.h"

namespace Config {
namespace {
// Valid ranges (bounds included); out-of-range values reset to the record's defaults.
constexpr float kStartZoomRatioMin = 12.0f;
constexpr float kStartZoomRatioMax = 120.0f;
// Also the constructor's starting value, so changing it alters both the default and the fallback.
constexpr float kStartZoomRatioReset = 17.65f;
// With a floor of 3, the 0..window range later used for the ok sizes is never empty.
constexpr int kWindowSizeMin = 3;
constexpr int kWindowSizeMax = 50;
constexpr int kWindowSizeReset = 5;
constexpr int kTrackOkSizeReset = 3;
constexpr int kSmoOkSizeReset = 4;
constexpr int kInOkSizeReset = 3;
constexpr int kOutOkSizeReset = 4;
// Shared by in_step and out_step: 100 is accepted for either, while 101 becomes 15 for in_step and
// 20 for out_step.
constexpr int kStepMax = 100;
constexpr int kInStepReset = 15;
constexpr int kOutStepReset = 20;
}  // namespace

// trackingEnable and ux_show_scence start from plain literals and have no range check; the other
// fields reuse the Reset constants, so a default and its fallback cannot drift apart.
TrackingParams::TrackingParams()
    : trackingEnable("trackingEnable", 1),
      startZoomRatio("startZoomRatio", kStartZoomRatioReset),
      ux_show_scence("ux_show_scence", 1),
      window_size("window_size", kWindowSizeReset),
      track_ok_size("track_ok_size", kTrackOkSizeReset),
      smo_ok_size("smo_ok_size", kSmoOkSizeReset),
      in_ok_size("in_ok_size", kInOkSizeReset),
      out_ok_size("out_ok_size", kOutOkSizeReset),
      in_step("in_step", kInStepReset),
      out_step("out_step", kOutStepReset) {}

// The parser calls this at the end of a full parse, so the log shows values after their range
// checks, not the raw XML numbers.
void TrackingParams::Print() const {
    EIS_LOGD(SWITCH_GENERAL, "param_pq.xml %s:%d, %s:%f, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d",
             trackingEnable.first.c_str(), trackingEnable.second, startZoomRatio.first.c_str(), startZoomRatio.second,
             ux_show_scence.first.c_str(), ux_show_scence.second, window_size.first.c_str(), window_size.second,
             track_ok_size.first.c_str(), track_ok_size.second, smo_ok_size.first.c_str(), smo_ok_size.second,
             in_ok_size.first.c_str(), in_ok_size.second, out_ok_size.first.c_str(), out_ok_size.second,
             in_step.first.c_str(), in_step.second, out_step.first.c_str(), out_step.second);
}

// Replaces rather than clamps: with range 3 to 50 and reset 5, 50 stays 50 but 51 becomes 5.
int AdjustUnValidIntValue(int value, int min, int max, int reset) {
    if (value >= min && value <= max) return value;
    EIS_LOGD(SWITCH_GENERAL, "value:%d out of valid range ,reset to %d", value, reset);
    return reset;
}

float AdjustUnValidFloatValue(float value, float min, float max, float reset) {
    // Ordered comparisons with NaN are false, so the two negated tests let it through, where the
    // form used for ints would reset it. With finite bounds, infinities are reset.
    if (!(value < min) && !(value > max)) return value;
    EIS_LOGD(SWITCH_GENERAL, "value:%f out of valid range ,reset to %f", static_cast<double>(value),
             static_cast<double>(reset));
    return reset;
}

// Each checked value goes through its range check right after the read, before the read's result is
// looked at: a missing key's previous value is still checked.
#define TRACKING_READ_CHECKED(reader, pair, check)                                            \
    do {                                                                                      \
        const ResultCode readRet_ = reader(element, (pair));                                  \
        (pair).second = (check);                                                              \
        if (readRet_ != RC_OK) {                                                              \
            EIS_LOGE("Get %s fail! ret[%s]", (pair).first.c_str(), ResultCodeName(readRet_)); \
            return readRet_;                                                                  \
        }                                                                                     \
    } while (0)

// The order matters: window_size has to be read and checked before the four ok sizes, since it is
// their upper bound. Values are stored as they are read, so an early return keeps the settings
// handled so far.
ResultCode TrackingParamsXMLParse(tinyxml2::XMLElement* root, TrackingParams& params, const std::string& tag) {
    const tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    CONFIG_READ_OR_RETURN(GetXMLIntValue, element, params.trackingEnable);
    // The check argument is pasted into the macro and evaluated after the reader has run, so it
    // sees the new value; a function argument would be evaluated before the read. A ratio of 10 is
    // below 12 and becomes 17.65.
    TRACKING_READ_CHECKED(GetXMLFloatValue, params.startZoomRatio,
                          AdjustUnValidFloatValue(params.startZoomRatio.second, kStartZoomRatioMin, kStartZoomRatioMax,
                                                  kStartZoomRatioReset));
    CONFIG_READ_OR_RETURN(GetXMLIntValue, element, params.ux_show_scence);
    // If this key cannot be read, the function returns here and the ok sizes are neither read nor
    // checked.
    TRACKING_READ_CHECKED(
        GetXMLIntValue, params.window_size,
        AdjustUnValidIntValue(params.window_size.second, kWindowSizeMin, kWindowSizeMax, kWindowSizeReset));
    // The ok sizes are bounded by the window size as it stands after its own check.
    const int window = params.window_size.second;
    // With window_size 60 in the file, the window is reset to 5, so a track_ok_size of 6 exceeds
    // it and becomes 3.
    TRACKING_READ_CHECKED(GetXMLIntValue, params.track_ok_size,
                          AdjustUnValidIntValue(params.track_ok_size.second, 0, window, kTrackOkSizeReset));
    TRACKING_READ_CHECKED(GetXMLIntValue, params.smo_ok_size,
                          AdjustUnValidIntValue(params.smo_ok_size.second, 0, window, kSmoOkSizeReset));
    TRACKING_READ_CHECKED(GetXMLIntValue, params.in_ok_size,
                          AdjustUnValidIntValue(params.in_ok_size.second, 0, window, kInOkSizeReset));
    TRACKING_READ_CHECKED(GetXMLIntValue, params.out_ok_size,
                          AdjustUnValidIntValue(params.out_ok_size.second, 0, window, kOutOkSizeReset));
    // The steps do not depend on window; their upper bound is the fixed kStepMax.
    TRACKING_READ_CHECKED(GetXMLIntValue, params.in_step,
                          AdjustUnValidIntValue(params.in_step.second, 0, kStepMax, kInStepReset));
    TRACKING_READ_CHECKED(GetXMLIntValue, params.out_step,
                          AdjustUnValidIntValue(params.out_step.second, 0, kStepMax, kOutStepReset));
    params.Print();
    return RC_OK;
}

#undef TRACKING_READ_CHECKED

}  // namespace Config
