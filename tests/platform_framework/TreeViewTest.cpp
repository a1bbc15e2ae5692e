// The tree view wrapper: node objects kept in step with the control's items,
// lazy children, events inside the calls that cause them, RecreateWnd, and
// trees freed inside their own events.
#include <string>
#include <vector>

#include "common/FrameworkTestSupport.h"
#include "platform/ctrls/Controls.h"
#include "platform/framework/Bitmap.h"
#include "platform/framework/ComCtrls.h"
#include "platform/framework/Exceptions.h"

namespace qs {
namespace {

// A node that logs its destruction, made through CreateNode.
class LoggedNode : public TTreeNode {
  QS_CLASS(LoggedNode, TTreeNode)
 public:
  LoggedNode(TTreeNodes* owner, std::vector<std::string>* log)
      : TTreeNode(owner), log_(log) {}
  // The text is read while the node is being destroyed, so an entry such as "~a0" names the node
  // that went. NewTree's OnDeletion writes the matching "del a0" to the same log.
  ~LoggedNode() override { log_->push_back("~" + Text()); }

 private:
  std::vector<std::string>* log_;
};

// Makes a LoggedNode for its items by overriding CreateNode. The tree and its nodes share one log
// through a plain pointer, so that log has to outlive them all: the nodes still write to it while
// the tree is torn down.
class LoggedTree : public TTreeView {
  QS_CLASS(LoggedTree, TTreeView)
 public:
  LoggedTree(TComponent* owner, std::vector<std::string>* log)
      : TTreeView(owner), log_(log) {}

 protected:
  TTreeNode* CreateNode() override { return new LoggedNode(Items(), log_); }

 private:
  std::vector<std::string>* log_;
};

class TreeViewTest : public FrameworkTest {
 protected:
  TreeViewTest() { InitCommonControls(); }

  LoggedTree* NewTree(TForm* form) {
    // The form owns the tree as well as being its parent, so the tests free the tree by deleting
    // the form.
    auto* tree = new LoggedTree(form, &log_);
    tree->SetParent(form);
    tree->SetBounds(0, 0, 200, 150);
    tree->OnDeletion = [this](TObject*, TTreeNode* n) {
      log_.push_back("del " + n->Text());
    };
    return tree;
  }

  // The client x of the node's expansion button.
  static int ButtonX(TCustomTreeView* tree, TTreeNode* node) {
    // Passing false asks for the whole row, not just the label, so the scan starts left of the
    // text where the button lies. It probes two pixels below the row's top and gives -1 if no x
    // hits a button.
    RECT r = node->DisplayRect(false);
    for (int x = 0; x < r.right; ++x)
      if (tree->GetHitTestInfoAt(x, r.top + 2).Contains(htOnButton)) return x;
    return -1;
  }

  std::vector<std::string> log_;
};

// Lists the texts from `first` onwards in GetNext order, which goes down into children before
// moving to the next sibling, whether or not the parent is expanded.
std::vector<std::string> Texts(TTreeNode* first) {
  std::vector<std::string> out;
  for (TTreeNode* n = first; n; n = n->GetNext()) out.push_back(n->Text());
  return out;
}

TEST_F(TreeViewTest, NodesAreMadeAndFreedWithTheirItems) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  TTreeNodes* items = tree->Items();
  int data = 7;
  TTreeNode* a = items->AddChild(nullptr, "A");
  TTreeNode* a1 = items->AddChildObject(a, "a1", &data);
  TTreeNode* a0 = items->AddChildFirst(a, "a0");
  TTreeNode* b = items->Add(a, "B");
  items->Insert(b, "M");
  // AddChildFirst puts a0 ahead of the existing a1, Add makes B a sibling of A, and Insert puts M
  // in front of B. A is still collapsed here, yet its children are listed and counted.
  EXPECT_EQ(Texts(items->GetFirstNode()),
            (std::vector<std::string>{"A", "a0", "a1", "M", "B"}));
  EXPECT_EQ(items->Count(), 5);
  EXPECT_EQ(a->Count(), 2);
  EXPECT_EQ(a1->Data(), &data);
  EXPECT_EQ(a1->Parent(), a);
  EXPECT_EQ(a1->Level(), 1);
  EXPECT_EQ(a1->Index(), 1);
  EXPECT_EQ(a->Item(0), a0);
  EXPECT_EQ((*items)[4], b);
  EXPECT_EQ(items->GetNode(a1->ItemId()), a1);
  EXPECT_TRUE(a->HasChildren());
  EXPECT_FALSE(b->HasChildren());

