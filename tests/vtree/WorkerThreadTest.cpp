// What the validation worker may do off the user-interface thread, recorded
// through the headless display, the tree's owner events and a hook on the
// messages its windows receive; and a shutdown while the worker is parked.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "TreeTestSupport.h"
#include "vtree/VTWorker.h"

namespace qs {
namespace {

// Records every display call made off the thread that made it.
class RecordingHeadless : public Headless {
 public:
  RecordingHeadless() : ui_(std::this_thread::get_id()) {}

  std::set<std::string> OffThread() {
    std::lock_guard lock(m_);
    return off_thread_;
  }

  uint64_t Now() override { return Note("Now"), Headless::Now(); }
  uint64_t ReadTickCount() override {
    return Note("ReadTickCount"), Headless::ReadTickCount();
  }
  void Sleep(uint32_t ms) override { Note("Sleep"), Headless::Sleep(ms); }
  void CreateDisplayWindow(HWND h, const DisplayWindowInfo& i) override {
    Note("CreateDisplayWindow"), Headless::CreateDisplayWindow(h, i);
  }
  void DestroyDisplayWindow(HWND h) override {
    Note("DestroyDisplayWindow"), Headless::DestroyDisplayWindow(h);
  }
  void ShowDisplayWindow(HWND h, bool show, bool activate) override {
    Note("ShowDisplayWindow"), Headless::ShowDisplayWindow(h, show, activate);
  }
  void MoveDisplayWindow(HWND h, const RECT& r,
                         std::shared_ptr<Surface> s) override {
    Note("MoveDisplayWindow"), Headless::MoveDisplayWindow(h, r, s);
  }
  void Present(HWND h, const Surface& s, const RECT& damage) override {
    Note("Present"), Headless::Present(h, s, damage);
  }
  bool PollEvent(InputEvent* e) override {
    return Note("PollEvent"), Headless::PollEvent(e);
  }
  WaitResult Wait(uint64_t deadline) override {
    return Note("Wait"), Headless::Wait(deadline);
  }
  void Wake() override { Note("Wake"), Headless::Wake(); }
  POINT PointerPosition() override {
    return Note("PointerPosition"), Headless::PointerPosition();
  }
  void SetPointerPosition(POINT pt) override {
    Note("SetPointerPosition"), Headless::SetPointerPosition(pt);
  }

 private:
  void Note(const char* call) {
    if (std::this_thread::get_id() == ui_) return;
    std::lock_guard lock(m_);
    off_thread_.insert(call);
  }
  std::thread::id ui_;
  std::mutex m_;
  std::set<std::string> off_thread_;
};

// Messages that windows of the user-interface thread were sent from other
// threads (a WH_CALLWNDPROC hook sees each with its sender's side).
std::mutex g_sent_lock;
std::set<UINT>* g_sent_from_elsewhere = nullptr;

LRESULT RecordSends(int code, WPARAM from_this_thread, LPARAM lp) {
  if (code == HC_ACTION && !from_this_thread) {
    std::lock_guard lock(g_sent_lock);
    if (g_sent_from_elsewhere)
      g_sent_from_elsewhere->insert(reinterpret_cast<CWPSTRUCT*>(lp)->message);
  }
  return CallNextHookEx(nullptr, code, from_this_thread, lp);
}

class WorkerThreadTest : public ::testing::Test {
 protected:
  WorkerThreadTest()
      : session_(std::make_unique<RecordingHeadless>()),
        headless_(static_cast<RecordingHeadless*>(&session_.headless())) {}
  ~WorkerThreadTest() override { delete form_; }
  TTestTree* NewTree() {
    form_ = new TForm(nullptr);
    form_->SetBounds(100, 100, 400, 300);
    form_->Show();
    auto* tree = new TTestTree(form_);
    tree->SetParent(form_);
    tree->SetBounds(0, 0, 300, 200);
    tree->HandleNeeded();
    headless_->PumpUntilIdle();
    return tree;
  }
  static void WaitValidated(TBaseVirtualTree* tree) {
    WaitServingSentMessages([&] { return tree->InState(tsUseCache); });
  }

