// Activation across programs and minimising: another program taking the
// keyboard focus, coming back to it, and where the activation goes when the
// active window is minimised.
#include <map>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

class ActivationTest : public UserTest {
 protected:
  ActivationTest() {
    RegisterClass(
        u"App", 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          if (m == WM_NCACTIVATE || m == WM_ACTIVATE || m == WM_ACTIVATEAPP ||
              m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_KEYDOWN ||
              (m == WM_SIZE && wp == SIZE_MINIMIZED)) {
            log_.push_back(Name(m) + " " + names_[h] + " " +
                           std::to_string(wp) + " " + NameOf(lp));
          }
          return DefWindowProcW(h, m, wp, lp);
        });
  }

  HWND Top(const std::string& name, int x, HWND owner = nullptr) {
    HWND h =
        CreateWindowExW(0, u"App", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, x,
                        50, 300, 200, owner, nullptr, nullptr, nullptr);
    names_[h] = name;
    return h;
  }

  HWND Child(const std::string& name, HWND parent) {
    HWND h = CreateWindowExW(0, u"App", nullptr, WS_CHILD | WS_VISIBLE, 10, 10,
                             100, 20, parent, nullptr, nullptr, nullptr);
    names_[h] = name;
    return h;
  }

  // The window a message's lParam names, or "0".
  std::string NameOf(LPARAM lp) {
    if (!lp) return "0";
    auto it = names_.find(reinterpret_cast<HWND>(lp));
    return it == names_.end() ? "?" : it->second;
  }

  std::vector<std::string> log_;
  std::map<HWND, std::string> names_;
};

// A window that answers WM_NCACTIVATE itself, without the default
// handling, still hears it when it loses the activation, and its frame is
// drawn inactive from then on.
TEST_F(ActivationTest, TheWindowLosingActivationIsToldAndDrawnInactive) {
  RegisterClass(u"Mute", 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_NCACTIVATE) {
      log_.push_back("mute NCACTIVATE " + std::to_string(wp));
      return LRESULT(TRUE);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  // A window of the same size drawn by the default handling, inactive.
  HWND plain = Top("plain", 700);
  HWND mute =
      CreateWindowExW(0, u"Mute", nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0,
                      50, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetActiveWindow(), mute);
  auto caption = [&](HWND h) {
    RedrawWindow(h, nullptr, nullptr,
                 RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // Left of the caption's buttons, right of its icon and text.
    return Pixel(h, 200, GetSystemMetrics(SM_CYFRAME) + 3);
  };
  const COLORREF inactive = caption(plain);
  EXPECT_NE(caption(mute), inactive);
  log_.clear();
  Top("other", 400);
  ASSERT_FALSE(log_.empty());
  EXPECT_EQ(log_.front(), "mute NCACTIVATE 0");
  EXPECT_EQ(caption(mute), inactive);
}

TEST_F(ActivationTest, AnotherProgramTakesTheActivationAndGivesItBack) {
  HWND second = Top("second", 400);
  HWND main = Top("main", 40);
  HWND edit = Child("edit", main);
  SetFocus(edit);
  hl().PumpUntilIdle();
  // A point in the middle of the caption, which has no text.
  const int cx = 150;
  const int cy = GetSystemMetrics(SM_CYFRAME) + 4;
  const COLORREF active_caption = Pixel(main, cx, cy);
  log_.clear();

  hl().FocusOtherProgram();
  hl().KeyDown('A');  // typed into the other program
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "NCACTIVATE main 0 0", "ACTIVATE main 0 0",
                      "ACTIVATEAPP main 0 0", "ACTIVATEAPP second 0 0",
                      "KILLFOCUS edit 0 0"}));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_NE(Pixel(main, cx, cy), active_caption);
  // Losing it again while inactive changes nothing.
  log_.clear();
  hl().KeyUp('A');
  hl().FocusOtherProgram();
  hl().PumpUntilIdle();
  EXPECT_TRUE(log_.empty());

  // The user comes back: the focus is where it was.
  hl().FocusWindow(main);
  hl().PumpUntilIdle();
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "ACTIVATEAPP main 1 0", "ACTIVATEAPP second 1 0",
                      "NCACTIVATE main 1 0", "ACTIVATE main 1 0",
                      "SETFOCUS edit 0 0"}));
  EXPECT_EQ(GetActiveWindow(), main);
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Pixel(main, cx, cy), active_caption);

  // Coming back to another of the program's windows activates that one, and
  // the focus remembered in the first stays there.
  hl().FocusOtherProgram();
  hl().FocusWindow(second);
  hl().PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), second);
  EXPECT_EQ(GetFocus(), second);
  log_.clear();
  hl().FocusWindow(second);  // the focus it already has: nothing
  hl().PumpUntilIdle();
  EXPECT_TRUE(log_.empty());
}

TEST_F(ActivationTest, MinimisingTheActiveWindowPassesTheActivationOn) {
  HWND a = Top("a", 0);
  HWND edit = Child("edit", a);
  HWND b = Top("b", 300);
  HWND c = Top("c", 600, a);  // owned by a, above b
  ASSERT_EQ(GetActiveWindow(), c);
  auto minimise = [](HWND h) {
    SendMessageW(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
  };

  // An owned window gives the activation to its owner, even beneath
  // another window.
  log_.clear();
  minimise(c);
  EXPECT_TRUE(IsIconic(c));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
  EXPECT_EQ(log_[0], "SIZE c 1 0");
  // Else to the topmost window that can take it.
  SetFocus(edit);
  minimise(a);
  EXPECT_EQ(GetActiveWindow(), b);
  EXPECT_EQ(GetFocus(), b);
  // The last one leaves the program without an active window, as if
  // another program had taken the activation (its windows hear it in
  // z-order).
  log_.clear();
  minimise(b);
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "SIZE b 1 0", "NCACTIVATE b 0 0", "ACTIVATE b 0 0",
                      "ACTIVATEAPP b 0 0", "ACTIVATEAPP a 0 0",
                      "ACTIVATEAPP c 0 0", "KILLFOCUS b 0 0"}));
  // Restoring one activates it again.
  ShowWindow(a, SW_RESTORE);
  EXPECT_FALSE(IsIconic(a));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);
}

// Shown minimised, a window keeps the activation; restored or maximised, it
// is on the display again though its activation does not change.
TEST_F(ActivationTest, AWindowBackFromMinimisedWhileActiveIsDisplayed) {
  for (int back : {SW_RESTORE, SW_SHOWMAXIMIZED}) {
    HWND a = Top("a", 0);
    ShowWindow(a, SW_SHOWMINIMIZED);
    ASSERT_TRUE(IsIconic(a));
    ASSERT_EQ(GetActiveWindow(), a);
    EXPECT_FALSE(hl().IsShown(a));
    ShowWindow(a, back);
    EXPECT_FALSE(IsIconic(a));
    EXPECT_TRUE(hl().IsShown(a)) << back;
    DestroyWindow(a);
  }
}

}  // namespace
}  // namespace qs
