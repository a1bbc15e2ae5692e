// Drags started with the mouse: a press on a node that may be dragged
// waits, and the drag starts from the press once the mouse moves the drag
// threshold away; a release or Escape before that ends the wait.
#include <functional>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "platform/shell/OleClipboard.h"
#include "vtree/VTStrings.h"

namespace qs {
namespace {

using Name = std::u16string;

// Builds a small tree, feeds it pointer input through hl() and turns the outcome into strings that
// a table of cases can compare. MakeTree must run first, since MoveTo, Dump and SelectedNames all
// use tree_ without a null check. The tree is created with form_ as its owner, so deleting the
// form ends the tree too.
class MouseDragTest : public TreeTest {
 protected:
  // One string tree of rows a0 ... a3, 18 pixels high; a drop inserts the
  // dragged nodes (moved within the tree) as children of the target.
  void MakeTree() {
    form_ = NewForm(300, 300);
    tree_ = new TVirtualStringTree(form_);
    tree_->SetParent(form_);
    tree_->SetBounds(0, 0, 300, 300);
    // A node's data holds only a pointer to a heap Name; OnFreeNode deletes it, so each node must
    // own its own string.
    tree_->SetNodeDataSize(sizeof(Name*));
    tree_->SetOptions(tree_->Options() | toMultiSelect);
    tree_->OnFreeNode = [](TBaseVirtualTree* t, PVirtualNode n) {
      delete *static_cast<Name**>(t->GetNodeData(n));
    };
    tree_->OnGetText = [](TBaseVirtualTree* t, PVirtualNode n, TColumnIndex,
                          TVSTTextType, std::u16string& text) {
      text = **static_cast<Name**>(t->GetNodeData(n));
    };
    // Accepts every target in every state, but counts only the enter state, so drags_ tells
    // whether a drag reached the tree, not whether it dropped.
    tree_->OnDragOver = [this](TBaseVirtualTree*, TObject*, TShiftState,
                               TDragState state, POINT, TDropMode, DWORD&,
                               bool& accept) {
      if (state == dsDragEnter) ++drags_;
      accept = true;
    };
    tree_->OnDragDrop = [](TBaseVirtualTree* t, TObject* source,
                           IDataObject* data, const TFormatArray&, TShiftState,
                           POINT, DWORD& effect, TDropMode) {
      // The cast gives null when the source is not a tree; the nodes then count as copied,
      // whatever the effect says.
      auto* from = dynamic_cast<TBaseVirtualTree*>(source);
      t->ProcessOLEData(from, data, t->DropTargetNode(), amAddChildLast,
                        from && effect == DROPEFFECT_MOVE);
    };
    for (int i = 0; i < 4; ++i)
      *static_cast<Name**>(tree_->GetNodeData(tree_->AddChild(nullptr))) =
          new Name(u"a" + Name(1, char16_t(u'0' + i)));
    tree_->HandleNeeded();
    Pump();
  }
  // Walks the sibling links and recurses into children in parentheses, so a0 moved under a3 reads
  // "a1 a2 a3(a0)". A null parent means the root.
  Name Dump(PVirtualNode parent = nullptr) {
    Name out;
    if (!parent) parent = tree_->RootNode();
    for (PVirtualNode n = parent->FirstChild; n; n = n->NextSibling) {
      if (!out.empty()) out += u' ';
      out += **static_cast<Name**>(tree_->GetNodeData(n));
      if (n->FirstChild) out += u"(" + Dump(n) + u")";
    }
    return out;
  }
  // Names come in tree order with no separator: a0 and a1 selected give "a0a1".
  Name SelectedNames() {
    Name out;
    for (PVirtualNode n = tree_->GetFirst(); n; n = tree_->GetNext(n))
      if (tree_->Selected(n))
        out += **static_cast<Name**>(tree_->GetNodeData(n));
    return out;
  }
  // The pointer to client point (x, y) of the tree after `delay` ms.
  void MoveTo(int x, int y, uint32_t delay = 10) {
    POINT p{x, y};
    ClientToScreen(tree_->Handle(), &p);
    hl().MouseMove(p.x, p.y, delay);
  }
  ~MouseDragTest() override {
    // The clipboard is emptied while the form and its tree still exist.
    OleSetClipboard(nullptr);
    delete form_;
    form_ = nullptr;
  }

