#include "controls/FolderMonitor.h"

#include "controls/ShellTree.h"
#include "platform/core/ChangeNotify.h"

namespace qs {

TDiscMonitorThread::TDiscMonitorThread(TShellNode* node)
    : node_(node),
      path_(node->GetPath()),
      filter_(node->ShellTree()->NotifyFilter()) {
  stop_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  rearm_event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Watching starts here, right after the node was read, rather than when
  // the thread first runs: a change in between would otherwise be lost.
  change_ = FindFirstChangeNotificationA(path_.c_str(), FALSE, filter_);
}

TDiscMonitorThread::~TDiscMonitorThread() {
  stopped_ = true;
  if (stop_event_) SetEvent(stop_event_);
  // The thread's end comes before the events go (the base waits for it,
  // unless this runs on the thread itself, which then no longer waits).
  if (GetCurrentThreadId() != ThreadID() && !Suspended())
    WaitForSingleObject(Handle(), INFINITE);
  if (change_ && change_ != INVALID_HANDLE_VALUE)
    FindCloseChangeNotification(change_);
  if (stop_event_) CloseHandle(stop_event_);
  if (rearm_event_) CloseHandle(rearm_event_);
}

void TDiscMonitorThread::Stop() {
  stopped_ = true;
  bool ended;
  {
    std::lock_guard hold(exit_mu_);
    ended = exiting_ || !stop_event_ || Suspended();
    if (!ended) {
      SetFreeOnTerminate(true);
      SetEvent(stop_event_);
    }
  }
  if (ended) delete this;
}

void TDiscMonitorThread::Retire() {
  stopped_ = true;
  if (stop_event_) SetEvent(stop_event_);
}

void TDiscMonitorThread::SetFilter(DWORD filter) {
  if (filter_ == filter) return;
  filter_ = filter;
  Rearm();
}

void TDiscMonitorThread::Rearm() {
  if (!Suspended() && rearm_event_) SetEvent(rearm_event_);
}

void TDiscMonitorThread::Refresh() {
  if (stopped_) return;
  TShellTree* tree = node_->ShellTree();
  if (!tree || !tree->UpdAutoThread()) return;
  // The shell shows nothing while the folder is read for a monitor.
  bool messages = tree->ShowMessages();
  tree->SetShowMessages(false);
  tree->Items()->BeginUpdate();
  tree->FillNode(node_, false);
  tree->Items()->EndUpdate();
  tree->SetShowMessages(messages);
}

void TDiscMonitorThread::Execute() {
  HANDLE change = change_;
  change_ = nullptr;
  for (;;) {
    if (change == INVALID_HANDLE_VALUE || !change) {
      error_ = true;
      break;
    }
    HANDLE objects[] = {stop_event_, rearm_event_, change};
    DWORD r = WaitForMultipleObjects(3, objects, FALSE, INFINITE);
    if (r == WAIT_OBJECT_0 + 1) {
      FindCloseChangeNotification(change);
      change = FindFirstChangeNotificationA(path_.c_str(), FALSE, filter_);
      continue;
    }
    if (r == WAIT_OBJECT_0 + 2) {
      Synchronize([this] { Refresh(); });
      FindNextChangeNotification(change);
      continue;
    }
    FindCloseChangeNotification(change);
    break;
  }
  std::lock_guard hold(exit_mu_);
  exiting_ = true;
}

}  // namespace qs
