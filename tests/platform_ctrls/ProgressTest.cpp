/*
 * Sends a progress bar its messages and checks the position it keeps, the value it answers and the
 * pixels it paints. The first test carries one bar through a chain of states; the second makes a
 * new bar for each style.
 */
#include "platform/ctrls/Progress.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using ProgressTest = HostTest;

TEST_F(ProgressTest, PositionStaysInItsRangeAndSteps) {
  HWND p = Child(u"msctls_progress32", 0, 10, 10, 104, 14);
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT answer;
    int pos;
  };
  // Order matters: each row starts from the position and range the row before left, and most
  // answers are the previous value. The wrapping step goes from 10 to 20 in 0..12, and 20 - 12
  // gives 8.
  const Case cases[] = {
      {"set", PBM_SETPOS, 30, 0, 0, 30},
      {"delta", PBM_DELTAPOS, 15, 0, 30, 45},
      {"past the end", PBM_SETPOS, 500, 0, 45, 100},
      {"below the start", PBM_SETPOS, WPARAM(-5), 0, 100, 0},
      {"step", PBM_STEPIT, 0, 0, 0, 10},
      {"range 0..12 keeps 10", PBM_SETRANGE32, 0, 12, MAKELPARAM(0, 100), 10},
      {"step past the end wraps", PBM_STEPIT, 0, 0, 10, 8},
      {"range 20..40 moves it in", PBM_SETRANGE, 0, MAKELPARAM(20, 40),
       MAKELPARAM(0, 12), 20},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SendMessageW(p, c.msg, c.wp, c.lp), c.answer) << c.what;
    EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), c.pos) << c.what;
  }
  PBRANGE r;
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, FALSE, LPARAM(&r)), 40);
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, TRUE, 0), 20);
  EXPECT_EQ(r.iLow, 20);
  EXPECT_EQ(r.iHigh, 40);
}

TEST_F(ProgressTest, FillFollowsThePosition) {
  struct Case {
    DWORD style;
    // The smooth fill ends at 2 + 50 = 52, between 50 and 53. A vertical bar fills from the
    // bottom. The style without PBS_SMOOTH is probed near its ends, away from the middle.
    POINT filled, empty;  // client points
  };
  // Inside the 2-pixel frame the bar is 100 x 10: half filled.
  const Case cases[] = {
      {PBS_SMOOTH, {50, 7}, {53, 7}},
      {0, {3, 7}, {98, 7}},
      {PBS_SMOOTH | PBS_VERTICAL, {7, 98}, {7, 3}},
  };
  for (const Case& c : cases) {
    bool vertical = c.style & PBS_VERTICAL;
    HWND p = Child(u"msctls_progress32", c.style, 10, 10, vertical ? 14 : 104,
                   vertical ? 104 : 14);
    SendMessageW(p, PBM_SETPOS, 50, 0);
    SendMessageW(p, PBM_SETBARCOLOR, 0, LPARAM(RGB(0, 0, 255)));
    hl().PumpUntilIdle();
    EXPECT_EQ(ChildPixel(p, c.filled.x, c.filled.y), RGB(0, 0, 255)) << c.style;
    EXPECT_EQ(ChildPixel(p, c.empty.x, c.empty.y), GetSysColor(COLOR_BTNFACE))
        << c.style;
    DestroyWindow(p);
  }
}

}  // namespace
}  // namespace qs
