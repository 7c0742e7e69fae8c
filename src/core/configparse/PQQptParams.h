// "QptParam" group of the PQ file: pad and weights of the 2-D translation programs and their parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQQPTPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQQPTPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"

namespace Config {

// Pad in pixels and the program weights.
class QptParams final : public EISXMLParams {
  public:
    QptParams();
    void Print() const override;

    std::pair<std::string, float> qptPadding;
    std::pair<std::string, float> qptWqrX;
    std::pair<std::string, float> qptWqrY;
    std::pair<std::string, float> qptWq1;
    std::pair<std::string, float> qptWq2;
    std::pair<std::string, float> qptWq3;
};

ResultCode QptParamsXMLParse(tinyxml2::XMLElement* root, QptParams& params, const std::string& tag);

}  // namespace Config

#endif
