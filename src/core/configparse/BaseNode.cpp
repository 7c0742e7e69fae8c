// Parameter tree operations, instantiated for the five tree records.
#include "core/configparse/BaseNode.h"

#include <new>

#include "core/configparse/PQAFParams.h"
#include "core/configparse/PQEISParams.h"
#include "core/configparse/PQOISSensorParams.h"
#include "core/configparse/PQSensorModeSwitchParams.h"
#include "core/configparse/PQZoomStabilizationParams.h"
#include "logging/EisLog.h"

namespace Config {

// Builds and searches trees in which each level fixes one attribute value and the end of a path
// holds a parameter set. InsertPath goes down through InsertChild, making missing nodes, and
// SetParams stores the set; FindByAttributes goes down through GetChild. Children are matched by
// value alone, never by name, so inserts and lookups must list their levels in the same order.
template <typename P>
TreeNode<P>::TreeNode(const std::string& name, int value) : attribute_(name, value), params_(nullptr) {}

template <typename P>
TreeNode<P>::~TreeNode() {
    delete params_;
    params_ = nullptr;
    // std::map iterates in ascending key order: the whole subtree goes depth first.
    for (auto& child : children_) {
        delete child.second;
        child.second = nullptr;
    }
}

namespace {
// Enters node under value; on an allocation failure of the map the node is freed and null answered.
template <typename Node>
Node* AdoptChild(std::map<int, Node*>& children, int value, Node* node) {
    try {
        // emplace keeps an existing entry, which would leave node without an owner; InsertChild
        // rules that out by searching for the value first.
        children.emplace(value, node);
    } catch (const std::bad_alloc&) {
        delete node;
        return nullptr;
    }
    return node;
}
}  // namespace

template <typename P>
TreeNode<P>* TreeNode<P>::InsertChild(const std::string& name, int value) {
    auto it = children_.find(value);
    // The existing child keeps the name it was made with; name counts only for a new node.
    if (it != children_.end()) return it->second;
    TreeNode* node = new (std::nothrow) TreeNode(name, value);
    if (node != nullptr) node = AdoptChild(children_, value, node);
    if (node == nullptr) {
        EIS_LOGE("malloc failed");
        return nullptr;
    }
    return node;
}

template <typename P>
const TreeNode<P>* TreeNode<P>::GetChild(const char* name, int value) const {
    auto it = children_.find(value);
    if (it != children_.end()) return it->second;
    EIS_LOGD(SWITCH_WORKFLOW, "([%s] has not child[%d], use (%s, %d)->", attribute_.first.c_str(), value, name,
             kWildcardAttribute);
    // With children 2 and -1, a search for 7 ends at child -1.
    it = children_.find(kWildcardAttribute);
    return it != children_.end() ? it->second : nullptr;
}

template <typename P>
bool TreeNode<P>::InsertPath(std::initializer_list<const std::pair<std::string, int>*> levels, const P& params) {
    TreeNode* node = this;
    for (const auto* level : levels) {
        node = node->InsertChild(level->first, level->second);
        // Nodes made before the failure stay in the tree without a set.
        if (node == nullptr) return false;
    }
    node->SetParams(params);
    return true;
}

template <typename P>
void TreeNode<P>::SetParams(const P& params) {
    // An existing record is reused, so pointers handed out earlier stay valid and see the new
    // values.
    if (params_ == nullptr) {
        params_ = new (std::nothrow) P();
        if (params_ == nullptr) {
            EIS_LOGE("malloc failed");
            return;
        }
    }
    *params_ = params;
}

template <typename P>
P* TreeNode<P>::GetParams() const {
    if (params_ == nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW, "(%s,%d) has not set params return invalide params", attribute_.first.c_str(),
                 attribute_.second);
    }
    return params_;
}

template <typename P>
const P* TreeNode<P>::FindByAttributes(std::initializer_list<LookupLevel> levels) const {
    const TreeNode* node = this;
    // With sets stored at (1, 3) and (-1, 5), a lookup of (1, 5) enters child 1, finds neither 5
    // nor -1 there and answers null. An empty list answers this node's own set.
    for (const LookupLevel& level : levels) {
        node = node->GetChild(level.name, level.value);
        if (node == nullptr) break;
    }
    if (node == nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW, "tempNode is nullptr");
        return nullptr;
    }
    const P* params = node->GetParams();
    if (params == nullptr) {
        EIS_LOGD(SWITCH_WORKFLOW, "has not set params!");
        return nullptr;
    }
    params->Print();
    return params;
}

// The member bodies are visible only in this source file, so a new record type needs its own line
// here or its users will not link.
template class TreeNode<AFParams>;
template class TreeNode<EISParams>;
template class TreeNode<OISSensorParams>;
template class TreeNode<ZoomStabilizationParams>;
template class TreeNode<SensorModeSwitchParams>;

}  // namespace Config
