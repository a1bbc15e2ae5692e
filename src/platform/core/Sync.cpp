/*
 * Implements handles, events, threads, waits and locks on top of Linux eventfds and poll(). A
 * create call wraps a descriptor in a shared object, stores it in the handle table and returns an
 * encoded index; later calls turn the handle back into that object under the table's lock and use
 * it after the lock is released. Waits converge on one loop that tries to take signals, sleeps in
 * poll() and tries again, since another waiter may have drained a descriptor meanwhile. The table
 * is shared by the process, while the wait hook and the end-of-thread signal belong to one thread.
 */
#include "platform/core/Sync.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <optional>
#include <thread>
#include <vector>

#include "platform/core/KernelObject.h"

namespace qs {

using namespace core_internal;

namespace core_internal {

// Only peeks: the signal is left in place, so a true answer may be stale by the time TryAcquire
// runs.
bool KernelObject::Signalled() { return FdReadable(Fd()); }

namespace {

// Handle values: (generation << 20 | index) << 2, never 0, never the
// pseudo-handles -1 and -2.
constexpr int kIndexBits = 20;
constexpr uint32_t kIndexMask = (1u << kIndexBits) - 1;
constexpr uint32_t kGenerationMask = 0x7FF;

// The three vectors are guarded by `mu`. `objects` and `generations` grow together and start with
// one unused slot, so index 0 is never handed out.
struct HandleTable {
  std::mutex mu;
  std::vector<std::shared_ptr<KernelObject>> objects{1};
  std::vector<uint32_t> generations{0};
  std::vector<uint32_t> free_indices;
};

HandleTable& Table() {
  static HandleTable table;
  return table;
}

// Index of a well-formed handle whose generation is current (under mu).
std::optional<uint32_t> IndexOf(HandleTable& t, HANDLE handle) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(handle);
  // The two low bits of a handle are zero, which already rules out -1 and -2. The second test
  // rejects bits above the generation, which the cast to uint32_t below could otherwise drop.
  if ((v & 3) != 0 || (v >> 2) >> kIndexBits > kGenerationMask) {
    return std::nullopt;
  }
  const uint32_t index = uint32_t(v >> 2) & kIndexMask;
  const uint32_t gen = uint32_t((v >> 2) >> kIndexBits);
  // A closed slot keeps its generation until it is reused, so the null object catches a stale
  // handle before reuse and the generation catches it afterwards.
  if (index == 0 || index >= t.objects.size() || t.generations[index] != gen ||
      !t.objects[index]) {
    return std::nullopt;
  }
  return index;
}

}  // namespace

HANDLE AddHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  uint32_t index;
  if (!t.free_indices.empty()) {
    index = t.free_indices.back();
    t.free_indices.pop_back();
  } else {
    // The last index that fits is 0xFFFFF; one more would spill into the generation bits.
    if (t.objects.size() > kIndexMask) {
      SetLastError(ERROR_TOO_MANY_OPEN_FILES);
      return nullptr;
    }
    index = uint32_t(t.objects.size());
    t.objects.emplace_back();
    t.generations.push_back(0);
  }
  // Each reuse of a slot moves its generation on, with 0x7FF wrapping to 1. The first handle of a
  // new table has index 1 and generation 1: (1 << 20 | 1) << 2 = 0x400004.
  uint32_t gen = (t.generations[index] + 1) & kGenerationMask;
  if (gen == 0) gen = 1;
  t.generations[index] = gen;
  t.objects[index] = std::move(object);
  return reinterpret_cast<HANDLE>((uintptr_t(gen) << kIndexBits | index) << 2);
}

std::shared_ptr<KernelObject> FindHandle(HANDLE handle) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto index = IndexOf(t, handle);
  // The shared pointer is copied under the lock, so the object outlives a CloseHandle on another
  // thread for as long as the caller holds it.
  return index ? t.objects[*index] : nullptr;
}

bool RemoveHandle(HANDLE handle) {
  // Must be declared before the guard: locals are destroyed in reverse order, so the object's
  // destructor runs after `mu` is unlocked.
  std::shared_ptr<KernelObject> dead;  // released outside the lock
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mu);
  auto index = IndexOf(t, handle);
  if (!index) return false;
  dead = std::move(t.objects[*index]);
  t.free_indices.push_back(*index);
  return true;
}

bool FdReadable(int fd) {
  if (fd < 0) return false;
  pollfd p{fd, POLLIN, 0};
  // The zero timeout makes this a query that never blocks and reads nothing from the descriptor.
  return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
}