  // A row answers with its node; below the last row nothing.
  a->Expand(false);
  RECT r = a1->DisplayRect(true);
  EXPECT_EQ(tree->GetNodeAt(r.left + 1, r.top + 1), a1);
  EXPECT_TRUE(tree->GetHitTestInfoAt(r.left + 1, r.top + 1).Contains(htOnItem));
  // y 140 is still inside the tree, which is 150 high, but lies under its fifth and last row.
  EXPECT_EQ(tree->GetNodeAt(5, 140), nullptr);

  // Deleting a node frees it and its children, each told first.
  a->Delete();
  // Children go before their parent, and for each node OnDeletion runs before the destructor, so
  // the handler can still use the node.
  EXPECT_EQ(log_, (std::vector<std::string>{"del a0", "~a0", "del a1", "~a1",
                                            "del A", "~A"}));
  EXPECT_EQ(items->Count(), 2);
  log_.clear();
  items->Clear();
  EXPECT_EQ(items->Count(), 0);
  EXPECT_EQ(items->GetFirstNode(), nullptr);
  // M and B are left at this point, and each writes a "del" and a "~" entry: 2 x 2 = 4.
  EXPECT_EQ(log_.size(), 4u);

  // Nodes left when the tree goes are freed with it.
  items->AddChild(items->AddChild(nullptr, "R"), "C");
  log_.clear();
  delete form;
  EXPECT_EQ(log_, (std::vector<std::string>{"del C", "~C", "del R", "~R"}));
}

TEST_F(TreeViewTest, NodesNeedAWindow) {
  // With neither owner nor parent the tree has no window to hold items. The failed call must not
  // leave a half-made node behind, hence the count of 0.
  TTreeView tree(nullptr);
  EXPECT_THROW(tree.Items()->AddChild(nullptr, "x"), EInvalidOperation);
  EXPECT_EQ(tree.Items()->Count(), 0);
}

TEST_F(TreeViewTest, LazyChildrenAreAddedInsideTheExpansion) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  TTreeNode* root = tree->Items()->AddChild(nullptr, "root");
  // Claims children without adding one. That gives the row the button ButtonX looks for and leaves
  // the real child to OnExpanding.
  root->SetHasChildren(true);
  EXPECT_TRUE(root->HasChildren());
  bool allow = true;
  tree->OnExpanding = [&](TObject*, TTreeNode* n, bool& ok) {
    log_.push_back("expanding " + n->Text());
    if (!allow) ok = false;
    // The child is added only when the expansion is allowed and none exists yet, so expanding
    // again does not add a second one.
    if (ok && !n->GetFirstChild()) tree->Items()->AddChild(n, "child");
  };
  tree->OnExpanded = [&](TObject*, TTreeNode* n) {
    // The sign records whether the node already reads as expanded when OnExpanded runs; "+" is the
    // order wanted.
    log_.push_back("expanded " + n->Text() + (n->Expanded() ? " +" : " -"));
  };
  tree->OnCollapsing = [&](TObject*, TTreeNode* n, bool&) {
    log_.push_back("collapsing " + n->Text());
  };

  // The user's press on the button.
  int x = ButtonX(tree, root);
  ASSERT_GE(x, 0);
  POINT p = OnScreen(tree, x, root->DisplayRect(false).top + 8);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_TRUE(root->Expanded());
  EXPECT_EQ(root->Count(), 1);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"expanding root", "expanded root +"}));

  // A programmatic expansion asks again every time, and may be refused.
  log_.clear();
  root->Collapse(false);
  allow = false;
  root->Expand(false);
  EXPECT_FALSE(root->Expanded());
  allow = true;
  root->SetExpanded(true);
  EXPECT_TRUE(root->Expanded());
  // The refused Expand leaves a lone "expanding root" with no "expanded" after it. The second pair
  // comes from SetExpanded, which goes through the same events.
  EXPECT_EQ(log_,
            (std::vector<std::string>{"collapsing root", "expanding root",
                                      "expanding root", "expanded root +"}));
  delete form;
}

