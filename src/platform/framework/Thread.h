// TThread: a worker thread with cooperative termination and Synchronize,
// which runs a function on the thread that made the TThread (the
// user-interface thread) while the worker waits.
//
// Synchronize sends a message to a hidden window of that thread, so the
// function runs wherever that thread takes in sent messages: inside
// GetMessage or PeekMessage, its own SendMessage, and its waits on kernel
// objects (WaitFor included). A TThread is made with TThread::New, which
// starts it (unless asked to stay suspended) once the whole object exists.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <utility>

#include "platform/core/WinBase.h"
#include "platform/framework/Object.h"

namespace qs {

class TThread : public TObject {
 public:
  // Makes a T (a TThread) from `args` and starts it unless
  // `create_suspended`. With FreeOnTerminate set, the thread frees itself
  // when done; otherwise the caller owns it.
  template <class T, class... A>
  static T* New(bool create_suspended, A&&... args) {
    T* thread = new T(std::forward<A>(args)...);
    if (!create_suspended) thread->Resume();
    return thread;
  }

  // Terminates the thread and waits for its end (serving sent messages
  // meanwhile) unless it is freeing itself.
  ~TThread() override;

  // Starts a suspended thread (once; later calls do nothing).
  void Resume();
  bool Suspended() const { return suspended_; }
  // Asks Execute to end: Terminated() turns true.
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  // Waits for the end and returns ReturnValue. EThread when called on the
  // thread itself.
  int WaitFor();

  bool FreeOnTerminate() const { return free_on_terminate_; }
  void SetFreeOnTerminate(bool value) { free_on_terminate_ = value; }
  HANDLE Handle() const { return handle_; }
  DWORD ThreadID() const { return thread_id_; }
  int ReturnValue() const { return return_value_; }
  // The exception Execute let out, if any.
  std::exception_ptr FatalException() const { return fatal_; }

  // Runs on the creating thread after Execute, through Synchronize.
  TNotifyEvent OnTerminate;

  // Runs `method` on the thread that made `thread` (or, for a null thread,
  // the thread that made the first window-system object of this run) and
  // returns when it has run; its exception is raised again here. On that
  // thread itself, `method` simply runs.
  static void Synchronize(TThread* thread, const std::function<void()>& method);

 protected:
  TThread();
  virtual void Execute() = 0;
  void Synchronize(const std::function<void()>& method) {
    Synchronize(this, method);
  }
  void SetReturnValue(int value) { return_value_ = value; }
  virtual void DoTerminate();

 private:
  static DWORD ThreadProc(void* self);

  HANDLE handle_ = nullptr;
  DWORD thread_id_ = 0;
  HWND sync_window_ = nullptr;  // on the creating thread
  DWORD owner_thread_ = 0;
  std::atomic<bool> terminated_{false};
  std::atomic<bool> finished_{false};
  std::atomic<bool> skip_execute_{false};
  bool suspended_ = true;
  std::atomic<bool> free_on_terminate_{false};
  int return_value_ = 0;
  std::exception_ptr fatal_;
};

}  // namespace qs
