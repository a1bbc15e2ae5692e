#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "platform/backend/Headless.h"
#include "platform/core/Sync.h"
#include "platform/framework/Exceptions.h"
#include "platform/framework/Thread.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

class ThreadTest : public ::testing::Test {
 protected:
  ThreadTest()
      : platform_(std::make_unique<Platform>(std::make_unique<Headless>())),
        main_(GetCurrentThreadId()) {}
  std::unique_ptr<Platform> platform_;
  DWORD main_;
};

// Runs `body` as its Execute.
class TLambdaThread : public TThread {
 public:
  explicit TLambdaThread(std::function<void(TLambdaThread&)> body)
      : body_(std::move(body)) {}
  using TThread::Synchronize;
  using TThread::Terminated;

 protected:
  void Execute() override { body_(*this); }

 private:
  std::function<void(TLambdaThread&)> body_;
};

TEST_F(ThreadTest, SynchronizeRunsOnTheCreatorInsideItsGetMessage) {
  std::atomic<DWORD> ran_on{0};
  std::atomic<bool> after{false};
  auto* thread = TThread::New<TLambdaThread>(false, [&](TLambdaThread& t) {
    t.Synchronize([&] {
      ran_on = GetCurrentThreadId();
      PostQuitMessage(0);
    });
    after = true;
  });
  // Nothing is posted to this thread before the worker's call: GetMessage
  // waits, runs the call, then sees the quit message it posted.
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(ran_on.load(), main_);
  EXPECT_EQ(thread->WaitFor(), 0);
  EXPECT_TRUE(after.load());
  delete thread;
}

TEST_F(ThreadTest, DestructorWaitsWhileServingSynchronizedCalls) {
  HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  std::atomic<int> calls{0};
  std::atomic<DWORD> terminate_ran_on{0};
  auto* thread = TThread::New<TLambdaThread>(false, [&](TLambdaThread& t) {
    // Served while the creator waits for the event below.
    t.Synchronize([&] { ++calls; });
    SetEvent(started);
    // Keeps calling back until told to stop: the destructor's wait must
    // serve these calls or both threads would hang.
    while (!t.Terminated()) t.Synchronize([&] { ++calls; });
  });
  thread->OnTerminate = [&](TObject*) {
    terminate_ran_on = GetCurrentThreadId();
  };
  ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
  delete thread;
  EXPECT_GE(calls.load(), 1);
  EXPECT_EQ(terminate_ran_on.load(), main_);
  CloseHandle(started);
}

TEST_F(ThreadTest, ErrorsAndSuspension) {
  // An exception of the synchronized call reaches the worker.
  std::atomic<bool> caught{false};
  auto* thread = TThread::New<TLambdaThread>(false, [&](TLambdaThread& t) {
    try {
      t.Synchronize([] { throw EAbort("stop"); });
    } catch (const EAbort&) {
      caught = true;
    }
    throw EConvertError("left Execute");
  });
  thread->WaitFor();
  EXPECT_TRUE(caught.load());
  ASSERT_TRUE(thread->FatalException());
  EXPECT_THROW(std::rethrow_exception(thread->FatalException()), EConvertError);
  delete thread;

  // Freed before it was started: Execute never runs.
  std::atomic<bool> ran{false};
  auto* idle =
      TThread::New<TLambdaThread>(true, [&](TLambdaThread&) { ran = true; });
  EXPECT_TRUE(idle->Suspended());
  delete idle;
  EXPECT_FALSE(ran.load());
}

}  // namespace
}  // namespace qs
