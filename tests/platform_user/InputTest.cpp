// Input: hit testing through regions, disabled and transparent windows,
// capture, double clicks, activation and focus, mouse leave, keys.
#include "common/UserTestSupport.h"

namespace qs {
namespace {

struct MouseRecord {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  POINT pt;  // client coordinates for client messages, screen otherwise
};

class InputTest : public UserTest {
 protected:
  InputTest() {
    auto proc = [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if ((m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
          (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) ||
          m == WM_MOUSELEAVE) {
        mouse_.push_back(
            MouseRecord{h, m, wp, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}});
      }
      if (m == WM_NCHITTEST) {
        auto it = hit_override_.find(h);
        if (it != hit_override_.end()) return it->second;
      }
      if (m == WM_SETFOCUS || m == WM_KILLFOCUS || m == WM_ACTIVATE ||
          m == WM_MOUSEACTIVATE || m == WM_CAPTURECHANGED || m == WM_CHAR ||
          m == WM_KEYDOWN || m == WM_KEYUP) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%s %s %llx", Name(m).c_str(),
                      Tag(h).c_str(), static_cast<unsigned long long>(wp));
        log_.push_back(buf);
      }
      return DefWindowProcW(h, m, wp, lp);
    };
    RegisterClass(u"In", CS_DBLCLKS, proc);
    RegisterClass(u"NoDbl", 0, proc);
    frame_ = CreateWindowExW(0, u"In", u"frame", WS_POPUP | WS_VISIBLE, 100,
                             100, 400, 300, nullptr, nullptr, nullptr, nullptr);
    hl().PumpUntilIdle();
    log_.clear();
  }

  std::string Tag(HWND h) {
    auto it = tags_.find(h);
    return it == tags_.end() ? "?" : it->second;
  }

  HWND Child(const std::u16string& cls, const std::string& tag, int x, int y,
             int w, int h, HWND parent, DWORD style = 0, DWORD ex = 0) {
    HWND c =
        CreateWindowExW(ex, cls.c_str(), nullptr, WS_CHILD | WS_VISIBLE | style,
                        x, y, w, h, parent, nullptr, nullptr, nullptr);
    tags_[c] = tag;
    return c;
  }

  std::vector<MouseRecord> mouse_;
  std::vector<std::string> log_;
  std::map<HWND, LRESULT> hit_override_;
  std::map<HWND, std::string> tags_;
  HWND frame_ = nullptr;
};

TEST_F(InputTest, HitTestingFollowsRegionsDisabledAndTransparentWindows) {
  tags_[frame_] = "frame";
  HWND round = Child(u"In", "round", 10, 10, 100, 100, frame_);
  // Only the top-left quarter belongs to `round`.
  SetWindowRgn(round, CreateRectRgn(0, 0, 50, 50), FALSE);
  HWND off = Child(u"In", "off", 200, 10, 50, 50, frame_);
  EnableWindow(off, FALSE);
  HWND glass = Child(u"In", "glass", 200, 100, 50, 50, frame_);
  HWND under = Child(u"In", "under", 200, 100, 50, 50, frame_);
  SetWindowPos(glass, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  hit_override_[glass] = HTTRANSPARENT;

  struct Case {
    POINT screen;
    HWND expected;
  } cases[] = {
      {{120, 120}, round},   // inside the region
      {{180, 180}, frame_},  // inside the rectangle, outside the region
      {{320, 120}, frame_},  // a disabled child gives the point to its parent
      {{320, 220},
       under},  // HTTRANSPARENT lets it through to the sibling below
      {{1000, 700}, nullptr}  // nothing there
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WindowFromPoint(c.screen), c.expected)
        << c.screen.x << "," << c.screen.y;
  }
  EXPECT_EQ(ChildWindowFromPoint(frame_, POINT{210, 20}),
            off);  // includes disabled
  EXPECT_EQ(ChildWindowFromPointEx(frame_, POINT{210, 20}, CWP_SKIPDISABLED),
            frame_);

  // A press outside the region reaches the frame, not `round`.
  hl().Click(180, 180);
  hl().PumpUntilIdle();
  ASSERT_FALSE(mouse_.empty());
  EXPECT_EQ(mouse_[1].hwnd, frame_);
  EXPECT_EQ(mouse_[1].msg, WM_LBUTTONDOWN);
  EXPECT_EQ(mouse_[1].pt, Pt(80, 80));
}

