// Queues: sent versus posted, threads, quit, timers on the virtual clock,
// generated messages and hooks.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

class MessageTest : public UserTest {
 protected:
  MessageTest() {
    RegisterClass(u"Log", 0,
                  [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                    if (m >= WM_USER && m < WM_USER + 100) {
                      log_.push_back(m - WM_USER);
                      if (m == WM_USER + 1) {
                        // Inside a handler: a sent message runs at once, a
                        // posted one after the current handler returns.
                        PostMessageW(h, WM_USER + 3, 0, 0);
                        SendMessageW(h, WM_USER + 2, 0, 0);
                      }
                      return LRESULT(m - WM_USER) * 10;
                    }
                    if (m == WM_TIMER) {
                      timers_.push_back(wp);
                      return 0;
                    }
                    return DefWindowProcW(h, m, wp, lp);
                  });
    hwnd_ = CreateWindowExW(0, u"Log", nullptr, WS_POPUP, 0, 0, 10, 10, nullptr,
                            nullptr, nullptr, nullptr);
  }
  std::vector<UINT> log_;
  std::vector<WPARAM> timers_;
  HWND hwnd_ = nullptr;
};

TEST_F(MessageTest, SentRunsAtOncePostedAfterInOrder) {
  hl().MouseMove(300, 200);
  hl().PumpUntilIdle();
  PostMessageW(hwnd_, WM_USER + 1, 0, 0);
  // Posted messages carry the cursor position.
  MSG peeked;
  ASSERT_TRUE(PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(peeked.pt, Pt(300, 200));
  PostMessageW(hwnd_, WM_USER + 4, 0, 0);
  EXPECT_EQ(SendMessageW(hwnd_, WM_USER + 5, 0, 0), 50);
  EXPECT_EQ(log_, (std::vector<UINT>{5}));
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (std::vector<UINT>{5, 1, 2, 4, 3}));
}

TEST_F(MessageTest, QuitEndsGetMessageAfterPostedOnes) {
  PostMessageW(hwnd_, WM_USER + 7, 0, 0);
  PostQuitMessage(3);
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 7);
  EXPECT_FALSE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  // A quit removed by a filtered pump is still a quit for the main loop.
  PostQuitMessage(4);
  ASSERT_TRUE(PeekMessageW(&msg, hwnd_, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, PostedToADestroyedWindowIsDropped) {
  PostMessageW(hwnd_, WM_USER + 1, 0, 0);
  DestroyWindow(hwnd_);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, CrossThreadSendCompletesWhileOwnerWaitsInItsOwnSend) {
  // The worker owns a window too. The UI thread sends to it; while the
  // worker handles that, it sends back to the UI thread's window, which is
  // served inside the UI thread's own pending SendMessage.
  std::atomic<HWND> worker_window{nullptr};
  std::atomic<bool> stop{false};
  HWND ui = hwnd_;
  RegisterClass(u"Worker", 0,
                [&, ui](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_USER + 50)
                    return SendMessageW(ui, WM_USER + 6, 0, 0) + 1;
                  return DefWindowProcW(h, m, wp, lp);
                });
  std::thread worker([&] {
    HWND w = CreateWindowExW(0, u"Worker", nullptr, WS_POPUP, 0, 0, 1, 1,
                             nullptr, nullptr, nullptr, nullptr);
    worker_window = w;
    MSG msg;
    while (!stop) {
      if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::yield();
    }
    DestroyWindow(w);
  });
  while (!worker_window) std::this_thread::yield();
  EXPECT_EQ(SendMessageW(worker_window, WM_USER + 50, 0, 0), 61);
  EXPECT_EQ(log_, (std::vector<UINT>{6}));

  // A worker's send is served inside a filtered PeekMessage too, and inside
  // a wait that serves sent messages.
  std::atomic<int> phase{0};
  std::thread sender([&] {
    SendMessageW(ui, WM_USER + 8, 0, 0);
    phase = 1;
    SendMessageW(ui, WM_USER + 9, 0, 0);
    phase = 2;
  });
  MSG msg;
  while (phase < 1)
    PeekMessageW(&msg, ui, WM_USER + 90, WM_USER + 90, PM_REMOVE);
  WaitServingSentMessages([&] { return phase == 2; });
  sender.join();
  EXPECT_EQ(log_, (std::vector<UINT>{6, 8, 9}));
  stop = true;
  worker.join();
}

TEST_F(MessageTest, SendsToAThreadThatEndedReturnZeroAtOnce) {
  std::atomic<int> handled{0};
  RegisterClass(u"Gone", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_USER + 60) {
                    ++handled;
                    return 5;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  Platform& p = platform();
  std::mutex mu;
  std::condition_variable cv;
  HWND gone = nullptr;
  // The worker makes a window and ends without destroying it, while a send
  // from another thread waits for it.
  std::thread worker([&] {
    HWND h = CreateWindowExW(0, u"Gone", nullptr, WS_POPUP, 0, 0, 1, 1, nullptr,
                             nullptr, nullptr, nullptr);
    EXPECT_EQ(SendMessageW(h, WM_USER + 60, 0, 0), 5);
    {
      std::lock_guard<std::mutex> lock(mu);
      gone = h;
    }
    cv.notify_all();
    p.WaitForIncomingSend();
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return gone != nullptr; });
  }
  LRESULT waited = -1;
  std::thread sender([&] { waited = SendMessageW(gone, WM_USER + 60, 0, 0); });
  worker.join();
  sender.join();
  EXPECT_EQ(waited, 0);
  // Afterwards a send returns 0 at once and a post fails; the window stays
  // until someone destroys it.
  EXPECT_EQ(SendMessageW(gone, WM_USER + 60, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(gone, WM_USER + 60, 0, 0));
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(IsWindow(gone));
  EXPECT_TRUE(DestroyWindow(gone));
  EXPECT_FALSE(IsWindow(gone));
}

TEST_F(MessageTest, ThreadMessagesHaveNoWindow) {
  EXPECT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 40, 7, 0));
  EXPECT_FALSE(PostThreadMessageW(0xFFFFFFF0u, WM_USER + 40, 7, 0));
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, WM_USER + 40);
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(DispatchMessageW(&msg), 0);  // no window: nothing to call
  EXPECT_TRUE(log_.empty());
}