void CloseFd(int fd) {
  if (fd >= 0) close(fd);
}

}  // namespace core_internal

namespace {

// An eventfd whose counter is non-zero while signalled.
int NewEventFd() { return eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }
void Signal(int fd) {
  uint64_t one = 1;
  // Each write adds 1 to the counter. Should the counter be full, the non-blocking write fails
  // with EAGAIN and the loop ends, with the descriptor still readable.
  while (write(fd, &one, sizeof one) < 0 && errno == EINTR) {
  }
}
// Takes the whole signal; true if there was one.
bool Drain(int fd) {
  uint64_t v;
  for (;;) {
    // One read returns the whole counter and zeroes it, so three signals in a row satisfy a single
    // Drain. With the counter at zero the read fails with EAGAIN, which gives false.
    if (read(fd, &v, sizeof v) == sizeof v) return true;
    if (errno != EINTR) return false;
  }
}

class EventObject : public KernelObject {
 public:
  EventObject(int fd, bool manual) : fd_(fd), manual_(manual) {}
  ~EventObject() override { CloseFd(fd_); }
  int Fd() const override { return fd_; }
  // A manual-reset event is only looked at, so it can satisfy many waiters. An auto-reset one is
  // drained, and of several racing threads only one read succeeds.
  bool TryAcquire() override { return manual_ ? FdReadable(fd_) : Drain(fd_); }
  void Unacquire() override {
    // A manual-reset event had nothing taken from it; signalling it here could undo a ResetEvent
    // made in between.
    if (!manual_) Signal(fd_);
  }
  void Set() { Signal(fd_); }
  void Reset() { Drain(fd_); }

 private:
  int fd_;
  bool manual_;
};

HANDLE NewEvent(BOOL manual_reset, BOOL initial_state, bool named) {
  if (named) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int fd = NewEventFd();
  if (fd < 0) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  // The object owns the descriptor from here on: if AddHandle finds the table full, the last
  // reference goes and the destructor closes it.
  auto event = std::make_shared<EventObject>(fd, manual_reset != 0);
  if (initial_state) event->Set();
  return AddHandle(std::move(event));
}

class ThreadObject : public KernelObject {
 public:
  ThreadObject() : fd_(NewEventFd()) {}
  ~ThreadObject() override { CloseFd(fd_); }
  int Fd() const override { return fd_; }
  bool Valid() const { return fd_ >= 0; }

  // Guards `suspend_count`, `thread_id` and `started`. `cv` serves two conditions: the creator
  // waiting for `started`, and the new thread waiting for the count to reach 0.
  std::mutex mu;
  std::condition_variable cv;
  int suspend_count = 0;
  DWORD thread_id = 0;  // set by the thread before CreateThread returns
  bool started = false;
  // Atomic because GetExitCodeThread reads it without taking `mu`.
  std::atomic<DWORD> exit_code{STILL_ACTIVE};
  // Used by the thread itself only, which holds the routine's value here until Ended publishes it.
  DWORD result = 0;

  void Ended() {
    // Stored before the signal, so whoever wakes from a wait on the thread reads the final code
    // and not STILL_ACTIVE.
    exit_code = result;
    Signal(fd_);
  }

 private:
  int fd_;
};

// Made first on a thread of CreateThread, so that it is the last of the
// thread's thread-local objects to go: the handle is signalled only after
// the thread's other state (its window system queue) has been taken down.
struct ThreadEndSignal {
  // This reference keeps the object and its descriptor alive to the end of the thread, even when
  // its handle was closed long before. It stays null on threads not started by CreateThread.
  std::shared_ptr<ThreadObject> thread;
  ~ThreadEndSignal() {
    if (thread) thread->Ended();
  }
};
thread_local ThreadEndSignal t_end_signal;

thread_local std::shared_ptr<TWaitHook> t_wait_hook;

}  // namespace

