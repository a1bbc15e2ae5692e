#include "platform/ctrls/Button.h"
#include "platform/ctrls/Static.h"
#include "platform_ctrls/CtrlsTestSupport.h"

namespace qs {
namespace {

class ButtonTest : public CtrlsTest {
 protected:
  ButtonTest() {
    RegisterClass(
        u"Parent", 0,
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          if (m == WM_COMMAND) {
            clicks_.push_back({LOWORD(w), HIWORD(w), in_button_message_});
          }
          if (m == WM_LBUTTONDOWN) ++parent_presses_;
          return DefWindowProcW(h, m, w, l);
        },
        reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
    parent_ = CreateWindowExW(0, u"Parent", u"parent",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
  }

  // A button at (20, 20) of the parent's client area, 80 x 30, with its
  // own procedure wrapped to note which message is being handled.
  HWND MakeButton(DWORD style = BS_PUSHBUTTON, int id = 5) {
    HWND b = CreateWindowExW(
        0, u"Button", u"&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20,
        20, 80, 30, parent_, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr,
        nullptr);
    button_proc_ =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(b, GWLP_WNDPROC));
    SetWindowLongPtrW(
        b, GWLP_WNDPROC,
        LONG_PTR(Bound([this](HWND h, UINT m, WPARAM w, LPARAM l) {
          UINT saved = in_button_message_;
          in_button_message_ = m;
          LRESULT r = CallWindowProcW(button_proc_, h, m, w, l);
          in_button_message_ = saved;
          return r;
        })));
    hl().PumpUntilIdle();
    return b;
  }

  // Screen point of the button's client point.
  POINT At(HWND b, int x, int y) {
    POINT pt{x, y};
    ClientToScreen(b, &pt);
    return pt;
  }

  struct Click {
    int id;
    int code;
    UINT during;  // the button's message being handled, 0 for none
    bool operator==(const Click&) const = default;
  };
  std::vector<Click> clicks_;
  UINT in_button_message_ = 0;
  int parent_presses_ = 0;
  HWND parent_ = nullptr;
  WNDPROC button_proc_ = nullptr;
};

TEST_F(ButtonTest, ClicksOnlyForAPressItSaw) {
  HWND b = MakeButton();
  POINT in = At(b, 40, 15);
  POINT out = At(b, 200, 100);
  struct Case {
    const char* what;
    std::function<void()> act;
    size_t clicks;
  };
  const Case cases[] = {
      {"press and release inside", [&] { hl().Click(in.x, in.y); }, 1},
      {"release outside",
       [&] {
         hl().MouseMove(in.x, in.y);
         hl().MouseDown();
         hl().MouseMove(out.x, out.y);
         hl().MouseUp();
       },
       0},
      {"out and back in",
       [&] {
         hl().MouseMove(in.x, in.y);
         hl().MouseDown();
         hl().MouseMove(out.x, out.y);
         hl().MouseMove(in.x, in.y);
         hl().MouseUp();
       },
       1},
      {"pressed elsewhere, released on it",
       [&] {
         hl().MouseMove(out.x, out.y);
         hl().MouseDown();
         hl().MouseMove(in.x, in.y);
         hl().MouseUp();
       },
       0},
      {"Space", [&] { Key(VK_SPACE); }, 1},
  };
  for (const Case& c : cases) {
    clicks_.clear();
    SetFocus(b);
    c.act();
    hl().PumpUntilIdle();
    ASSERT_EQ(clicks_.size(), c.clicks) << c.what;
    if (c.clicks) {
      UINT during = c.what == std::string("Space") ? WM_KEYUP : WM_LBUTTONUP;
      EXPECT_EQ(clicks_[0], (Click{5, BN_CLICKED, during})) << c.what;
    }
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
  }
  // A release sent without a press, as a subclass that swallowed the press
  // passes it on, does not click.
  clicks_.clear();
  SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(clicks_.empty());
  // BM_CLICK clicks an enabled button only.
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks_.size(), 1u);
  EnableWindow(b, FALSE);
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks_.size(), 1u);
}

