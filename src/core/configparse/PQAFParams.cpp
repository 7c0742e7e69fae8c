// "AF" group: record, attribute record, tree kind and parser.
#include "core/configparse/PQAFParams.h"

#include "logging/EisLog.h"

namespace Config {

// Turns the "AF" elements of the PQ file into a tree of lens limits, one leaf per camera. The
// constructors pair each XML name with its default, and the readers search by that name and
// overwrite the value beside it. AFParamsXMLParse fills one attribute record and one parameter
// record per element, and InsertLeaf files them under position, then index. FindByAttributes
// builds its keys in that same order.
AFParams::AFParams()
    : fovcEnable("fovcEnable", 0),
      minLensPosCode("minLensPosCode", 234.0f),
      maxLensPosCode("maxLensPosCode", 897.0f),
      minLensPos("minLensPos", 5.68f),
      maxLensPos("maxLensPos", 6.06f) {}

void AFParams::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%f, %s:%f, %s:%f, %s:%f", fovcEnable.first.c_str(), fovcEnable.second,
             minLensPosCode.first.c_str(), minLensPosCode.second, maxLensPosCode.first.c_str(), maxLensPosCode.second,
             minLensPos.first.c_str(), minLensPos.second, maxLensPos.first.c_str(), maxLensPos.second);
}

AFAttributes::AFAttributes() : cameraPosition(kAttrCameraPosition, -1), cameraIndex(kAttrCameraIndex, -1) {}

void AFAttributes::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%d", cameraPosition.first.c_str(), cameraPosition.second,
             cameraIndex.first.c_str(), cameraIndex.second);
}

void AFTreeNode::InsertLeaf(const AFAttributes& attributes, const AFParams& params) {
    // A refused insert is only logged; the parse goes on to the next element and can still answer
    // RC_OK.
    if (!InsertPath({&attributes.cameraPosition, &attributes.cameraIndex}, params)) {
        EIS_LOGE("InsertLeadChild failed.");
    }
}

const AFParams* AFTreeNode::FindByAttributes(int cameraPosition, int cameraIndex) const {
    // The base name is spelled out because the two-int method hides it.
    return TreeNode<AFParams>::FindByAttributes(
        {{kAttrCameraPosition, cameraPosition}, {kAttrCameraIndex, cameraIndex}});
}

ResultCode AFParamsXMLParse(tinyxml2::XMLElement* root, AFTreeNode& tree, const std::string& tag) {
    tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr, tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    for (; element != nullptr; element = element->NextSiblingElement(tag.c_str())) {
        // Both records are built anew for each element, so a value left out of one camera never
        // carries over from the camera before.
        AFAttributes attributes;
        AFParams params;
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraPosition);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraIndex);
        attributes.Print();
        // fovcEnable is optional: a missing one stays 0.
        const ResultCode fovcRet = GetXMLIntValue(element, params.fovcEnable);
        if (fovcRet != RC_OK) {
            EIS_LOGW("Get %s fail! ret[%s]", params.fovcEnable.first.c_str(), ResultCodeName(fovcRet));
        }
        // A missing element ends the parse, and leaves inserted earlier stay in the tree. Text
        // that is no number keeps the default, here 234.
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.minLensPosCode);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.maxLensPosCode);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.minLensPos);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.maxLensPos);
        params.Print();
        tree.InsertLeaf(attributes, params);
    }
    return RC_OK;
}

}  // namespace Config