TEST_F(MessageTest, PostFromAnotherThreadWakesGetMessage) {
  std::thread t([&] { PostMessageW(hwnd_, WM_USER + 11, 0, 0); });
  MSG msg;
  ASSERT_TRUE(GetMessageW(&msg, nullptr, 0, 0));
  EXPECT_EQ(msg.message, WM_USER + 11);
  t.join();
}

TEST_F(MessageTest, TimersRunOnTheVirtualClock) {
  EXPECT_EQ(SetTimer(hwnd_, 7, 100, nullptr), 7u);
  hl().PumpUntilIdle();
  EXPECT_TRUE(timers_.empty());
  hl().Advance(99);
  hl().PumpUntilIdle();
  EXPECT_TRUE(timers_.empty());
  hl().Advance(1);
  hl().PumpUntilIdle();
  EXPECT_EQ(timers_, (std::vector<WPARAM>{7}));
  // However long the queue was not read, one WM_TIMER per timer.
  hl().Advance(1000);
  hl().PumpUntilIdle();
  EXPECT_EQ(timers_.size(), 2u);
  // Setting it again restarts it; killing it stops it, also when it was
  // already due.
  hl().Advance(100);
  EXPECT_TRUE(KillTimer(hwnd_, 7));
  EXPECT_FALSE(KillTimer(hwnd_, 7));
  hl().PumpUntilIdle();
  EXPECT_EQ(timers_.size(), 2u);
  // A destroyed window's timers are gone.
  SetTimer(hwnd_, 8, 10, nullptr);
  DestroyWindow(hwnd_);
  hl().Advance(50);
  EXPECT_EQ(hl().PumpUntilIdle(), 0);
}

TEST_F(MessageTest, RunDeliversEachTimerStep) {
  SetTimer(hwnd_, 1, 25, nullptr);
  SetTimer(hwnd_, 2, 40, nullptr);
  hl().Run(100);
  // 25, 50, 75, 100 and 40, 80.
  EXPECT_EQ(std::count(timers_.begin(), timers_.end(), 1u), 4);
  EXPECT_EQ(std::count(timers_.begin(), timers_.end(), 2u), 2);
}

int g_callback_count = 0;
void TimerCallback(HWND, UINT msg, UINT_PTR, DWORD) {
  if (msg == WM_TIMER) ++g_callback_count;
}

TEST_F(MessageTest, CallbackTimersAndForgedTimerMessages) {
  g_callback_count = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 10, &TimerCallback);
  ASSERT_NE(id, 0u);
  hl().Advance(10);
  hl().PumpUntilIdle();
  EXPECT_EQ(g_callback_count, 1);
  // A posted WM_TIMER naming a procedure no timer has is not called.
  PostMessageW(hwnd_, WM_TIMER, 99, LPARAM(&TimerCallback));
  hl().PumpUntilIdle();
  EXPECT_EQ(g_callback_count, 1);
  KillTimer(nullptr, id);
}

TEST_F(MessageTest, PaintAndTimerOnlyWhenTheQueueIsOtherwiseEmpty) {
  ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
  hl().PumpUntilIdle();
  SetTimer(hwnd_, 1, 10, nullptr);
  hl().Advance(10);
  InvalidateRect(hwnd_, nullptr, FALSE);
  PostMessageW(hwnd_, WM_USER + 20, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 20);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessageW(&msg);
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_TIMER);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(MessageTest, BusyWaitOnTheTickCountEnds) {
  DWORD start = timeGetTime();
  int reads = 0;
  while (timeGetTime() - start < 50) ++reads;
  EXPECT_GE(reads, 40);
  DWORD t = GetTickCount();
  Sleep(1000);
  EXPECT_EQ(GetTickCount() - t, 1000u);  // the sleep's advance, no extra step
}

std::vector<std::string>* g_hook_log = nullptr;

TEST_F(MessageTest, GetMessageAndCallWndProcHooksChain) {
  std::vector<std::string> log;
  g_hook_log = &log;
  static HHOOK first, second;
  first = SetWindowsHookExW(
      WH_GETMESSAGE,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        g_hook_log->push_back("get1 " + std::to_string(m->message - WM_USER));
        return CallNextHookEx(first, code, wp, lp);
      },
      nullptr, 0);
  second = SetWindowsHookExW(
      WH_GETMESSAGE,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        g_hook_log->push_back("get2 " + std::to_string(m->message - WM_USER));
        m->message = WM_USER + 31;  // the hook may change the message
        return CallNextHookEx(second, code, wp, lp);
      },
      nullptr, 0);
  HHOOK cwp = SetWindowsHookExW(
      WH_CALLWNDPROC,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
        if (c->message >= WM_USER) {
          g_hook_log->push_back("cwp " + std::to_string(c->message - WM_USER));
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, 0);
  PostMessageW(hwnd_, WM_USER + 30, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 31);
  SendMessageW(hwnd_, WM_USER + 32, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"get2 30", "get1 31", "cwp 32"}));
  UnhookWindowsHookEx(first);
  UnhookWindowsHookEx(second);
  UnhookWindowsHookEx(cwp);
  g_hook_log = nullptr;
}

}  // namespace
}  // namespace qs