TEST_F(InputTest, UnclaimedFramePointsAreNowhere) {
  HWND framed =
      CreateWindowExW(0, u"In", u"t", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 500,
                      100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  auto hit = [&](int x, int y) {
    return SendMessageW(framed, WM_NCHITTEST, 0, MAKELPARAM(WORD(x), WORD(y)));
  };
  EXPECT_EQ(hit(650, 200), HTCLIENT);
  EXPECT_EQ(hit(650, 110), HTCAPTION);
  EXPECT_EQ(hit(501, 200), HTLEFT);
  EXPECT_EQ(hit(501, 101), HTTOPLEFT);
  EXPECT_EQ(hit(799, 299), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(790, 112), HTCLOSE);
  EXPECT_EQ(hit(900, 500), HTNOWHERE);
  // Without a thick frame the border answers HTBORDER; a popup without any
  // frame has no non-client area at all.
  SetWindowLongPtrW(framed, GWL_STYLE, WS_POPUP | WS_BORDER | WS_VISIBLE);
  SetWindowPos(framed, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(hit(500, 200), HTBORDER);
  EXPECT_EQ(hit(650, 110), HTCLIENT);
  // Points of the window nobody claims (the client edge) are nowhere.
  SetWindowLongPtrW(framed, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
  SetWindowPos(framed, nullptr, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  EXPECT_EQ(hit(502, 200), HTNOWHERE);
  EXPECT_EQ(hit(503, 200), HTCLIENT);
}

TEST_F(InputTest, CaptureGetsEveryMouseMessageInClientCoordinates) {
  tags_[frame_] = "frame";
  HWND a = Child(u"In", "a", 10, 10, 50, 50, frame_);
  HWND b = Child(u"In", "b", 100, 10, 50, 50, frame_);
  hl().MouseMove(120, 120);
  hl().MouseDown();
  hl().PumpUntilIdle();
  SetCapture(a);
  EXPECT_EQ(GetCapture(), a);
  mouse_.clear();
  hl().MouseMove(220, 120);  // over b
  hl().MouseMove(50, 50);    // outside the frame
  hl().MouseUp();
  hl().PumpUntilIdle();
  ASSERT_EQ(mouse_.size(), 3u);
  for (auto& r : mouse_) EXPECT_EQ(r.hwnd, a);
  EXPECT_EQ(mouse_[0].pt, Pt(110, 10));
  EXPECT_EQ(mouse_[1].pt, Pt(-60, -60));  // negative client coordinates
  EXPECT_EQ(mouse_[2].msg, WM_LBUTTONUP);
  log_.clear();
  SetCapture(b);
  ReleaseCapture();
  EXPECT_EQ(log_, (std::vector<std::string>{"CAPTURECHANGED a 0",
                                            "CAPTURECHANGED b 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(InputTest, DoubleClicksNeedTheClassStyleTimeAndDistance) {
  HWND dbl = Child(u"In", "dbl", 10, 10, 100, 100, frame_);
  HWND plain = Child(u"NoDbl", "plain", 200, 10, 100, 100, frame_);
  auto presses = [&](HWND h) {
    std::vector<UINT> v;
    for (auto& r : mouse_) {
      if (r.hwnd == h && r.msg != WM_MOUSEMOVE && r.msg != WM_NCMOUSEMOVE)
        v.push_back(r.msg);
    }
    return v;
  };
  hl().Click(150, 150);
  hl().Click(151, 151, 0, 100);
  hl().Click(152, 150, 0, 100);  // a third click starts over
  hl().Click(150, 150, 0, 600);  // too late
  hl().Click(150, 150, 0, 100);
  hl().Click(160, 150, 0, 100);  // too far
  hl().Run(2000);
  EXPECT_EQ(presses(dbl),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                               WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP,
                               WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK,
                               WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}));
  mouse_.clear();
  hl().Click(350, 150);
  hl().Click(350, 150, 0, 100);
  hl().Run(1000);
  EXPECT_EQ(presses(plain), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP,
                                               WM_LBUTTONDOWN, WM_LBUTTONUP}));
  // Non-client double clicks come whatever the class says.
  mouse_.clear();
  hit_override_[plain] = HTBORDER;
  hl().Click(350, 150, 0, 1000);
  hl().Click(350, 150, 0, 100);
  hl().Run(2000);
  EXPECT_EQ(presses(plain),
            (std::vector<UINT>{WM_NCLBUTTONDOWN, WM_NCLBUTTONUP,
                               WM_NCLBUTTONDBLCLK, WM_NCLBUTTONUP}));
  EXPECT_EQ(mouse_.back().pt, Pt(350, 150));  // screen point
}

TEST_F(InputTest, ClickActivatesAndFocusMovesInOrder) {
  tags_[frame_] = "frame";
  HWND other =
      CreateWindowExW(0, u"In", u"other", WS_POPUP | WS_VISIBLE, 600, 100, 200,
                      200, nullptr, nullptr, nullptr, nullptr);
  tags_[other] = "other";
  HWND edit = Child(u"In", "edit", 10, 10, 100, 20, frame_);
  EXPECT_EQ(GetActiveWindow(), other);
  SetFocus(nullptr);
  log_.clear();
  hl().Click(150, 150);
  hl().PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), frame_);
  EXPECT_EQ(log_,
            (std::vector<std::string>{
                "MOUSEACTIVATE frame " + ToHexLower(frame_), "ACTIVATE other 0",
                "ACTIVATE frame 2", "SETFOCUS frame 0"}));
  log_.clear();
  SetFocus(edit);
  SetFocus(frame_);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"KILLFOCUS frame " + ToHexLower(edit),
                                      "SETFOCUS edit " + ToHexLower(frame_),
                                      "KILLFOCUS edit " + ToHexLower(frame_),
                                      "SETFOCUS frame " + ToHexLower(edit)}));
  // A window that refuses activation keeps the other one active.
  HWND tool = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOPMOST, u"In", nullptr,
                              WS_POPUP | WS_VISIBLE, 900, 500, 50, 50, nullptr,
                              nullptr, nullptr, nullptr);
  hl().Click(920, 520);
  hl().PumpUntilIdle();
  EXPECT_EQ(GetActiveWindow(), frame_);
  EXPECT_EQ(GetFocus(), frame_);
  (void)tool;
}

