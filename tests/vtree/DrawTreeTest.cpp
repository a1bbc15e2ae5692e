// The owner-drawn tree: the owner paints each cell's content and sizes it;
// the tree draws the rest of the row.
#include "BlockTree.h"
#include "vtree/VTDrawTree.h"

namespace qs {
namespace {

class TTestDrawTree : public TVirtualDrawTree {
  QS_CLASS(TTestDrawTree, TVirtualDrawTree)
 public:
  using TVirtualDrawTree::DoGetNodeWidth;
  using TVirtualDrawTree::TVirtualDrawTree;
};

class DrawTreeTest : public BlockTreeTest {
 protected:
  TTestDrawTree* NewDrawTree() {
    form_ = NewForm(300, 200);
    auto* tree = new TTestDrawTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->HandleNeeded();
    tree->SetColor(clWhite);
    tree->SetRootNodeCount(2);
    tree->SetChildCount(tree->GetFirst(), 1);
    Pump();
    return tree;
  }
};

TEST_F(DrawTreeTest, TheOwnerDrawsTheCellsAndTheTreeTheRest) {
  TTestDrawTree* tree = NewDrawTree();
  COLORREF ink = ColorToRGB(tree->Font()->Color());
  // Without OnDrawNode: the button and lines are there, the cells empty.
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(9, 9), ink);  // the button's bar
    EXPECT_FALSE(s.Any(RECT{22, 0, 300, 36}, kInk));
  }
  std::vector<PVirtualNode> drawn;
  tree->OnDrawNode = [&](TBaseVirtualTree*, TVTPaintInfo& info) {
    drawn.push_back(info.Node);
    RECT r = info.ContentRect;
    r.right = r.left + 10;
    info.Canvas->Brush()->SetColor(TColor(kInk));
    info.Canvas->FillRect(r);
  };
  {
    Snapshot s(tree);
    EXPECT_EQ(s.At(22 + 5, 9), kInk);
    EXPECT_EQ(s.At(22 + 12, 9), RGB(255, 255, 255));
    EXPECT_EQ(s.At(22 + 5, 18 + 9), kInk);
  }
  EXPECT_EQ(drawn.size(), 2u);
  // The width: 2 x TextMargin unless the owner answers.
  PVirtualNode first = tree->GetFirst();
  EXPECT_EQ(tree->DoGetNodeWidth(first, NoColumn), 8);
  tree->OnGetNodeWidth = [&](TBaseVirtualTree*, TCanvas* canvas, PVirtualNode,
                             TColumnIndex, int& width) {
    EXPECT_EQ(canvas, tree->Canvas());
    width += 30;
  };
  EXPECT_EQ(tree->DoGetNodeWidth(first, NoColumn), 38);
  RECT hint{0, 0, 0, 0};
  tree->OnGetHintSize = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                           RECT& r) { r.right = 77; };
  tree->DoGetHintSize(first, NoColumn, hint);
  EXPECT_EQ(hint.right, 77);
}

}  // namespace
}  // namespace qs
