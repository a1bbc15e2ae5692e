// The light timer on the headless virtual clock.
#include "controls/SimpleTimer.h"
#include "platform/user/WinUser.h"
#include "common/FrameworkTestSupport.h"

namespace qs {
namespace {

using SimpleTimerTest = FrameworkTest;

// The shared window lives as long as at least one timer object exists, enabled or not; the saved
// handle lets the test check this after each reset.
TEST_F(SimpleTimerTest, TimersShareOneWindowThatGoesWithTheLast) {
  int a_ticks = 0, b_ticks = 0;
  auto a = std::make_unique<TSimpleTimer>(100, [&](TObject*) { ++a_ticks; });
  HWND window = SimpleTimerWindow();
  ASSERT_TRUE(IsWindow(window));
  // Declared before it is assigned because the handler captures b by reference and compares the
  // sender with it when a tick arrives.
  std::unique_ptr<TSimpleTimer> b;
  b = std::make_unique<TSimpleTimer>(250, [&](TObject* sender) {
    EXPECT_EQ(sender, b.get());
    ++b_ticks;
  });
  EXPECT_EQ(SimpleTimerWindow(), window);
  EXPECT_FALSE(a->Running());  // not started by creation
  a->SetEnabled(true);
  b->SetEnabled(true);
  EXPECT_EQ(SimpleTimerActiveCount(), 2);
  // In 520 ms the 100 ms timer fires at 100, 200, 300, 400 and 500, the 250 ms one at 250 and 500.
  hl().Run(520);
  EXPECT_EQ(a_ticks, 5);
  EXPECT_EQ(b_ticks, 2);
  a.reset();
  EXPECT_TRUE(IsWindow(window));
  EXPECT_EQ(SimpleTimerActiveCount(), 1);
  b.reset();
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(SimpleTimerWindow(), nullptr);
}

TEST_F(SimpleTimerTest, ZeroIntervalPausesAndANewIntervalResumes) {
  int ticks = 0;
  TSimpleTimer timer(0, [&](TObject*) { ++ticks; });
  timer.SetEnabled(true);  // interval 0: nothing starts
  EXPECT_FALSE(timer.Running());
  timer.SetInterval(100);
  timer.SetEnabled(true);
  hl().Run(250);
  EXPECT_EQ(ticks, 2);
  timer.SetInterval(0);
  // Running reports the enabled state, while the active count covers only timers that can tick, so
  // a paused timer is running yet not counted.
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(SimpleTimerActiveCount(), 0);
  hl().Run(1000);
  EXPECT_EQ(ticks, 2);
  timer.SetInterval(500);  // resumes without SetEnabled
  // The 500 ms interval counts from the resume: ticks at 500 and 1000 bring the total from 2 to 4.
  hl().Run(1100);
  EXPECT_EQ(ticks, 4);
  timer.SetOnTimer(nullptr);  // kills the window timer, Running stays
  EXPECT_TRUE(timer.Running());
  EXPECT_EQ(SimpleTimerActiveCount(), 0);
  timer.SetEnabled(false);
  EXPECT_FALSE(timer.Running());
}

TEST_F(SimpleTimerTest, OneShotAndATimerFreedInItsOwnEvent) {
  int ticks = 0;
  TSimpleTimer once(100, [&](TObject*) { ++ticks; });
  once.SetOneShot(true);
  once.SetEnabled(true);
  // The last timer frees itself, and with it the shared window, mid-event.
  TSimpleTimer* last = nullptr;
  last = new TSimpleTimer(150, [&](TObject*) {
    delete last;
    last = nullptr;
  });
  last->SetEnabled(true);
  hl().Run(1000);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(once.Running());
  EXPECT_EQ(last, nullptr);
  EXPECT_EQ(SimpleTimerActiveCount(), 0);
}

TEST_F(SimpleTimerTest, TheOnlyTimerFreedInItsEventTakesTheWindow) {
  auto* timer = new TSimpleTimer(50, nullptr);
  HWND window = SimpleTimerWindow();
  // Deleting through the TObject pointer relies on a virtual destructor. After Run the local timer
  // pointer dangles, so only the saved window handle is checked.
  timer->SetOnTimer([&](TObject* sender) { delete sender; });
  timer->SetEnabled(true);
  hl().Run(200);
  EXPECT_FALSE(IsWindow(window));
}

}  // namespace
}  // namespace qs