TEST_F(InputTest, MouseLeaveComesOncePerRequest) {
  HWND a = Child(u"In", "a", 10, 10, 50, 50, frame_);
  hl().MouseMove(120, 120);
  hl().PumpUntilIdle();
  TRACKMOUSEEVENT tme;
  tme.dwFlags = TME_LEAVE;
  tme.hwndTrack = a;
  ASSERT_TRUE(TrackMouseEvent(&tme));
  hl().MouseMove(125, 125);
  hl().MouseMove(300, 300);
  hl().MouseMove(120, 120);
  hl().MouseMove(300, 300);
  hl().PumpUntilIdle();
  int leaves = 0;
  for (auto& r : mouse_) leaves += r.msg == WM_MOUSELEAVE && r.hwnd == a;
  EXPECT_EQ(leaves, 1);
  // Asked while the pointer is already elsewhere: at once.
  ASSERT_TRUE(TrackMouseEvent(&tme));
  hl().PumpUntilIdle();
  leaves = 0;
  for (auto& r : mouse_) leaves += r.msg == WM_MOUSELEAVE && r.hwnd == a;
  EXPECT_EQ(leaves, 2);
  // Leaving the top-level window for the desktop or for another top-level
  // window counts too.
  HWND other =
      CreateWindowExW(0, u"In", nullptr, WS_POPUP | WS_VISIBLE, 600, 100, 100,
                      100, nullptr, nullptr, nullptr, nullptr);
  tme.hwndTrack = frame_;
  for (POINT to : {POINT{50, 50}, POINT{650, 150}}) {
    mouse_.clear();
    hl().MouseMove(300, 300);
    hl().PumpUntilIdle();
    ASSERT_TRUE(TrackMouseEvent(&tme));
    hl().MouseMove(to.x, to.y);
    hl().PumpUntilIdle();
    leaves = 0;
    for (auto& r : mouse_) leaves += r.msg == WM_MOUSELEAVE && r.hwnd == frame_;
    EXPECT_EQ(leaves, 1) << to.x;
  }
  (void)other;
}

