// Attribute-keyed parameter tree: one level per attribute, -1 the wildcard child, the set at the leaf.
#ifndef RUVOV3_CORE_CONFIGPARSE_BASENODE_H
#define RUVOV3_CORE_CONFIGPARSE_BASENODE_H

#include <initializer_list>
#include <map>
#include <string>
#include <utility>

namespace Config {

// Value of the wildcard child, matched where a level has no child of the exact value.
constexpr int kWildcardAttribute = -1;

// Attribute names of the tree levels, as the PQ file spells them.
constexpr const char kAttrCameraPosition[] = "camera_position";
constexpr const char kAttrCameraIndex[] = "camera_index";
constexpr const char kAttrDriverIC[] = "driverIC";
constexpr const char kAttrGyroSensor[] = "gyro_sensor";
constexpr const char kAttrActuatorType[] = "actuator_type";
constexpr const char kAttrSensorMode[] = "sensor_mode";
constexpr const char kAttrResolution[] = "resolution";
constexpr const char kAttrFps[] = "fps";
constexpr const char kAttrCameraScene[] = "camera_scene";
constexpr const char kAttrCameraLensType[] = "camera_lensType";

// One level of a lookup: the attribute's name (for the walk's debug line) and the value sought.
struct LookupLevel {
    const char* name;
    int value;
};

// A node owns its set and every child. Instantiated for the five tree records only (BaseNode.cpp).
template <typename P>
class TreeNode {
  public:
    TreeNode(const std::string& name, int value);
    virtual ~TreeNode();
    TreeNode(const TreeNode&) = delete;
    TreeNode& operator=(const TreeNode&) = delete;

    // The child of that value, made when missing; null only when it cannot be allocated.
    TreeNode* InsertChild(const std::string& name, int value);
    // The child of that value, else the wildcard child; null when there is neither. Reads only; name is the level's
    // attribute, for the debug line.
    const TreeNode* GetChild(const char* name, int value) const;
    // Stores a copy of params at this node, overwriting an earlier set in place.
    void SetParams(const P& params);
    // The stored set or null.
    P* GetParams() const;
    // The one lookup of every tree kind: walks the levels in order, taking at each the child of the exact value, else
    // the wildcard child; a level with neither ends the walk (no backtracking). The leaf's set or null; the set stays
    // owned by the tree. Reads only and allocates nothing, so a lookup on every frame leaves the tree as it is.
    const P* FindByAttributes(std::initializer_list<LookupLevel> levels) const;

    const std::pair<std::string, int>& Attribute() const { return attribute_; }
    const std::map<int, TreeNode*>& Children() const { return children_; }

  protected:
    // The kinds' InsertLeaf: inserts the path of (name, value) levels below this node and stores params at
    // its end; false when a node cannot be allocated (the set is then not stored).
    bool InsertPath(std::initializer_list<const std::pair<std::string, int>*> levels, const P& params);

  private:
    std::pair<std::string, int> attribute_;
    P* params_;
    std::map<int, TreeNode*> children_;
};

}  // namespace Config

#endif
