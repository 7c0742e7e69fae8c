// "StabIntensityParam" group: record and parser.
#include "core/configparse/PQIntensityParams.h"

#include "logging/EisLog.h"

namespace Config {

// Loads one flat record of stabilisation-intensity settings: the constructor pairs each XML key
// with a fallback value, the parser overwrites those values in place, and Print logs the result.
StabIntensityParams::StabIntensityParams()
    : enableControlStabIntensity("enableControlStabIntensity", 0),
      intensityMaxX("intensityMaxX", 0.5f),
      intensityMaxY("intensityMaxY", 0.5f),
      intensityMinX("intensityMinX", 0.01f),
      intensityMinY("intensityMinY", 0.01f),
      linearFirstStep("linearFirstStep", 10.0f),
      linearSecondStep("linearSecondStep", 100.0f) {}

void StabIntensityParams::Print() const {
    EIS_LOGD(SWITCH_GENERAL, "param_pq.xml %s:%d, %s:%f, %s:%f, %s:%f, %s:%f, %s:%f, %s:%f",
             enableControlStabIntensity.first.c_str(), enableControlStabIntensity.second, intensityMaxX.first.c_str(),
             intensityMaxX.second, intensityMaxY.first.c_str(), intensityMaxY.second, intensityMinX.first.c_str(),
             intensityMinX.second, intensityMinY.first.c_str(), intensityMinY.second, linearFirstStep.first.c_str(),
             linearFirstStep.second, linearSecondStep.first.c_str(), linearSecondStep.second);
}

// Works directly on the caller's record, so a null root or absent element leaves its earlier
// contents untouched, while a read that fails midway leaves the new values already stored before
// it.
ResultCode StabIntensityParamsXMLParse(tinyxml2::XMLElement* root, StabIntensityParams& params,
                                       const std::string& tag) {
    // The null test must come before FirstChildElement, which is called through root; a null root
    // and an absent element then share the error branch below.
    const tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    CONFIG_READ_OR_RETURN(GetXMLIntValue, element, params.enableControlStabIntensity);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.intensityMaxX);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.intensityMaxY);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.intensityMinX);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.intensityMinY);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.linearFirstStep);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.linearSecondStep);
    // Reached only after seven successful reads, so this log line means the whole record was read.
    params.Print();
    return RC_OK;
}

}  // namespace Config