// WM_SETCURSOR goes to the window under the pointer with its hit code and
// the mouse message; the default asks the parent first, then takes the
// class cursor.
TEST_F(InputTest, CursorComesFromTheParentOrTheClass) {
  HCURSOR beam = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_IBEAM));
  HCURSOR hand = LoadCursorW(nullptr, MAKEINTRESOURCEW(IDC_HAND));
  std::vector<LPARAM> asked;
  WNDCLASSW wc;
  wc.lpfnWndProc = Bound([&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_SETCURSOR) asked.push_back(lp);
    return DefWindowProcW(h, m, wp, lp);
  });
  wc.hCursor = beam;
  wc.lpszClassName = u"Beam";
  ASSERT_TRUE(RegisterClassW(&wc));
  HWND edit = Child(u"Beam", "edit", 10, 10, 100, 100, frame_);
  hl().MouseMove(150, 150);
  hl().PumpUntilIdle();
  EXPECT_EQ(GetCursor(), beam);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  static HCURSOR s_hand;
  s_hand = hand;
  SetWindowLongPtrW(
      frame_, GWLP_WNDPROC,
      LONG_PTR(Bound([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_SETCURSOR) {
          SetCursor(s_hand);
          return TRUE;
        }
        return DefWindowProcW(h, m, wp, lp);
      })));
  hl().MouseMove(151, 150);
  hl().PumpUntilIdle();
  EXPECT_EQ(GetCursor(), hand);
  (void)edit;
}

TEST_F(InputTest, KeysGoToTheFocusWithStateAndUtf16Characters) {
  HWND edit = Child(u"In", "edit", 10, 10, 100, 20, frame_);
  tags_[frame_] = "frame";
  SetFocus(edit);
  log_.clear();
  hl().KeyDown(VK_SHIFT);
  hl().KeyDown('A');
  hl().KeyUp('A');
  hl().KeyUp(VK_SHIFT);
  hl().Type(u"中");
  static bool shift_seen;
  shift_seen = false;
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_KEYDOWN && msg.wParam == 'A') {
      shift_seen = GetKeyState(VK_SHIFT) < 0;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_TRUE(shift_seen);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "KEYDOWN edit 10", "KEYDOWN edit 41", "CHAR edit 41",
                      "KEYUP edit 41", "KEYUP edit 10", "KEYDOWN edit e7",
                      "CHAR edit 4e2d", "KEYUP edit e7"}));
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 0x8000, 0);
}

// A filtered look-ahead takes in every scripted event at once; the handlers
// still read the key and button state each message was made under, while
// GetAsyncKeyState tells the state of now.
TEST_F(InputTest, KeyStateIsThatOfTheMessageBeingHandled) {
  std::vector<std::string> seen;
  RegisterClass(u"Keys", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    char buf[64] = {};
    if (m == WM_KEYDOWN || m == WM_KEYUP || m == WM_CHAR) {
      std::snprintf(buf, sizeof buf, "%s %X shift %s", Name(m).c_str(),
                    unsigned(wp), GetKeyState(VK_SHIFT) < 0 ? "down" : "up");
    } else if (m == WM_LBUTTONDOWN || m == WM_LBUTTONUP) {
      std::snprintf(buf, sizeof buf, "%s button %s", Name(m).c_str(),
                    GetKeyState(VK_LBUTTON) < 0 ? "down" : "up");
    }
    if (buf[0]) seen.push_back(buf);
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND w = CreateWindowExW(0, u"Keys", nullptr, WS_POPUP | WS_VISIBLE, 600, 100,
                           100, 100, nullptr, nullptr, nullptr, nullptr);
  SetFocus(w);
  hl().PumpUntilIdle();
  hl().KeyDown(VK_SHIFT);
  hl().KeyDown('A');
  hl().KeyUp('A');
  hl().KeyUp(VK_SHIFT);
  hl().Click(650, 150);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
  EXPECT_EQ(hl().PendingEvents(), 0u);
  EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
  // Looking ahead without taking changes nothing either.
  ASSERT_TRUE(PeekMessageW(&msg, w, WM_KEYUP, WM_KEYUP, PM_NOREMOVE));
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT), 0);
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "KEYDOWN 10 shift down", "KEYDOWN 41 shift down",
                      "CHAR 41 shift down", "KEYUP 41 shift down",
                      "KEYUP 10 shift up", "LBUTTONDOWN button down",
                      "LBUTTONUP button up"}));
  DestroyWindow(w);
}

