/*
 * Checks the button and static controls by sending them messages and simulated input, then looking
 * at what their parent window heard and which pixels were drawn. The fixture's parent logs
 * commands, draw requests and mouse presses, while a wrapper around each button's procedure notes
 * the message in progress and logs check changes into the same list as the commands, so their
 * order can be compared. Input goes through hl() and has to be pumped until idle before results
 * are read. Tests clear the logs before an action, since creation and earlier steps leave entries
 * behind.
 */
#include "platform/ctrls/Button.h"
#include "platform/ctrls/Static.h"
#include "CtrlsTestSupport.h"

namespace qs {
namespace {

// Each WM_COMMAND is logged twice: clicks_ keeps the id, the code and the button message it came
// from, while events_ keeps text that can be compared in order with the BM_SETCHECK entries.
class ButtonTest : public CtrlsTest {
 protected:
  ButtonTest() {
    RegisterClass(
        u"Parent", 0,
        [this](HWND h, UINT m, WPARAM w, LPARAM l) {
          // The low word of w is the button's id, the high word the notification code, and l the
          // button's window.
          if (m == WM_COMMAND) {
            clicks_.push_back({LOWORD(w), HIWORD(w), in_button_message_});
            events_.push_back("cmd " + std::to_string(LOWORD(w)) + " " +
                              std::to_string(HIWORD(w)));
            // The button's own procedure is still on the stack here, so the button dies in the
            // middle of handling its click.
            if (destroy_on_command_) DestroyWindow(HWND(l));
          }
          if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            // The structure is copied because the pointer is good only during this message. The
            // device context in the copy must not be used later; the tests read only the plain
            // fields.
            drawn_.push_back(*dis);
            // This fill is the mark by which a test recognises the parent's drawing on the screen.
            // TRUE then reports the item as drawn.
            FillRect(dis->hDC, &dis->rcItem, GetSysColorBrush(COLOR_HIGHLIGHT));
            return LRESULT(TRUE);
          }
          // Counted and then passed on as usual. A press arrives here only if no child took it,
          // which is how the tests see the mouse pass through a static or a group box.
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
  HWND MakeButton(DWORD style = BS_PUSHBUTTON, int id = 5, int y = 20) {
    HWND b = CreateWindowExW(
        0, u"Button", u"&Go", WS_CHILD | WS_VISIBLE | WS_TABSTOP | style, 20, y,
        80, 30, parent_, reinterpret_cast<HMENU>(uintptr_t(id)), nullptr,
        nullptr);
    // Read before the wrapper goes in, or the wrapper would call itself without end. One member
    // serves several buttons because they are of the same class and share its procedure.
    button_proc_ =
        reinterpret_cast<WNDPROC>(GetWindowLongPtrW(b, GWLP_WNDPROC));
    SetWindowLongPtrW(
        b, GWLP_WNDPROC,
        LONG_PTR(Bound([this](HWND h, UINT m, WPARAM w, LPARAM l) {
          // Messages nest, so the outer one is put back afterwards. In a click on an automatic
          // check box, BM_SETCHECK runs inside WM_LBUTTONUP; once it returns, the value is
          // WM_LBUTTONUP again, and that is what the parent notes when BN_CLICKED comes.
          UINT saved = in_button_message_;
          in_button_message_ = m;
          // Logged before the control handles it, as for example "set 5 1" for checking button 5.
          if (m == BM_SETCHECK) {
            events_.push_back("set " + std::to_string(GetDlgCtrlID(h)) + " " +
                              std::to_string(w));
          }
          // The window may be gone when this returns, so what follows touches only the fixture.
          LRESULT r = CallWindowProcW(button_proc_, h, m, w, l);
          in_button_message_ = saved;
          return r;
        })));
    // Lets the first painting finish, so that a test starts with nothing left to draw.
    hl().PumpUntilIdle();
    return b;
  }

  // Screen point of the button's client point.
  POINT At(HWND b, int x, int y) {
    // The simulated mouse works in screen coordinates, while the tests think in the button's own.
    POINT pt{x, y};
    ClientToScreen(b, &pt);
    return pt;
  }

  // The defaulted comparison lets whole records and vectors of them be compared in one
  // expectation.
  struct Click {
    int id;
    int code;
    UINT during;  // the button's message being handled, 0 for none
    bool operator==(const Click&) const = default;
  };
  std::vector<Click> clicks_;
  std::vector<std::string> events_;  // "set id check", "cmd id code"
  std::vector<DRAWITEMSTRUCT> drawn_;
  bool destroy_on_command_ = false;
  UINT in_button_message_ = 0;
  int parent_presses_ = 0;
  HWND parent_ = nullptr;
  WNDPROC button_proc_ = nullptr;
};

TEST_F(ButtonTest, ClicksOnlyForAPressItSaw) {
  HWND b = MakeButton();
  POINT in = At(b, 40, 15);
  // Outside the 80 x 30 button but still over the parent, whose window is 300 x 200.
  POINT out = At(b, 200, 100);
  struct Case {
    const char* what;
    std::function<void()> act;
    size_t clicks;
  };
  // Each case gives the number of clicks expected. Moving off a pressed button does not cancel the
  // press, only a release outside does, and a release counts only if the press was on the button.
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
    // Space goes to the window with the focus, so the button needs it before the action.
    SetFocus(b);
    c.act();
    hl().PumpUntilIdle();
    ASSERT_EQ(clicks_.size(), c.clicks) << c.what;
    if (c.clicks) {
      // Space clicks when the key comes up, as the mouse does when its button comes up. The
      // std::string makes this a comparison of text, not of pointers.
      UINT during = c.what == std::string("Space") ? WM_KEYUP : WM_LBUTTONUP;
      EXPECT_EQ(clicks_[0], (Click{5, BN_CLICKED, during})) << c.what;
    }
    // However the case ended, the button must be neither drawn as pushed nor still holding the
    // mouse.
    EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0) & BST_PUSHED, 0) << c.what;
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
  }
  // A release sent without a press, as a subclass that swallowed the press
  // passes it on, does not click.
  clicks_.clear();
  // The point lies inside the button, so only the missing press can be the reason for no click.
  SendMessageW(b, WM_LBUTTONUP, 0, MAKELPARAM(10, 10));
  EXPECT_TRUE(clicks_.empty());
  // BM_CLICK clicks an enabled button only.
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(clicks_.size(), 1u);
  EnableWindow(b, FALSE);
  SendMessageW(b, BM_CLICK, 0, 0);
  // Still one: the disabled button ignored the second BM_CLICK.
  EXPECT_EQ(clicks_.size(), 1u);
}

TEST_F(ButtonTest, StateChangesAreDrawnByPaintOnly) {
  HWND b = MakeButton();
  RECT upd;
  // The starting point for the check below: nothing is waiting to be painted, so a later update
  // region comes from the state change.
  EXPECT_FALSE(GetUpdateRect(b, &upd, FALSE));
  RECT wr;
  GetWindowRect(b, &wr);
  RECT pr;
  GetWindowRect(parent_, &pr);
  // Pixel is given positions relative to the parent's window rectangle, frame and caption
  // included, so the offset is the difference of the two window rectangles.
  int ox = wr.left - pr.left, oy = wr.top - pr.top;
  COLORREF top_left = Pixel(parent_, ox, oy);
  EXPECT_EQ(top_left, GetSysColor(COLOR_BTNHIGHLIGHT));
  // The last pixel of the 80 x 30 button, in its bottom right corner.
  EXPECT_EQ(Pixel(parent_, ox + 79, oy + 29), GetSysColor(COLOR_3DDKSHADOW));

  SendMessageW(b, BM_SETSTATE, TRUE, 0);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), BST_PUSHED);
  EXPECT_TRUE(GetUpdateRect(b, &upd, FALSE));
  EXPECT_EQ(Pixel(parent_, ox, oy), top_left);  // not drawn yet
  UpdateWindow(b);
  // Pressed, the edge is turned round: the top left corner now has the dark colour that the bottom
  // right one had.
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
  // Row 4 from column 4 to column 75 is where the focus rectangle's top edge would run in a button
  // 80 wide. Without the focus all of it has the face colour.
  for (int x = 4; x < 76; ++x) dotted += Pixel(parent_, ox + x, oy + 4) != face;
  EXPECT_EQ(dotted, 0);
  SetFocus(b);
  EXPECT_EQ(SendMessageW(b, BM_GETSTATE, 0, 0), BST_FOCUS);
  UpdateWindow(b);
  for (int x = 4; x < 76; ++x) dotted += Pixel(parent_, ox + x, oy + 4) != face;
  // A dotted line colours about every second of the 72 pixels, so some 36 are expected and 20
  // leaves room.
  EXPECT_GT(dotted, 20);
}

