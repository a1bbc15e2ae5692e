// The tree in the framework's life cycle: loading, assignment, removal of
// the lists it uses, focus from the header, and the widest cell of a column.
#include "BlockTree.h"
#include "platform/framework/Exceptions.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

// Puts a tree through events that come from its form, its window or the objects it refers to, and
// compares its state before and after. The fixture adds nothing to its base. Most trees come from
// NewBlockTree, and the others are built by hand where the moment of creation or the owner
// matters. Pump lets window changes take effect before they are checked. One drag manager class
// reports its own destruction through a flag, which makes the order of release visible.
class LifeCycleTest : public BlockTreeTest {};

TEST_F(LifeCycleTest, AStoredRootCountMakesItsNodesWhenLoadingEnds) {
  form_ = NewForm(300, 200);
  TTestTree* tree = nullptr;
  LoadComponents(*form_, [&] {
    tree = new TTestTree(form_);
    tree->SetParent(form_);
    // Set before the count on purpose: a read-only tree must still receive the nodes of a stored
    // count once loading ends.
    tree->SetOptions(tree->Options() | toReadOnly);
    tree->SetRootNodeCount(5);
    // Inside the loading callback the count is only remembered, so there are no nodes yet and the
    // state flag marks the pending work.
    EXPECT_EQ(tree->RootNodeCount(), 0u);
    EXPECT_TRUE(tree->InState(tsNeedRootCountUpdate));
  });
  EXPECT_EQ(tree->RootNodeCount(), 5u);
  EXPECT_FALSE(tree->InState(tsNeedRootCountUpdate));
  EXPECT_TRUE(tree->HasOption(toReadOnly));
  // The walk must not initialise nodes itself, or the check would fail through its own doing.
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    EXPECT_FALSE(n->Has(vsInitialized));
  // Whatever update bracket was used for making the nodes has been closed again.
  EXPECT_EQ(tree->UpdateCount(), 0);
  CheckModel(tree);
}

TEST_F(LifeCycleTest, AssignCopiesThePublishedSettingsOnly) {
  TBlockTree* source = NewBlockTree();
  auto* target = new TBlockTree(form_);
  source->SetDefaultNodeHeight(25);
  source->SetIndent(30);
  // Differs from the default of 4, so that the check below can tell a copied margin from an
  // untouched one.
  source->SetTextMargin(9);
  source->SetRootNodeCount(4);
  source->SetCheckImageKind(ckFlat);
  source->SetLineStyle(lsSolid);
  source->Colors()->Set(kGridLineColor, clRed);
  bool target_event = false;
  target->OnChange = [&](TBaseVirtualTree*, PVirtualNode) {
    target_event = true;
  };
  target->SetRootNodeCount(2);
  // A mark on the old nodes (their addresses may be reused by new ones).
  target->SetNodeHeight(target->GetFirstNoInit(), 7);
  target->Assign(source);
  EXPECT_EQ(target->DefaultNodeHeight(), 25u);
  EXPECT_EQ(target->Indent(), 30u);
  EXPECT_EQ(target->CheckImageKind(), ckFlat);
  EXPECT_EQ(target->Colors()->GridLineColor(), clRed);
  EXPECT_EQ(target->RootNodeCount(), 4u);
  // The old first node had height 7. Finding 25 shows that the nodes were replaced and took the
  // assigned default height.
  EXPECT_EQ(target->GetFirstNoInit()->NodeHeight, 25u);  // fresh nodes
  EXPECT_EQ(target->TextMargin(), 4);                    // not copied
  EXPECT_EQ(target->LineStyle(), lsDotted);
  // Handlers belong to the target and survive the assignment.
  EXPECT_TRUE(static_cast<bool>(target->OnChange));
  // A read-only tree takes nothing from another tree.
  target->SetOptions(target->Options() | toReadOnly);
  EXPECT_THROW(target->Assign(source), EConvertError);
  CheckModel(target);
}

TEST_F(LifeCycleTest, ListsThatGoAreForgotten) {
  TBlockTree* tree = NewBlockTree();
  // Without an owner the lists are the test's to delete, which it does while the tree still refers
  // to them.
  auto* images = new TImageList(nullptr);
  auto* states = new TImageList(nullptr);
  tree->SetImages(images);
  tree->SetStateImages(states);
  tree->SetRootNodeCount(3);
  delete images;
  EXPECT_EQ(tree->Images(), nullptr);
  // Only the reference to the deleted list is cleared. The other one stays until its own list
  // goes.
  EXPECT_EQ(tree->StateImages(), states);
  delete states;
  EXPECT_EQ(tree->StateImages(), nullptr);
  Snapshot s(tree);  // paints without them
}

TEST_F(LifeCycleTest, TheWidestCellOfAColumn) {
  TBlockTree* tree = NewBlockTree();
  TImageList images(nullptr);  // 16 pixels wide
  tree->SetImages(&images);
  tree->OnGetImageIndex = [](TBaseVirtualTree*, PVirtualNode, TVTImageKind k,
                             TColumnIndex, bool&, int& index) {
    // Only the normal image gets an index, so a row is widened by one image and no more.
    if (k == ikNormal) index = 0;
  };
  tree->ContentWidth = [](PVirtualNode, TColumnIndex) { return 40; };
  // Without rows there is nothing to measure, not even an indent.
  EXPECT_EQ(tree->GetMaxColumnWidth(NoColumn), 0);
  tree->SetRootNodeCount(1);
  // Indent + margin + image + content.
  EXPECT_EQ(tree->GetMaxColumnWidth(NoColumn), 18 + 4 + 18 + 40);
  // A deeper, wider row decides; vertical grid lines add one.
  tree->SetChildCount(tree->GetFirst(), 1);
  tree->SetExpanded(tree->GetFirst(), true);
  tree->SetOptions(tree->Options() | toShowVertGridLines);
  // The child sits one level deeper, so it has two indents of 18: 36 + 4 + 18 + 40 + 1 = 99,
  // against 80 for its parent.
  EXPECT_EQ(tree->GetMaxColumnWidth(NoColumn), 36 + 4 + 18 + 40 + 1);
  // The list is a local and is destroyed before the form's tree, so the tree lets go of it first.
  tree->SetImages(nullptr);
}