// What the default procedure makes of keys and buttons: SC_KEYMENU for Alt
// alone, F10, Alt+character and Alt+Space; WM_CONTEXTMENU for a right button
// released in the client area (screen point) and from the keyboard (-1);
// WM_CANCELMODE, which lets the capture go, when a window is disabled.
TEST_F(InputTest, DefaultProcedureMakesMenuContextAndCancelMessages) {
  std::vector<std::string> log;
  RegisterClass(u"Defaults", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  char buf[64] = {};
                  if (m == WM_SYSCOMMAND) {
                    std::snprintf(buf, sizeof buf, "SYSCOMMAND %X %ld",
                                  unsigned(wp & 0xFFF0), long(lp));
                  } else if (m == WM_CONTEXTMENU) {
                    std::snprintf(buf, sizeof buf, "CONTEXTMENU %d,%d",
                                  GET_X_LPARAM(lp), GET_Y_LPARAM(lp));
                  } else if (m == WM_CANCELMODE) {
                    std::snprintf(buf, sizeof buf, "CANCELMODE");
                  } else if (m == WM_ENABLE) {
                    std::snprintf(buf, sizeof buf, "ENABLE %d", int(wp));
                  }
                  if (buf[0]) log.push_back(buf);
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND w = CreateWindowExW(0, u"Defaults", nullptr, WS_POPUP | WS_VISIBLE, 600,
                           100, 200, 200, nullptr, nullptr, nullptr, nullptr);
  SetFocus(w);
  hl().KeyDown(VK_MENU);
  hl().KeyUp(VK_MENU);
  hl().KeyDown(VK_F10);
  hl().KeyUp(VK_F10);
  hl().KeyDown(VK_MENU);
  hl().KeyDown('F');
  hl().KeyUp('F');
  hl().KeyDown(VK_SPACE);
  hl().KeyUp(VK_SPACE);
  hl().KeyUp(VK_MENU);  // not alone any more: no SC_KEYMENU
  hl().KeyDown(VK_SHIFT);
  hl().KeyDown(VK_F10);
  hl().KeyUp(VK_F10);
  hl().KeyUp(VK_SHIFT);
  hl().KeyDown(VK_APPS);
  hl().KeyUp(VK_APPS);
  hl().Click(650, 160, 1);
  hl().PumpUntilIdle();
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "SYSCOMMAND F100 0", "SYSCOMMAND F100 0", "SYSCOMMAND F100 102",
                "SYSCOMMAND F100 32", "CONTEXTMENU -1,-1", "CONTEXTMENU -1,-1",
                "CONTEXTMENU 650,160"}));

  // A press on a menu bar the window does not have does nothing.
  log.clear();
  SendMessageW(w, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(610, 110));
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(GetCapture(), nullptr);

  SetCapture(w);
  log.clear();
  EnableWindow(w, FALSE);
  EXPECT_EQ(log, (std::vector<std::string>{"CANCELMODE", "ENABLE 0"}));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), nullptr);
}

