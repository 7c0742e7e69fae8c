// "OISSensor" group: record, attribute record, tree kind and parser.
#include "core/configparse/PQOISSensorParams.h"

#include "logging/EisLog.h"

namespace Config {

// ORC_ratio defaults to the single-precision -7e-5 widened to double (-7.000000186963007e-05).
OISSensorParams::OISSensorParams()
    : translationGainX("translationGainX", -0.76f),
      translationGainY("translationGainY", -0.71f),
      oisAxisAngle("oisAxisAngle", 0),
      offsetTime("offsetTime", 2.52f),
      ORC_ratio("ORC_ratio", static_cast<double>(-7.0e-5f)) {}

// ORC_ratio is not printed.
void OISSensorParams::Print() const {
    // Only oisAxisAngle is an int here, so its slot alone takes %d; a changed field type needs its
    // format changed with it.
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%f, %s:%f, %s:%d, %s:%f", translationGainX.first.c_str(),
             translationGainX.second, translationGainY.first.c_str(), translationGainY.second,
             oisAxisAngle.first.c_str(), oisAxisAngle.second, offsetTime.first.c_str(), offsetTime.second);
}

// -1 is the value before parsing; the parser hands the record to InsertLeaf only once all six
// attributes have been read.
OISSensorAttributes::OISSensorAttributes()
    : cameraIndex(kAttrCameraIndex, -1),
      driverIC(kAttrDriverIC, -1),
      gyroSensor(kAttrGyroSensor, -1),
      actuatorType(kAttrActuatorType, -1),
      sensorMode(kAttrSensorMode, -1),
      resolution(kAttrResolution, -1) {}

void OISSensorAttributes::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d", cameraIndex.first.c_str(),
             cameraIndex.second, driverIC.first.c_str(), driverIC.second, gyroSensor.first.c_str(), gyroSensor.second,
             actuatorType.first.c_str(), actuatorType.second, sensorMode.first.c_str(), sensorMode.second,
             resolution.first.c_str(), resolution.second);
}

// Tree levels run cameraIndex, driverIC, gyroSensor, actuatorType, sensorMode, resolution.
// FindByAttributes lists its keys in this same order, so a level added or moved here has to be
// added or moved there too.
void OISSensorTreeNode::InsertLeaf(const OISSensorAttributes& attributes, const OISSensorParams& params) {
    if (!InsertPath({&attributes.cameraIndex, &attributes.driverIC, &attributes.gyroSensor, &attributes.actuatorType,
                     &attributes.sensorMode, &attributes.resolution},
                    params)) {
        // The failure ends here: the method returns void, so the parser carries on with the next
        // element.
        EIS_LOGE("InsertLeadChild failed.");
    }
}

const OISSensorParams* OISSensorTreeNode::FindByAttributes(int cameraIndex, int driverIC, int gyroSensor,
                                                           int actuatorType, int sensorMode, int resolution) const {
    // Pairs each argument with the key constant that the attribute constructor uses, so lookup and
    // insertion name the levels alike. The base name is spelled out because the six-argument
    // method hides the inherited overload.
    return TreeNode<OISSensorParams>::FindByAttributes({{kAttrCameraIndex, cameraIndex},
                                                        {kAttrDriverIC, driverIC},
                                                        {kAttrGyroSensor, gyroSensor},
                                                        {kAttrActuatorType, actuatorType},
                                                        {kAttrSensorMode, sensorMode},
                                                        {kAttrResolution, resolution}});
}

// Walks the children of root named tag and offers the tree one leaf per element once its six
// attributes and five values are read. An early return does not undo earlier insertions, so the
// tree can hold part of the group after an error.
ResultCode OISSensorXMLParse(tinyxml2::XMLElement* root, OISSensorTreeNode& tree, const std::string& tag) {
    tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    for (; element != nullptr; element = element->NextSiblingElement(tag.c_str())) {
        // Declared inside the loop so that each element starts from the defaults rather than the
        // previous element's values.
        OISSensorAttributes attributes;
        OISSensorParams params;
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraIndex);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.driverIC);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.gyroSensor);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.actuatorType);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.sensorMode);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.resolution);
        attributes.Print();
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.translationGainX);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.translationGainY);
        CONFIG_READ_OR_RETURN(GetXMLIntValue, element, params.oisAxisAngle);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.offsetTime);
        // The record's one double field, hence the double reader; it is read before Print, so a
        // failure here also suppresses the parameter log line.
        CONFIG_READ_OR_RETURN(GetXMLDoubleValue, element, params.ORC_ratio);
        params.Print();
        tree.InsertLeaf(attributes, params);
    }
    return RC_OK;
}

}  // namespace Config
