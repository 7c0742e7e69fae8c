// "AF" group of the PQ file: lens limits per camera, their attribute record, tree and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQAFPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQAFPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/BaseNode.h"
#include "core/configparse/ConfigBase.h"

namespace Config {

// Autofocus lens limits of one camera; lens codes in driver steps, positions in mm.
class AFParams final : public EISXMLParams {
  public:
    AFParams();
    void Print() const override;

    std::pair<std::string, int> fovcEnable;
    std::pair<std::string, float> minLensPosCode;
    std::pair<std::string, float> maxLensPosCode;
    std::pair<std::string, float> minLensPos;
    std::pair<std::string, float> maxLensPos;
};

class AFAttributes final : public EISXMLAttributes {
  public:
    AFAttributes();
    void Print() const override;

    std::pair<std::string, int> cameraPosition;
    std::pair<std::string, int> cameraIndex;
};

class AFTreeNode : public TreeNode<AFParams> {
  public:
    AFTreeNode(const std::string& name, int value) : TreeNode<AFParams>(name, value) {}
    void InsertLeaf(const AFAttributes& attributes, const AFParams& params);
    const AFParams* FindByAttributes(int cameraPosition, int cameraIndex) const;
};

ResultCode AFParamsXMLParse(tinyxml2::XMLElement* root, AFTreeNode& tree, const std::string& tag);

}  // namespace Config

#endif
