// Attribute-keyed parameter tree: one level per attribute, -1 the wildcard child, the set at the leaf.
#ifndef RUVOV3_CORE_CONFIGPARSE_BASENODE_H
#define RUVOV3_CORE_CONFIGPARSE_BASENODE_H

#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Config {

// Value of the wildcard child, matched where a level has no child of the exact value.
constexpr int kWildcardAttribute = -1;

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
    // The child of that value, else the wildcard child (made when missing); null only when it cannot be allocated.
    TreeNode* GetChild(const std::string& name, int value);
    // Stores a copy of params at this node, overwriting an earlier set in place.
    void SetParams(const P& params);
    // The stored set or null.
    P* GetParams() const;
    // Walks by (name, value) pairs in order; the leaf's set or null. The set stays owned by the tree.
    // The walk may leave empty wildcard children behind; there is no backtracking.
    P* FindByAttributes(const std::vector<std::pair<std::string, int>>& attributes);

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
