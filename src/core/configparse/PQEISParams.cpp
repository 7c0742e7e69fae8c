// "EIS" group: record, attribute record, tree kind and parser.
#include "core/configparse/PQEISParams.h"

#include "logging/EisLog.h"

namespace Config {

// Turns the repeated EIS elements of the PQ file into tree leaves that can be looked up by camera
// and stream attributes. The parser fills a fresh attribute record and a fresh parameter record
// per element, then hands both to InsertLeaf. InsertLeaf passes the eight attributes to InsertPath
// in a fixed order, and FindByAttributes builds its key list in that same order, so the two must
// change together. Each field pairs an XML key with a value, and the constructors here set those
// keys and the starting values.
EISParams::EISParams()
    : focalLength("focalLength", 0.5f),
      gyroOffsetTime("gyroOffsetTime", 0.558f),
      rollingShutterTime("rollingShutterTime", 13.0f),
      rollingShutterTimeUsage("rollingShutterTimeUsage", 0) {}

// Labels come from the pairs' first members, so a renamed key changes the log too; the format
// needs one name and one value per pair, in argument order.
void EISParams::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%f, %s:%f, %s:%f, %s:%d", focalLength.first.c_str(), focalLength.second,
             gyroOffsetTime.first.c_str(), gyroOffsetTime.second, rollingShutterTime.first.c_str(),
             rollingShutterTime.second, rollingShutterTimeUsage.first.c_str(), rollingShutterTimeUsage.second);
}

// Each value stays -1 until the parser reads it; a failed read leaves the parser before InsertLeaf
// is reached.
EISAttributes::EISAttributes()
    : cameraPosition(kAttrCameraPosition, -1),
      cameraIndex(kAttrCameraIndex, -1),
      gyroSensor(kAttrGyroSensor, -1),
      sensorMode(kAttrSensorMode, -1),
      resolution(kAttrResolution, -1),
      fps(kAttrFps, -1),
      cameraScene(kAttrCameraScene, -1),
      cameraLensType(kAttrCameraLensType, -1) {}

void EISAttributes::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d, %s:%d",
             cameraPosition.first.c_str(), cameraPosition.second, cameraIndex.first.c_str(), cameraIndex.second,
             gyroSensor.first.c_str(), gyroSensor.second, sensorMode.first.c_str(), sensorMode.second,
             resolution.first.c_str(), resolution.second, fps.first.c_str(), fps.second, cameraScene.first.c_str(),
             cameraScene.second, cameraLensType.first.c_str(), cameraLensType.second);
}

void EISTreeNode::InsertLeaf(const EISAttributes& attributes, const EISParams& params) {
    if (!InsertPath(
            {&attributes.cameraPosition, &attributes.cameraIndex, &attributes.gyroSensor, &attributes.sensorMode,
             &attributes.resolution, &attributes.fps, &attributes.cameraScene, &attributes.cameraLensType},
            params)) {
        // The failure is logged and not returned, so the parser goes on to the next element and
        // can still end with RC_OK.
        EIS_LOGE("InsertLeadChild failed.");
    }
}

const EISParams* EISTreeNode::FindByAttributes(int cameraPosition, int cameraIndex, int gyroSensor, int sensorMode,
                                               int resolution, int fps, int cameraScene, int cameraLensType) const {
    EIS_LOGD(SWITCH_XML, "attributes.gyroSensor:%d,attributes.sensorMode:%d,resolution:%d", gyroSensor, sensorMode,
             resolution);
    // The explicit base qualifier is needed: this class's own FindByAttributes hides the inherited
    // one, and an unqualified call would not reach the version taking a key list.
    return TreeNode<EISParams>::FindByAttributes({{kAttrCameraPosition, cameraPosition},
                                                  {kAttrCameraIndex, cameraIndex},
                                                  {kAttrGyroSensor, gyroSensor},
                                                  {kAttrSensorMode, sensorMode},
                                                  {kAttrResolution, resolution},
                                                  {kAttrFps, fps},
                                                  {kAttrCameraScene, cameraScene},
                                                  {kAttrCameraLensType, cameraLensType}});
}

// Leaves inserted before a failing element stay in the tree: if the second of three elements lacks
// a key, the first is kept and the third is not visited.
ResultCode EISParamsXMLParse(tinyxml2::XMLElement* root, EISTreeNode& tree, const std::string& tag) {
    tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr, tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    for (; element != nullptr; element = element->NextSiblingElement(tag.c_str())) {
        // New records per pass keep one element's values from carrying into the next.
        EISAttributes attributes;
        EISParams params;
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraPosition);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraIndex);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.gyroSensor);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.sensorMode);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.resolution);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.fps);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraScene);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraLensType);
        attributes.Print();
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.focalLength);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.gyroOffsetTime);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.rollingShutterTime);
        CONFIG_READ_OR_RETURN(GetXMLIntValue, element, params.rollingShutterTimeUsage);
        params.Print();
        tree.InsertLeaf(attributes, params);
    }
    return RC_OK;
}

}  // namespace Config