// A child that leaves WM_CONTEXTMENU to the default procedure passes it to
// its parent as it is, the keyboard's -1 included.
TEST_F(InputTest, AChildPassesItsContextMenuToItsParent) {
  std::vector<std::string> log;
  RegisterClass(
      u"Parent", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_CONTEXTMENU || m == WM_MOUSEWHEEL) {
          log.push_back(Name(m) + " " + std::to_string(GET_X_LPARAM(lp)) + "," +
                        std::to_string(GET_Y_LPARAM(lp)));
        }
        return DefWindowProcW(h, m, wp, lp);
      });
  RegisterClass(u"Child");
  HWND parent =
      CreateWindowExW(0, u"Parent", nullptr, WS_POPUP | WS_VISIBLE, 600, 100,
                      200, 200, nullptr, nullptr, nullptr, nullptr);
  HWND child = CreateWindowExW(0, u"Child", nullptr, WS_CHILD | WS_VISIBLE, 10,
                               10, 50, 50, parent, nullptr, nullptr, nullptr);
  hl().Click(620, 120, 1);
  hl().PumpUntilIdle();
  SendMessageW(child, WM_CONTEXTMENU, WPARAM(child), LPARAM(-1));
  EXPECT_EQ(log, (std::vector<std::string>{"0x7B 620,120", "0x7B -1,-1"}));
}

// The character a key types with a key state: the tree's search turns "*",
// "+", "-" and "/" from any key into the numeric-pad codes.
TEST_F(InputTest, ToAsciiFollowsTheKeyState) {
  struct Case {
    UINT vk;
    std::vector<int> held;  // keys down (VK_CAPITAL: toggled on)
    int expected;           // 0: types nothing
  } cases[] = {
      {'A', {}, 'a'},           {'A', {VK_SHIFT}, 'A'},
      {'A', {VK_CAPITAL}, 'A'}, {'A', {VK_CAPITAL, VK_SHIFT}, 'a'},
      {'A', {VK_CONTROL}, 1},   {'8', {}, '8'},
      {'8', {VK_SHIFT}, '*'},   {VK_MULTIPLY, {}, '*'},
      {VK_ADD, {}, '+'},        {VK_OEM_PLUS, {VK_SHIFT}, '+'},
      {VK_SUBTRACT, {}, '-'},   {VK_OEM_MINUS, {}, '-'},
      {VK_DIVIDE, {}, '/'},     {VK_OEM_2, {}, '/'},
      {VK_NUMPAD1, {}, '1'},    {VK_RETURN, {}, '\r'},
      {VK_F2, {}, 0},           {VK_LEFT, {}, 0},
      {'1', {VK_CONTROL}, 0},
  };
  for (const Case& c : cases) {
    BYTE state[256] = {};
    for (int k : c.held) state[k] = k == VK_CAPITAL ? 1 : 0x80;
    WORD ch = 0;
    int n = ToAscii(c.vk, 0, state, &ch, 0);
    EXPECT_EQ(n, c.expected ? 1 : 0) << c.vk;
    if (c.expected) {
      EXPECT_EQ(ch, c.expected) << c.vk;
    }
  }
}

std::vector<std::string>* g_input_hooks = nullptr;

