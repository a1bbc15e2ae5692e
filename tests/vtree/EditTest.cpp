// The edit life cycle through IVTEditLink: the calling order, an editor
// that refuses to end, and edits whose node, parent or column goes.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TreeTestSupport.h"
#include "vtree/VTEdit.h"

namespace qs {
namespace {

// Records every call; answers as told.
class RecordingLink : public IVTEditLink {
 public:
  // The link keeps a pointer to the caller's string and does not own it, so the log can still be
  // read after the link has been destroyed.
  explicit RecordingLink(std::string* log) : log_(log) {}
  bool BeginEdit() override { return Log("begin", begin_ok); }
  bool CancelEdit() override {
    // CancelEdit and EndEdit share stopped_: the first of them to succeed answers true, and a
    // later one answers false. A tree that stopped the same link twice would therefore leave
    // "cancel! " or "end! " in the log.
    bool first = !stopped_;
    stopped_ = true;
    return Log("cancel", first);
  }
  bool EndEdit() override {
    // A refusal leaves stopped_ alone, so a CancelEdit that follows a refused EndEdit still counts
    // as the first stop and answers true.
    if (!end_ok) return Log("end", false);
    bool first = !stopped_;
    stopped_ = true;
    return Log("end", first);
  }
  bool PrepareEdit(TBaseVirtualTree*, PVirtualNode, TColumnIndex c) override {
    return Log("prepare" + std::to_string(c), prepare_ok);
  }
  RECT GetBounds() override { return bounds_; }
  void ProcessMessage(TMessage&) override {}
  void SetBounds(RECT r) override {
    bounds_ = r;
    Log("bounds", true);
  }
  bool begin_ok = true, end_ok = true, prepare_ok = true;