TEST_F(ButtonTest, StaticTextIconAndMouse) {
  // Every static is made 120 x 40. The left text and the icon share the same place, so one of them
  // has to be hidden while the other is measured.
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
    // Column by column, so the first hit is the leftmost ink. -1 means that the whole area has the
    // face colour.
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
  // Centring puts the text at half the width left over, so a short text in 120 pixels starts well
  // over 30 further right.
  EXPECT_GT(centred_ink, left_ink + 30);

  // An icon static takes the icon's size and shows it.
  RECT ir;
  GetClientRect(icon, &ir);
  // It was created 120 x 40, so the control has shrunk itself to the icon.
  EXPECT_EQ(ir.right, 32);
  EXPECT_EQ(ir.bottom, 32);
  // The scan still covers 120 x 40, more than the icon's 32 x 32, so the text beneath would be
  // taken for the icon's ink.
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

// Clicks on the checking kinds: the automatic ones check themselves through
// BM_SETCHECK before the parent hears BN_CLICKED.
TEST_F(ButtonTest, CheckKindsCheckThemselvesBeforeTheClick) {
  struct Case {
    DWORD style;
    std::vector<LRESULT> checks;  // BM_GETCHECK after each click
    bool sets;                    // whether the click sent BM_SETCHECK
  };
  // The automatic kinds step to the next state with each click, and the list ends back at
  // unchecked. The plain kinds only report the click and leave the check to their parent.
  const Case cases[] = {
      {BS_AUTOCHECKBOX, {BST_CHECKED, BST_UNCHECKED}, true},
      {BS_AUTO3STATE, {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED}, true},
      {BS_CHECKBOX, {BST_UNCHECKED}, false},
      {BS_3STATE, {BST_UNCHECKED}, false},
      {BS_RADIOBUTTON, {BST_UNCHECKED}, false},
  };
  for (const Case& c : cases) {
    HWND b = MakeButton(c.style);
    for (LRESULT want : c.checks) {
      events_.clear();
      // Without the pause, two clicks on the same spot could be joined into a double click, which
      // is reported with another code.
      hl().Advance(1000);  // no double click
      hl().Click(At(b, 5, 15).x, At(b, 5, 15).y);
      hl().PumpUntilIdle();
      std::vector<std::string> order;
      // For the first click on an automatic check box the log must read "set 5 1", then "cmd 5 0":
      // by the time the parent hears of the click, the new state can be read.
      if (c.sets) order.push_back("set 5 " + std::to_string(want));
      order.push_back("cmd 5 0");
      EXPECT_EQ(events_, order) << c.style;
      EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0), want) << c.style;
    }
    // Space clicks too.
    LRESULT before = SendMessageW(b, BM_GETCHECK, 0, 0);
    // Nothing here sets the focus, so this also relies on the click before having given it to the
    // button.
    Key(VK_SPACE);
    hl().PumpUntilIdle();
    EXPECT_EQ(SendMessageW(b, BM_GETCHECK, 0, 0) != before, c.sets) << c.style;
    // The next button takes the same place and id, so this one has to go first.
    DestroyWindow(b);
  }
  // The indeterminate state belongs to three-state boxes only.
  HWND two = MakeButton(BS_CHECKBOX);
  SendMessageW(two, BM_SETCHECK, BST_INDETERMINATE, 0);
  // A two-state box takes any value other than unchecked that it cannot show as checked.
  EXPECT_EQ(SendMessageW(two, BM_GETCHECK, 0, 0), BST_CHECKED);
  HWND push = MakeButton(BS_PUSHBUTTON, 6, 60);
  SendMessageW(push, BM_SETCHECK, BST_CHECKED, 0);
  // A push button keeps no check at all.
  EXPECT_EQ(SendMessageW(push, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ButtonTest, AutoRadioButtonsUncheckTheirGroupOnly) {
  // Made in their order: a new child goes below its siblings.
  HWND a = MakeButton(BS_AUTORADIOBUTTON | WS_GROUP, 1, 0);
  HWND b = MakeButton(BS_AUTORADIOBUTTON, 2, 30);
  HWND plain = MakeButton(BS_RADIOBUTTON, 3, 60);
  HWND hidden = MakeButton(BS_AUTORADIOBUTTON | WS_DISABLED, 8, 60);
  ShowWindow(hidden, SW_HIDE);
  SendMessageW(hidden, BM_SETCHECK, BST_CHECKED, 0);
  HWND other = MakeButton(BS_AUTORADIOBUTTON | WS_GROUP, 4, 90);
  // The group is found by walking the siblings in this order, so the test first makes sure of it.
  ASSERT_EQ(GetWindow(a, GW_HWNDNEXT), b);
  SendMessageW(a, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(plain, BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(other, BM_SETCHECK, BST_CHECKED, 0);
  events_.clear();
  SendMessageW(b, BM_CLICK, 0, 0);
  // The clicked button checks itself first, then the automatic ones of its group are cleared in
  // sibling order, hidden and disabled ones included, and only then does the parent hear of it.
  // The plain radio button is passed over and stays checked, as does the one in the other group.
  EXPECT_EQ(events_, (std::vector<std::string>{"set 2 1", "set 1 0", "set 8 0",
                                               "cmd 2 0"}));
  for (auto [h, check] : {std::pair{a, BST_UNCHECKED},
                          {b, BST_CHECKED},
                          {plain, BST_CHECKED},
                          {hidden, BST_UNCHECKED},
                          {other, BST_CHECKED}}) {
    // MakeButton gave every button WS_TABSTOP, so the unchecked ones must have lost it along the
    // way.
    EXPECT_EQ(SendMessageW(h, BM_GETCHECK, 0, 0), check);
    // Tab lands on the checked button of a group.
    EXPECT_EQ(bool(GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP),
              check == BST_CHECKED);
  }
  // A click on a checked one sends nothing more than the click.
  events_.clear();
  SendMessageW(b, BM_CLICK, 0, 0);
  EXPECT_EQ(events_, (std::vector<std::string>{"cmd 2 0"}));
  // A double click is reported as such.
  clicks_.clear();
  // Sent without a release after it: the recorded message shows that the report comes at once, and
  // the mouse must not stay captured.
  SendMessageW(b, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(5, 5));
  EXPECT_EQ(clicks_,
            (std::vector<Click>{{2, BN_DOUBLECLICKED, WM_LBUTTONDBLCLK}}));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(ButtonTest, CheckBoxAndGroupBoxPixels) {
  COLORREF window = GetSysColor(COLOR_WINDOW);
  // Pixels of the parent not in the window colour within a client rectangle
  // of the control.
  auto ink = [&](HWND h, int l, int t, int r, int b) {
    // Counts differing pixels instead of comparing a picture, so the test does not depend on the
    // exact shape of the check mark.
    RECT wr, pr;
    GetWindowRect(h, &wr);
    GetWindowRect(parent_, &pr);
    int n = 0;
    for (int y = t; y < b; ++y)
      for (int x = l; x < r; ++x)
        n += Pixel(parent_, wr.left - pr.left + x, wr.top - pr.top + y) !=
             window;
    return n;
  };
  // The box interior (13 x 13, centred vertically in the 30 high control).
  HWND left_box = MakeButton(BS_AUTOCHECKBOX, 1, 0);
  HWND right_box = MakeButton(BS_AUTOCHECKBOX | BS_LEFTTEXT, 2, 40);
  for (HWND h : {left_box, right_box}) {
    // With BS_LEFTTEXT the box stands at the right edge: 80 - 13 = 67. Vertically it starts at (30
    // - 13) / 2 = 8, so columns 3 to 9 and rows 11 to 17 are a 7 x 7 area within its border.
    int x = h == left_box ? 0 : 67;
    EXPECT_EQ(ink(h, x + 3, 11, x + 10, 18), 0);
    SendMessageW(h, BM_SETCHECK, BST_CHECKED, 0);
    UpdateWindow(h);
    // More than 5 of the 49 pixels must differ, enough to show a mark and not a stray dot.
    EXPECT_GT(ink(h, x + 3, 11, x + 10, 18), 5);
  }

  // A group box: an etched frame below the caption's middle, and the mouse
  // goes through it.
  HWND group = CreateWindowExW(0, u"Button", u"Group",
                               WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 120, 20,
                               150, 100, parent_, nullptr, nullptr, nullptr);
  hl().PumpUntilIdle();
  RECT wr, pr;
  GetWindowRect(group, &wr);
  GetWindowRect(parent_, &pr);
  int ox = wr.left - pr.left, oy = wr.top - pr.top;
  // Halfway down the left side, well clear of the caption: the etched line is a dark column with a
  // light one beside it.
  EXPECT_EQ(Pixel(parent_, ox, oy + 50), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(Pixel(parent_, ox + 1, oy + 50), GetSysColor(COLOR_BTNHIGHLIGHT));
  // Row 1 lies above the frame, which starts lower because the caption straddles it.
  EXPECT_EQ(Pixel(parent_, ox, oy + 1), GetSysColor(COLOR_BTNFACE));
  // This answer sends the hit test on to the window underneath, so the click below counts as a
  // press on the parent and not as a click of the box.
  EXPECT_EQ(SendMessageW(group, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  hl().Click(wr.left + 50, wr.top + 50);
  hl().PumpUntilIdle();
  EXPECT_EQ(parent_presses_, 1);
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(ButtonTest, OwnerDrawnButtonIsDrawnByTheParent) {
  HWND b = MakeButton(BS_OWNERDRAW, 7);
  // The pumping in MakeButton has already brought at least one draw request.
  ASSERT_FALSE(drawn_.empty());
  EXPECT_EQ(drawn_.back().CtlType, ODT_BUTTON);
  EXPECT_EQ(drawn_.back().CtlID, 7u);
  EXPECT_EQ(drawn_.back().itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(drawn_.back().hwndItem, b);
  EXPECT_EQ(drawn_.back().itemState, 0u);
  EXPECT_EQ(drawn_.back().rcItem.right, 80);
  RECT wr, pr;
  GetWindowRect(b, &wr);
  GetWindowRect(parent_, &pr);
  // The middle of the button shows the parent's fill, so the control painted nothing over it.
  EXPECT_EQ(Pixel(parent_, wr.left - pr.left + 40, wr.top - pr.top + 15),
            GetSysColor(COLOR_HIGHLIGHT));
  struct Case {
    std::function<void()> act;
    UINT state;
  };
  // The cases build on each other and must run in this order: the second enables the button again
  // and leaves it pushed, so the third expects the selected and the focus state together.
  const Case cases[] = {
      {[&] { EnableWindow(b, FALSE); }, ODS_DISABLED},
      {[&] {
         EnableWindow(b, TRUE);
         SendMessageW(b, BM_SETSTATE, TRUE, 0);
       },
       ODS_SELECTED},
      {[&] { SetFocus(b); }, ODS_SELECTED | ODS_FOCUS},
  };
  for (const Case& c : cases) {
    drawn_.clear();
    c.act();
    UpdateWindow(b);
    // One request for each case, even for the second with its two changes, since they are merged
    // into a single painting.
    ASSERT_EQ(drawn_.size(), 1u) << c.state;
    EXPECT_EQ(drawn_[0].itemState, c.state);
  }
}

// A parent that destroys the button inside its click leaves nothing behind.
TEST_F(ButtonTest, DestroyedInsideItsOwnClick) {
  // The automatic kinds have more to do within a click than a push button, so each path has to
  // survive losing its window.
  for (DWORD style : {BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON, BS_PUSHBUTTON}) {
    HWND b = MakeButton(style | WS_GROUP);
    destroy_on_command_ = true;
    // The press captures the mouse and the release sends the command that destroys the button.
    // Afterwards the window must be gone and the capture with it.
    hl().Click(At(b, 5, 5).x, At(b, 5, 5).y);
    hl().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(b));
    EXPECT_EQ(GetCapture(), nullptr);
    destroy_on_command_ = false;
  }
}

}  // namespace
}  // namespace qs
