// The algorithm configuration file: the engine-wide switches and limits and their reader.
#ifndef RUVOV3_CORE_CONFIGPARSE_ALGORITHMCONFIGPARSE_H
#define RUVOV3_CORE_CONFIGPARSE_ALGORITHMCONFIGPARSE_H

#include <string>
#include <utility>

#include "core/configparse/ConfigBase.h"

namespace Config {

// Eighteen key/value pairs with built-in defaults; each member is named as its key.
class AlgorithmConfig {
  public:
    AlgorithmConfig();

    std::pair<std::string, int> productIdCap;
    std::pair<std::string, int> orbImageMaxWidthCap;   // pixels
    std::pair<std::string, int> orbImageMaxHeightCap;  // pixels
    std::pair<std::string, int> eisNormalEnable;
    std::pair<std::string, int> eisMacroEnable;
    std::pair<std::string, int> usingRealOisData;
    std::pair<std::string, int> enableRSC;
    std::pair<std::string, int> enableRansac;
    std::pair<std::string, int> enableFrontFilter;
    std::pair<std::string, int> enableORC;
    std::pair<std::string, int> enableITS;
    std::pair<std::string, int> enableOis2Gyro;
    std::pair<std::string, float> zoomRatioSmoStart;
    std::pair<std::string, float> zoomRatioSmoEnd;
    std::pair<std::string, float> zoomRatioVis2dEnable;
    std::pair<std::string, int> isWarpRestrictEnableCap;
    std::pair<std::string, int> widthRestrictMaxCap;   // pixels
    std::pair<std::string, int> heightRestrictMaxCap;  // pixels
};

class AlgorithmConfigParse : public ConfigBase {
  public:
    AlgorithmConfigParse(const char* path, const zir_algo_mem_allocator_t* allocator);
    ~AlgorithmConfigParse() override = default;

    // Reads every key into config (a missing key keeps its value); answers the code of the last key's read.
    ResultCode Parse(AlgorithmConfig& config);
};

}  // namespace Config

#endif
