// "OrbParam" group of the PQ file: thresholds of the feature-point filter and their parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQORBPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQORBPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"

namespace Config {

class OrbParams final : public EISXMLParams {
  public:
    OrbParams();
    void Print() const override;

    std::pair<std::string, float> meanFeatrueThresh;
    std::pair<std::string, float> stdFactor;
};

ResultCode OrbParamsXMLParse(tinyxml2::XMLElement* root, OrbParams& params, const std::string& tag);

}  // namespace Config

#endif
