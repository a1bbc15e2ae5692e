// The validation worker: races with structural changes, the wait that
// serves only sent messages, shutdown and restart, and notifications.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "TreeTestSupport.h"
#include "vtree/VTWorker.h"

namespace qs {
namespace {

// Parks the worker at one phase until released. The worker calls a copy
// of the hook, which may still run after the Park is gone: the hook holds
// the state it touches.
class Park {
 public:
  explicit Park(int phase) : state_(std::make_shared<State>()) {
    TVTWorker::SetParkHook([state = state_, phase](int p) {
      if (p != phase) return;
      std::unique_lock lock(state->m);
      state->parked = true;
      state->cv.notify_all();
      state->cv.wait(lock, [&] { return state->released; });
    });
  }
  ~Park() {
    Release();
    TVTWorker::SetParkHook(nullptr);
  }
  void WaitParked() {
    // The worker sends before it walks: serve those sends meanwhile.
    WaitServingSentMessages([&] {
      std::lock_guard lock(state_->m);
      return state_->parked;
    });
  }
  void Release() {
    std::lock_guard lock(state_->m);
    state_->released = true;
    state_->cv.notify_all();
  }

 private:
  struct State {
    std::mutex m;
    std::condition_variable cv;
    bool parked = false;
    bool released = false;
  };
  std::shared_ptr<State> state_;
};

TEST_F(TreeTest, ChangesWhileTheWorkerIsParkedStopItAndNeverLeaveAStaleCache) {
  for (int phase : {1, 2}) {
    SCOPED_TRACE(phase);
    TTestTree* tree = NewTree();
    tree->SetRootNodeCount(5000);
    WaitValidated(tree);
    PVirtualNode parent = tree->GetFirstNoInit();
    tree->SetChildCount(parent, 10);
    WaitValidated(tree);
    {
      Park park(phase);
      tree->AddChild(nullptr);  // queues a validation
      park.WaitParked();
      EXPECT_TRUE(tree->InState(tsValidating));
      // Each change waits for the parked walk, which needs releasing from
      // another thread: the change itself must stop the worker.
      std::thread releaser([&] { park.Release(); });
      tree->DeleteNode(tree->GetLastNoInit());  // a leaf
      releaser.join();
      EXPECT_FALSE(tree->InState(tsUseCache));
      EXPECT_FALSE(tree->InState(tsValidating));
    }
    tree->ToggleNode(parent);
    tree->SetNodeHeight(tree->GetFirstNoInit()->NextSibling, 40);
    EXPECT_FALSE(tree->InState(tsUseCache));
    WaitValidated(tree);
    long long top = 0;
    for (PVirtualNode n = tree->GetFirstVisibleNoInit(); n;
         n = tree->GetNextVisibleNoInit(n)) {
      long long found = -1;
      ASSERT_EQ(tree->GetNodeAt(0, top, false, &found), n);
      ASSERT_EQ(found, top);
      top += n->NodeHeight;
    }
    CheckModel(tree);
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(TreeTest, WaitingForTheWorkerDispatchesNothingPostedAndKeepsAQuit) {
  TTestTree* tree = NewTree();
  tree->SetRootNodeCount(3000);
  WaitValidated(tree);
  Pump();
  int clicks = 0;
  TWndMethod previous = tree->WindowProc();
  tree->SetWindowProc([&](TMessage& m) {
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_TIMER) ++clicks;
    previous(m);
  });
  Park park(1);
  tree->AddChild(nullptr);
  park.WaitParked();
  PostMessageW(tree->Handle(), WM_LBUTTONDOWN, 0, 0);
  PostMessageW(tree->Handle(), WM_TIMER, 77, 0);
  PostQuitMessage(3);
  std::thread releaser([&] { park.Release(); });
  tree->DeleteNode(tree->GetLastNoInit());
  releaser.join();
  EXPECT_EQ(clicks, 0);
  // Both posted messages and the quit are still queued.
  MSG msg;
  EXPECT_TRUE(PeekMessageW(&msg, tree->Handle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN,
                           PM_REMOVE));
  EXPECT_TRUE(
      PeekMessageW(&msg, tree->Handle(), WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 3u);
  tree->SetWindowProc(previous);
}

TEST_F(TreeTest, TheLastTreeEndsTheWorkerAndTheNextStartsIt) {
  {
    TTestTree* tree = NewTree();
    EXPECT_TRUE(TVTWorker::Running());
    tree->SetRootNodeCount(4000);
    WaitValidated(tree);
    delete form_;
    form_ = nullptr;
  }
  EXPECT_FALSE(TVTWorker::Running());
  TTestTree* tree = NewTree();
  EXPECT_TRUE(TVTWorker::Running());
  tree->SetRootNodeCount(2500);
  WaitValidated(tree);
  EXPECT_EQ(tree->CacheEntryCount(), 2u);
}

// Counts of OnChange and OnStructureChange and the OnUpdating sequence,
// with and without a change delay and an update bracket.
TEST_F(TreeTest, NotificationsFireAtOnceOrOnceAfterTheDelayOrTheBracket) {
  // Counts right after the changes (or the bracket), then after the delay.
  struct Case {
    unsigned delay;
    int brackets;
    int changes_now, structures_now, changes, structures;
  };
  const Case cases[] = {
      {0, 0, 2, 2, 2, 2},
      {300, 0, 0, 0, 1, 1},
      {0, 3, 1, 1, 1, 1},
      {300, 3, 1, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delay * 10 + c.brackets);
    TTestTree* tree = NewTree();
    tree->SetOptions(toMultiSelect);
    tree->SetChangeDelay(c.delay);
    int changes = 0, structures = 0;
    std::vector<TVTUpdateState> updating;
    tree->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { ++changes; };
    tree->OnStructureChange = [&](TBaseVirtualTree*, PVirtualNode,
                                  TChangeReason) { ++structures; };
    tree->OnUpdating = [&](TBaseVirtualTree*, TVTUpdateState s) {
      updating.push_back(s);
    };
    for (int i = 0; i < c.brackets; ++i) tree->BeginUpdate();
    PVirtualNode a = tree->AddChild(nullptr);
    PVirtualNode b = tree->AddChild(nullptr);
    tree->SetSelected(a, true);
    tree->SetSelected(b, true);
    for (int i = 0; i < c.brackets; ++i) tree->EndUpdate();
    EXPECT_EQ(changes, c.changes_now);
    EXPECT_EQ(structures, c.structures_now);
    hl().Advance(c.delay + 1);
    Pump();
    EXPECT_EQ(changes, c.changes);
    EXPECT_EQ(structures, c.structures);
    if (c.brackets > 0) {
      EXPECT_EQ(updating.front(), usBegin);
      EXPECT_EQ(std::count(updating.begin(), updating.end(), usUpdate),
                2 * (c.brackets - 1));
      EXPECT_EQ(updating.back(), usEnd);
    }
    delete form_;
    form_ = nullptr;
  }
}

TEST_F(TreeTest, SelectionKeepsItsConstraintsAndSelectsWholeTrees) {
  TTestTree tree(nullptr);
  tree.SetRootNodeCount(3);
  PVirtualNode first = tree.GetFirstNoInit();
  tree.SetChildCount(first, 2);
  PVirtualNode child = first->FirstChild;
  // Single selection replaces.
  tree.SetSelected(first, true);
  tree.SetSelected(child, true);
  EXPECT_EQ(tree.SelectedCount(), 1u);
  EXPECT_TRUE(tree.Selected(child));
  // Level and sibling constraints keep to the first selected node's; a
  // change of the rules starts a new selection.
  tree.SetOptions(toMultiSelect | toLevelSelectConstraint);
  EXPECT_EQ(tree.SelectedCount(), 0u);
  tree.SetSelected(child, true);
  tree.SetSelected(first, true);
  EXPECT_FALSE(tree.Selected(first));
  tree.SetSelected(child->NextSibling, true);
  EXPECT_EQ(tree.SelectedCount(), 2u);
  tree.ClearSelection();
  tree.SetOptions(toMultiSelect | toSiblingSelectConstraint);
  tree.SetSelected(first, true);
  tree.SetSelected(child, true);
  EXPECT_FALSE(tree.Selected(child));
  // Disabled nodes are never selected.
  first->NextSibling->Set(vsDisabled);
  tree.SelectAll(false);
  EXPECT_EQ(tree.SelectedCount(), 2u);
  tree.InvertSelection(false);
  EXPECT_EQ(tree.SelectedCount(), 2u);  // the two children
  EXPECT_TRUE(tree.Selected(child));
  CheckModel(&tree);
  tree.Clear();
  tree.SetOptions(toMultiSelect);
  tree.BeginUpdate();
  tree.SetRootNodeCount(100000);
  tree.EndUpdate();
  tree.SelectAll(true);
  EXPECT_EQ(tree.SelectedCount(), 100000u);
  EXPECT_EQ(tree.GetSortedSelection(true).size(), 100000u);
  tree.DeleteSelectedNodes();
  EXPECT_EQ(tree.RootNodeCount(), 0u);
  EXPECT_EQ(tree.SelectedCount(), 0u);
}

}  // namespace
}  // namespace qs