TEST_F(ButtonTest, StateChangesAreDrawnByPaintOnly) {
  HWND b = MakeButton();
  RECT upd;
  EXPECT_FALSE(GetUpdateRect(b, &upd, FALSE));
  RECT wr;
  GetWindowRect(b, &wr);
  RECT pr;
  GetWindowRect(parent_, &pr);
  int ox = wr.left - pr.left, oy = wr.top - pr.top;
  COLORREF top_left = Pixel(parent_, ox, oy);
  EXPECT_EQ(top_left, GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(Pixel(parent_, ox + 79, oy + 29), GetSysColor(COLOR_3DDKSHADOW));

  SendMessageW(b, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), BST_PUSHED);
  EXPECT_TRUE(GetUpdateRect(b, &upd, FALSE));
  EXPECT_EQ(Pixel(parent_, ox, oy), top_left);  // not drawn yet
  UpdateWindow(b);
  EXPECT_EQ(Pixel(parent_, ox, oy), GetSysColor(COLOR_3DDKSHADOW));
  SendMessageW(b, BM_SETSTATE, FALSE, 0);

  // The default push button: black frame; with the focus, a dotted focus
  // rectangle four pixels in.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  SendMessageW(b, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_EQ(DWORD(GetWindowLongW(b, GWL_STYLE)) & (WS_CHILD | BS_TYPEMASK),
            WS_CHILD | BS_DEFPUSHBUTTON);
  EXPECT_EQ(SendMessageW(b, WM_GETDLGCODE, 0, 0),
            DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  UpdateWindow(b);
  EXPECT_EQ(Pixel(parent_, ox, oy), RGB(0, 0, 0));
  int dotted = 0;
  for (int x = 4; x < 76; ++x) dotted += Pixel(parent_, ox + x, oy + 4) != face;
  EXPECT_EQ(dotted, 0);
  SetFocus(b);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), BST_FOCUS);
  UpdateWindow(b);
  for (int x = 4; x < 76; ++x) dotted += Pixel(parent_, ox + x, oy + 4) != face;
  EXPECT_GT(dotted, 20);
}

TEST_F(ButtonTest, StaticTextIconAndMouse) {
  auto make = [&](DWORD style, const char16_t* text, int x) {
    return CreateWindowExW(0, u"Static", text, WS_CHILD | WS_VISIBLE | style, x,
                           10, 120, 40, parent_, nullptr, nullptr, nullptr);
  };
  HWND left = make(SS_LEFT, u"abc", 10);
  HWND centred = make(SS_CENTER, u"abc", 140);
  HWND icon = make(SS_ICON, u"", 10);
  SendMessageW(icon, STM_SETICON,
               WPARAM(LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_HAND))), 0);
  ShowWindow(icon, SW_HIDE);
  hl().PumpUntilIdle();
  EXPECT_EQ(SendMessageW(left, WM_GETDLGCODE, 0, 0), DLGC_STATIC);

  // The first column holding ink, in the control's own coordinates.
  auto first_ink = [&](HWND s) {
    RECT wr, pr;
    GetWindowRect(s, &wr);
    GetWindowRect(parent_, &pr);
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int x = 0; x < 120; ++x) {
      for (int y = 0; y < 40; ++y) {
        if (Pixel(parent_, wr.left - pr.left + x, wr.top - pr.top + y) != face)
          return x;
      }
    }
    return -1;
  };
  int left_ink = first_ink(left);
  int centred_ink = first_ink(centred);
  EXPECT_GE(left_ink, 0);
  EXPECT_GT(centred_ink, left_ink + 30);

  // An icon static takes the icon's size and shows it.
  RECT ir;
  GetClientRect(icon, &ir);
  EXPECT_EQ(ir.right, 32);
  EXPECT_EQ(ir.bottom, 32);
  ShowWindow(left, SW_HIDE);
  ShowWindow(icon, SW_SHOW);
  hl().PumpUntilIdle();
  EXPECT_GE(first_ink(icon), 0);

  // A click on a static reaches the parent.
  RECT cr;
  GetWindowRect(centred, &cr);
  hl().Click(cr.left + 5, cr.top + 5);
  hl().PumpUntilIdle();
  EXPECT_EQ(parent_presses_, 1);
}

}  // namespace
}  // namespace qs
