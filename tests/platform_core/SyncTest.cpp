// Events, waits, threads and critical sections.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/core/Sync.h"

namespace qs {
namespace {

// Owns a handle for the test's duration.
struct Handle {
  // The member is public so that tests can compare it with null and take its address, while the
  // conversion below lets the wrapper stand in for a HANDLE in calls. Build each one in place: a
  // copy would close the same handle twice.
  HANDLE h;
  explicit Handle(HANDLE handle) : h(handle) {}
  ~Handle() {
    // A failed creation leaves null here, and this destructor still runs when an ASSERT leaves the
    // test early.
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

TEST(Sync, AutoResetEventSatisfiesOneWaitPerSignal) {
  // The two FALSE arguments ask for auto-reset and for a start without a signal, so the first
  // wait, a mere poll with its zero time-out, finds nothing.
  Handle e(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  ASSERT_NE(e.h, nullptr);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  // A signal with no waiter is kept; two signals before a wait are one.
  SetEvent(e);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  // The wait before took the only signal. Had the event counted its signals, this one would
  // succeed too.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  // A reset drops a signal that no wait has taken yet.
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
}

TEST(Sync, ManualResetEventStaysSignalled) {
  // Manual reset and signalled from the start: a wait leaves the signal up, so the endless wait
  // below returns at once, until ResetEvent takes the signal down.
  Handle e(CreateEventA(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
  ResetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 5), WAIT_TIMEOUT);
}

TEST(Sync, WaitForMultipleReportsTheLowestSignalledIndex) {
  Handle stop(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle rearm(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle change(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE all[] = {stop, rearm, change};
  SetEvent(change);
  SetEvent(rearm);
  // Indices 1 and 2 are both signalled. The lower one is reported and only that one is consumed,
  // so change is still up for the waits below.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  SetEvent(stop);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, INFINITE), WAIT_OBJECT_0);
  // Only the manual-reset one is left.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);

  // Waiting for all takes every signal or none.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  // With stop and change up, only rearm is missing. The failed wait for all must not eat the
  // signal of stop, which the single wait below then finds.
  SetEvent(stop);
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(stop, 0), WAIT_OBJECT_0);  // kept its signal
  SetEvent(stop);
  SetEvent(rearm);
  // Now all three are up. A wait for all reports plain WAIT_OBJECT_0 and takes both auto-reset
  // signals, which is why the wait on the first two then times out.
  EXPECT_EQ(WaitForMultipleObjects(3, all, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, all, FALSE, 0), WAIT_TIMEOUT);
}

TEST(Sync, BadHandlesFailWithTheLastError) {
  // A raw HANDLE, not the wrapper, because the test closes it itself and goes on using the dead
  // value.
  HANDLE e = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  // The closed handle is stale even after its slot is used again.
  Handle reuse(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  EXPECT_FALSE(SetEvent(e));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Cleared so that the next check proves the wait itself set the error, not the failed SetEvent
  // before it.
  SetLastError(0);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(WaitForSingleObject(INVALID_HANDLE_VALUE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, nullptr, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A named event is refused with null.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"named"), nullptr);
  // The last error belongs to the thread.
  std::thread([] { EXPECT_EQ(GetLastError(), ERROR_SUCCESS); }).join();
}

TEST(Sync, AnEventWakesAWaitingThreadOncePerSignal) {
  Handle go(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  Handle done(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) {
      // Taking the signal resets the event, so one SetEvent lets this loop run just one round.
      ASSERT_EQ(WaitForSingleObject(go, INFINITE), WAIT_OBJECT_0);
      ++woken;
      SetEvent(done);
    }
  });
  // A strict ping-pong: woken is raised before done is signalled, so after round i it is exactly i
  // + 1. A lost signal would hang the test, and a doubled one would spoil the count.
  for (int i = 0; i < 100; ++i) {
    SetEvent(go);
    ASSERT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(woken, i + 1);
  }
  worker.join();
}

DWORD Twice(void* p) {
  auto* v = static_cast<std::atomic<int>*>(p);
  *v = *v * 2;
  // The return value becomes the thread's exit code: 21 is doubled to 42, and the test sees it
  // both in the shared variable and in the code.
  return DWORD(v->load());
}

TEST(Sync, ThreadsStartSuspendedAndSignalTheirEnd) {
  std::atomic<int> value{21};
  DWORD id = 0;
  // The thread gets a pointer to the local value, so the test has to wait for its end before value
  // goes out of scope.
  Handle t(CreateThread(nullptr, 0, &Twice, &value, CREATE_SUSPENDED, &id));
  ASSERT_NE(t.h, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_EQ(GetThreadId(t), id);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(t, 20), WAIT_TIMEOUT);
  EXPECT_EQ(value, 21);  // it has not run
  // ResumeThread returns the suspend count from before the call: 1 for a thread created suspended,
  // and 0 further down, where nothing is suspended any more.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(value, 42);
  ASSERT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 42u);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(t, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ResumeThread(t), 0u);
}

TEST(Sync, CriticalSectionsAreReentrantAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  // The third entry by the same thread. Each entry needs its own leave, so the section is still
  // held after the two leaves below and free after the third.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  // The attempt has to come from another thread, as the owner's own would succeed.
  std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  std::thread([&] { EXPECT_FALSE(TryEnterCriticalSection(&cs)); }).join();
  LeaveCriticalSection(&cs);
  std::thread([&] {
    EXPECT_TRUE(TryEnterCriticalSection(&cs));
    LeaveCriticalSection(&cs);
  }).join();
  DeleteCriticalSection(&cs);
}

// A hook that counts and serves "messages" another thread leaves for it.
class CountingHook : public TWaitHook {
 public:
  // Atomic because the other thread writes it. The plain counter below is read by the waiting
  // thread, so Serve has to run on that thread.
  std::atomic<int> pending{0};
  int served = 0;
  bool Serve() override {
    // Taking and clearing in one step means that a message left in between cannot be lost. The
    // result tells the wait whether anything was served.
    int n = pending.exchange(0);
    served += n;
    return n > 0;
  }
};

TEST(Sync, AWaitServesThroughTheThreadsHookAndIsWokenByIt) {
  auto hook = std::make_shared<CountingHook>();
  SetThreadWaitHook(hook);
  Handle never(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::atomic<bool> stop{false};
  std::thread other([&] {
    for (int i = 0; i < 3; ++i) {
      // Wait until the previous one was served, then leave another one.
      while (hook->pending != 0) std::this_thread::yield();
      // The message is left before the wake, so the woken thread finds it.
      hook->pending = 1;
      hook->Wake();
    }
    while (!stop) std::this_thread::yield();
  });
  int calls = 0;
  // Ends when three were served; only a wake can get it there, as the
  // event is never signalled and there is no time-out.
  DWORD r = WaitForObjects(std::span<const HANDLE>(&never.h, 1), false,
                           INFINITE, [&](bool served) {
                             calls += served;
                             // Returning true ends the wait. The result is then one past the last
                             // handle's index, which for a single handle is WAIT_OBJECT_0 + 1.
                             return hook->served == 3;
                           });
  stop = true;
  other.join();
  // The hook belongs to the thread, so it is taken off again before another test runs there.
  SetThreadWaitHook(nullptr);
  EXPECT_EQ(r, WAIT_OBJECT_0 + 1);
  EXPECT_GE(calls, 1);
  EXPECT_EQ(ThreadWaitHook(), nullptr);
}

// Halves round away from zero: 5 / 2 gives 3 and -5 / 2 gives -3. A zero divisor or a result
// outside 32 bits gives -1, while 0x7FFFFFFF * 2 / 2 comes back whole because the product is kept
// wide.
TEST(Sync, MulDivRoundsToNearestWithAWideIntermediate) {
  struct Case {
    int a, b, c, want;
  } cases[] = {
      {10, 1, 3, 3},
      {20, 1, 3, 7},
      {5, 1, 2, 3},
      {-5, 1, 2, -3},
      {5, -1, 2, -3},
      {5, 1, -2, -3},
      {-5, -1, -2, -3},
      {0x7FFFFFFF, 2, 2, 0x7FFFFFFF},
      {1 << 30, 4, 2, -1},  // 2^31 does not fit
      {-(1 << 30), 4, 2, INT32_MIN},
      {7, 3, 0, -1},
      {255, 256, 255, 256},
      {100, 0, 7, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MulDiv(c.a, c.b, c.c), c.want) << c.a << "*" << c.b << "/" << c.c;
  }
}

TEST(Sync, ResultsAndErrorCodes) {
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_TRUE(FAILED(E_FAIL));
  // The out-of-memory error has to map onto the well-known E_OUTOFMEMORY, and zero must stay a
  // success instead of being wrapped as a failure.
  EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY), E_OUTOFMEMORY);
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

}  // namespace
}  // namespace qs
