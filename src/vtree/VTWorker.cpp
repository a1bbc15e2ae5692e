// The shared validation worker and the tree's side of the protocol.
#include "vtree/VTWorker.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>

#include "platform/core/Sync.h"
#include "platform/user/WinUser.h"
#include "vtree/VirtualTree.h"

namespace qs {

namespace {

// State bits of WM_CHANGESTATE.
constexpr WPARAM kStop = 1, kUseCache = 2, kValidating = 4, kNeeded = 8;

struct Worker {
  std::mutex lock;  // the queue lock; never held across a send
  std::deque<TBaseVirtualTree*> waiting;
  std::deque<HWND> windows;
  std::atomic<TBaseVirtualTree*> current{nullptr};
  std::atomic<bool> terminate{false};
  HANDLE event = nullptr;
  HANDLE thread = nullptr;
  int ref_count = 0;  // user-interface thread only
};

Worker& W() {
  static Worker w;
  return w;
}

std::mutex hook_lock;
std::function<void(int)> park_hook;

DWORD Execute(void*) {
  Worker& w = W();
  for (;;) {
    WaitForSingleObject(w.event, INFINITE);
    if (w.terminate.load()) break;
    TBaseVirtualTree* tree = nullptr;
    HWND window = nullptr;
    {
      std::lock_guard guard(w.lock);
      if (!w.waiting.empty()) {
        tree = w.waiting.front();
        window = w.windows.front();
        w.waiting.pop_front();
        w.windows.pop_front();
        if (!w.waiting.empty()) SetEvent(w.event);
      }
      w.current.store(tree);
    }
    if (!tree) continue;
    SendMessageW(window, WM_CHANGESTATE, kValidating, kUseCache);
    bool validated = false;
    if (!tree->InState(tsStopValidation)) validated = tree->DoValidateCache();
    TVTWorker::ParkHook(2);
    if (validated)
      SendMessageW(window, WM_CHANGESTATE, kUseCache,
                   kStop | kValidating | kNeeded);
    else
      SendMessageW(window, WM_CHANGESTATE, 0, kStop | kValidating);
    std::lock_guard guard(w.lock);
    w.current.store(nullptr);
  }
  return 0;
}

}  // namespace

void TVTWorker::SetParkHook(std::function<void(int)> hook) {
  std::lock_guard guard(hook_lock);
  park_hook = std::move(hook);
}

void TVTWorker::ParkHook(int phase) {
  std::function<void(int)> hook;
  {
    std::lock_guard guard(hook_lock);
    hook = park_hook;
  }
  if (hook) hook(phase);
}

bool TVTWorker::Running() { return W().thread != nullptr; }

void TVTWorker::AddThreadReference() {
  Worker& w = W();
  if (!w.thread) {
    w.event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!w.event) throw EVirtualTreeError("Cannot create the worker event.", 0);
    w.terminate = false;
    DWORD id = 0;
    w.thread = CreateThread(nullptr, 0, Execute, nullptr, 0, &id);
    if (!w.thread) {
      CloseHandle(w.event);
      w.event = nullptr;
      throw EVirtualTreeError("Cannot start the worker thread.", 0);
    }
  }
  ++w.ref_count;
}

void TVTWorker::ReleaseThreadReference(TBaseVirtualTree* tree) {
  Worker& w = W();
  if (!w.thread) return;
  --w.ref_count;
  tree->InterruptValidation();
  if (w.ref_count == 0) {
    w.terminate = true;
    SetEvent(w.event);
    HANDLE thread = w.thread;
    // The worker may be blocked in a send to some window of this thread.
    WaitServingSentMessages(
        [&] { return WaitForSingleObject(thread, 0) == WAIT_OBJECT_0; });
    CloseHandle(thread);
    CloseHandle(w.event);
    w.thread = nullptr;
    w.event = nullptr;
  }
}

void TVTWorker::AddTree(TBaseVirtualTree* tree) {
  Worker& w = W();
  tree->DoStateChange({}, {tsStopValidation});
  std::lock_guard guard(w.lock);
  if (std::find(w.waiting.begin(), w.waiting.end(), tree) == w.waiting.end()) {
    w.waiting.push_back(tree);
    w.windows.push_back(tree->Handle());
  }
}