 private:
  // Appends the call's name, with "!" after it when the answer is no, then passes the answer
  // through: a refused BeginEdit reads "begin! ".
  bool Log(const std::string& what, bool answer) {
    *log_ += what + (answer ? " " : "! ");
    return answer;
  }
  std::string* log_;
  RECT bounds_{};
  bool stopped_ = false;
};

// The link and the tree's event handlers append to the same log_, so one string comparison checks
// which calls came and how link calls and events interleave.
class EditLifeTest : public TreeTest {
 protected:
  TTestTree* NewEditableTree() {
    TTestTree* tree = NewTree();
    tree->SetOptions(toEditable);
    tree->SetRootNodeCount(3);
    tree->SetChildCount(tree->GetFirstNoInit(), 2);
    tree->OnCreateEditor = [this](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                                  std::shared_ptr<IVTEditLink>& link) {
      // configure_ is read when the tree asks for an editor, not when the tree is built. A test
      // may set it after NewEditableTree as long as EditNode comes later, and the answers are in
      // place before the tree sees the link.
      auto l = std::make_shared<RecordingLink>(&log_);
      if (configure_) configure_(*l);
      link_ = l;
      link = l;
    };
    tree->OnEdited = [this](TBaseVirtualTree*, PVirtualNode n, TColumnIndex) {
      edited_ = n;
      log_ += "edited ";
    };
    tree->OnEditCancelled = [this](TBaseVirtualTree*, TColumnIndex c) {
      log_ += "cancelled" + std::to_string(c) + " ";
    };
    return tree;
  }
  std::string log_;
  // Weak on purpose: the fixture does not keep the link alive, so expired() shows that the tree
  // has dropped its reference. It is also true when no link was ever made.
  std::weak_ptr<RecordingLink> link_;
  std::function<void(RecordingLink&)> configure_;
  PVirtualNode edited_ = nullptr;
};

TEST_F(EditLifeTest, AnEditRunsPrepareBeginThenEndAndNamesTheEditedNode) {
  TTestTree* tree = NewEditableTree();
  PVirtualNode node = tree->GetFirstNoInit()->NextSibling;
  ASSERT_TRUE(tree->EditNode(node, NoColumn));
  EXPECT_TRUE(tree->IsEditing());
  EXPECT_EQ(tree->FocusedNode(), node);
  EXPECT_EQ(tree->EditedNode(), node);
  // A request for another node during an edit answers true but starts nothing: the log below holds
  // a single "prepare".
  EXPECT_TRUE(tree->EditNode(tree->GetFirstNoInit(), 0));  // already editing
  // The focus moves away before the edit ends: the edited node is reported.
  tree->SetFocusedNode(tree->GetFirstNoInit());
  EXPECT_TRUE(tree->EndEditNode());
  // The focus change added no entry between "begin" and "end", so moving the focus did not end the
  // edit.
  EXPECT_EQ(log_, "prepare-1 bounds begin end edited ");
  EXPECT_EQ(edited_, node);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_TRUE(link_.expired());
}

TEST_F(EditLifeTest, RefusalsStartNoEditAndReleaseTheLink) {
  struct Case {
    const char* name;
    uint32_t options;
    std::function<void(RecordingLink&)> configure;
    const char* log;
  } cases[] = {
      {"not editable", 0, nullptr, ""},
      {"read-only", toEditable | toReadOnly, nullptr, ""},
      {"prepare refuses", toEditable,
       [](RecordingLink& l) { l.prepare_ok = false; }, "prepare-1! "},
      {"begin refuses", toEditable,
       [](RecordingLink& l) { l.begin_ok = false; },
       "prepare-1 bounds begin! "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    TTestTree* tree = NewEditableTree();
    // Replaces the options that NewEditableTree set, so the first case with 0 really loses
    // toEditable.
    tree->SetOptions(c.options);
    configure_ = c.configure;
    EXPECT_FALSE(tree->EditNode(tree->GetFirstNoInit(), NoColumn));
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(log_, c.log);
    EXPECT_TRUE(link_.expired());
    // Each case needs its own tree, which goes with the form; the null keeps form_ from pointing
    // at the deleted one.
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(EditLifeTest, OnEditingAndAMissingLinkStopTheEdit) {
  TTestTree* tree = NewEditableTree();
  tree->OnEditing = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                       bool& allowed) { allowed = false; };
  EXPECT_FALSE(tree->EditNode(tree->GetFirstNoInit(), NoColumn));
  tree->OnEditing = nullptr;
  tree->OnCreateEditor = [](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                            std::shared_ptr<IVTEditLink>&) {};
  // A handler that supplies no link is an error and throws, whereas a no from OnEditing just makes
  // EditNode answer false.
  try {
    tree->EditNode(tree->GetFirstNoInit(), NoColumn);
    FAIL() << "no exception";
  } catch (const EVirtualTreeError& e) {
    EXPECT_STREQ(e.what(), "Edit link must not be nil.");
    EXPECT_EQ(e.HelpContext(), 2000);
  }
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_FALSE(tree->EditNode(nullptr, NoColumn));
  EXPECT_EQ(tree->LastAssertion(), "Node must not be nil.");
  // OnCreateEditor still supplies no link, so getting false instead of the exception shows that
  // the column is turned down before an editor is asked for.
  EXPECT_FALSE(tree->EditNode(tree->GetFirstNoInit(), InvalidColumn));
}

TEST_F(EditLifeTest, AnEditorThatRefusesToEndKeepsTheEditAndPreventsSorting) {
  TTestTree* tree = NewEditableTree();
  configure_ = [](RecordingLink& l) { l.end_ok = false; };
  int compares = 0;
  tree->OnCompareNodes = [&](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                             TColumnIndex, int& r) {
    ++compares;
    r = 1;
  };
  PVirtualNode first = tree->GetFirstNoInit();
  ASSERT_TRUE(tree->EditNode(first, NoColumn));
  EXPECT_FALSE(tree->EndEditNode());
  // Neither sort may reach a comparison while the editor refuses to end, which is what the zero
  // count checks.
  tree->SortTree(0, sdAscending);
  tree->Sort(nullptr, 0, sdAscending);
  EXPECT_EQ(compares, 0);
  EXPECT_EQ(tree->GetFirstNoInit(), first);
  EXPECT_TRUE(tree->IsEditing());
  EXPECT_FALSE(link_.expired());
  EXPECT_TRUE(tree->CancelEditNode());
  // The same call as before now compares nodes, so it was the open edit that held the sort back,
  // not the tree's content.
  tree->Sort(nullptr, 0, sdAscending);
  EXPECT_GT(compares, 0);
}

// The edited node going by any road cancels the edit exactly once and
// leaves nothing that points at it (ASan checks the rest).
TEST_F(EditLifeTest, DeletingTheEditedNodeOrAnAncestorCancelsTheEditOnce) {
  struct Case {
    const char* name;
    bool edit_child;
    std::function<void(TTestTree*)> remove;
  } cases[] = {
      {"the node", false,
       [](TTestTree* t) { t->DeleteNode(t->GetFirstNoInit()); }},
      {"its parent", true,
       [](TTestTree* t) { t->DeleteNode(t->GetFirstNoInit()); }},
      {"children of the parent", true,
       [](TTestTree* t) { t->DeleteChildren(t->GetFirstNoInit()); }},
      {"child count lowered", true,
       [](TTestTree* t) { t->SetChildCount(t->GetFirstNoInit(), 0); }},
      {"clear", true, [](TTestTree* t) { t->Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log_.clear();
    TTestTree* tree = NewEditableTree();
    PVirtualNode top = tree->GetFirstNoInit();
    // The second child of the first root node, or that root node itself. Removing the first root
    // node thus covers both the edited node and its ancestor.
    PVirtualNode node = c.edit_child ? top->FirstChild->NextSibling : top;
    ASSERT_TRUE(tree->EditNode(node, 0));
    c.remove(tree);
    // A second cancel would show as "cancel! " and a second event as another "cancelled0 ", so the
    // exact match proves once.
    EXPECT_EQ(log_, "prepare0 bounds begin cancel cancelled0 ");
    EXPECT_FALSE(tree->IsEditing());
    EXPECT_EQ(tree->EditedNode(), nullptr);
    EXPECT_TRUE(link_.expired());
    // With no edit running, ending one counts as success.
    EXPECT_TRUE(tree->EndEditNode());
    CheckModel(tree);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(EditLifeTest, DestroyingTheTreeDuringAnEditCancelsIt) {
  TTestTree* tree = NewEditableTree();
  ASSERT_TRUE(tree->EditNode(tree->GetFirstNoInit(), NoColumn));
  delete form_;
  form_ = nullptr;
  // There is no "cancelled-1 " at the end: the link is told, but OnEditCancelled is not raised
  // while the tree is being destroyed.
  EXPECT_EQ(log_, "prepare-1 bounds begin cancel ");
  EXPECT_TRUE(link_.expired());
}

TEST_F(EditLifeTest, DeletingTheEditedColumnCancelsTheEdit) {
  TTestTree* tree = NewEditableTree();
  ASSERT_TRUE(tree->EditNode(tree->GetFirstNoInit(), 2));
  tree->ColumnDeleting(3);  // right of it: nothing
  EXPECT_EQ(tree->EditColumn(), 2);
  tree->ColumnDeleting(0);  // left of it: shifts
  EXPECT_EQ(tree->EditColumn(), 1);
  EXPECT_TRUE(tree->IsEditing());
  tree->ColumnDeleting(1);
  EXPECT_FALSE(tree->IsEditing());
  EXPECT_EQ(tree->EditColumn(), NoColumn);
  // The link was prepared for column 2, but the event names column 1, the index after the deletion
  // to its left.
  EXPECT_EQ(log_, "prepare2 bounds begin cancel cancelled1 ");
}

TEST_F(EditLifeTest, AScheduledEditStartsWhenTheEditTimerFires) {
  TTestTree* tree = NewEditableTree();
  tree->SetFocusedNode(tree->GetFirstNoInit());
  tree->ScheduleEdit(0);
  EXPECT_TRUE(tree->InState(tsEditPending));
  hl().Run(999);
  EXPECT_FALSE(tree->IsEditing());
  // The two runs add up to 1001, so the timer fires after 999 and no later than 1001.
  hl().Run(2);
  EXPECT_TRUE(tree->IsEditing());
  EXPECT_FALSE(tree->InState(tsEditPending));
  // Cancelling a pending edit stops the timer.
  tree->CancelEditNode();
  tree->ScheduleEdit(0);
  tree->CancelEditNode();
  log_.clear();
  hl().Run(2000);
  EXPECT_EQ(log_, "");
}

}  // namespace
}  // namespace qs

namespace qs {
namespace {

// Notes the nodes whose content it paints.
class TCellLogTree : public TTestTree {
  QS_CLASS(TCellLogTree, TTestTree)
 public:
  using TTestTree::TTestTree;
  std::vector<PVirtualNode> painted;

 protected:
  // Records the node in place of the inherited painting, so the test can look for a node instead
  // of comparing pixels.
  void DoPaintNode(TVTPaintInfo& info) override {
    painted.push_back(info.Node);
  }
};

// An editor whose going paints the tree at once, as a focus change on a
// window that repaints itself on focus does.
class PaintingLink : public RecordingLink {
 public:
  PaintingLink(std::string* log, TBaseVirtualTree* tree, PVirtualNode node)
      : RecordingLink(log), tree_(tree), node_(node) {}
  // The argument is evaluated first, so the base link has stopped before the paint, which still
  // happens inside the tree's own call to the link.
  bool CancelEdit() override { return Paint(RecordingLink::CancelEdit()); }
  bool EndEdit() override { return Paint(RecordingLink::EndEdit()); }

 private:
  bool Paint(bool answer) {
    tree_->InvalidateNode(node_);
    // Paints at once, using up the invalidation before the tree has the link's answer. A tree that
    // still left the edited cell empty here and did not invalidate it again afterwards would never
    // show its content.
    UpdateWindow(tree_->Handle());
    return answer;
  }
  TBaseVirtualTree* tree_;
  PVirtualNode node_;
};

TEST_F(EditLifeTest, TheEditedCellShowsItsContentAgainWhenTheEditIsOver) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "ended");
    delete form_;
    form_ = NewForm(300, 200);
    auto* tree = new TCellLogTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->SetOptions(toEditable);
    tree->SetRootNodeCount(3);
    PVirtualNode node = tree->GetFirst()->NextSibling;
    tree->OnCreateEditor = [&](TBaseVirtualTree*, PVirtualNode, TColumnIndex,
                               std::shared_ptr<IVTEditLink>& link) {
      link = std::make_shared<PaintingLink>(&log_, tree, node);
    };
    Pump();
    ASSERT_TRUE(tree->EditNode(node, NoColumn));
    Pump();
    // Pump has already handled the paints caused by starting the edit; clearing after it leaves
    // just those from the end of the edit to be counted.
    tree->painted.clear();
    ASSERT_TRUE(cancel ? tree->CancelEditNode() : tree->EndEditNode());
    Pump();
    EXPECT_NE(std::find(tree->painted.begin(), tree->painted.end(), node),
              tree->painted.end());
  }
}

}  // namespace
}  // namespace qs
