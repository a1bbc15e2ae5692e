// Threads meeting in the window system: a worker's sends and posts race the
// user-interface thread closing the windows they go to.
#include <atomic>
#include <thread>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

constexpr UINT kResult = 0x8020;

// A worker tells a tree of results while the user-interface thread closes
// the window the tree sits in: every send is answered while the tree lives
// and answers 0 once it is gone, and nothing of the destroyed window is
// read after it went.
TEST_F(UserTest, SendsRaceTheDestructionOfTheirWindow) {
  std::atomic<int> served{0};
  RegisterClass(u"Tree", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == kResult) {
      ++served;
      return LRESULT(1);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  for (int round = 0; round < 20; ++round) {
    HWND frame = CreateWindowExW(0, u"Tree", nullptr, WS_POPUP, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    HWND tree = CreateWindowExW(0, u"Tree", nullptr, WS_CHILD, 0, 0, 50, 50,
                                frame, nullptr, nullptr, nullptr);
    std::atomic<int> answered{0};
    std::atomic<bool> finished{false};
    LRESULT last = -1;
    std::thread worker([&] {
      LRESULT r;
      while ((r = SendMessageW(tree, kResult, 0, 0)) == 1) {
        ++answered;
        PostMessageW(tree, kResult, 0, 0);
      }
      last = r;
      finished = true;
    });
    WaitServingSentMessages([&] { return answered > round % 5; });
    served = 0;
    DestroyWindow(frame);
    WaitServingSentMessages([&] { return finished.load(); });
    worker.join();
    EXPECT_EQ(last, 0);
    EXPECT_FALSE(IsWindow(tree));
    // Sends still queued when the window went were answered without it.
    EXPECT_EQ(served, 0);
    EXPECT_FALSE(PostMessageW(tree, kResult, 0, 0));
  }
  // The posts to the destroyed window are dropped.
  platform().ProcessPendingMessages();
  EXPECT_EQ(served, 0);
}

// A window whose thread has ended answers sends with 0 at once, so senders
// spin on it (asking its thread too) while another thread destroys it: the
// narrowest race between a look-up and the window going.
TEST_F(UserTest, SendsToAWindowOfAnEndedThreadRaceItsDestruction) {
  RegisterClass(u"Orphan");
  for (int round = 0; round < 20; ++round) {
    HWND orphan = nullptr;
    std::thread maker([&] {
      orphan = CreateWindowExW(0, u"Orphan", nullptr, WS_POPUP, 0, 0, 10, 10,
                               nullptr, nullptr, nullptr, nullptr);
    });
    maker.join();
    ASSERT_TRUE(IsWindow(orphan));
    std::atomic<int> sends{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    for (int i = 0; i < 2; ++i) {
      senders.emplace_back([&] {
        while (!stop) {
          EXPECT_EQ(SendMessageW(orphan, kResult, 0, 0), 0);
          GetWindowThreadProcessId(orphan, nullptr);
          ++sends;
        }
      });
    }
    while (sends < 50) std::this_thread::yield();
    EXPECT_TRUE(DestroyWindow(orphan));
    int after = sends + 50;
    while (sends < after) std::this_thread::yield();
    stop = true;
    for (auto& t : senders) t.join();
    EXPECT_FALSE(IsWindow(orphan));
  }
}

}  // namespace
}  // namespace qs
