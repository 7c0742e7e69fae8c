// "QptParam" group: record and parser.
#include "core/configparse/PQQptParams.h"

#include "logging/EisLog.h"

namespace Config {

// Fills a flat record of one pad and five weights from a single XML element, starting from the
// constructor values, and logs it once complete.
QptParams::QptParams()
    : qptPadding("qptPadding", 180.0f),
      qptWqrX("qptWqrX", 0.1f),
      qptWqrY("qptWqrY", 0.1f),
      qptWq1("qptWq1", 20.0f),
      qptWq2("qptWq2", 10.0f),
      qptWq3("qptWq3", 5.0f) {}

// Varargs promote each float to double, which is what %f expects; qptPadding at its default prints
// as 180.000000.
void QptParams::Print() const {
    EIS_LOGD(SWITCH_GENERAL, "param_pq.xml %s:%f, %s:%f, %s:%f, %s:%f, %s:%f, %s:%f", qptPadding.first.c_str(),
             qptPadding.second, qptWqrX.first.c_str(), qptWqrX.second, qptWqrY.first.c_str(), qptWqrY.second,
             qptWq1.first.c_str(), qptWq1.second, qptWq2.first.c_str(), qptWq2.second, qptWq3.first.c_str(),
             qptWq3.second);
}

// Reads run in field order and store straight into params, so a failure at qptWq1 leaves the
// padding and the two qptWqr values updated and the three qptWq values as they were.
ResultCode QptParamsXMLParse(tinyxml2::XMLElement* root, QptParams& params, const std::string& tag) {
    const tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptPadding);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptWqrX);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptWqrY);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptWq1);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptWq2);
    CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.qptWq3);
    params.Print();
    return RC_OK;
}

}  // namespace Config
