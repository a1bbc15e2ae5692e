/*
 * Drives a trackbar with window messages and simulated input, and checks its geometry, scroll
 * messages and custom draw stages. Make builds a bar at a known position and empties the log, so
 * what Codes returns afterwards comes from the test's own actions. Rect and Pos ask the control
 * directly. The expected pixels follow from one fixed size and range, so changing either means
 * working out the numbers again.
 */
#include "platform/ctrls/CustomDraw.h"
#include "platform/ctrls/TrackBar.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

class TrackBarTest : public HostTest {
 protected:
  // 200 x 40, range 0..100 at 50: the channel runs from 8 to 192, the thumb
  // is 11 wide and 20 long, 173 pixels of travel.
  HWND Make(DWORD style = 0) {
    bool vertical = style & TBS_VERT;
    HWND t = Child(u"msctls_trackbar32", style, 10, 10, vertical ? 40 : 200,
                   vertical ? 200 : 40);
    SendMessageW(t, TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
    SendMessageW(t, TBM_SETPOS, TRUE, 50);
    // Pending paints run before the log is emptied; otherwise their notifications would mix with
    // those of the test.
    hl().PumpUntilIdle();
    log_.clear();
    return t;
  }

  static RECT Rect(HWND t, UINT msg) {
    RECT r{};
    SendMessageW(t, msg, 0, LPARAM(&r));
    return r;
  }
  // The scroll messages, without the painting's NM_CUSTOMDRAW.
  Log Codes() {
    Log out;
    for (const std::string& e : log_)
      if (e != "N" + std::to_string(int(NM_CUSTOMDRAW))) out.push_back(e);
    return out;
  }

  static int Pos(HWND t) { return int(SendMessageW(t, TBM_GETPOS, 0, 0)); }
};

TEST_F(TrackBarTest, RectanglesInBothOrientations) {
  HWND h = Make();
  EXPECT_TRUE(Same(Rect(h, TBM_GETCHANNELRECT), RECT{8, 16, 192, 20}));
  // At 50 the thumb has travelled 173 * 50 / 100 = 86 pixels, so it spans 8 + 86 = 94 to 94 + 11 =
  // 105.
  EXPECT_TRUE(Same(Rect(h, TBM_GETTHUMBRECT), RECT{94, 8, 105, 28}));
  HWND v = Make(TBS_VERT);
  // The channel comes in horizontal orientation; the thumb as drawn.
  EXPECT_TRUE(Same(Rect(v, TBM_GETCHANNELRECT), RECT{8, 16, 192, 20}));
  EXPECT_TRUE(Same(Rect(v, TBM_GETTHUMBRECT), RECT{8, 94, 28, 105}));
  // The thumb is where it is drawn.
  EXPECT_EQ(ChildPixel(h, 99, 18), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(ChildPixel(h, 60, 16), GetSysColor(COLOR_BTNSHADOW));  // channel

  SendMessageW(h, TBM_SETTICFREQ, 25, 0);
  EXPECT_EQ(SendMessageW(h, TBM_GETNUMTICS, 0, 0), 2);  // the ends only
  SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | TBS_AUTOTICKS);
  // Tics at 0, 25, 50, 75 and 100; TBM_GETTIC leaves out the ends, so its index 0 is 25.
  EXPECT_EQ(SendMessageW(h, TBM_GETNUMTICS, 0, 0), 5);
  EXPECT_EQ(SendMessageW(h, TBM_GETTIC, 0, 0), 25);
  // Index 1 is the tic at 50: channel start, half a thumb, then the travel, which is the thumb's
  // centre, 99.
  EXPECT_EQ(SendMessageW(h, TBM_GETTICPOS, 1, 0), 8 + 5 + 86);
}

TEST_F(TrackBarTest, MouseDragsAndPagesKeysStep) {
  HWND h = Make();
  POINT thumb = Screen(h, 99, 18);
  hl().MouseMove(thumb.x, thumb.y);
  hl().MouseDown();
  hl().MouseMove(thumb.x + 35, thumb.y);  // a fifth of the 173 pixels
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(Pos(h), 70);
  EXPECT_EQ(Codes(), (Log{"H5:70", "H4:70", "H8:0"}));

  // A press left of the thumb pages at once, then on the clock.
  log_.clear();
  POINT left = Screen(h, 20, 18);
  hl().MouseMove(left.x, left.y);
  hl().MouseDown();
  // Held for 550 ms, the press pages once at once and once by repeat: 70 to 50 to 30.
  hl().MouseUp(0, 550);
  hl().Run(600);
  EXPECT_EQ(Pos(h), 30);
  EXPECT_EQ(Codes(), (Log{"H2:0", "H2:0", "H8:0"}));
  EXPECT_EQ(GetCapture(), nullptr);

  struct Case {
    int vk;
    int pos;
    std::string code;
  };
  // The cases run in order, each starting where the one before ended, the first at 30. A step is 1
  // and a page 20. At 100 a further VK_RIGHT moves nothing but still sends its code.
  const Case cases[] = {{VK_RIGHT, 31, "H1:0"}, {VK_LEFT, 30, "H0:0"},
                        {VK_NEXT, 50, "H3:0"},  {VK_PRIOR, 30, "H2:0"},
                        {VK_END, 100, "H7:0"},  {VK_RIGHT, 100, "H1:0"},
                        {VK_HOME, 0, "H6:0"}};
  for (const Case& c : cases) {
    log_.clear();
    Key(c.vk);
    hl().PumpUntilIdle();
    EXPECT_EQ(Pos(h), c.pos) << c.vk;
    EXPECT_EQ(Codes(), (Log{c.code, "H8:0"})) << c.vk;
  }
  log_.clear();
  SendMessageW(h, TBM_SETPOS, TRUE, 40);
  EXPECT_TRUE(Codes().empty());
}

TEST_F(TrackBarTest, StagedCustomDrawPerPart) {
  HWND h = Make();
  std::vector<std::pair<DWORD, DWORD_PTR>> stages;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
    EXPECT_EQ(nm->code, NM_CUSTOMDRAW);
    stages.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
    // This answer asks for the per-part stages recorded below.
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwItemSpec == TBCD_THUMB) {
      EXPECT_TRUE(Same(cd->rc, RECT{94, 8, 105, 28}));
      FillRect(cd->hdc, &cd->rc, red);
      // Skipping the default keeps the red fill from being painted over.
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  };
  // Taking the focus repaints.
  SetFocus(h);
  hl().PumpUntilIdle();
  EXPECT_EQ(stages, (std::vector<std::pair<DWORD, DWORD_PTR>>{
                        {CDDS_PREPAINT, 0},
                        {CDDS_ITEMPREPAINT, TBCD_TICS},
                        {CDDS_ITEMPREPAINT, TBCD_CHANNEL},
                        {CDDS_ITEMPREPAINT, TBCD_THUMB}}));
  EXPECT_EQ(ChildPixel(h, 99, 18), RGB(255, 0, 0));
  EXPECT_EQ(ChildPixel(h, 60, 16), GetSysColor(COLOR_BTNSHADOW));
  DeleteObject(red);
}

}  // namespace
}  // namespace qs
