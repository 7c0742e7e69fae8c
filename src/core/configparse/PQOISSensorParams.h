// "OISSensor" group of the PQ file: OIS gains and timing per sensor, attribute record, tree and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQOISSENSORPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQOISSENSORPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/BaseNode.h"
#include "core/configparse/ConfigBase.h"

namespace Config {

// Lens-shift gains, axis angle (degrees), OIS time offset (ms) and the ORC rotation ratio.
class OISSensorParams final : public EISXMLParams {
  public:
    OISSensorParams();
    void Print() const override;

    std::pair<std::string, float> translationGainX;
    std::pair<std::string, float> translationGainY;
    std::pair<std::string, int> oisAxisAngle;
    std::pair<std::string, float> offsetTime;
    std::pair<std::string, double> ORC_ratio;
};

class OISSensorAttributes final : public EISXMLAttributes {
  public:
    OISSensorAttributes();
    void Print() const override;

    std::pair<std::string, int> cameraIndex;
    std::pair<std::string, int> driverIC;
    std::pair<std::string, int> gyroSensor;
    std::pair<std::string, int> actuatorType;
    std::pair<std::string, int> sensorMode;
    std::pair<std::string, int> resolution;
};

class OISSensorTreeNode : public TreeNode<OISSensorParams> {
  public:
    OISSensorTreeNode(const std::string& name, int value) : TreeNode<OISSensorParams>(name, value) {}
    void InsertLeaf(const OISSensorAttributes& attributes, const OISSensorParams& params);
    const OISSensorParams* FindByAttributes(int cameraIndex, int driverIC, int gyroSensor, int actuatorType,
                                            int sensorMode, int resolution) const;
};

ResultCode OISSensorXMLParse(tinyxml2::XMLElement* root, OISSensorTreeNode& tree, const std::string& tag);

}  // namespace Config

#endif
