// "TrackingParam" group of the PQ file: subject-tracking settings, their range checks and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQTRACKINGPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQTRACKINGPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"

namespace Config {

class TrackingParams final : public EISXMLParams {
  public:
    TrackingParams();
    void Print() const override;

    std::pair<std::string, int> trackingEnable;
    std::pair<std::string, float> startZoomRatio;
    std::pair<std::string, int> ux_show_scence;
    std::pair<std::string, int> window_size;
    std::pair<std::string, int> track_ok_size;
    std::pair<std::string, int> smo_ok_size;
    std::pair<std::string, int> in_ok_size;
    std::pair<std::string, int> out_ok_size;
    std::pair<std::string, int> in_step;
    std::pair<std::string, int> out_step;
};

// value when min <= value <= max, else reset.
int AdjustUnValidIntValue(int value, int min, int max, int reset);
// value unless below min or above max, else reset; NaN passes unchanged.
float AdjustUnValidFloatValue(float value, float min, float max, float reset);

// Reads the first element named tag, range-checking each value right after its read.
ResultCode TrackingParamsXMLParse(tinyxml2::XMLElement* root, TrackingParams& params, const std::string& tag);

}  // namespace Config

#endif
