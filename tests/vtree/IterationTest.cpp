// The iteration members over shown children and siblings, the initialised
// nodes, and resetting a node to uninitialised.
#include <vector>

#include "vtree/TreeTestSupport.h"

namespace qs {
namespace {

class IterationTest : public TreeTest {
 protected:
  // a (expanded: a1, a2 hidden, a3 collapsed with a child), b hidden,
  // c (expanded, its only child hidden); no node initialised.
  void Build() {
    tree_ = NewTree();
    tree_->SetRootNodeCount(3);
    a_ = tree_->GetFirstNoInit();
    b_ = a_->NextSibling;
    c_ = b_->NextSibling;
    tree_->SetChildCount(a_, 3);
    a1_ = a_->FirstChild;
    a2_ = a1_->NextSibling;
    a3_ = a2_->NextSibling;
    tree_->SetChildCount(a3_, 1);
    tree_->SetChildCount(c_, 1);
    tree_->SetIsVisible(a2_, false);
    tree_->SetIsVisible(b_, false);
    tree_->SetIsVisible(c_->FirstChild, false);
    tree_->SetExpanded(a_, true);
    tree_->SetExpanded(c_, true);
    for (PVirtualNode n = tree_->GetFirstNoInit(); n;
         n = tree_->GetNextNoInit(n))
      n->Clear(vsInitialized);
  }
  TTestTree* tree_ = nullptr;
  PVirtualNode a_, a1_, a2_, a3_, b_, c_;
};

TEST_F(IterationTest, ShownChildrenAndSiblings) {
  Build();
  TTestTree* t = tree_;
  // NoInit forms leave every node as it is.
  EXPECT_EQ(t->GetFirstVisibleChildNoInit(a_), a1_);
  EXPECT_EQ(t->GetLastVisibleChildNoInit(a_), a3_);
  EXPECT_EQ(t->GetLastVisibleChildNoInit(nullptr), c_);
  EXPECT_EQ(t->GetLastVisibleChildNoInit(c_), nullptr);    // hidden child
  EXPECT_EQ(t->GetFirstVisibleChildNoInit(a3_), nullptr);  // collapsed
  EXPECT_EQ(t->GetLastVisibleNoInit(), c_);
  EXPECT_EQ(t->GetLastVisibleNoInit(a_), a3_);
  EXPECT_EQ(t->GetNextVisibleSiblingNoInit(a1_), a3_);
  EXPECT_EQ(t->GetPreviousVisibleSiblingNoInit(a3_), a1_);
  EXPECT_EQ(t->GetNextVisibleSiblingNoInit(a_), c_);
  EXPECT_EQ(t->GetPreviousVisibleSiblingNoInit(a_), nullptr);
  EXPECT_EQ(t->GetLastChildNoInit(a_), a3_);
  EXPECT_EQ(t->GetFirstInitialized(), nullptr);
  for (PVirtualNode n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
    EXPECT_FALSE(n->Has(vsInitialized));
  // A node inside a collapsed parent has no shown children either.
  t->SetExpanded(a3_, true);
  t->SetExpanded(a_, false);
  EXPECT_EQ(t->GetFirstVisibleChildNoInit(a3_), nullptr);
  t->SetExpanded(a_, true);
  // The initialising forms initialise what they give.
  EXPECT_EQ(t->GetNextVisibleSibling(a1_), a3_);
  EXPECT_TRUE(a3_->Has(vsInitialized));
  EXPECT_EQ(t->GetLastVisible(), c_);
  EXPECT_TRUE(c_->Has(vsInitialized));
  EXPECT_EQ(t->GetLastVisible(a_), a3_->FirstChild);
  EXPECT_TRUE(a3_->FirstChild->Has(vsInitialized));
  // Initialised nodes, in tree order.
  std::vector<PVirtualNode> initialised;
  for (PVirtualNode n = t->GetFirstInitialized(); n;
       n = t->GetNextInitialized(n))
    initialised.push_back(n);
  EXPECT_EQ(initialised,
            (std::vector<PVirtualNode>{a_, a3_, a3_->FirstChild, c_}));
  // Nil and the root are refused by the sibling walks.
  EXPECT_EQ(t->GetNextVisibleSibling(nullptr), nullptr);
  EXPECT_EQ(t->LastAssertion(), "Invalid parameter.");
  EXPECT_EQ(t->GetPreviousVisibleSiblingNoInit(t->RootNode()), nullptr);
  CheckModel(t);
}

TEST_F(IterationTest, TheLastShownNodeAsksForChildrenOnTheWay) {
  TTestTree* t = NewTree();
  // Every node says it has two children and is expanded, three levels deep.
  t->OnInitNode = [](TBaseVirtualTree* tree, PVirtualNode, PVirtualNode node,
                     TVirtualNodeInitStates& states) {
    if (tree->GetNodeLevel(node) < 2) states |= ivsHasChildren | ivsExpanded;
  };
  t->OnInitChildren = [](TBaseVirtualTree*, PVirtualNode, uint32_t& count) {
    count = 2;
  };
  t->SetRootNodeCount(2);
  PVirtualNode last = t->GetLastVisible();
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(t->GetNodeLevel(last), 2u);
  EXPECT_EQ(last, t->GetLastNoInit());
  CheckModel(t);
}

TEST_F(IterationTest, AResetNodeIsAskedForAgain) {
  TTestTree* t = NewTree();
  t->SetNodeDataSize(sizeof(int));
  int inits = 0, resets = 0, freed = 0;
  bool disable = true;
  t->OnInitNode = [&](TBaseVirtualTree* tree, PVirtualNode, PVirtualNode node,
                      TVirtualNodeInitStates& states) {
    if (tree->GetNodeLevel(node) == 0) {
      ++inits;
      states |= ivsHasChildren | ivsExpanded;
      if (disable) states |= ivsDisabled;
    }
  };
  t->OnInitChildren = [](TBaseVirtualTree*, PVirtualNode, uint32_t& count) {
    count = 3;
  };
  t->OnFreeNode = [&](TBaseVirtualTree*, PVirtualNode) { ++freed; };
  t->OnResetNode = [&](TBaseVirtualTree* tree, PVirtualNode node) {
    ++resets;
    EXPECT_EQ(node->ChildCount, 3u);  // before its children go
    EXPECT_NE(tree->GetNodeData(node), nullptr);
  };
  t->SetRootNodeCount(1);
  PVirtualNode node = t->GetFirst();
  t->GetLast();
  ASSERT_EQ(node->ChildCount, 3u);
  ASSERT_TRUE(node->Has(vsDisabled));
  t->SetNodeHeight(node, 30);
  inits = 0;
  disable = false;
  t->ResetNode(node);
  EXPECT_EQ(resets, 1);
  EXPECT_EQ(freed, 3);
  EXPECT_EQ(node->ChildCount, 0u);
  EXPECT_FALSE(
      node->Has(vsInitialized | vsHasChildren | vsExpanded | vsDisabled));
  EXPECT_EQ(node->NodeHeight, 30u);  // its height stays
  CheckModel(t);
  // The next walk asks the owner again, who now answers differently.
  EXPECT_EQ(t->GetFirst(), node);
  EXPECT_EQ(inits, 1);
  EXPECT_FALSE(node->Has(vsDisabled));
  EXPECT_EQ(t->GetLast(), node->LastChild);
  EXPECT_EQ(node->ChildCount, 3u);
  // A read-only tree keeps its nodes; nil resets the whole tree.
  t->SetOptions(t->Options() | toReadOnly);
  t->ResetNode(node);
  EXPECT_EQ(resets, 1);
  t->SetOptions(t->Options() & ~toReadOnly);
  t->ResetNode(nullptr);
  EXPECT_EQ(t->RootNodeCount(), 0u);
  CheckModel(t);
}

}  // namespace
}  // namespace qs
