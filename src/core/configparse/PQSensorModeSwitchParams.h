// "SensorModeSwitch" group of the PQ file: remosaic coefficient per camera, attribute record, tree and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQSENSORMODESWITCHPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQSENSORMODESWITCHPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/BaseNode.h"
#include "core/configparse/ConfigBase.h"

namespace Config {

// Declares the coefficient record, the attribute record that locates it, and the tree that joins
// the two: the parser fills both records per element and inserts them, and the tree is then
// queried by attribute values.
class SensorModeSwitchParams final : public EISXMLParams {
  public:
    SensorModeSwitchParams();
    void Print() const override;

    // first is the XML key and also the log label; second is the value, preset by the constructor.
    std::pair<std::string, float> remosaicModeCoeff;
};

class SensorModeSwitchAttributes final : public EISXMLAttributes {
  public:
    SensorModeSwitchAttributes();
    void Print() const override;

    std::pair<std::string, int> cameraPosition;
    std::pair<std::string, int> cameraIndex;
    std::pair<std::string, int> resolution;
};

class SensorModeSwitchParamsTreeNode : public TreeNode<SensorModeSwitchParams> {
  public:
    SensorModeSwitchParamsTreeNode(const std::string& name, int value)
        : TreeNode<SensorModeSwitchParams>(name, value) {}
    // Returns nothing: a path the tree refuses shows up only in the error log.
    void InsertLeaf(const SensorModeSwitchAttributes& attributes, const SensorModeSwitchParams& params);
    const SensorModeSwitchParams* FindByAttributes(int cameraPosition, int cameraIndex, int resolution) const;
};

ResultCode SensorModeSwitchParamsXMLParse(tinyxml2::XMLElement* root, SensorModeSwitchParamsTreeNode& tree,
                                          const std::string& tag);

}  // namespace Config

#endif
