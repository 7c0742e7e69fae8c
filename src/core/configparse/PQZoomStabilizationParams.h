// "ZoomStabilization" group of the PQ file: zoom ratios per camera and lens, attribute record, tree and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQZOOMSTABILIZATIONPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQZOOMSTABILIZATIONPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/BaseNode.h"
#include "core/configparse/ConfigBase.h"

namespace Config {

// Declares how zoom ratios are parsed from XML into a tree and looked up again. The parser fills a
// tree supplied by the caller, leaves are inserted from an attribute record plus a ratio record,
// and a lookup takes four integers and answers a ratio record.
class ZoomStabilizationParams final : public EISXMLParams {
  public:
    ZoomStabilizationParams();
    void Print() const override;

    std::pair<std::string, float> minRatio;
    std::pair<std::string, float> inflectionPoint;
};

class ZoomStabilizationAttributes final : public EISXMLAttributes {
  public:
    ZoomStabilizationAttributes();
    void Print() const override;

    std::pair<std::string, int> cameraPosition;
    std::pair<std::string, int> cameraIndex;
    std::pair<std::string, int> cameraLensType;
    std::pair<std::string, int> resolution;
};

// Holds no state of its own; name and value go unchanged to the base node.
class ZoomStabilizationParamsTreeNode : public TreeNode<ZoomStabilizationParams> {
  public:
    ZoomStabilizationParamsTreeNode(const std::string& name, int value)
        : TreeNode<ZoomStabilizationParams>(name, value) {}
    void InsertLeaf(const ZoomStabilizationAttributes& attributes, const ZoomStabilizationParams& params);
    // The four integers follow the field order of ZoomStabilizationAttributes. They share one
    // type, so swapped arguments still compile.
    const ZoomStabilizationParams* FindByAttributes(int cameraPosition, int cameraIndex, int cameraLensType,
                                                    int resolution) const;
};

// Results arrive through tree, while the return value carries only the status.
ResultCode ZoomStabilizationParamsXMLParse(tinyxml2::XMLElement* root, ZoomStabilizationParamsTreeNode& tree,
                                           const std::string& tag);

}  // namespace Config

#endif
