// "SensorModeSwitch" group: record, attribute record, tree kind and parser.
#include "core/configparse/PQSensorModeSwitchParams.h"

#include "logging/EisLog.h"

namespace Config {

// Builds a three-level tree that maps camera position, camera index and resolution to one
// coefficient. The parser offers one leaf per matching XML element, and FindByAttributes looks it
// up with the same three keys in the same order. The coefficient starts at 2.0, but the parser
// inserts a leaf only after reading a value from the element.
SensorModeSwitchParams::SensorModeSwitchParams() : remosaicModeCoeff("remosaicModeCoeff", 2.0f) {}

void SensorModeSwitchParams::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%f", remosaicModeCoeff.first.c_str(), remosaicModeCoeff.second);
}

// -1 stands in each attribute until its read succeeds.
SensorModeSwitchAttributes::SensorModeSwitchAttributes()
    : cameraPosition(kAttrCameraPosition, -1), cameraIndex(kAttrCameraIndex, -1), resolution(kAttrResolution, -1) {}

void SensorModeSwitchAttributes::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%d, %s:%d", cameraPosition.first.c_str(), cameraPosition.second,
             cameraIndex.first.c_str(), cameraIndex.second, resolution.first.c_str(), resolution.second);
}

void SensorModeSwitchParamsTreeNode::InsertLeaf(const SensorModeSwitchAttributes& attributes,
                                                const SensorModeSwitchParams& params) {
    // For position 0, index 1 and resolution 2 the path given is 0, then 1, then 2; the lookup
    // below must keep that level order.
    if (!InsertPath({&attributes.cameraPosition, &attributes.cameraIndex, &attributes.resolution}, params)) {
        EIS_LOGE("InsertLeadChild failed.");
    }
}

const SensorModeSwitchParams* SensorModeSwitchParamsTreeNode::FindByAttributes(int cameraPosition, int cameraIndex,
                                                                               int resolution) const {
    // Qualified with the base class because the three-int method declared in this class hides the
    // inherited FindByAttributes.
    return TreeNode<SensorModeSwitchParams>::FindByAttributes(
        {{kAttrCameraPosition, cameraPosition}, {kAttrCameraIndex, cameraIndex}, {kAttrResolution, resolution}});
}

ResultCode SensorModeSwitchParamsXMLParse(tinyxml2::XMLElement* root, SensorModeSwitchParamsTreeNode& tree,
                                          const std::string& tag) {
    tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    // NextSiblingElement(tag) skips siblings with other names, so the group's elements need not be
    // adjacent.
    for (; element != nullptr; element = element->NextSiblingElement(tag.c_str())) {
        SensorModeSwitchAttributes attributes;
        SensorModeSwitchParams params;
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraPosition);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraIndex);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.resolution);
        attributes.Print();
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.remosaicModeCoeff);
        params.Print();
        // Comes last so that an element with a missing attribute or coefficient adds no leaf.
        tree.InsertLeaf(attributes, params);
    }
    return RC_OK;
}

}  // namespace Config
