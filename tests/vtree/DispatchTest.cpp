// Every event fires through its virtual dispatcher, which a descendant
// overrides; the owner's own image lists; the owner's search in the base
// tree.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "vtree/BlockTree.h"

namespace qs {
namespace {

// Notes each dispatcher it overrides and lets the base fire the event.
class TRecordingTree : public TBlockTree {
  QS_CLASS(TRecordingTree, TBlockTree)
 public:
  explicit TRecordingTree(TComponent* owner) : TBlockTree(owner) {}
  // A set, so a dispatcher that runs many times during one paint still leaves a single entry.
  // Tests look names up here and do not learn how often or in what order the calls came.
  std::set<std::string> seen;
  // Read by DoCompareNodes. While false, the base's result stands; set it before Sort, since it is
  // looked at on each comparison.
  bool reverse_order = false;
  // Read by DoPaintBackground on each call, so it takes effect with the next paint.
  bool owner_paints_background = false;

 protected:
  void DoBeforePaint(TCanvas* c) override {
    seen.insert("BeforePaint");
    TBlockTree::DoBeforePaint(c);
  }
  void DoAfterPaint(TCanvas* c) override {
    seen.insert("AfterPaint");
    TBlockTree::DoAfterPaint(c);
  }
  bool DoBeforeItemPaint(TCanvas* c, PVirtualNode n, const RECT& r) override {
    seen.insert("BeforeItemPaint");
    return TBlockTree::DoBeforeItemPaint(c, n, r);
  }
  void DoAfterItemPaint(TCanvas* c, PVirtualNode n, const RECT& r) override {
    seen.insert("AfterItemPaint");
    TBlockTree::DoAfterItemPaint(c, n, r);
  }
  void DoBeforeItemErase(TCanvas* c, PVirtualNode n, const RECT& r,
                         TColor& color, TItemEraseAction& action) override {
    seen.insert("BeforeItemErase");
    TBlockTree::DoBeforeItemErase(c, n, r, color, action);
  }
  void DoAfterItemErase(TCanvas* c, PVirtualNode n, const RECT& r) override {
    seen.insert("AfterItemErase");
    TBlockTree::DoAfterItemErase(c, n, r);
  }
  void DoBeforeCellPaint(TCanvas* c, PVirtualNode n, TColumnIndex col,
                         const RECT& r) override {
    seen.insert("BeforeCellPaint");
    TBlockTree::DoBeforeCellPaint(c, n, col, r);
  }
  void DoAfterCellPaint(TCanvas* c, PVirtualNode n, TColumnIndex col,
                        const RECT& r) override {
    seen.insert("AfterCellPaint");
    TBlockTree::DoAfterCellPaint(c, n, col, r);
  }
  bool DoPaintBackground(TCanvas* c, const RECT& r) override {
    seen.insert("PaintBackground");
    // This branch answers without calling the base, so OnPaintBackground gets no say while the
    // flag is set. Returning true reports the rectangle as painted, which is why the whole of it
    // is filled first.
    if (owner_paints_background) {
      c->Brush()->SetColor(clRed);
      c->FillRect(r);
      return true;
    }
    return TBlockTree::DoPaintBackground(c, r);
  }
  void DoMeasureItem(TCanvas* c, PVirtualNode n, int& height) override {
    seen.insert("MeasureItem");
    TBlockTree::DoMeasureItem(c, n, height);
  }
  int DoCompareNodes(PVirtualNode a, PVirtualNode b,
                     TColumnIndex column) override {
    seen.insert("CompareNodes");
    // Both indices become int before the subtraction so that the difference can be negative. Nodes
    // 0 and 2 give -2; reversed that is 2, and an ascending sort then puts node 2 ahead of node 0.
    // Only the reversed path uses this value, and it skips the base and with it OnCompareNodes.
    int r = int(a->Index) - int(b->Index);
    return reverse_order ? -r : TBlockTree::DoCompareNodes(a, b, column);
  }
  bool DoNodeMoving(PVirtualNode n, PVirtualNode target) override {
    seen.insert("NodeMoving");
    return TBlockTree::DoNodeMoving(n, target);
  }
  void DoNodeMoved(PVirtualNode n) override {
    seen.insert("NodeMoved");
    TBlockTree::DoNodeMoved(n);
  }
  void DoUpdating(TVTUpdateState state) override {
    seen.insert("Updating");
    TBlockTree::DoUpdating(state);
  }
  void DoHotChange(PVirtualNode a, PVirtualNode b) override {
    seen.insert("HotChange");
    TBlockTree::DoHotChange(a, b);
  }
  bool DoEditing(PVirtualNode n, TColumnIndex c, bool allowed) override {
    seen.insert("Editing");
    return TBlockTree::DoEditing(n, c, allowed);
  }
  bool DoSetOffsetXY(int x, long long y, TScrollUpdateOptions o,
                     const RECT* clip) override {
    seen.insert("SetOffsetXY");
    return TBlockTree::DoSetOffsetXY(x, y, o, clip);
  }
  void DoColumnDblClick(TColumnIndex c, TShiftState s) override {
    seen.insert("ColumnDblClick");
    TBlockTree::DoColumnDblClick(c, s);
  }
  void DoGetNodeDataSize(int& size) override {
    seen.insert("GetNodeDataSize");
    TBlockTree::DoGetNodeDataSize(size);
  }
  void Change(PVirtualNode n) override {
    seen.insert("Change");
    TBlockTree::Change(n);
  }
};

class DispatchTest : public BlockTreeTest {
 protected:
  // The form owns the tree, so tests hold a plain pointer and do not delete it. The window handle
  // is made here, before a test sends messages or takes a snapshot.
  TRecordingTree* NewRecordingTree() {
    form_ = NewForm(300, 200);
    auto* tree = new TRecordingTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->HandleNeeded();
    return tree;
  }
};

// Two records are compared: the tree's own set shows that the override ran, and the local one
// shows that an assigned event ran as well. The steps below exist to reach each overridden
// dispatcher at least once; their other results are not checked.
TEST_F(DispatchTest, EachEventFiresThroughItsDispatcher) {
  TRecordingTree* tree = NewRecordingTree();
  AddColumns(tree, {100, 100});
  std::set<std::string> fired;
  auto note = [&](const char* what) { fired.insert(what); };
  tree->OnBeforePaint = [&](TBaseVirtualTree*, TCanvas*) {
    note("BeforePaint");
  };
  // The handler leaves the result argument alone, as this test asks only whether it was called.
  tree->OnCompareNodes = [&](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                             TColumnIndex, int&) { note("CompareNodes"); };
  tree->OnNodeMoved = [&](TBaseVirtualTree*, PVirtualNode) {
    note("NodeMoved");
  };
  tree->OnPaintBackground = [&](TBaseVirtualTree*, TCanvas*, const RECT&,
                                bool&) { note("PaintBackground"); };
  tree->OnGetNodeDataSize = [&](TBaseVirtualTree*, int& size) {
    note("GetNodeDataSize");
    size = 8;
  };
  tree->SetOptions(tree->Options() | toVariableNodeHeight | toEditable |
                   toFullRowSelect);
  // The update bracket is what should bring DoUpdating into the record.
  tree->BeginUpdate();
  tree->SetRootNodeCount(4);
  tree->EndUpdate();
  { Snapshot s(tree); }
  tree->Sort(nullptr, 0, sdAscending);
  // Moving the first of four nodes behind the last is a real change of place, so both the question
  // before the move and the notice after it are due.
  tree->MoveTo(tree->GetFirstNoInit(), tree->GetLastNoInit(), amInsertAfter,
               false);
  // With no button held this is plain hovering. The point's x of 50 lies in column 0, which is 100
  // wide, and the clicks below use the same point.
  tree->Perform(WM_MOUSEMOVE, 0, MAKELPARAM(50, 5));
  tree->SetSelected(tree->GetFirstNoInit(), true);
  tree->EditNode(tree->GetFirstNoInit(), 0);
  // The edit is ended at once so that no editor is open when the scroll and mouse messages follow.
  tree->CancelEditNode();
  // Only the call into DoSetOffsetXY matters here; the offset that results is not checked.
  tree->SetOffsetY(-10);
  // Windows reports a double click as down, up and then a DBLCLK message in place of the second
  // down, so the three are sent in that order.
  tree->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(50, 5));
  tree->Perform(WM_LBUTTONUP, 0, MAKELPARAM(50, 5));
  tree->Perform(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(50, 5));
  for (const char* name :
       {"BeforePaint",     "AfterPaint",      "BeforeItemPaint",
        "AfterItemPaint",  "BeforeItemErase", "AfterItemErase",
        "BeforeCellPaint", "AfterCellPaint",  "PaintBackground",
        "MeasureItem",     "CompareNodes",    "NodeMoving",
        "NodeMoved",       "Updating",        "HotChange",
        "Editing",         "SetOffsetXY",     "ColumnDblClick",
        "GetNodeDataSize", "Change"})
    EXPECT_TRUE(tree->seen.count(name)) << name;
  // The events assigned fired from within the dispatchers.
  EXPECT_EQ(fired,
            (std::set<std::string>{"BeforePaint", "CompareNodes", "NodeMoved",
                                   "PaintBackground", "GetNodeDataSize"}));
  // The handlers capture locals of this test by reference, and the tree lives on with its form
  // after the body returns. Clearing them keeps a late event from writing to a destroyed set.
  tree->OnBeforePaint = nullptr;
  tree->OnCompareNodes = nullptr;
  tree->OnNodeMoved = nullptr;
  tree->OnPaintBackground = nullptr;
  tree->OnGetNodeDataSize = nullptr;
}

TEST_F(DispatchTest, AnOverrideDecides) {
  TRecordingTree* tree = NewRecordingTree();
  tree->SetRootNodeCount(3);
  // Node pointers are kept rather than indices, because a node's index follows its position and
  // would read 0, 1, 2 after any sort.
  std::vector<PVirtualNode> before;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    before.push_back(n);
  tree->reverse_order = true;
  tree->Sort(nullptr, NoColumn, sdAscending);
  std::vector<PVirtualNode> after;
  for (PVirtualNode n = tree->GetFirstNoInit(); n; n = n->NextSibling)
    after.push_back(n);
  // Nodes 0, 1, 2 must come out as 2, 1, 0, so the reversed old order is the expected one.
  std::reverse(before.begin(), before.end());
  EXPECT_EQ(after, before);
  // The area below the rows is the override's.
  tree->owner_paints_background = true;
  Snapshot s(tree);
  // Three rows of 18 pixels end at y 54, which leaves y 150 well inside the empty area.
  EXPECT_EQ(s.At(100, 150), COLORREF(RGB(255, 0, 0)));
}

// A 16 x 16 list of one colour.
std::unique_ptr<TImageList> SolidList(COLORREF color) {
  // The bitmap is exactly one image in size, so the list ends up with a single entry, at index 0.
  TBitmap strip;
  strip.SetSize(16, 16);
  strip.Canvas()->Brush()->SetColor(TColor(color));
  strip.Canvas()->FillRect(RECT{0, 0, 16, 16});
  // The list has no owner component, so the returned pointer alone decides its lifetime. The
  // caller must keep it for as long as a tree may paint from it.
  auto list = std::make_unique<TImageList>(nullptr);
  list->Add(&strip, nullptr);
  return list;
}

TEST_F(DispatchTest, TheOwnersImageListIsPaintedAndHit) {
  TBlockTree* tree = NewBlockTree();
  // Without lines and buttons, the pixels sampled below can only come from the image or the row
  // itself.
  tree->SetOptions(tree->Options() & ~(toShowTreeLines | toShowButtons));
  auto red = SolidList(RGB(200, 0, 0));
  auto green = SolidList(RGB(0, 200, 0));
  tree->SetImages(red.get());
  bool plain_asked = false;
  tree->OnGetImageIndex = [&](TBaseVirtualTree*, PVirtualNode, TVTImageKind,
                              TColumnIndex, bool&,
                              int&) { plain_asked = true; };
  // The second row's image comes from the owner's own list.
  tree->OnGetImageIndexEx = [&](TBaseVirtualTree*, PVirtualNode node,
                                TVTImageKind kind, TColumnIndex, bool&,
                                int& index, TCustomImageList*& list) {
    // Other image kinds return with the index they came with, so just the normal and selected
    // image is supplied.
    if (kind != ikNormal && kind != ikSelected) return;
    index = 0;
    // For row 0 the list argument stays as passed in, so its index 0 refers to the tree's Images,
    // the red list.
    if (node->Index == 1) list = green.get();
  };
  tree->SetRootNodeCount(2);
  Snapshot s(tree);
  // Margin 4 and one level of 18: the image at x 22.
  EXPECT_EQ(s.At(22 + 8, 9), COLORREF(RGB(200, 0, 0)));
  // Row 1 starts at y 18, so this samples the middle of its image, at (30, 27). Green there proves
  // that the handler's list was used in place of Images.
  EXPECT_EQ(s.At(22 + 8, 18 + 9), COLORREF(RGB(0, 200, 0)));
  // With both events assigned, the extended one is asked instead of the plain one, not in addition
  // to it.
  EXPECT_FALSE(plain_asked);
  // Hit tests and widths see the image too, with no Images at all.
  tree->SetImages(nullptr);
  THitInfo hit;
  tree->GetHitTestInfoAt(22 + 8, 18 + 9, true, hit);
  EXPECT_TRUE(hit.HitPositions & hpOnNormalImage);
  tree->GetHitTestInfoAt(22 + 8, 9, true, hit);
  EXPECT_FALSE(hit.HitPositions & hpOnNormalImage);  // no list for row 0
  Snapshot s2(tree);
  EXPECT_EQ(s2.At(22 + 8, 18 + 9), COLORREF(RGB(0, 200, 0)));
  // This handler refers to the green list, which is destroyed when the test returns while the tree
  // still exists.
  tree->OnGetImageIndexEx = nullptr;
  tree->OnGetImageIndex = nullptr;
}

TEST_F(DispatchTest, TheOwnerSearchesABaseTree) {
  TBlockTree* tree = NewBlockTree();
  tree->SetRootNodeCount(5);
  tree->SetIncrementalSearch(isAll);
  std::u16string asked;
  // A result of 0 means the node matches and anything else that it does not, so of the five rows
  // only index 3 is a match.
  tree->OnIncrementalSearch = [&](TBaseVirtualTree*, PVirtualNode node,
                                  const std::u16string& text, int& result) {
    asked = text;
    result = node->Index == 3 ? 0 : 1;
  };
  // Typed keys go to the focused window, so the focus change is pumped through before the key is
  // sent.
  tree->SetFocus();
  Pump();
  hl().Type(u"x");
  Pump();
  EXPECT_EQ(asked, u"x");
  // The last node has index 4, so its previous sibling is index 3, the row the handler accepted.
  EXPECT_EQ(tree->FocusedNode(), tree->GetLastNoInit()->PrevSibling);
  tree->OnIncrementalSearch = nullptr;
}

}  // namespace
}  // namespace qs
