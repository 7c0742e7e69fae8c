// "OrbParam" group: record and parser.
#include "core/configparse/PQOrbParams.h"

#include "logging/EisLog.h"

namespace Config {

// Holds two filter settings whose constructor values stand until the parser overwrites them in
// place from one XML element.
OrbParams::OrbParams() : meanFeatrueThresh("meanFeatrueThresh", 180.0f), stdFactor("stdFactor", 1.8f) {}

void OrbParams::Print() const {
    EIS_LOGD(SWITCH_GENERAL, "param_pq.xml %s:%f, %s:%f", meanFeatrueThresh.first.c_str(), meanFeatrueThresh.second,
             stdFactor.first.c_str(), stdFactor.second);
}

// Only the first child named tag is used. If meanFeatrueThresh is read but stdFactor fails, the
// new threshold stays in params and the log line is skipped.
ResultCode OrbParamsXMLParse(tinyxml2::XMLElement* root, OrbParams& params, const std::string& tag) {
    const tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.meanFeatrueThresh);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.stdFactor);
    params.Print();
    return RC_OK;
}

}  // namespace Config