void TVTWorker::RemoveTree(TBaseVirtualTree* tree) {
  Worker& w = W();
  std::lock_guard guard(w.lock);
  for (size_t i = 0; i < w.waiting.size(); ++i)
    if (w.waiting[i] == tree) {
      w.waiting.erase(w.waiting.begin() + static_cast<std::ptrdiff_t>(i));
      w.windows.erase(w.windows.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
}

bool TVTWorker::IsCurrent(const TBaseVirtualTree* tree) {
  return W().current.load() == tree;
}

// ------------------------------------------------------------------ tree side

void TBaseVirtualTree::InvalidateCache() {
  DoStateChange({tsValidationNeeded}, {tsUseCache});
}

void TBaseVirtualTree::ValidateCache() {
  InterruptValidation();
  // Background validation needs a window to report to; without one the
  // tree works without the cache.
  if (InState(tsValidationNeeded) && HandleAllocated() &&
      TVTWorker::Running() && root_->TotalCount > 1) {
    TVTWorker::AddTree(this);
    SetEvent(W().event);
  }
}

void TBaseVirtualTree::InterruptValidation() {
  DoStateChange({tsStopValidation}, {tsUseCache});
  Worker& w = W();
  if (w.thread) {
    bool current;
    {
      // Checked and dequeued under the lock, so the worker cannot take the
      // tree in between.
      std::lock_guard guard(w.lock);
      current = w.current.load() == this;
      if (!current)
        for (size_t i = 0; i < w.waiting.size(); ++i)
          if (w.waiting[i] == this) {
            auto at = static_cast<std::ptrdiff_t>(i);
            w.waiting.erase(w.waiting.begin() + at);
            w.windows.erase(w.windows.begin() + at);
            break;
          }
    }
    // Serve only sent messages while waiting: nothing posted (input,
    // timers, paint, a quit) is taken from the queue here.
    if (current)
      WaitServingSentMessages([&] { return w.current.load() != this; });
  }
  DoStateChange({tsValidationNeeded}, {tsUseCache});
}

bool TBaseVirtualTree::DoValidateCache() {
  // Runs on the worker: stored heights and links only.
  cache_.clear();
  ++cache_generation_;
  uint64_t top = 0;
  uint32_t i = 0;
  PVirtualNode run = GetFirstVisibleNoInit();
  while (run) {
    if (i % kCacheThreshold == 0) {
      if (InState(tsStopValidation)) return false;
      cache_.push_back({run, top});
    }
    if (i == 1) TVTWorker::ParkHook(1);
    top += run->NodeHeight;
    ++i;
    if ((i & 1023) == 0 && InState(tsStopValidation)) return false;
    // Next shown node without touching the owner.
    PVirtualNode next = nullptr;
    if (run->Has(vsExpanded))
      for (PVirtualNode c = run->FirstChild; c; c = c->NextSibling)
        if (c->Has(vsVisible)) {
          next = c;
          break;
        }
    for (PVirtualNode up = run; !next && up != root_; up = up->Parent)
      for (PVirtualNode s = up->NextSibling; s; s = s->NextSibling)
        if (s->Has(vsVisible)) {
          next = s;
          break;
        }
    run = next;
  }
  return !InState(tsStopValidation);
}

void TBaseVirtualTree::HandleChangeState(WPARAM enter, LPARAM leave) {
  // A result that arrives after a stop was asked for is stale: the walk may
  // have seen a structure that has changed since.
  if ((enter & kUseCache) && InState(tsStopValidation)) {
    enter = 0;
    leave = kStop | kValidating;
  }
  auto states = [](WPARAM bits) {
    TVirtualTreeStates set;
    if (bits & kStop) set = set | TVirtualTreeStates{tsStopValidation};
    if (bits & kUseCache) set = set | TVirtualTreeStates{tsUseCache};
    if (bits & kValidating) set = set | TVirtualTreeStates{tsValidating};
    if (bits & kNeeded) set = set | TVirtualTreeStates{tsValidationNeeded};
    return set;
  };
  DoStateChange(states(enter), states(static_cast<WPARAM>(leave)));
}

}  // namespace qs
