// "StabIntensityParam" group of the PQ file: stabilisation-intensity limits and their parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQINTENSITYPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQINTENSITYPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"

namespace Config {

class StabIntensityParams final : public EISXMLParams {
  public:
    StabIntensityParams();
    void Print() const override;

    std::pair<std::string, int> enableControlStabIntensity;
    std::pair<std::string, float> intensityMaxX;
    std::pair<std::string, float> intensityMaxY;
    std::pair<std::string, float> intensityMinX;
    std::pair<std::string, float> intensityMinY;
    std::pair<std::string, float> linearFirstStep;
    std::pair<std::string, float> linearSecondStep;
};

// Reads the first element named tag; the first missing key ends the reading (it and later keys unchanged).
ResultCode StabIntensityParamsXMLParse(tinyxml2::XMLElement* root, StabIntensityParams& params, const std::string& tag);

}  // namespace Config

#endif