TEST_F(TreeViewTest, SelectionEventsRunInsideTheCallAndMayVeto) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  TTreeNode* a = tree->Items()->AddChild(nullptr, "a");
  TTreeNode* b = tree->Items()->AddChild(nullptr, "b");
  bool veto = false;
  tree->OnChanging = [&](TObject*, TTreeNode* n, bool& ok) {
    log_.push_back("changing " + n->Text());
    ok = !veto;
  };
  tree->OnChange = [&](TObject*, TTreeNode* n) {
    log_.push_back("change " + n->Text());
  };
  a->SetSelected(true);
  EXPECT_EQ(log_, (std::vector<std::string>{"changing a", "change a"}));
  EXPECT_EQ(tree->Selected(), a);
  veto = true;
  // OnChanging answers false, so the selection has to stay on a although the call names b.
  tree->SetSelected(b);
  EXPECT_EQ(tree->Selected(), a);
  EXPECT_FALSE(b->Selected());
  // By mouse: the click on b's label.
  veto = false;
  log_.clear();
  RECT r = b->DisplayRect(true);
  POINT p = OnScreen(tree, r.left + 2, r.top + 2);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(log_, (std::vector<std::string>{"changing b", "change b"}));
  EXPECT_TRUE(b->Selected());
  delete form;
}

TEST_F(TreeViewTest, RecreatingTheWindowKeepsTheNodesSilently) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  int data = 1;
  TTreeNode* root = tree->Items()->AddChildObject(nullptr, "root", &data);
  TTreeNode* child = tree->Items()->AddChild(root, "child");
  TTreeNode* lazy = tree->Items()->AddChild(root, "lazy");
  lazy->SetHasChildren(true);
  // The node's overlay index counts from 0 while the control's overlay mask counts from 1, so 1
  // here is read back below as INDEXTOOVERLAYMASK(2).
  lazy->SetOverlayIndex(1);
  root->Expand(false);
  child->SetSelected(true);
  // Cleared after the setup, so whatever is logged from here on comes from the new window.
  // OnDeletion and the node destructors log too, so an empty log also shows that no node was freed
  // and made again.
  log_.clear();
  tree->OnChange = [&](TObject*, TTreeNode*) { log_.push_back("change"); };
  tree->OnExpanding = [&](TObject*, TTreeNode*, bool&) {
    log_.push_back("expanding");
  };
  HWND old = tree->Handle();
  // The border is part of the window's extended style, and this change is made by creating the
  // window anew.
  tree->SetBorderStyle(bsNone);
  EXPECT_NE(tree->Handle(), old);
  EXPECT_FALSE(GetWindowLongW(tree->Handle(), GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(tree->Items()->GetFirstNode(), root);
  EXPECT_EQ(root->GetFirstChild(), child);
  EXPECT_EQ(root->Data(), &data);
  EXPECT_TRUE(root->Expanded());
  EXPECT_EQ(tree->Selected(), child);
  EXPECT_TRUE(lazy->HasChildren());
  // The node's ItemId must name its item in the new window; the lookup and the message below both
  // depend on that.
  EXPECT_EQ(tree->Items()->GetNode(lazy->ItemId()), lazy);
  TVITEMW tv;
  // Only the state is asked for, so the other fields of tv can stay unset.
  tv.mask = TVIF_HANDLE | TVIF_STATE;
  tv.hItem = lazy->ItemId();
  tv.stateMask = TVIS_OVERLAYMASK;
  SendMessageW(tree->Handle(), TVM_GETITEMW, 0, LPARAM(&tv));
  EXPECT_EQ(tv.state & TVIS_OVERLAYMASK, INDEXTOOVERLAYMASK(2));
  delete form;
}

TEST_F(TreeViewTest, ImagesComeFromTheNodesAtPaintTime) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  auto* images = new TImageList(form);
  TBitmap strip;
  strip.SetPixelFormat(pf24bit);
  strip.SetSize(32, 16);
  // The strip holds two 16 x 16 images, red at index 0 and blue at index 1. Fuchsia, the mask
  // colour, appears in neither, so both are fully opaque.
  strip.Canvas()->Brush()->SetColor(clRed);
  strip.Canvas()->FillRect(Rect(0, 0, 16, 16));
  strip.Canvas()->Brush()->SetColor(clBlue);
  strip.Canvas()->FillRect(Rect(16, 0, 32, 16));
  images->AddMasked(&strip, clFuchsia);
  tree->SetImages(images);
  TTreeNode* node = tree->Items()->AddChild(nullptr, "n");
  // The index is set only here, while the tree asks for it, so a blue pixel shows that the
  // handler's answer was used.
  tree->OnGetImageIndex = [](TObject*, TTreeNode* n) { n->SetImageIndex(1); };
  Pump();
  RECT label = node->DisplayRect(true);
  HDC dc = GetDC(tree->Handle());
  // The image stands just left of the label, so 8 pixels back falls within its 16-pixel width.
  EXPECT_EQ(GetPixel(dc, label.left - 8, label.top + 8), RGB(0, 0, 255));
  ReleaseDC(tree->Handle(), dc);
  // Freeing the list takes it out of the tree.
  delete images;
  EXPECT_EQ(tree->Images(), nullptr);
  Pump();
  delete form;
}

