// TDiscMonitorThread: watches the folder of one TShellTree node (not its
// subfolders) and has the tree read that node again on the user-interface
// thread whenever the folder's entries change as the tree's filter says.
//
// Stop hands the thread its end and lets it free itself; Retire hands it
// its end and leaves the joining to the owner (the tree deletes retired
// monitors where no node is being changed, and all of them before it goes);
// deleting waits for the thread. Every way a refresh the thread had already
// queued finds the monitor stopped and leaves the node alone, so a node may
// be deleted right after its monitor stops.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "platform/framework/Thread.h"

namespace qs {

class TShellNode;

class TDiscMonitorThread : public TThread {
  QS_CLASS(TDiscMonitorThread, TThread)
 public:
  // Made suspended (TThread::New<TDiscMonitorThread>(true, node)); takes
  // the node's path and the tree's filter now.
  explicit TDiscMonitorThread(TShellNode* node);
  ~TDiscMonitorThread() override;

  // Ends the thread, which frees itself; the caller forgets it.
  void Stop();
  // From now on its refreshes do nothing (before a wait that serves them).
  void Silence() { stopped_ = true; }
  // Silences the monitor and ends its thread, which does not free itself.
  void Retire();
  void SetFilter(DWORD filter);
  // Watches again with the current filter (not while suspended).
  void Rearm();
  // The folder could not be watched; the thread has ended.
  bool Error() const { return error_; }
  const std::string& Path() const { return path_; }
  DWORD Filter() const { return filter_; }

 protected:
  void Execute() override;

 private:
  void Refresh();

  TShellNode* node_;
  std::string path_;
  std::atomic<DWORD> filter_;
  HANDLE change_ = nullptr;  // opened at creation, then the thread's
  HANDLE stop_event_ = nullptr;
  HANDLE rearm_event_ = nullptr;
  std::atomic<bool> error_{false};
  // Set on the user-interface thread by Stop and the destructor; read
  // there by the queued refresh.
  bool stopped_ = false;
  // Whether Execute has returned, against Stop choosing between handing
  // the thread its own end and freeing it here.
  std::mutex exit_mu_;
  bool exiting_ = false;
};

}  // namespace qs
