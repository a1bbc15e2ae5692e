// A bare tree on a headless form, and a structural checker that recomputes
// every aggregate of the node model from the links.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "vtree/VirtualTree.h"

namespace qs {

// The smallest concrete tree: nothing is painted yet.
class TTestTree : public TBaseVirtualTree {
  QS_CLASS(TTestTree, TBaseVirtualTree)
 public:
  explicit TTestTree(TComponent* owner) : TBaseVirtualTree(owner) {}
};

class TreeTest : public FrameworkTest {
 protected:
  // A tree with a window (so the worker validates it) on a shown form.
  TTestTree* NewTree() {
    form_ = NewForm(300, 200);
    auto* tree = new TTestTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->HandleNeeded();
    return tree;
  }
  // Serves the worker's sends until the tree's cache is in use.
  static void WaitValidated(TBaseVirtualTree* tree) {
    WaitServingSentMessages([&] { return tree->InState(tsUseCache); });
  }
  TForm* form_ = nullptr;
  ~TreeTest() override { delete form_; }
};

// Checks links, dense indexes, counts, heights, the visible count and that
// the selection array is exactly the set of selected nodes.
inline void CheckModel(TBaseVirtualTree* tree) {
  PVirtualNode root = tree->RootNode();
  uint32_t visible = 0;
  std::set<PVirtualNode> selected;
  struct Frame {
    PVirtualNode node;
    bool shown;  // its children are shown when it is
  };
  // Post-order recomputation with an explicit stack.
  std::vector<PVirtualNode> order;
  std::vector<std::pair<PVirtualNode, bool>> stack{{root, true}};
  while (!stack.empty()) {
    auto [node, shown] = stack.back();
    stack.pop_back();
    order.push_back(node);
    uint32_t index = 0;
    PVirtualNode prev = nullptr;
    for (PVirtualNode c = node->FirstChild; c; c = c->NextSibling) {
      ASSERT_EQ(c->Parent, node);
      ASSERT_EQ(c->PrevSibling, prev);
      ASSERT_EQ(c->Index, index++);
      bool c_shown =
          shown && (node == root || node->Has(vsExpanded)) && c->Has(vsVisible);
      if (c_shown) ++visible;
      if (c->Has(vsSelected)) selected.insert(c);
      stack.push_back({c, c_shown});
      prev = c;
    }
    ASSERT_EQ(node->LastChild, prev);
    ASSERT_EQ(node->ChildCount, index);
  }
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    PVirtualNode n = *it;
    uint32_t count = 1;
    uint64_t height = n->NodeHeight;
    for (PVirtualNode c = n->FirstChild; c; c = c->NextSibling) {
      count += c->TotalCount;
      if ((n == root || n->Has(vsExpanded)) && c->Has(vsVisible))
        height += c->TotalHeight;
    }
    ASSERT_EQ(n->TotalCount, count);
    ASSERT_EQ(n->TotalHeight, height);
  }
  EXPECT_EQ(tree->VisibleCount(), visible);
  std::vector<PVirtualNode> expect(selected.begin(), selected.end());
  std::vector<PVirtualNode> have(tree->SelectionArray().begin(),
                                 tree->SelectionArray().end());
  EXPECT_EQ(have, expect);
}

}  // namespace qs