TEST_F(TreeViewTest, ATreeFreedInsideItsOwnChangeEvent) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  tree->Items()->AddChild(nullptr, "a");
  TTreeNode* b = tree->Items()->AddChild(nullptr, "b");
  // Runs while the tree is still handling the click, so the control has to return from this event
  // without touching its own members or nodes.
  tree->OnChange = [&](TObject*, TTreeNode*) { delete tree; };
  // The click point is worked out beforehand, because neither tree nor b may be used once the
  // click has been handled.
  RECT r = b->DisplayRect(true);
  POINT p = OnScreen(tree, r.left + 2, r.top + 2);
  hl().Click(p.x, p.y);
  Pump();
  EXPECT_EQ(form->ControlCount(), 0);
  EXPECT_NE(std::find(log_.begin(), log_.end(), "~b"), log_.end());
  delete form;
}

TEST_F(TreeViewTest, LabelsAreEditedThroughTheEvents) {
  TForm* form = NewForm(300, 200);
  LoggedTree* tree = NewTree(form);
  TTreeNode* a = tree->Items()->AddChild(nullptr, "书名");
  bool allow = true;
  tree->OnEditing = [&](TObject*, TTreeNode* n, bool& ok) {
    log_.push_back("editing " + n->Text());
    ok = allow;
  };
  // The node still has its old text here, and `text` is passed by reference: the typed "新名"
  // becomes "新名!", and that is what the node stores.
  tree->OnEdited = [&](TObject*, TTreeNode* n, std::string& text) {
    log_.push_back("edited " + n->Text() + " to " + text);
    text += "!";
  };
  form->Show();
  Pump();

  // The text typed reaches OnEdited, whose answer the node takes.
  EXPECT_TRUE(a->EditText());
  EXPECT_TRUE(tree->IsEditing());
  hl().Type(u"新名");
  Pump();
  a->EndEdit(false);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_EQ(a->Text(), "新名!");
  EXPECT_EQ(log_,
            (std::vector<std::string>{"editing 书名", "edited 书名 to 新名"}));

  // Cancelled: nothing is told and the text stays; refused: no edit.
  log_.clear();
  EXPECT_TRUE(a->EditText());
  hl().Type(u"x");
  Pump();
  a->EndEdit(true);
  EXPECT_EQ(a->Text(), "新名!");
  allow = false;
  EXPECT_FALSE(a->EditText());
  EXPECT_FALSE(tree->IsEditing());
  // One entry is from the cancelled edit and one from the refused edit. Cancelling never reaches
  // OnEdited, or an "edited" entry would stand between them.
  EXPECT_EQ(log_, (std::vector<std::string>{"editing 新名!", "editing 新名!"}));
  delete form;
}

}  // namespace
}  // namespace qs