BOOL CloseHandle(HANDLE handle) {
  // Drops the table's reference only; waits under way and a running thread hold their own.
  if (!RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE CreateEventW(void* security, BOOL manual_reset, BOOL initial_state,
                    LPCWSTR name) {
  (void)security;
  // A null name and an empty one both count as unnamed.
  return NewEvent(manual_reset, initial_state, name && *name);
}

HANDLE CreateEventA(void* security, BOOL manual_reset, BOOL initial_state,
                    LPCSTR name) {
  (void)security;
  return NewEvent(manual_reset, initial_state, name && *name);
}

BOOL SetEvent(HANDLE handle) {
  auto event = FindHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  event->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = FindHandleAs<EventObject>(handle);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Resetting an event that is not signalled drains nothing and still succeeds.
  event->Reset();
  return TRUE;
}

// ---------------------------------------------------------------- waits

namespace {

// Takes every object's signal at once, or none. One lock for every such
// wait keeps two of them from each taking half of the same objects.
bool AcquireAll(std::span<const std::shared_ptr<KernelObject>> objects) {
  // This lock excludes other wait-all calls only. Waits for any one object take signals without
  // it, which is why the second pass can still fail after the first one succeeded.
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  // Looking first avoids taking signals and handing them back each time just some of the objects
  // are ready.
  for (const auto& o : objects) {
    if (!o->Signalled()) return false;
  }
  for (size_t i = 0; i < objects.size(); ++i) {
    if (!objects[i]->TryAcquire()) {
      // Another waiter took one meanwhile: give back what was taken.
      for (size_t j = 0; j < i; ++j) objects[j]->Unacquire();
      return false;
    }
  }
  return true;
}

}  // namespace

DWORD WaitForObjects(std::span<const HANDLE> handles, bool wait_all,
                     DWORD milliseconds,
                     const std::function<bool(bool served)>& ready) {
  if (handles.size() > MAXIMUM_WAIT_OBJECTS || (handles.empty() && !ready)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  // The wait holds its objects: closing a handle meanwhile frees nothing.
  std::vector<std::shared_ptr<KernelObject>> objects;
  for (HANDLE h : handles) {
    auto o = FindHandle(h);
    // poll() ignores negative descriptors, so such an object could never wake the wait.
    if (!o || o->Fd() < 0) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  TWaitHook* hook = ThreadWaitHook();
  // Counts this wait for as long as the function runs, whichever return ends it. The count goes up
  // before the first Serve: anything made pending earlier is found by that Serve, anything later
  // makes Wake write to the descriptor. A counter, not a flag, lets waits nest.
  struct Waiting {
    TWaitHook* hook;
    explicit Waiting(TWaitHook* h) : hook(h) {
      if (hook) ++hook->waiting_;
    }
    ~Waiting() {
      if (hook) --hook->waiting_;
    }
  } waiting(hook);
  const DWORD n = DWORD(objects.size());
  std::vector<pollfd> fds;
  for (;;) {
    // The hook is asked before every check, so that what was sent before
    // the wait (or while it slept) is served first.
    // The objects come before the queue.
    const bool served = hook && hook->Serve();
    // Going upwards gives the lowest index, and stopping at the first success leaves the signals
    // of later objects untouched.
    if (!wait_all) {
      for (DWORD i = 0; i < n; ++i) {
        if (objects[i]->TryAcquire()) return WAIT_OBJECT_0 + i;
      }
    } else if (n > 0 && AcquireAll(objects)) {
      return WAIT_OBJECT_0;
    }
    if (ready && ready(served)) return WAIT_OBJECT_0 + n;
    int timeout = -1;
    if (milliseconds != INFINITE) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                start)
              .count();
      // Tested after the objects, so a timeout of 0 still checks them once and never sleeps, and a
      // signal present at the deadline wins.
      if (elapsed >= int64_t(milliseconds)) return WAIT_TIMEOUT;
      // Only the remainder is slept: with 100 ms asked and 30 gone, poll gets 70. Values beyond an
      // int are clamped, and the next round sleeps for the rest.
      timeout =
          int(std::min<int64_t>(int64_t(milliseconds) - elapsed, INT32_MAX));
    }
    fds.clear();
    for (const auto& o : objects) {
      // Waiting for all, an object already signalled would end every poll
      // at once; only the others are watched.
      if (wait_all && o->Signalled()) continue;
      fds.push_back(pollfd{o->Fd(), POLLIN, 0});
    }
    // Has to be added last, because the check after poll() finds the hook through fds.back().
    if (hook) fds.push_back(pollfd{hook->fd_, POLLIN, 0});
    if (fds.empty()) continue;  // all signalled, but taken by another waiter
    // A timeout or an interrupted poll just starts another round, which decides from the objects
    // and the clock.
    if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
      SetLastError(ErrorFromErrno(errno));
      return WAIT_FAILED;
    }
    // Drained before the next Serve, not after it, so that a Wake arriving during Serve leaves the
    // descriptor readable and the next poll returns at once.
    if (hook && (fds.back().revents & POLLIN)) Drain(hook->fd_);
  }
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForObjects(std::span<const HANDLE>(&handle, 1), false,
                        milliseconds, nullptr);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL wait_all,
                             DWORD milliseconds) {
  if (count == 0 || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return WaitForObjects(std::span<const HANDLE>(handles, count), wait_all != 0,
                        milliseconds, nullptr);
}

// ---------------------------------------------------------------- threads

HANDLE CreateThread(void* security, size_t stack_size,
                    LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                    DWORD* thread_id) {
  (void)security, (void)stack_size;
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>();
  if (!thread->Valid()) {
    SetLastError(ErrorFromErrno(errno));
    return nullptr;
  }
  thread->suspend_count = (flags & CREATE_SUSPENDED) ? 1 : 0;
  // Registered before the thread starts, so a full table is reported without any thread having
  // run.
  HANDLE handle = AddHandle(thread);
  if (!handle) return nullptr;
  try {
    std::thread([thread, start, parameter] {
      t_end_signal.thread = thread;
      {
        std::unique_lock<std::mutex> lock(thread->mu);
        thread->thread_id = DWORD(syscall(SYS_gettid));
        thread->started = true;
        thread->cv.notify_all();
        thread->cv.wait(lock, [&] { return thread->suspend_count == 0; });
      }
      // Runs with `mu` released, so ResumeThread and GetThreadId do not block for as long as the
      // routine lasts.
      thread->result = start(parameter);
    }).detach();
  } catch (const std::system_error&) {
    // Undoes the registration; no thread exists that could ever signal this handle.
    RemoveHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(thread->mu);
  // Waits for the id, not for the routine: a suspended thread also sets `started` before it
  // sleeps, so this returns for it too.
  thread->cv.wait(lock, [&] { return thread->started; });
  if (thread_id) *thread_id = thread->thread_id;
  return handle;
}

DWORD ResumeThread(HANDLE handle) {
  auto thread = FindHandleAs<ThreadObject>(handle);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFF;
  }
  std::lock_guard<std::mutex> lock(thread->mu);
  const DWORD previous = DWORD(thread->suspend_count);
  // The count never drops below 0; resuming a running thread changes nothing and returns 0.
  if (thread->suspend_count > 0 && --thread->suspend_count == 0) {
    thread->cv.notify_all();
  }
  return previous;
}

BOOL GetExitCodeThread(HANDLE handle, DWORD* exit_code) {
  auto thread = FindHandleAs<ThreadObject>(handle);
  if (!thread || !exit_code) {
    // A bad handle takes precedence over a null `exit_code` when both are wrong.
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  *exit_code = thread->exit_code;
  return TRUE;
}

DWORD GetThreadId(HANDLE handle) {
  auto thread = FindHandleAs<ThreadObject>(handle);
  if (!thread) return 0;
  std::lock_guard<std::mutex> lock(thread->mu);
  return thread->thread_id;
}

// ---------------------------------------------------------------- locks

void InitializeCriticalSection(CRITICAL_SECTION* cs) {
  // The mutex lives on the heap and exists only between this call and DeleteCriticalSection; the
  // calls below dereference it without a check.
  cs->lock = std::make_unique<std::recursive_mutex>();
}
void DeleteCriticalSection(CRITICAL_SECTION* cs) { cs->lock.reset(); }
void EnterCriticalSection(CRITICAL_SECTION* cs) { cs->lock->lock(); }
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs) {
  return cs->lock->try_lock() ? TRUE : FALSE;
}
void LeaveCriticalSection(CRITICAL_SECTION* cs) { cs->lock->unlock(); }

// ---------------------------------------------------------------- wait hook

TWaitHook::TWaitHook() : fd_(NewEventFd()) {}
TWaitHook::~TWaitHook() { CloseFd(fd_); }

void TWaitHook::Wake() {
  // The work must be made pending before this call. With no wait under way nothing is written, as
  // the next wait begins with Serve anyway.
  if (waiting_.load() > 0) Signal(fd_);
}

void SetThreadWaitHook(std::shared_ptr<TWaitHook> hook) {
  t_wait_hook = std::move(hook);
}

// A borrowed pointer, null without a hook, that stays valid only while the hook is installed or
// otherwise owned.
TWaitHook* ThreadWaitHook() { return t_wait_hook.get(); }

}  // namespace qs
