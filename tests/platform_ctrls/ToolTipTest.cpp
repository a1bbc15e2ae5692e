#include <optional>

#include "platform/ctrls/Button.h"
#include "platform/ctrls/ToolTip.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

std::string N(UINT code) { return "N" + std::to_string(int(code)); }

class ToolTipTest : public HostTest {
 protected:
  ToolTipTest() {
    tip_ = CreateWindowExW(0, u"tooltips_class32", nullptr, TTS_ALWAYSTIP, 0, 0,
                           0, 0, host_, nullptr, nullptr, nullptr);
  }

  void AddRectTool(UINT_PTR id, RECT r, LPWSTR text) {
    TOOLINFOW ti;
    ti.hwnd = host_;
    ti.uId = id;
    ti.rect = r;
    ti.lpszText = text;
    EXPECT_TRUE(SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&ti)));
  }

  // The pointer moves to a client point of the host, relayed to the tip.
  void MoveTo(int x, int y) {
    POINT pt = Screen(host_, x, y);
    hl().MouseMove(pt.x, pt.y);
    hl().PumpUntilIdle();
    MSG m;
    m.hwnd = host_;
    m.message = WM_MOUSEMOVE;
    m.lParam = MAKELPARAM(x, y);
    SendMessageW(tip_, TTM_RELAYEVENT, 0, LPARAM(&m));
  }

  HWND tip_ = nullptr;
};

TEST_F(ToolTipTest, ShowsAfterTheDelayAndPopsAfterItsTime) {
  std::u16string text = u"书名";
  AddRectTool(1, RECT{10, 10, 60, 40}, text.data());
  AddRectTool(2, RECT{100, 10, 150, 40}, text.data());
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 2);
  char16_t cls[32];
  GetClassNameW(tip_, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"tooltips_class32");
  EXPECT_TRUE(GetWindowLongW(tip_, GWL_STYLE) & WS_POPUP);

  MoveTo(20, 20);
  hl().Run(450);
  EXPECT_FALSE(IsWindowVisible(tip_));
  hl().Run(100);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(log_, Log{N(TTN_SHOW)});
  // Below the pointer, never activated.
  RECT r;
  GetWindowRect(tip_, &r);
  POINT pt = Screen(host_, 20, 20);
  EXPECT_GT(r.top, pt.y);
  EXPECT_NE(GetActiveWindow(), tip_);
  EXPECT_EQ(Pixel(tip_, r.right - r.left - 2, 2), GetSysColor(COLOR_INFOBK));

  // Moving inside the tool keeps it; the auto-pop delay ends it.
  MoveTo(30, 25);
  hl().Run(4000);
  EXPECT_TRUE(IsWindowVisible(tip_));
  hl().Run(1100);
  EXPECT_FALSE(IsWindowVisible(tip_));
  EXPECT_EQ(log_, (Log{N(TTN_SHOW), N(TTN_POP)}));

  // Another tool shows again after its delay; a press hides it, and it
  // stays away while the pointer stays on that tool.
  log_.clear();
  MoveTo(110, 20);
  hl().Run(600);
  EXPECT_TRUE(IsWindowVisible(tip_));
  MSG press;
  press.hwnd = host_;
  press.message = WM_LBUTTONDOWN;
  press.lParam = MAKELPARAM(110, 20);
  SendMessageW(tip_, TTM_RELAYEVENT, 0, LPARAM(&press));
  EXPECT_FALSE(IsWindowVisible(tip_));
  MoveTo(115, 22);
  hl().Run(1000);
  EXPECT_FALSE(IsWindowVisible(tip_));
  EXPECT_EQ(log_, (Log{N(TTN_SHOW), N(TTN_POP)}));
}

