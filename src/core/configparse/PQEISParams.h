// "EIS" group of the PQ file: calibration timing per camera and stream, attribute record, tree and parser.
#ifndef RUVOV3_CORE_CONFIGPARSE_PQEISPARAMS_H
#define RUVOV3_CORE_CONFIGPARSE_PQEISPARAMS_H

#include <string>
#include <utility>

#include "core/configparse/BaseNode.h"
#include "core/configparse/ConfigBase.h"

namespace Config {

// Focal length factor, gyro offset (ms), rolling-shutter time (ms) and whether that time is used.
class EISParams final : public EISXMLParams {
  public:
    EISParams();
    void Print() const override;

    std::pair<std::string, float> focalLength;
    std::pair<std::string, float> gyroOffsetTime;
    std::pair<std::string, float> rollingShutterTime;
    std::pair<std::string, int> rollingShutterTimeUsage;
};

class EISAttributes final : public EISXMLAttributes {
  public:
    EISAttributes();
    void Print() const override;

    std::pair<std::string, int> cameraPosition;
    std::pair<std::string, int> cameraIndex;
    std::pair<std::string, int> gyroSensor;
    std::pair<std::string, int> sensorMode;
    std::pair<std::string, int> resolution;
    std::pair<std::string, int> fps;
    std::pair<std::string, int> cameraScene;
    std::pair<std::string, int> cameraLensType;
};

class EISTreeNode : public TreeNode<EISParams> {
  public:
    EISTreeNode(const std::string& name, int value) : TreeNode<EISParams>(name, value) {}
    void InsertLeaf(const EISAttributes& attributes, const EISParams& params);
    const EISParams* FindByAttributes(int cameraPosition, int cameraIndex, int gyroSensor, int sensorMode,
                                      int resolution, int fps, int cameraScene, int cameraLensType) const;
};

ResultCode EISParamsXMLParse(tinyxml2::XMLElement* root, EISTreeNode& tree, const std::string& tag);

}  // namespace Config

#endif