TEST_F(LifeCycleTest, TheHeaderAreaAndItsClickFocusingTheTree) {
  TBlockTree* tree = NewBlockTree();
  AddColumns(tree, {100, 100});
  tree->Header()->SetOptions(tree->Header()->Options() | hoVisible);
  Pump();
  RECT header = tree->HeaderRect();
  EXPECT_EQ(header.bottom - header.top, int(tree->Header()->Height()));
  EXPECT_EQ(header.right - header.left, tree->ClientWidth());
  ASSERT_FALSE(tree->Focused());
  // The header lies above the client area, so half its height as a negative y hits its middle.
  POINT p = OnScreen(tree, 50, -int(tree->Header()->Height()) / 2);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_TRUE(tree->Focused());
  tree->Header()->SetOptions(tree->Header()->Options() & ~hoVisible);
  Pump();
  header = tree->HeaderRect();
  EXPECT_EQ(header.bottom, header.top);
}

TEST_F(LifeCycleTest, TheBorderStyleDecidesTheFrame) {
  TBlockTree* tree = NewBlockTree(200, 100);
  tree->SetRootNodeCount(3);
  // Asked from the system because the width of a 3D edge is a setting and not a constant.
  const int edge = GetSystemMetrics(SM_CXEDGE);
  struct Case {
    TBorderStyle style;
    bool ctl3d;
    bool client_edge, border;
    int inset;
  } cases[] = {
      {bsSingle, true, true, false, edge},
      {bsSingle, false, false, true, 1},
      {bsNone, true, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.style << " " << c.ctl3d);
    // Kept from before the changes, since a new frame style may replace the window and its handle.
    HWND before = tree->Handle();
    tree->SetCtl3D(c.ctl3d);
    tree->SetBorderStyle(c.style);
    DWORD style = GetWindowLongW(tree->Handle(), GWL_STYLE);
    DWORD ex_style = GetWindowLongW(tree->Handle(), GWL_EXSTYLE);
    EXPECT_EQ((ex_style & WS_EX_CLIENTEDGE) != 0, c.client_edge);
    EXPECT_EQ((style & WS_BORDER) != 0, c.border);
    // The frame takes its inset on both sides: with an edge of 2 the client is 196 wide, with the
    // plain border 198, without a frame 200.
    EXPECT_EQ(tree->ClientWidth(), 200 - 2 * c.inset);
    SIZE b = tree->GetBorderDimensions();
    EXPECT_EQ(b.cx, -c.inset);
    EXPECT_EQ(b.cy, -c.inset);
    // The window was made again; the nodes stayed.
    if (c.style != bsSingle || !c.ctl3d) {
      // The first case asks for what the tree already has, so only the later ones must show a new
      // handle.
      EXPECT_NE(tree->Handle(), before);
    }
    EXPECT_EQ(tree->RootNodeCount(), 3u);
  }
  // A plain tree has the client edge, which its frame paints.
  auto* fresh = new TBlockTree(form_);
  fresh->SetParent(form_);
  fresh->SetBounds(0, 0, 200, 100);
  // Both trees cover the same area of the form, and the older one could hide the pixels read
  // below.
  tree->SetVisible(false);
  EXPECT_EQ(fresh->BorderStyle(), bsSingle);
  Pump();
  // A window DC starts at the corner of the window and not of the client area, so x = 0 is in the
  // frame and x = 100 inside.
  HDC dc = GetWindowDC(fresh->Handle());
  EXPECT_NE(GetPixel(dc, 0, 50), GetPixel(dc, 100, 50));
  ReleaseDC(fresh->Handle(), dc);
}

// A drag manager that reports its end.
class TWatchedDragManager : public TVTDragManager {
 public:
  TWatchedDragManager(TBaseVirtualTree* tree, bool& gone)
      : TVTDragManager(tree), gone_(gone) {}
  // Runs when the last reference is gone, which the test can't observe from outside in any other
  // way.
  ~TWatchedDragManager() override { gone_ = true; }

 private:
  // Refers to a variable of the caller, which must outlive the manager because the destructor
  // writes to it.
  bool& gone_;
};

TEST_F(LifeCycleTest, ADropTargetTreeOnAFormOnTheStackFreesItsDragManager) {
  // Declared outside the inner block so that the flag still exists when the form's destruction
  // frees the manager.
  bool made = false, gone = false;
  {
    TForm form(nullptr);
    form.SetBounds(100, 100, 300, 200);
    auto* tree = new TVirtualStringTree(&form);
    tree->OnCreateDragManager = [&](TBaseVirtualTree* t,
                                    IVTDragManager*& manager) {
      manager = new TWatchedDragManager(t, gone);
      made = true;
    };
    tree->SetParent(&form);
    tree->SetBounds(0, 0, 300, 200);
    // Switched on before the window is made, so that creating the window registers the drop target
    // and asks for the manager.
    tree->SetOptions(tree->Options() | toAcceptOLEDrop);
    tree->HandleNeeded();
    form.Show();
    Pump();
    ASSERT_TRUE(made);  // registered as the window's drop target
    EXPECT_FALSE(gone);
  }
  // The window's registration held a reference: the window went first.
  EXPECT_TRUE(gone);
}

}  // namespace
}  // namespace qs