  TVirtualStringTree* tree_ = nullptr;
  int drags_ = 0;
};

// The threshold is 4 pixels, counted on each axis by itself: from the press at (25, 9), a move to
// (29, 9) drags, while (28, 12) is 3 away both ways and does not.
TEST_F(MouseDragTest, APressBecomesADragOnlyPastTheThreshold) {
  // Each case presses on a0's caption (with a0 and a1 selected when asked),
  // runs its script and releases there.
  struct Case {
    const char* what;
    TDragMode mode;
    int allowed;  // OnDragAllowed's answer; -1: no handler
    bool two_selected;
    std::function<void()> script;
    const char16_t* tree;
    // True also for a drag that was cancelled after it entered the tree.
    bool dragged;
    const char16_t* selected;
  } cases[] = {
      {"a move of the threshold starts the drag", dmAutomatic, -1, false,
       [this] {
         // y 13 is exactly 4 below the press and still on row 0; the next move, to y 63, is the
         // middle of row 3, the drop target.
         MoveTo(25, 9 + 4);
         MoveTo(25, 3 * 18 + 9);
       },
       u"a1 a2 a3(a0)", true, u"a0"},
      {"the whole selection goes", dmAutomatic, -1, true,
       [this] {
         MoveTo(29, 9);
         MoveTo(25, 3 * 18 + 9);
       },
       u"a2 a3(a0 a1)", true, u"a0a1"},
      {"a smaller move starts nothing; the release selects", dmAutomatic, -1,
       true, [this] { MoveTo(28, 12); }, u"a0 a1 a2 a3", false, u"a0"},
      {"Escape during the drag cancels it", dmAutomatic, -1, false,
       [this] {
         MoveTo(25, 20);
         MoveTo(25, 3 * 18 + 9);
         hl().KeyDown(VK_ESCAPE, {}, 10);
       },
       u"a0 a1 a2 a3", true, u"a0"},
      {"Escape before the threshold ends the wait", dmAutomatic, -1, false,
       [this] {
         hl().KeyDown(VK_ESCAPE, {}, 10);
         MoveTo(25, 3 * 18 + 9);
       },
       u"a0 a1 a2 a3", false, u"a0"},
      {"manual mode asks the owner: no", dmManual, 0, false,
       [this] { MoveTo(25, 3 * 18 + 9); }, u"a0 a1 a2 a3", false, u"a0"},
      {"manual mode asks the owner: yes", dmManual, 1, false,
       [this] {
         MoveTo(25, 20);
         MoveTo(25, 2 * 18 + 9);
       },
       u"a1 a2(a0) a3", true, u"a0"},
      {"manual mode without a handler", dmManual, -1, false,
       [this] { MoveTo(25, 3 * 18 + 9); }, u"a0 a1 a2 a3", false, u"a0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeTree();
    drags_ = 0;
    tree_->SetDragMode(c.mode);
    // With -1 no handler is set, which differs from a handler that answers no. Capturing c by
    // reference is fine because the tree dies within this pass.
    if (c.allowed >= 0)
      tree_->OnDragAllowed = [&](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                                 bool& allowed) { allowed = c.allowed == 1; };
    if (c.two_selected) {
      tree_->AddToSelection(tree_->GetFirst());
      tree_->AddToSelection(tree_->GetFirst()->NextSibling);
    }
    MoveTo(25, 9, 0);
    hl().MouseDown(0);
    c.script();
    hl().MouseUp(0, 10);
    // Checks wait for this run, so they see the tree after the release and not midway through a
    // drag.
    hl().Run(200);
    EXPECT_EQ(Dump(), Name(c.tree));
    EXPECT_EQ(drags_ > 0, c.dragged);
    EXPECT_EQ(SelectedNames(), Name(c.selected));
    EXPECT_FALSE(tree_->InState(tsOLEDragPending));
    EXPECT_FALSE(tree_->InState(tsOLEDragging));
    CheckModel(tree_);
    delete form_;
    // Cleared so that the destructor's delete does nothing after the last case.
    form_ = nullptr;
  }
}

}  // namespace
}  // namespace qs
