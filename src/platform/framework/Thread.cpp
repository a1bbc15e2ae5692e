#include "platform/framework/Thread.h"

#include <mutex>

#include "platform/core/Sync.h"
#include "platform/framework/Exceptions.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

constexpr UINT kSyncMessage = WM_USER + 0x0BAD;

struct SyncRequest {
  const std::function<void()>* method;
  std::exception_ptr error;
};

LRESULT SyncWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kSyncMessage) {
    auto* request = reinterpret_cast<SyncRequest*>(lp);
    try {
      (*request->method)();
    } catch (...) {
      request->error = std::current_exception();
    }
    return 1;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The calling thread's hidden window for synchronized calls, one per
// window system (tests make a fresh one each); null without a window system.
HWND SyncWindowOfThisThread() {
  Platform* platform = Platform::Current();
  if (!platform) return nullptr;
  thread_local uint64_t serial = 0;
  thread_local HWND window = nullptr;
  if (serial == platform->serial() && IsWindow(window)) return window;
  static constexpr char16_t kClass[] = u"TThreadSyncWindow";
  WNDCLASSW wc;
  if (!GetClassInfoW(nullptr, kClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = SyncWindowProc;
    wc.lpszClassName = kClass;
    RegisterClassW(&wc);
  }
  window = CreateWindowExW(0, kClass, u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                           nullptr, nullptr);
  serial = platform->serial();
  return window;
}

// The thread that made the first window-system object, for Synchronize with
// no thread object.
std::atomic<DWORD> main_thread{0};
std::atomic<HWND> main_window{nullptr};
std::mutex no_window_lock;

}  // namespace

TThread::TThread() : owner_thread_(GetCurrentThreadId()) {
  sync_window_ = SyncWindowOfThisThread();
  if (sync_window_ && !main_window.load()) {
    main_window = sync_window_;
    main_thread = owner_thread_;
  }
  handle_ =
      CreateThread(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, &thread_id_);
  if (!handle_) throw EThread("Thread creation error");
}

TThread::~TThread() {
  if (!handle_) return;
  if (GetCurrentThreadId() != thread_id_) {
    // Never started: the thread ends without running Execute.
    if (suspended_) skip_execute_ = true;
    Terminate();
    Resume();
    // Until the thread has really ended (it may still be leaving its
    // procedure after Finished turned true).
    WaitForSingleObject(handle_, INFINITE);
  }
  CloseHandle(handle_);
}

void TThread::Resume() {
  if (!suspended_) return;
  suspended_ = false;
  ResumeThread(handle_);
}

int TThread::WaitFor() {
  if (GetCurrentThreadId() == thread_id_)
    throw EThread("A thread cannot wait for itself");
  if (suspended_) Resume();
  // Waits of a thread with a message queue serve what is sent to it, so a
  // worker inside Synchronize finishes while this thread waits.
  WaitForSingleObject(handle_, INFINITE);
  return return_value_;
}

DWORD TThread::ThreadProc(void* self) {
  auto* thread = static_cast<TThread*>(self);
  if (!thread->skip_execute_) {
    try {
      thread->Execute();
    } catch (...) {
      thread->fatal_ = std::current_exception();
    }
    try {
      thread->DoTerminate();
    } catch (...) {
      if (!thread->fatal_) thread->fatal_ = std::current_exception();
    }
  }
  DWORD result = DWORD(thread->return_value_);
  bool free_self = thread->free_on_terminate_ && !thread->skip_execute_;
  thread->finished_ = true;
  if (free_self) delete thread;
  return result;
}

void TThread::DoTerminate() {
  if (OnTerminate) Synchronize([this] { OnTerminate(this); });
}

void TThread::Synchronize(TThread* thread,
                          const std::function<void()>& method) {
  HWND window = thread ? thread->sync_window_ : main_window.load();
  DWORD owner = thread ? thread->owner_thread_ : main_thread.load();
  if (!window || !IsWindow(window)) {
    // No window system: run here, one synchronized call at a time.
    std::lock_guard hold(no_window_lock);
    method();
    return;
  }
  if (GetCurrentThreadId() == owner) {
    method();
    return;
  }
  SyncRequest request{&method, nullptr};
  SendMessageW(window, kSyncMessage, 0, reinterpret_cast<LPARAM>(&request));
  if (request.error) std::rethrow_exception(request.error);
}

}  // namespace qs
