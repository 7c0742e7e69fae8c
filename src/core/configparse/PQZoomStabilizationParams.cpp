// "ZoomStabilization" group: record, attribute record, tree kind and parser.
#include "core/configparse/PQZoomStabilizationParams.h"

#include "logging/EisLog.h"

namespace Config {

// Both defaults are the float with bits 0x3F177708.
ZoomStabilizationParams::ZoomStabilizationParams()
    : minRatio("minRatio", 0.59166f), inflectionPoint("inflectionPoint", 0.59166f) {}

// %f shows six decimals, so either default appears as 0.591660.
void ZoomStabilizationParams::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%f, %s:%f", minRatio.first.c_str(), minRatio.second,
             inflectionPoint.first.c_str(), inflectionPoint.second);
}

// Lists lens type before resolution, as the tree levels do; -1 holds until a read succeeds.
ZoomStabilizationAttributes::ZoomStabilizationAttributes()
    : cameraPosition(kAttrCameraPosition, -1),
      cameraIndex(kAttrCameraIndex, -1),
      cameraLensType(kAttrCameraLensType, -1),
      resolution(kAttrResolution, -1) {}

void ZoomStabilizationAttributes::Print() const {
    EIS_LOGD(SWITCH_XML, "param_pq.xml %s:%d, %s:%d, %s:%d, %s:%d", cameraPosition.first.c_str(), cameraPosition.second,
             cameraIndex.first.c_str(), cameraIndex.second, cameraLensType.first.c_str(), cameraLensType.second,
             resolution.first.c_str(), resolution.second);
}

// The list built here, not the XML read order, sets the level order: position, index, lens type,
// resolution. With values 0, 1, 2 and 3 for those four, the path is 0, 1, 2, 3 even though the
// parser reads resolution 3 before lens type 2.
void ZoomStabilizationParamsTreeNode::InsertLeaf(const ZoomStabilizationAttributes& attributes,
                                                 const ZoomStabilizationParams& params) {
    if (!InsertPath(
            {&attributes.cameraPosition, &attributes.cameraIndex, &attributes.cameraLensType, &attributes.resolution},
            params)) {
        // The logged failure does not reach the parser, which continues with the following
        // element.
        EIS_LOGE("InsertLeadChild failed.");
    }
}

const ZoomStabilizationParams* ZoomStabilizationParamsTreeNode::FindByAttributes(int cameraPosition, int cameraIndex,
                                                                                 int cameraLensType,
                                                                                 int resolution) const {
    // Keys follow InsertLeaf's level order. The arguments are all ints, so the compiler cannot
    // catch two that are swapped. The base qualifier reaches the inherited overload hidden by this
    // class's four-int method.
    return TreeNode<ZoomStabilizationParams>::FindByAttributes({{kAttrCameraPosition, cameraPosition},
                                                                {kAttrCameraIndex, cameraIndex},
                                                                {kAttrCameraLensType, cameraLensType},
                                                                {kAttrResolution, resolution}});
}

// Gives RC_NullPointer for a null root or when no child is named tag; otherwise each fully read
// element is offered to the tree as one leaf. Stopping on a failed read keeps the earlier leaves.
ResultCode ZoomStabilizationParamsXMLParse(tinyxml2::XMLElement* root, ZoomStabilizationParamsTreeNode& tree,
                                           const std::string& tag) {
    tinyxml2::XMLElement* element = (root != nullptr) ? root->FirstChildElement(tag.c_str()) : nullptr;
    if (element == nullptr) {
        EIS_LOGE("param is nullptr,tag[%s]", tag.c_str());
        return RC_NullPointer;
    }
    for (; element != nullptr; element = element->NextSiblingElement(tag.c_str())) {
        // Scoped to one pass, so values from one element cannot leak into the next.
        ZoomStabilizationAttributes attributes;
        ZoomStabilizationParams params;
        // Read order differs from the level order: resolution before camera_lensType.
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraPosition);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraIndex);
        // Reading this before the lens type only decides which missing attribute stops the parse
        // first; the leaf's place in the tree is unaffected.
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.resolution);
        CONFIG_READ_OR_RETURN(GetXMLIntAttribute, element, attributes.cameraLensType);
        attributes.Print();
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.minRatio);
        CONFIG_READ_OR_RETURN(GetXMLFloatValue, element, params.inflectionPoint);
        params.Print();
        tree.InsertLeaf(attributes, params);
    }
    return RC_OK;
}

}  // namespace Config
