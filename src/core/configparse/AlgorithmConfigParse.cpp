// The algorithm configuration file: defaults and the reader.
#include "core/configparse/AlgorithmConfigParse.h"

#include "logging/EisLog.h"

namespace Config {

// Holds the engine-wide settings as key and value pairs and overwrites their defaults from an XML
// file. Parse loads the file first, then walks tables of pointers to the pairs: a pair's first is
// the key to look up and its second receives the value. A new setting therefore needs both a
// default here and an entry in one of Parse's tables, or the file cannot change it.
AlgorithmConfig::AlgorithmConfig()
    : productIdCap("productIdCap", 24),
      orbImageMaxWidthCap("orbImageMaxWidthCap", 1024),
      orbImageMaxHeightCap("orbImageMaxHeightCap", 1024),
      eisNormalEnable("eisNormalEnable", 1),
      eisMacroEnable("eisMacroEnable", 1),
      usingRealOisData("usingRealOisData", 0),
      enableRSC("enableRSC", 0),
      enableRansac("enableRansac", 1),
      enableFrontFilter("enableFrontFilter", 1),
      enableORC("enableORC", 1),
      enableITS("enableITS", 0),
      enableOis2Gyro("enableOis2Gyro", 0),
      zoomRatioSmoStart("zoomRatioSmoStart", 10.0f),
      zoomRatioSmoEnd("zoomRatioSmoEnd", 12.5f),
      zoomRatioVis2dEnable("zoomRatioVis2dEnable", 15.0f),
      isWarpRestrictEnableCap("isWarpRestrictEnableCap", 1),
      widthRestrictMaxCap("widthRestrictMaxCap", 512),
      heightRestrictMaxCap("heightRestrictMaxCap", 512) {}

AlgorithmConfigParse::AlgorithmConfigParse(const char* path, const zir_algo_mem_allocator_t* allocator)
    : ConfigBase(path, allocator) {}

ResultCode AlgorithmConfigParse::Parse(AlgorithmConfig& config) {
    // Has to succeed before root_ is read. On failure config is still untouched, so the caller
    // keeps its values.
    ResultCode ret = ReadConfig();
    if (ret != RC_OK) {
        EIS_LOGE("Config::ReadConfig failed! ret[%s]", ResultCodeName(ret));
        return ret;
    }
    // The entries point into config, so the loops below write straight to the caller's object.
    std::pair<std::string, int>* intKeysBefore[] = {
        &config.productIdCap,    &config.orbImageMaxWidthCap, &config.orbImageMaxHeightCap,
        &config.eisNormalEnable, &config.eisMacroEnable,      &config.usingRealOisData,
        &config.enableRSC,       &config.enableRansac,        &config.enableFrontFilter,
        &config.enableORC,       &config.enableITS,           &config.enableOis2Gyro};
    std::pair<std::string, float>* floatKeys[] = {&config.zoomRatioSmoStart, &config.zoomRatioSmoEnd,
                                                  &config.zoomRatioVis2dEnable};
    // The float keys sit between the integer ones in field order, so the integers need two tables.
    std::pair<std::string, int>* intKeysAfter[] = {&config.isWarpRestrictEnableCap, &config.widthRestrictMaxCap,
                                                   &config.heightRestrictMaxCap};
    // Every key is read in field order; a failed key keeps its value and only the last read's code is answered.
    for (auto* key : intKeysBefore) {
        ret = GetXMLIntValue(root_, *key);
        if (ret != RC_OK) EIS_LOGE("read xml fail! ret[%s]", ResultCodeName(ret));
    }
    for (auto* key : floatKeys) {
        ret = GetXMLFloatValue(root_, *key);
        if (ret != RC_OK) EIS_LOGE("read xml fail! ret[%s]", ResultCodeName(ret));
    }
    for (auto* key : intKeysAfter) {
        ret = GetXMLIntValue(root_, *key);
        if (ret != RC_OK) EIS_LOGE("read xml fail! ret[%s]", ResultCodeName(ret));
    }
    // This is heightRestrictMaxCap's code: if productIdCap fails but that last key reads well, the
    // answer is RC_OK and the failure shows only in the log.
    return ret;
}

}  // namespace Config
