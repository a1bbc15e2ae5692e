/*
 * Drives an up-down window with pointer input on a simulated clock and with messages sent
 * directly, then compares the position it holds with what its parent was told. The fixture's log_
 * gathers the parent's messages as strings such as "V4:1", the direction and scroll code before
 * the colon and the position after it. A test sets on_notify_ to answer a notification or act
 * inside it, and clears log_ where earlier entries would disturb the count.
 */
#include "platform/ctrls/UpDown.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using UpDownTest = HostTest;

// Notification codes are negative numbers held as unsigned, so without the cast the text would be
// a huge positive number.
const std::string kDelta = "N" + std::to_string(int(UDN_DELTAPOS));

TEST_F(UpDownTest, PressStepsAtOnceRepeatsOnTheClockAndEndsOnRelease) {
  HWND u = Child(u"msctls_updown32", 0, 10, 10, 16, 40);
  SendMessageW(u, UDM_SETRANGE32, 0, 10);
  POINT up = Screen(u, 8, 5);
  hl().MouseMove(up.x, up.y);
  hl().MouseDown();
  hl().PumpUntilIdle();
  // The press has returned: one step, the capture held.
  EXPECT_EQ(log_, (std::vector<std::string>{kDelta, "V4:1"}));
  EXPECT_EQ(GetCapture(), u);
  // 450 ms is still short of the first repeat, so the log keeps its two entries.
  hl().Run(450);
  EXPECT_EQ(log_.size(), 2u);
  hl().Run(100);  // first repeat at 500 ms, then every 100 ms
  hl().Run(100);
  // The press gave 1, the clock at 550 ms has passed one repeat and at 650 ms two, hence 3.
  EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, 0), 3);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(log_.back(), "V8:3");
  EXPECT_EQ(GetCapture(), nullptr);
  // Ten more repeats would fit in this second; an unchanged position shows that the release
  // stopped them.
  hl().Run(1000);
  EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, 0), 3);
}

TEST_F(UpDownTest, StepsClampWrapAndVeto) {
  struct Case {
    const char* what;
    DWORD style;
    int lower, upper, start;
    bool press_up;
    // A nonzero answer to UDN_DELTAPOS cancels the step, so no scroll message follows it.
    LRESULT answer;
    int pos;
    size_t messages;  // UDN_DELTAPOS and the scroll message sent
  };
  const Case cases[] = {
      {"up", 0, 0, 10, 5, true, 0, 6, 2},
      {"down", 0, 0, 10, 5, false, 0, 4, 2},
      {"range running down: up goes to the upper end", 0, 10, 0, 5, true, 0, 4,
       2},
      {"at the top stays", 0, 0, 10, 10, true, 0, 10, 1},
      {"wraps to the bottom", UDS_WRAP, 0, 10, 10, true, 0, 0, 2},
      {"vetoed", 0, 0, 10, 5, true, 1, 5, 1},
  };
  for (const Case& c : cases) {
    HWND u = Child(u"msctls_updown32", c.style, 10, 10, 16, 40);
    SendMessageW(u, UDM_SETRANGE32, c.lower, c.upper);
    SendMessageW(u, UDM_SETPOS32, 0, c.start);
    log_.clear();
    on_notify_ = [&](NMHDR* nm) {
      auto* ud = reinterpret_cast<NMUPDOWN*>(nm);
      // iPos is the position before the step, so it equals the start even when the step is clamped
      // or wraps.
      EXPECT_EQ(ud->iPos, c.start) << c.what;
      return c.answer;
    };
    // In a window 40 high, y = 5 lies in the upper half and y = 35 in the lower. Sent messages do
    // not advance the clock, so no repeat can add a step.
    SendMessageW(u, WM_LBUTTONDOWN, MK_LBUTTON,
                 MAKELPARAM(8, c.press_up ? 5 : 35));
    SendMessageW(u, WM_LBUTTONUP, 0, MAKELPARAM(8, 5));
    EXPECT_EQ(SendMessageW(u, UDM_GETPOS32, 0, 0), c.pos) << c.what;
    EXPECT_EQ(log_.size(), c.messages + 1) << c.what;  // + SB_ENDSCROLL
    DestroyWindow(u);
  }
}

TEST_F(UpDownTest, HorizontalHalvesAndBuddyText) {
  HWND edit = Child(u"Static", 0, 10, 10, 80, 20, 3);
  HWND u = Child(u"msctls_updown32",
                 UDS_HORZ | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 0, 0, 20, 20);
  SendMessageW(u, UDM_SETRANGE32, 0, 5000);
  SendMessageW(u, UDM_SETBUDDY, WPARAM(edit), 0);
  SendMessageW(u, UDM_SETPOS32, 0, 1234);
  char16_t text[32];
  GetWindowTextW(edit, text, 32);
  // The comma is there because UDS_NOTHOUSANDS is not set.
  EXPECT_EQ(std::u16string(text), u"1,234");
  // Placed at the buddy's right end, inside its old width.
  RECT er, ur;
  GetWindowRect(edit, &er);
  GetWindowRect(u, &ur);
  // The buddy was 80 wide and gives up 20: it ends 20 short of its old right edge, and the control
  // fills that gap.
  EXPECT_EQ(ur.right, er.right + 20);
  EXPECT_EQ(er.right - er.left, 60);
  // The right half steps up and says so in WM_HSCROLL.
  log_.clear();
  SendMessageW(u, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 10));
  SendMessageW(u, WM_LBUTTONUP, 0, MAKELPARAM(15, 10));
  EXPECT_EQ(log_, (std::vector<std::string>{kDelta, "H4:1235", "H8:1235"}));
  // A control freed inside its own notification is left alone.
  on_notify_ = [&](NMHDR*) {
    DestroyWindow(u);
    return LRESULT(0);
  };
  SendMessageW(u, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(15, 10));
  EXPECT_FALSE(IsWindow(u));
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
}  // namespace qs
