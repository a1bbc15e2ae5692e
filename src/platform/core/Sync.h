// Kernel objects behind HANDLEs (events, threads, and the change
// notifications of ChangeNotify.h), the waits on them, critical sections and
// the per-thread wait hook.
//
// A handle indexes a process-wide table with a generation count, so a
// closed handle is detected (ERROR_INVALID_HANDLE) and never reaches a freed
// object. Every waitable object is a file descriptor that polls readable
// while the object is signalled (eventfd for events and threads, inotify for
// change notifications), so one poll() waits on any mix of them.
//
// Waiting on the user-interface thread: a thread that owns windows must keep
// answering what other threads send it while it waits (a worker blocked in
// SendMessage to a window of the waiting thread would otherwise never
// return). The window system installs a `TWaitHook` on every thread that has
// a message queue; each wait of such a thread serves through it, and is
// woken by it, whenever something is sent to the thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "platform/core/WinBase.h"

namespace qs {

// ---------------------------------------------------------------- handles
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------- events
// Unnamed events only (a name is refused with ERROR_INVALID_PARAMETER).
// `security` is ignored. A manual-reset event stays signalled until
// ResetEvent; an auto-reset one satisfies exactly one wait per signal, and a
// signal with no waiter is kept for the next wait.
HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name);
HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

// ---------------------------------------------------------------- waits
// WAIT_OBJECT_0 when the object is signalled (an auto-reset event is reset
// by the wait), WAIT_TIMEOUT, or WAIT_FAILED with the last error set.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Without `wait_all`: WAIT_OBJECT_0 + the lowest index of the signalled
// objects. With it: WAIT_OBJECT_0 when all are signalled at once (all
// auto-reset ones are then reset together). 1 to MAXIMUM_WAIT_OBJECTS
// handles.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds);
// The wait beneath the calls above and the window system's
// MsgWaitForMultipleObjects. Each round serves through the thread's wait
// hook, checks the objects, then asks `ready` (with whether the hook served
// anything): true ends the wait with WAIT_OBJECT_0 + handles.size().
// `handles` may be empty when `ready` is given.
DWORD WaitForObjects(std::span<const HANDLE> handles, bool wait_all,
                     DWORD milliseconds,
                     const std::function<bool(bool served)>& ready);

// ---------------------------------------------------------------- threads
using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);
inline constexpr DWORD CREATE_SUSPENDED = 0x4;

// Starts `start(parameter)` on a new thread (suspended until ResumeThread
// with CREATE_SUSPENDED). The handle is signalled once the thread has ended,
// after its thread-local state is gone (a window system queue included);
// closing the handle does not end the thread. `thread_id` receives the id
// GetCurrentThreadId answers on that thread. `stack_size` and `security`
// are ignored.
HANDLE CreateThread(void* security, size_t stack_size,
                    LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id);
// Lets a thread made with CREATE_SUSPENDED run. Returns the previous suspend
// count (1, then 0), or 0xFFFFFFFF for a handle that is no thread.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs, then the value its routine returned.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exit_code);
// The id of thread `thread` made by CreateThread (0 for other handles).
DWORD GetThreadId(HANDLE thread);

// ---------------------------------------------------------------- locks
// Re-entrant: the owning thread may enter again and leaves as often.
struct CRITICAL_SECTION {
  std::unique_ptr<std::recursive_mutex> lock;
};
void InitializeCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);

// ---------------------------------------------------------------- wait hook
// What a thread serves while it waits. Serve() runs on the hooked thread
// only, before the wait blocks and each time Wake() woke it.
class TWaitHook {
 public:
  TWaitHook();
  virtual ~TWaitHook();
  TWaitHook(const TWaitHook&) = delete;
  TWaitHook& operator=(const TWaitHook&) = delete;

  // Serves what is pending; true if anything was served.
  virtual bool Serve() = 0;
  // From any thread, after making something pending for the hooked thread:
  // wakes its wait. Costs an atomic load unless the thread is waiting.
  void Wake();

 private:
  friend DWORD WaitForObjects(std::span<const HANDLE>, bool, DWORD,
                              const std::function<bool(bool)>&);
  int fd_ = -1;
  std::atomic<int> waiting_{0};  // waits of the hooked thread under way
};

// Installs `hook` on the calling thread (null removes it); the thread keeps
// it alive while installed.
void SetThreadWaitHook(std::shared_ptr<TWaitHook> hook);
TWaitHook* ThreadWaitHook();

}  // namespace qs
