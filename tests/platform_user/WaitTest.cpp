// Waits on kernel objects from a thread with windows: what other threads send
// it is served meanwhile, and nothing posted is taken.
#include <atomic>
#include <thread>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

class WaitTest : public UserTest {
 protected:
  WaitTest() {
    RegisterClass(u"Served", 0,
                  [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                    if (m == WM_USER + 1) {
                      served_on_.push_back(GetCurrentThreadId());
                      return LRESULT(wp) + 1;
                    }
                    return DefWindowProcW(h, m, wp, lp);
                  });
    hwnd_ = CreateWindowExW(0, u"Served", nullptr, WS_POPUP, 0, 0, 10, 10,
                            nullptr, nullptr, nullptr, nullptr);
    event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  ~WaitTest() override { CloseHandle(event_); }

  HWND hwnd_ = nullptr;
  HANDLE event_ = nullptr;
  std::vector<DWORD> served_on_;
};

TEST_F(WaitTest, AWorkersSendIsServedWhileTheUiThreadWaitsOnAnEvent) {
  PostMessageW(hwnd_, WM_USER + 2, 0, 0);
  PostQuitMessage(7);
  std::atomic<LRESULT> answer{0};
  std::thread worker([&] {
    answer = SendMessageW(hwnd_, WM_USER + 1, 41, 0);
    SetEvent(event_);
  });
  // Without serving, the worker would stay in SendMessage and the event
  // would never come: the time-out turns that hang into a failure.
  EXPECT_EQ(WaitForSingleObject(event_, 20000), WAIT_OBJECT_0);
  worker.join();
  EXPECT_EQ(answer, 42);
  EXPECT_EQ(served_on_, std::vector<DWORD>{GetCurrentThreadId()});
  // What was posted, the quit included, is still there in order.
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 2);
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 7u);
}

DWORD SendAndEnd(void* hwnd) {
  return DWORD(SendMessageW(static_cast<HWND>(hwnd), WM_USER + 1, 9, 0));
}

TEST_F(WaitTest, JoiningAThreadServesItsSends) {
  HANDLE t = CreateThread(nullptr, 0, &SendAndEnd, hwnd_, 0, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 20000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 10u);
  CloseHandle(t);
}

TEST_F(WaitTest, MsgWaitEndsForQueuedKindsAndLeavesThemQueued) {
  // Nothing queued, nothing signalled: a short wait times out.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event_, FALSE, 10, QS_ALLINPUT),
            WAIT_TIMEOUT);
  // A quit counts as posted, and stays.
  PostQuitMessage(3);
  EXPECT_EQ(
      MsgWaitForMultipleObjects(1, &event_, FALSE, INFINITE, QS_POSTMESSAGE),
      WAIT_OBJECT_0 + 1);
  // A signalled object comes before the queue.
  SetEvent(event_);
  EXPECT_EQ(
      MsgWaitForMultipleObjects(1, &event_, FALSE, INFINITE, QS_POSTMESSAGE),
      WAIT_OBJECT_0);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.wParam, 3u);

  // QS_SENDMESSAGE: the wait ends once a worker's message was served.
  std::thread worker([&] { SendMessageW(hwnd_, WM_USER + 1, 0, 0); });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event_, FALSE, 20000, QS_SENDMESSAGE),
            WAIT_OBJECT_0 + 1);
  worker.join();
  EXPECT_EQ(served_on_.size(), 1u);
}

}  // namespace
}  // namespace qs
