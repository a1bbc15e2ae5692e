// Mouse release and mouse moves: a check box pressed on a node that goes
// before the release, and the hot node followed by moves and forgotten when
// the pointer leaves the tree.
#include "BlockTree.h"

namespace qs {
namespace {

class MouseMoveTest : public BlockTreeTest {
 protected:
  TBlockTree* NewList() {
    TBlockTree* tree = NewBlockTree(400, 300);
    tree->SetRootNodeCount(10);
    Pump();
    return tree;
  }
  static PVirtualNode Row(TBaseVirtualTree* tree, int i) {
    PVirtualNode n = tree->GetFirst();
    while (i-- > 0) n = n->NextSibling;
    return n;
  }
  void MoveTo(TBaseVirtualTree* tree, int x, int y) {
    POINT p = OnScreen(tree, x, y);
    hl().MouseMove(p.x, p.y);
    Pump();
  }
};

TEST_F(MouseMoveTest, ACheckBoxWhoseNodeGoesBeforeTheReleaseChecksNothing) {
  TBlockTree* tree = NewList();
  // The default check images are 16 pixels wide.
  tree->SetOptions(tree->Options() | toCheckSupport);
  Row(tree, 2)->CheckType = 1;
  Row(tree, 3)->CheckType = 1;
  int checked = 0;
  tree->OnChecked = [&](TBaseVirtualTree*, PVirtualNode) { ++checked; };
  MoveTo(tree, 24, 2 * 18 + 9);
  hl().MouseDown();
  Pump();
  ASSERT_TRUE(tree->InState(tsMouseCheckPending));
  tree->DeleteNode(Row(tree, 2));
  EXPECT_FALSE(tree->InState(tsMouseCheckPending));
  // The row now under the pointer is another node with a check box.
  hl().MouseUp();
  Pump();
  EXPECT_EQ(checked, 0);
  EXPECT_EQ(Row(tree, 2)->CheckState, csUncheckedNormal);
}

TEST_F(MouseMoveTest, TheHotNodeFollowsTheMouseAndGoesWhenItLeaves) {
  TBlockTree* tree = NewList();
  tree->SetOptions(tree->Options() | toHotTrack);
  std::vector<std::pair<PVirtualNode, PVirtualNode>> changes;
  tree->OnHotChange = [&](TBaseVirtualTree*, PVirtualNode from,
                          PVirtualNode to) {
    changes.push_back({from, to});
  };
  MoveTo(tree, 30, 1 * 18 + 9);  // on row 1's caption
  MoveTo(tree, 30, 3 * 18 + 9);
  EXPECT_EQ(tree->HotNode(), Row(tree, 3));
  MoveTo(tree, 30, 500);  // outside the tree and the form
  hl().Run(10);
  EXPECT_EQ(tree->HotNode(), nullptr);
  using Change = std::pair<PVirtualNode, PVirtualNode>;
  EXPECT_EQ(changes, (std::vector<Change>{{nullptr, Row(tree, 1)},
                                          {Row(tree, 1), Row(tree, 3)},
                                          {Row(tree, 3), nullptr}}));
}

}  // namespace
}  // namespace qs