TEST_F(ToolTipTest, CallbackTextAndTrackingTips) {
  std::u16string answer = u"动态文字";
  int asked = 0;
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    if (nm->code == TTN_GETDISPINFOW) {
      ++asked;
      reinterpret_cast<NMTTDISPINFOW*>(nm)->lpszText = answer.data();
    }
    return 0;
  };
  AddRectTool(1, RECT{10, 10, 60, 40}, reinterpret_cast<LPWSTR>(intptr_t(-1)));
  MoveTo(20, 20);
  hl().Run(600);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(asked, 1);
  RECT r;
  GetWindowRect(tip_, &r);
  EXPECT_GT(r.right - r.left, 30);  // sized to the four characters

  // A tracking tool shows at once where it is told, and goes when told.
  TOOLINFOW ti;
  ti.uFlags = TTF_TRACK | TTF_ABSOLUTE;
  ti.hwnd = host_;
  ti.uId = 9;
  std::u16string text = u"track";
  ti.lpszText = text.data();
  SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&ti));
  SendMessageW(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(300, 200));
  SendMessageW(tip_, TTM_TRACKACTIVATE, TRUE, LPARAM(&ti));
  GetWindowRect(tip_, &r);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_EQ(r.left, 300);
  EXPECT_EQ(r.top, 200);
  SendMessageW(tip_, TTM_TRACKACTIVATE, FALSE, LPARAM(&ti));
  EXPECT_FALSE(IsWindowVisible(tip_));
  SendMessageW(tip_, TTM_DELTOOLW, 0, LPARAM(&ti));
  EXPECT_EQ(SendMessageW(tip_, TTM_GETTOOLCOUNT, 0, 0), 1);
}

TEST_F(ToolTipTest, ASubclassingToolHearsTheMouseOfItsWindowItself) {
  int moves_seen = 0;
  on_message_ = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_MOUSEMOVE) ++moves_seen;
    return std::nullopt;
  };
  HWND button = Child(u"Button", BS_PUSHBUTTON, 200, 10, 80, 30);
  const LONG_PTR host_proc = GetWindowLongPtrW(host_, GWLP_WNDPROC);
  const LONG_PTR button_proc = GetWindowLongPtrW(button, GWLP_WNDPROC);
  std::u16string text = u"书名";
  TOOLINFOW rect_tool;
  rect_tool.uFlags = TTF_SUBCLASS;
  rect_tool.hwnd = host_;
  rect_tool.uId = 1;
  rect_tool.rect = RECT{10, 10, 60, 40};
  rect_tool.lpszText = text.data();
  SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&rect_tool));
  TOOLINFOW window_tool;
  window_tool.uFlags = TTF_SUBCLASS | TTF_IDISHWND;
  window_tool.hwnd = host_;
  window_tool.uId = UINT_PTR(button);
  window_tool.lpszText = text.data();
  SendMessageW(tip_, TTM_ADDTOOLW, 0, LPARAM(&window_tool));

  // The real pointer, relayed by nobody: each tool shows its tip, and the
  // windows still get their own messages.
  auto move_to = [&](HWND w, int x, int y) {
    POINT pt = Screen(w, x, y);
    hl().MouseMove(pt.x, pt.y);
    hl().PumpUntilIdle();
  };
  move_to(host_, 20, 20);
  hl().Run(600);
  EXPECT_TRUE(IsWindowVisible(tip_));
  EXPECT_GT(moves_seen, 0);
  move_to(host_, 100, 100);
  EXPECT_FALSE(IsWindowVisible(tip_));
  move_to(button, 10, 10);
  hl().Run(600);
  EXPECT_TRUE(IsWindowVisible(tip_));
  hl().Click(Screen(button, 10, 10).x, Screen(button, 10, 10).y);
  hl().PumpUntilIdle();
  EXPECT_FALSE(IsWindowVisible(tip_));

  // Deleting a tool gives its window back its procedure; so does the tip
  // going.
  SendMessageW(tip_, TTM_DELTOOLW, 0, LPARAM(&rect_tool));
  EXPECT_EQ(GetWindowLongPtrW(host_, GWLP_WNDPROC), host_proc);
  move_to(host_, 20, 20);
  hl().Run(600);
  EXPECT_FALSE(IsWindowVisible(tip_));
  DestroyWindow(tip_);
  tip_ = nullptr;
  EXPECT_EQ(GetWindowLongPtrW(button, GWLP_WNDPROC), button_proc);
  move_to(button, 12, 12);  // nothing relays to a tip that went
}

}  // namespace
}  // namespace qs
