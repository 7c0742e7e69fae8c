// Parameter trees: exact value first, wildcard only where the value is absent, no backtracking, and lookups that
// only read.
#include <gtest/gtest.h>

#include <string>

#include "FailingNew.h"
#include "ConfigTestFiles.h"
#include "core/configparse/PQAFParams.h"
#include "core/configparse/PQEISParams.h"
#include "logging/EisLog.h"
#include "support/LogCapture.h"

namespace {

using configtest::FailNothrowNew;
using ruvov3test::LogCapture;

// The node itself counts, so a tree with nothing inserted gives 1. Parameter sets are not nodes
// and do not add to the number.
template <typename P>
size_t CountNodes(const Config::TreeNode<P>& node) {
    size_t n = 1;
    for (const auto& child : node.Children()) n += CountNodes(*child.second);
    return n;
}

Config::AFAttributes AfAt(int position, int index) {
    Config::AFAttributes a;
    a.cameraPosition.second = position;
    a.cameraIndex.second = index;
    return a;
}

// Only minLensPos differs from the defaults; it serves as the mark that tells which set a lookup
// returned.
Config::AFParams AfSet(float minLensPos) {
    Config::AFParams p;
    p.minLensPos.second = minLensPos;
    return p;
}

// Sets for (1, 0) and (-1, 5).
class AfTree : public ::testing::Test {
  protected:
    // This gives two separate paths below the root, 1 then 0 and -1 then 5. Node 1 has no wildcard
    // child, which the tests of blocked walks depend on.
    void SetUp() override {
        tree.InsertLeaf(AfAt(1, 0), AfSet(10.0f));
        tree.InsertLeaf(AfAt(-1, 5), AfSet(20.0f));
    }
    // A miss is turned into -1, so no set stored by these tests may use -1 as its minLensPos.
    float Find(int position, int index) {
        const Config::AFParams* p = tree.FindByAttributes(position, index);
        return p != nullptr ? p->minLensPos.second : -1.0f;
    }
    Config::AFTreeNode tree{"AF", 0};
};

struct WalkCase {
    const char* name;
    int position;
    int index;
    float expected;  // -1: no set
};

// AfTree already derives from gtest's Test, so only the parameter interface is added, and every
// case starts from the tree built in AfTree's SetUp.
class AfTreeWalk : public AfTree, public ::testing::WithParamInterface<WalkCase> {};

TEST_P(AfTreeWalk, ExactValueFirstNoBacktracking) {
    EXPECT_EQ(Find(GetParam().position, GetParam().index), GetParam().expected);
}

// For (1, 5) the root has a child 1, so the walk enters it, finds only 0 there and ends, although
// -1 then 5 would match. For (2, 5) there is no child 2, so the walk takes -1 and then 5, giving
// 20. For (2, 0) it takes -1 too, but finds only 5 below.
const WalkCase kWalks[] = {
    {"ExactBothLevels", 1, 0, 10.0f},
    {"ExactPositionBlocksWildcardBelow", 1, 5, -1.0f},
    {"AbsentPositionTakesWildcard", 2, 5, 20.0f},
    {"WildcardPassedExplicitly", -1, 5, 20.0f},
    {"WildcardPathWrongIndex", 2, 0, -1.0f},
};

INSTANTIATE_TEST_SUITE_P(Walks, AfTreeWalk, ::testing::ValuesIn(kWalks), configtest::CaseName<WalkCase>);

TEST_F(AfTree, SetsAreStoredUnderTheirValuesAndNamed) {
    ASSERT_EQ(tree.Children().size(), 2u);
    const auto& wildcard = *tree.Children().at(-1);
    EXPECT_EQ(wildcard.Attribute().first, "camera_position");
    EXPECT_EQ(wildcard.Attribute().second, -1);
    EXPECT_EQ(wildcard.Children().at(5)->Attribute().first, "camera_index");
    // Only the last level carries a set; a node on the way there answers null.
    EXPECT_EQ(wildcard.GetParams(), nullptr);
    ASSERT_NE(wildcard.Children().at(5)->GetParams(), nullptr);
    EXPECT_EQ(tree.Attribute().first, "AF");
    EXPECT_EQ(tree.Attribute().second, 0);
}

TEST_F(AfTree, MissLeavesTheTreeAsItIs) {
    const size_t before = CountNodes(tree);  // root, 1, 1/0, -1, -1/5
    ASSERT_EQ(before, 5u);
    // The first two walks stop below node 1. The third finds no 9 under the root, goes through -1
    // and stops there, so both branches are tried for nodes added by a miss.
    EXPECT_EQ(Find(1, 5), -1.0f);
    EXPECT_EQ(Find(1, 7), -1.0f);
    EXPECT_EQ(Find(9, 9), -1.0f);
    EXPECT_EQ(CountNodes(tree), before);
    // An empty wildcard node left here by a lookup would give later walks a child to enter where
    // there should be none.
    EXPECT_EQ(tree.Children().at(1)->Children().count(-1), 0u);
}

TEST_F(AfTree, LaterSetForSameValuesWins) {
    Config::AFParams later = AfSet(30.0f);
    // A second changed field shows that the whole record is replaced, not just the value used as
    // the mark.
    later.fovcEnable.second = 1;
    tree.InsertLeaf(AfAt(1, 0), later);
    const Config::AFParams* p = tree.FindByAttributes(1, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->minLensPos.second, 30.0f);
    EXPECT_EQ(p->fovcEnable.second, 1);
    // The count stays at 5 because the second insert reuses the nodes of (1, 0) instead of adding
    // a leaf beside them.
    EXPECT_EQ(CountNodes(tree), 5u);
}

TEST(ParameterTree, AllWildcardSetAnswersAnyValues) {
    Config::EISTreeNode tree("EIS", 0);
    Config::EISAttributes all;  // every level -1
    Config::EISParams set;
    set.focalLength.second = 0.75f;
    tree.InsertLeaf(all, set);
    // The value -1 matches the stored nodes exactly, while 0, 3 and 1000 have to fall back to the
    // wildcard on all eight levels.
    for (int v : {-1, 0, 3, 1000}) {
        const Config::EISParams* p = tree.FindByAttributes(v, v, v, v, v, v, v, v);
        ASSERT_NE(p, nullptr) << v;
        EXPECT_EQ(p->focalLength.second, 0.75f);
    }
    // One path of eight levels plus the root.
    EXPECT_EQ(CountNodes(tree), 9u);
}

TEST(ParameterTree, EmptyTreeAnswersNullAndStaysEmpty) {
    Config::EISTreeNode tree("EIS", 0);
    EXPECT_EQ(tree.FindByAttributes(0, 8, 2, 1, 1, 0, 0, 0), nullptr);
    EXPECT_EQ(tree.FindByAttributes(5, 5, 5, 5, 5, 5, 5, 5), nullptr);
    EXPECT_EQ(CountNodes(tree), 1u);
}

TEST(ParameterTree, WorkflowLinesTellTheWalk) {
    g_switch[SWITCH_WORKFLOW] = 1;
    LogCapture log;
    Config::AFTreeNode tree("AF", 0);
    EXPECT_EQ(tree.FindByAttributes(3, 4), nullptr);
    // The switch is global, so it goes back to 0 before the checks; left on, it would break
    // WalkIsSilentWhileWorkflowSwitchIsOff.
    g_switch[SWITCH_WORKFLOW] = 0;
    EXPECT_TRUE(log.Contains("BaseNode.cpp, GetChild, "));
    EXPECT_TRUE(log.Contains("([AF] has not child[3], use (camera_position, -1)->"));
    EXPECT_TRUE(log.Contains("BaseNode.cpp, FindByAttributes, "));
    EXPECT_TRUE(log.Contains("tempNode is nullptr"));
    EXPECT_EQ(log.Lines().size(), 2u);  // the walk ends at the first level without a way on
}

TEST(ParameterTree, WalkToALeafWithoutASetTellsIt) {
    Config::AFTreeNode tree("AF", 0);
    {
        // The inner scope ends the forced failure before the lookup, so the null below comes from
        // the leaf's missing set and not from a failing allocation.
        FailNothrowNew fail(2);  // both nodes of (3, 6) are made, the set cannot be stored
        tree.InsertLeaf(AfAt(3, 6), AfSet(1.0f));
    }
    g_switch[SWITCH_WORKFLOW] = 1;
    LogCapture log;
    EXPECT_EQ(tree.FindByAttributes(3, 6), nullptr);
    g_switch[SWITCH_WORKFLOW] = 0;
    EXPECT_TRUE(log.Contains("(camera_index,6) has not set params return invalide params"));
    EXPECT_TRUE(log.Contains("has not set params!"));
}

TEST(ParameterTree, WalkIsSilentWhileWorkflowSwitchIsOff) {
    LogCapture log;
    Config::AFTreeNode tree("AF", 0);
    EXPECT_EQ(tree.FindByAttributes(3, 4), nullptr);
    EXPECT_TRUE(log.Lines().empty());
}

// ---- allocation failures ----

// The logger builds its printer with the first line of the process; do that before counting allocations.
class ParameterTreeAllocation : public ::testing::Test {
  protected:
    void SetUp() override { EIS_LOGI("allocation test"); }
};

TEST_F(ParameterTreeAllocation, NodeFailureWhileInsertingStoresNothingAndKeepsEarlierNodes) {
    Config::AFTreeNode tree("AF", 0);
    LogCapture log;
    {
        // The argument counts from 0: the camera_position node is allocation 0 and succeeds, the
        // camera_index node is allocation 1 and fails. The root exists before counting starts.
        FailNothrowNew fail(1);  // the camera_index node
        tree.InsertLeaf(AfAt(1, 0), AfSet(10.0f));
    }
    EXPECT_TRUE(log.Contains("malloc failed"));
    EXPECT_TRUE(log.Contains("InsertLeadChild failed."));
    // The root and node 1 remain. The second insert then runs without forced failures and
    // completes the path through the node that was kept.
    EXPECT_EQ(CountNodes(tree), 2u);
    EXPECT_TRUE(tree.Children().at(1)->Children().empty());
    tree.InsertLeaf(AfAt(1, 0), AfSet(10.0f));
    ASSERT_NE(tree.FindByAttributes(1, 0), nullptr);
}

TEST_F(ParameterTreeAllocation, SetFailureLeavesLeafWithoutSet) {
    Config::AFTreeNode tree("AF", 0);
    LogCapture log;
    {
        FailNothrowNew fail(2);  // the set, after two nodes
        tree.InsertLeaf(AfAt(1, 0), AfSet(10.0f));
    }
    EXPECT_EQ(log.Count("malloc failed"), 1u);
    // This message belongs to a failed node. A failed set reports only the allocation, so the log
    // tells the two cases apart.
    EXPECT_FALSE(log.Contains("InsertLeadChild failed."));
    EXPECT_EQ(CountNodes(tree), 3u);
    // The walk reaches the leaf, but a leaf without a set has to look like a miss to the caller.
    EXPECT_EQ(tree.FindByAttributes(1, 0), nullptr);
}

TEST_F(ParameterTreeAllocation, LookupNeedsNoAllocation) {
    Config::AFTreeNode tree("AF", 0);
    tree.InsertLeaf(AfAt(1, 0), AfSet(10.0f));
    LogCapture log;
    // With 0 the very first counted allocation would fail. It is set up after the insert, so only
    // the hit and the miss below run under it.
    FailNothrowNew fail(0);
    ASSERT_NE(tree.FindByAttributes(1, 0), nullptr);
    EXPECT_EQ(tree.FindByAttributes(1, 5), nullptr);
    EXPECT_EQ(fail.Seen(), 0);
    EXPECT_FALSE(log.Contains("malloc failed"));
}

// Run under the sanitizer build: destroying a root frees every node and set.
TEST(ParameterTree, DestroyingTheRootFreesEverything) {
    auto* tree = new Config::EISTreeNode("EIS", 0);
    Config::EISAttributes a;
    for (int i = 0; i < 4; ++i) {
        a.cameraIndex.second = i;
        tree->InsertLeaf(a, Config::EISParams());
        // The result is not needed; lookups are mixed in so that the tree being destroyed has been
        // both filled and searched.
        tree->FindByAttributes(0, i, 1, 1, 1, 1, 1, 1);
    }
    // A single path is 9 nodes, so a larger count shows that the four camera indexes branched and
    // the delete has more than one chain to free.
    EXPECT_GT(CountNodes(*tree), 9u);
    delete tree;
}

}  // namespace