TEST_F(InputTest, MouseAndKeyboardHooksSeeAndMayDiscardInput) {
  std::vector<std::string> hooks;
  g_input_hooks = &hooks;
  HHOOK mouse = SetWindowsHookExW(
      WH_MOUSE,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MOUSEHOOKSTRUCT*>(lp);
        g_input_hooks->push_back("mouse " + Name(UINT(wp)) + " " +
                                 std::to_string(m->pt.x));
        // Presses on the right half are eaten.
        return wp == WM_LBUTTONDOWN && m->pt.x > 300
                   ? 1
                   : CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, 0);
  HHOOK keys = SetWindowsHookExW(
      WH_KEYBOARD,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        g_input_hooks->push_back("key " + std::to_string(wp) +
                                 ((lp >> 31) & 1 ? " up" : " down"));
        return wp == 'X' ? 1 : CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, 0);
  tags_[frame_] = "frame";
  SetFocus(frame_);
  log_.clear();
  hl().Click(150, 150);
  hl().Click(350, 150, 0, 1000);
  hl().KeyDown('X');
  hl().KeyUp('X');
  hl().KeyDown('Y');
  hl().Run(2000);
  EXPECT_EQ(hooks, (std::vector<std::string>{
                       "mouse MOUSEMOVE 150", "mouse LBUTTONDOWN 150",
                       "mouse LBUTTONUP 150", "mouse MOUSEMOVE 350",
                       "mouse LBUTTONDOWN 350", "mouse LBUTTONUP 350",
                       "key 88 down", "key 88 up", "key 89 down"}));
  int downs = 0;
  for (auto& r : mouse_) downs += r.msg == WM_LBUTTONDOWN;
  EXPECT_EQ(downs, 1);
  EXPECT_EQ(log_,
            (std::vector<std::string>{"KEYDOWN frame 59", "CHAR frame 79"}));
  UnhookWindowsHookEx(mouse);
  UnhookWindowsHookEx(keys);
  g_input_hooks = nullptr;
}

TEST_F(InputTest, WheelGoesUnderThePointerUpItsParentsThenToTheFocus) {
  tags_[frame_] = "frame";
  // "Scroll" windows take the wheel; the others pass it to their parents.
  RegisterClass(u"Scroll", 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_MOUSEWHEEL) {
      mouse_.push_back(MouseRecord{h, m, wp, POINT{}});
      return LRESULT(0);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  Child(u"Scroll", "list", 10, 10, 100, 100, frame_);
  HWND panel = Child(u"In", "panel", 150, 10, 200, 200, frame_);
  Child(u"In", "button", 10, 10, 50, 20, panel);
  HWND edit = Child(u"Scroll", "edit", 10, 50, 100, 100, panel);
  HWND field = Child(u"In", "field", 10, 250, 100, 20, frame_);
  // Who got each notch, in order.
  auto wheel = [&](int x, int y) {
    mouse_.clear();
    hl().MouseMove(x, y);
    hl().Wheel(-WHEEL_DELTA);
    hl().PumpUntilIdle();
    std::string got;
    for (auto& r : mouse_)
      if (r.msg == WM_MOUSEWHEEL) {
        EXPECT_EQ(int16_t(HIWORD(r.wp)), -WHEEL_DELTA);
        got += Tag(r.hwnd) + " ";
      }
    return got;
  };
  SetFocus(edit);
  struct Case {
    int x, y;
    const char* got;
  } cases[] = {
      {130, 130, "list "},  // under the pointer, and it scrolls
      {280, 190, "edit "},  // the focus is under the pointer
      // Over windows that do not scroll: up to the frame, then the focus
      // (whose parents, having had it, are not asked again).
      {230, 300, "frame edit "},
      {270, 125, "button panel frame edit "},
      {700, 500, "edit "},  // outside every window: the focus
  };
  for (const Case& c : cases) EXPECT_EQ(wheel(c.x, c.y), c.got) << c.x;
  // A focus that does not scroll passes it up its own parents, up to those
  // that had it.
  SetFocus(field);
  EXPECT_EQ(wheel(230, 300), "frame field ");
  EXPECT_EQ(wheel(400, 150), "panel frame field ");
  EXPECT_EQ(wheel(700, 500), "field frame ");
  EXPECT_EQ(wheel(130, 130), "list ");

  // While a modal window disables the frame, the wheel over the frame goes
  // to the focus in the modal window.
  HWND modal =
      CreateWindowExW(0, u"In", u"modal", WS_POPUP | WS_VISIBLE, 600, 100, 100,
                      100, nullptr, nullptr, nullptr, nullptr);
  tags_[modal] = "modal";
  HWND choice = Child(u"Scroll", "choice", 10, 10, 50, 50, modal);
  EnableWindow(frame_, FALSE);
  SetFocus(choice);
  EXPECT_EQ(wheel(130, 130), "choice ");
  EXPECT_EQ(wheel(650, 180), "modal choice ");
  EnableWindow(frame_, TRUE);
  DestroyWindow(modal);
}

}  // namespace
}  // namespace qs