  HeadlessSession session_;
  RecordingHeadless* headless_;
  TForm* form_ = nullptr;
};

// With variable heights, owner events and a worker kept busy by changes,
// scrolling and painting, the worker's only traffic with the rest of the
// program is the state message it sends the tree.
TEST_F(WorkerThreadTest, TheWorkerOnlySendsTheTreeItsStateChanges) {
  std::set<UINT> sent;
  {
    std::lock_guard lock(g_sent_lock);
    g_sent_from_elsewhere = &sent;
  }
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, RecordSends, nullptr,
                                 GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  TTestTree* tree = NewTree();
  const std::thread::id ui = std::this_thread::get_id();
  std::atomic<int> events_elsewhere{0}, measured{0};
  auto here = [&] {
    if (std::this_thread::get_id() != ui) ++events_elsewhere;
  };
  tree->SetOptions(tree->Options() | toVariableNodeHeight);
  tree->OnInitNode = [&](TBaseVirtualTree*, PVirtualNode, PVirtualNode,
                         TVirtualNodeInitStates&) { here(); };
  tree->OnInitChildren = [&](TBaseVirtualTree*, PVirtualNode, uint32_t&) {
    here();
  };
  tree->OnMeasureItem = [&](TBaseVirtualTree*, TCanvas*, PVirtualNode n,
                            int& height) {
    here();
    ++measured;
    height = 10 + int(n->Index % 7);
  };
  tree->OnChange = [&](TBaseVirtualTree*, PVirtualNode) { here(); };
  tree->OnStructureChange = [&](TBaseVirtualTree*, PVirtualNode,
                                TChangeReason) { here(); };
  tree->OnUpdating = [&](TBaseVirtualTree*, TVTUpdateState) { here(); };
  tree->OnScroll = [&](TBaseVirtualTree*, int, int) { here(); };
  tree->OnFreeNode = [&](TBaseVirtualTree*, PVirtualNode) { here(); };
  // The worker's own state changes are reported on this thread too.
  std::atomic<int> validations{0};
  tree->OnStateChange = [&](TBaseVirtualTree*, const TVirtualTreeStates& enter,
                            const TVirtualTreeStates&) {
    here();
    if (enter.Contains(tsValidating)) ++validations;
  };

  tree->SetRootNodeCount(20000);
  WaitValidated(tree);
  for (int round = 0; round < 6; ++round) {
    PVirtualNode first = tree->GetFirstNoInit();
    tree->AddChild(first);
    tree->ToggleNode(first);
    tree->SetNodeHeight(first->NextSibling, 30 + round);
    tree->DeleteNode(tree->GetLastNoInit());
    tree->SetOffsetY(-1000LL * round);
    headless_->PumpUntilIdle();
    WaitValidated(tree);
  }
  tree->Invalidate();
  headless_->PumpUntilIdle();
  // The handlers above refer to this scope: the tree goes first.
  delete form_;
  form_ = nullptr;
  UnhookWindowsHookEx(hook);
  {
    std::lock_guard lock(g_sent_lock);
    g_sent_from_elsewhere = nullptr;
  }
  EXPECT_GT(measured.load(), 0);
  EXPECT_GT(validations.load(), 0);
  EXPECT_EQ(events_elsewhere.load(), 0);
  EXPECT_EQ(sent, (std::set<UINT>{WM_CHANGESTATE}));
  // Waking the display is part of sending to the user-interface thread.
  std::set<std::string> calls = headless_->OffThread();
  calls.erase("Wake");
  EXPECT_TRUE(calls.empty()) << *calls.begin();
}

// The last tree goes while the worker waits in its final send to it, which
// nobody serves yet: the destruction serves it, the worker ends, and the
// next tree starts a new one.
TEST_F(WorkerThreadTest, TheLastTreeGoesWhileTheWorkerWaitsInItsSend) {
  TTestTree* tree = NewTree();
  tree->SetRootNodeCount(3000);
  WaitValidated(tree);
  std::mutex m;
  std::condition_variable cv;
  bool parked = false, released = false;
  TVTWorker::SetParkHook([&](int phase) {
    if (phase != 2) return;
    std::unique_lock lock(m);
    parked = true;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
  });
  tree->AddChild(nullptr);  // queues a validation
  WaitServingSentMessages([&] {
    std::lock_guard lock(m);
    return parked;
  });
  {
    std::lock_guard lock(m);
    released = true;
    cv.notify_all();
  }
  // The worker now sends its result; this thread serves nothing until the
  // send is queued, then destroys the tree without serving it first.
  while (!(GetQueueStatus(QS_SENDMESSAGE) >> 16 & QS_SENDMESSAGE))
    std::this_thread::yield();
  delete form_;
  form_ = nullptr;
  TVTWorker::SetParkHook(nullptr);
  EXPECT_FALSE(TVTWorker::Running());
  tree = NewTree();
  EXPECT_TRUE(TVTWorker::Running());
  tree->SetRootNodeCount(2500);
  WaitValidated(tree);
  EXPECT_EQ(tree->CacheEntryCount(), 2u);
}

}  // namespace
}  // namespace qs
