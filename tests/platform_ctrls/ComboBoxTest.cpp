/*
 * Drives combo boxes with window messages and simulated mouse and keyboard input, then checks the
 * notifications they send, their selection and text, and the place, size and style of their list.
 * The fixture's hook on the host window records the current combo's notifications, with the
 * dropped state at that moment, and then runs an optional callback that can act from inside the
 * notification. Tests clear these records between steps, so an expected log covers only the step
 * just done. A test that installs its own message hook replaces the recording one.
 */
#include "ComCtlTestSupport.h"
#include "platform/core/Module.h"
#include "platform/ctrls/ComboBox.h"
#include "platform/ctrls/Edit.h"
#include "platform/ctrls/ListBox.h"

namespace qs {
namespace {

// Names instead of numbers make a failed log comparison readable. A code without a case becomes
// "?", which no expected log contains, so an unforeseen notification still fails the test.
const char* CodeName(WORD code) {
  switch (code) {
    case CBN_SELCHANGE:
      return "SELCHANGE";
    case CBN_DBLCLK:
      return "DBLCLK";
    case CBN_SETFOCUS:
      return "SETFOCUS";
    case CBN_KILLFOCUS:
      return "KILLFOCUS";
    case CBN_EDITCHANGE:
      return "EDITCHANGE";
    case CBN_EDITUPDATE:
      return "EDITUPDATE";
    case CBN_DROPDOWN:
      return "DROPDOWN";
    case CBN_CLOSEUP:
      return "CLOSEUP";
    case CBN_SELENDOK:
      return "SELENDOK";
    case CBN_SELENDCANCEL:
      return "SELENDCANCEL";
    default:
      return "?";
  }
}

using Log = std::vector<std::string>;

// Holds one combo at a time. cbn_ and dropped_at_ grow together, one entry each per recorded
// notification, so index i in both means the same event until a test clears just one of them.
class ComboBoxTest : public HostTest {
 protected:
  ComboBoxTest() {
    on_message_ = [this](UINT m, WPARAM w, LPARAM l) -> std::optional<LRESULT> {
      // The sender must equal combo_, which is stored only after the creating call returns. What a
      // combo sends while it is being created is therefore not recorded, nor is anything from
      // other children.
      if (m == WM_COMMAND && HWND(l) == combo_) {
        WORD code = HIWORD(w);
        // Focus changes are answered but left out of the log. Clicks and closings move the focus
        // as well, and the expected sequences would otherwise have to list those codes too.
        if (code == CBN_SETFOCUS || code == CBN_KILLFOCUS) return 0;
        cbn_.push_back(CodeName(code));
        // The dropped state as each notification sees it.
        dropped_at_.push_back(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) !=
                              0);
        // The callback runs last because it may destroy the combo: by then the code is logged and
        // the dropped state has been asked of a live window.
        if (on_cbn_) on_cbn_(code);
        return 0;
      }
      // No answer here lets the host go on to its own handling, such as passing WM_DRAWITEM to
      // on_draw_.
      return std::nullopt;
    };
  }

  // Makes the current combo with items "item a", "item b" and so on; the letters run on past z, so
  // 30 items end in '~'. For the drop-down kinds the height is that of the dropped control, not of
  // the field. An owner-drawn combo without strings needs a count of 0, since it would keep the
  // bare pointer to text that dies with each turn of the loop.
  HWND Combo(DWORD style, int count = 5, int height = 200) {
    combo_ = Child(u"ComboBox", style | WS_VSCROLL, 20, 20, 150, height);
    for (int i = 0; i < count; ++i) {
      std::u16string text = u"item " + std::u16string(1, char16_t(u'a' + i));
      SendMessageW(combo_, CB_ADDSTRING, 0, LPARAM(text.c_str()));
    }
    hl().PumpUntilIdle();
    return combo_;
  }

  // Asks anew each time, because every combo has a list of its own and tests replace combo_. It
  // needs a live combo, so a test that destroys one takes the list's handle beforehand.
  HWND List() {
    COMBOBOXINFO info;
    GetComboBoxInfo(combo_, &info);
    return info.hwndList;
  }

  // Screen point of a list item's middle.
  POINT ItemPoint(int i) {
    // The list answers in its own client coordinates, while the simulated mouse takes screen
    // points, hence the conversion. The item has to be scrolled into view for a click there to
    // reach it.
    RECT r{};
    SendMessageW(List(), LB_GETITEMRECT, WPARAM(i), LPARAM(&r));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(List(), &pt);
    return pt;
  }

  void ClickCombo() {
    RECT r;
    GetWindowRect(combo_, &r);
    // Eight pixels in from the right edge, at half height, falls on the drop button. The same
    // click opens a closed list and closes an open one.
    hl().Click(r.right - 8, (r.top + r.bottom) / 2);
    hl().PumpUntilIdle();
  }

  std::u16string Text() {
    char16_t text[64] = {};
    GetWindowTextW(combo_, text, 64);
    return text;
  }

  HWND combo_ = nullptr;
  Log cbn_;
  std::vector<bool> dropped_at_;
  std::function<void(WORD)> on_cbn_;
};

TEST_F(ComboBoxTest, DropDownListChosenByMouse) {
  Combo(CBS_DROPDOWNLIST);
  COMBOBOXINFO info;
  ASSERT_TRUE(GetComboBoxInfo(combo_, &info));
  // Callers that look it up by name find the same call.
  EXPECT_EQ(GetProcAddress(GetModuleHandleW(u"user32.dll"), "GetComboBoxInfo"),
            reinterpret_cast<FARPROC>(&GetComboBoxInfo));
  // The list exists from creation, hidden, a pop-up of its own class.
  ASSERT_TRUE(IsWindow(info.hwndList));
  EXPECT_EQ(info.hwndItem, combo_);  // no edit child
  EXPECT_EQ(GetWindow(combo_, GW_CHILD), nullptr);
  char16_t cls[32];
  GetClassNameW(info.hwndList, cls, 32);
  EXPECT_EQ(std::u16string(cls), u"ComboLBox");
  EXPECT_TRUE(GetWindowLongW(info.hwndList, GWL_STYLE) & WS_POPUP);
  EXPECT_FALSE(IsWindowVisible(info.hwndList));
  EXPECT_EQ(info.stateButton, 0u);
  // One field tall; the height asked for is the dropped control's.
  RECT wr, dr;
  GetWindowRect(combo_, &wr);
  EXPECT_LT(wr.bottom - wr.top, 30);
  SendMessageW(combo_, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&dr));
  EXPECT_EQ(dr.bottom - dr.top, 200);

  ClickCombo();
  EXPECT_EQ(cbn_, Log{"DROPDOWN"});
  // The combo already counts as dropped when it announces DROPDOWN.
  EXPECT_EQ(dropped_at_, std::vector<bool>{true});
  EXPECT_TRUE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_TRUE(IsWindowVisible(List()));
  // The capture brings presses outside the list to it as well, which is how it can notice them and
  // close.
  EXPECT_EQ(GetCapture(), List());
  RECT lr;
  GetWindowRect(List(), &lr);
  EXPECT_EQ(lr.top, wr.bottom);
  EXPECT_EQ(lr.left, wr.left);
  GetComboBoxInfo(combo_, &info);
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_PRESSED);

  cbn_.clear();
  dropped_at_.clear();
  POINT pt = ItemPoint(2);
  hl().Click(pt.x, pt.y);
  hl().PumpUntilIdle();
  EXPECT_EQ(cbn_, (Log{"SELCHANGE", "SELENDOK", "CLOSEUP"}));
  // The choice is announced while the list is still open, and CLOSEUP comes once it has closed:
  // true, true, false. A parent that asks for the state inside these notifications depends on this
  // order.
  EXPECT_EQ(dropped_at_, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(), u"item c");
  EXPECT_FALSE(IsWindowVisible(List()));
  EXPECT_EQ(GetCapture(), nullptr);
}

// Each round builds a new combo with item 1 chosen, opens it, hovers over item 3 and closes it in
// one of the ways. The selection has to be 1 again afterwards, and SELENDCANCEL has to come before
// CLOSEUP.
TEST_F(ComboBoxTest, EveryWayOfClosingWithoutAChoiceCancels) {
  struct Case {
    const char* what;
    std::function<void()> close;
  };
  const Case cases[] = {
      {"Escape", [this] { Key(VK_ESCAPE); }},
      {"press outside",
       [this] {
         // The host is 400 by 300 at the origin, so this is the point 380, 280, clear of both the
         // combo and its dropped list.
         RECT r;
         GetWindowRect(host_, &r);
         hl().Click(r.right - 20, r.bottom - 20);
       }},
      {"press on the button again", [this] { ClickCombo(); }},
      {"CB_SHOWDROPDOWN FALSE",
       [this] { SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0); }},
      {"focus elsewhere",
       [this] {
         HWND other = Child(u"Edit", 0, 200, 200, 50, 20, 9);
         SetFocus(other);
       }},
  };
  for (const Case& c : cases) {
    Combo(CBS_DROPDOWN);
    SendMessageW(combo_, CB_SETCURSEL, 1, 0);
    EXPECT_TRUE(cbn_.empty()) << "CB_SETCURSEL says nothing";
    SetFocus(combo_);
    EXPECT_EQ(GetFocus(), GetWindow(combo_, GW_CHILD));  // the edit
    SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
    EXPECT_EQ(cbn_, Log{"DROPDOWN"}) << c.what;
    // The pointer passes over another item: only a hover.
    POINT pt = ItemPoint(3);
    hl().MouseMove(pt.x, pt.y);
    hl().PumpUntilIdle();
    // The hover moves the list's own current item to 3. Without this check, the later test for 1
    // would also pass if the pointer had never reached the list.
    EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), 3);
    cbn_.clear();
    c.close();
    hl().PumpUntilIdle();
    EXPECT_EQ(cbn_, (Log{"SELENDCANCEL", "CLOSEUP"})) << c.what;
    EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 1) << c.what;
    EXPECT_EQ(Text(), u"item b") << c.what;
    EXPECT_FALSE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0)) << c.what;
    EXPECT_FALSE(IsWindowVisible(List())) << c.what;
    // Only the list has to let go of the capture; whether another window holds it is left open.
    EXPECT_NE(GetCapture(), List()) << c.what;
    cbn_.clear();
    DestroyWindow(combo_);
    EXPECT_TRUE(cbn_.empty()) << c.what;
  }
}

// The steps form one chain: each starts from the selection, text and dropped state the one before
// left behind. A step put in or taken out changes what the later rows must expect.
TEST_F(ComboBoxTest, KeyboardOfTheEditAndTheList) {
  Combo(CBS_DROPDOWN);
  HWND edit = GetWindow(combo_, GW_CHILD);
  char16_t cls[16];
  GetClassNameW(edit, cls, 16);
  EXPECT_EQ(std::u16string(cls), u"Edit");
  EXPECT_EQ(GetDlgCtrlID(edit), kComboEditId);
  SetFocus(combo_);
  hl().PumpUntilIdle();
  struct Step {
    const char* what;
    std::function<void()> act;
    Log cbn;
    int sel;
    bool dropped;
    std::u16string text;
  };
  // Nothing is selected at first, so the first Down goes from -1 to 0. Enter and Alt+Up both
  // accept the current item of an open list. Typing replaces the whole text, giving "x" and not
  // "item ex", and drops the selection to -1 because the text no longer comes from the list.
  const Step steps[] = {
      {"Down", [&] { Key(VK_DOWN); }, {"SELCHANGE"}, 0, false, u"item a"},
      {"Down", [&] { Key(VK_DOWN); }, {"SELCHANGE"}, 1, false, u"item b"},
      {"Up", [&] { Key(VK_UP); }, {"SELCHANGE"}, 0, false, u"item a"},
      {"Up at the top", [&] { Key(VK_UP); }, {}, 0, false, u"item a"},
      {"F4 opens", [&] { Key(VK_F4); }, {"DROPDOWN"}, 0, true, u"item a"},
      {"Down in the open list",
       [&] { Key(VK_DOWN); },
       {"SELCHANGE"},
       1,
       true,
       u"item b"},
      {"End", [&] { Key(VK_END); }, {"SELCHANGE"}, 4, true, u"item e"},
      {"Enter chooses",
       [&] { Key(VK_RETURN); },
       {"SELENDOK", "CLOSEUP"},
       4,
       false,
       u"item e"},
      {"Alt+Down opens",
       [&] { Key(VK_DOWN, VK_MENU); },
       {"DROPDOWN"},
       4,
       true,
       u"item e"},
      {"Alt+Up closes",
       [&] { Key(VK_UP, VK_MENU); },
       {"SELENDOK", "CLOSEUP"},
       4,
       false,
       u"item e"},
      {"typing",
       [&] { hl().Type(u"x"); },
       {"EDITUPDATE", "EDITCHANGE"},
       -1,
       false,
       u"x"},
      {"CB_SETCURSEL writes the edit silently",
       [&] { SendMessageW(combo_, CB_SETCURSEL, 2, 0); },
       {},
       2,
       false,
       u"item c"},
  };
  for (const Step& st : steps) {
    cbn_.clear();
    st.act();
    hl().PumpUntilIdle();
    EXPECT_EQ(cbn_, st.cbn) << st.what;
    EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), st.sel) << st.what;
    EXPECT_EQ(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0) != 0, st.dropped)
        << st.what;
    EXPECT_EQ(Text(), st.text) << st.what;
  }
  // Opening, moving through and closing the list must leave the focus in the edit, or the keys of
  // the later steps would go elsewhere.
  EXPECT_EQ(GetFocus(), edit);
}

TEST_F(ComboBoxTest, ParentSizesTheListAtDropDownAndItsScrollBarKeepsItOpen) {
  Combo(CBS_DROPDOWNLIST, 30);
  RECT wr;
  GetWindowRect(combo_, &wr);
  int field = wr.bottom - wr.top;
  int item = int(SendMessageW(combo_, CB_GETITEMHEIGHT, 0, 0));
  // As a framework does: the dropped control sized for six items.
  on_cbn_ = [&](WORD code) {
    // The resize happens inside the notification, before the list is shown, so it must take effect
    // in this same drop. The combo itself stays one field tall; the list gets the rest, six items
    // and 2 pixels of border, or 86 for items 14 tall.
    if (code == CBN_DROPDOWN)
      SetWindowPos(combo_, nullptr, 0, 0, 150, field + 6 * item + 2,
                   SWP_NOMOVE | SWP_NOZORDER);
  };
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  GetWindowRect(combo_, &wr);
  EXPECT_EQ(wr.bottom - wr.top, field);
  RECT lr;
  GetWindowRect(List(), &lr);
  EXPECT_EQ(lr.bottom - lr.top, 6 * item + 2);

  // A press on the list's down arrow scrolls it; the list keeps the capture
  // and stays dropped.
  SCROLLBARINFO sbi;
  sbi.cbSize = sizeof sbi;
  ASSERT_TRUE(GetScrollBarInfo(List(), OBJID_VSCROLL, &sbi));
  POINT arrow{(sbi.rcScrollBar.left + sbi.rcScrollBar.right) / 2,
              sbi.rcScrollBar.bottom - 3};
  hl().MouseMove(arrow.x, arrow.y);
  hl().MouseDown();
  hl().MouseUp(0, 60);
  hl().PumpUntilIdle();
  EXPECT_GT(SendMessageW(List(), LB_GETTOPINDEX, 0, 0), 0);
  EXPECT_TRUE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), List());
  // A thumb position sent from outside scrolls it too.
  SendMessageW(List(), WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 10), 0);
  // With 30 items and six in view the top index can go up to 24, so 10 is reached exactly and not
  // cut short.
  EXPECT_EQ(SendMessageW(List(), LB_GETTOPINDEX, 0, 0), 10);
  EXPECT_TRUE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
}

TEST_F(ComboBoxTest, OwnerDrawnItemsAndColoursGoToTheComboParent) {
  Combo(CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 0);
  // Without CBS_HASSTRINGS the value passed in the string's place is kept as the item's data and
  // never read as a pointer, so plain numbers will do.
  for (ULONG_PTR data : {0x51u, 0x52u, 0x53u})
    SendMessageW(combo_, CB_ADDSTRING, 0, LPARAM(data));
  EXPECT_EQ(SendMessageW(combo_, CB_GETITEMDATA, 1, 0), 0x52);
  HBRUSH green = CreateSolidBrush(RGB(0, 200, 0));
  std::vector<UINT> colour_asks;
  // This takes the place of the fixture's hook, so cbn_ stays empty in this test. Messages other
  // than the two colour requests go on to the host, which hands the draw requests to on_draw_.
  on_message_ = [&](UINT m, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (m == WM_CTLCOLORLISTBOX || m == WM_CTLCOLOREDIT) {
      colour_asks.push_back(m);
      return LRESULT(green);
    }
    return std::nullopt;
  };
  std::vector<DRAWITEMSTRUCT> drawn;
  // The record is valid only while the message is handled, so it is copied. Nothing is painted
  // here.
  on_draw_ = [&](DRAWITEMSTRUCT* dis) { drawn.push_back(*dis); };
  SendMessageW(combo_, CB_SETCURSEL, 1, 0);
  hl().PumpUntilIdle();
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(drawn.back().CtlType, UINT(ODT_COMBOBOX));
  EXPECT_EQ(drawn.back().hwndItem, combo_);
  EXPECT_EQ(drawn.back().itemID, 1u);
  EXPECT_EQ(drawn.back().itemData, 0x52u);
  // This flag tells the draw of the closed field from the draw of a list item; the filter further
  // down relies on it.
  EXPECT_TRUE(drawn.back().itemState & ODS_COMBOBOXEDIT);

  drawn.clear();
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  hl().PumpUntilIdle();
  // The three list items (the field may be drawn again too).
  std::erase_if(drawn, [](const DRAWITEMSTRUCT& d) {
    return (d.itemState & ODS_COMBOBOXEDIT) != 0;
  });
  ASSERT_EQ(drawn.size(), 3u);
  for (const DRAWITEMSTRUCT& d : drawn) {
    EXPECT_EQ(d.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(d.CtlID, 7u);
    EXPECT_EQ(d.hwndItem, combo_);
  }
  // Index 1 stands for item 1 only because the list draws its items from the top down.
  EXPECT_TRUE(drawn[1].itemState & ODS_SELECTED);
  EXPECT_NE(
      std::find(colour_asks.begin(), colour_asks.end(), WM_CTLCOLORLISTBOX),
      colour_asks.end());
  // The list's background is the parent's brush.
  RECT lr;
  GetWindowRect(List(), &lr);
  // As on_draw_ paints nothing, the background shows through even where an item lies.
  EXPECT_EQ(Pixel(List(), 5, lr.bottom - lr.top - 5), RGB(0, 200, 0));
  // The hook goes before the brush does, so no later colour request is answered with a deleted
  // handle.
  on_message_ = nullptr;
  DeleteObject(green);
}

TEST_F(ComboBoxTest, SimpleComboHasAChildListAlwaysShown) {
  Combo(CBS_SIMPLE, 5, 150);
  HWND list = List();
  EXPECT_TRUE(GetWindowLongW(list, GWL_STYLE) & WS_CHILD);
  EXPECT_EQ(GetParent(list), combo_);
  EXPECT_TRUE(IsWindowVisible(list));
  RECT wr;
  GetWindowRect(combo_, &wr);
  EXPECT_EQ(wr.bottom - wr.top, 150);  // keeps its height
  COMBOBOXINFO info;
  GetComboBoxInfo(combo_, &info);
  // There is no button to press, so its state is reported as invisible. With nothing to close
  // either, the click below gives SELCHANGE alone.
  EXPECT_EQ(info.stateButton, STATE_SYSTEM_INVISIBLE);
  POINT pt = ItemPoint(3);
  hl().Click(pt.x, pt.y);
  hl().PumpUntilIdle();
  EXPECT_EQ(cbn_, Log{"SELCHANGE"});
  EXPECT_EQ(Text(), u"item d");
  // The return value of CB_SHOWDROPDOWN is left free. The check fails only if the call reports
  // success and the combo then counts as dropped.
  EXPECT_FALSE(SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0) &&
               SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
}

// The parent may destroy the combo from any of these notifications, while the combo's own code is
// still waiting for the send to return. That code must then stop without using the window, and the
// list and the capture must be gone too.
TEST_F(ComboBoxTest, FreedInsideItsOwnNotifications) {
  for (WORD when : {CBN_DROPDOWN, CBN_SELCHANGE, CBN_SELENDOK}) {
    Combo(CBS_DROPDOWNLIST);
    HWND list = List();
    on_cbn_ = [&](WORD code) {
      if (code == when) DestroyWindow(combo_);
    };
    ClickCombo();
    // Destroyed at DROPDOWN, the combo is gone after the first click. For the other two codes it
    // is still open here and needs the click on an item to reach them.
    if (IsWindow(combo_)) {
      POINT pt = ItemPoint(2);
      hl().Click(pt.x, pt.y);
      hl().PumpUntilIdle();
    }
    EXPECT_FALSE(IsWindow(combo_)) << CodeName(when);
    EXPECT_FALSE(IsWindow(list)) << CodeName(when);
    EXPECT_EQ(GetCapture(), nullptr);
    // The callback refers to the loop's own variable, so it is dropped before the next round.
    on_cbn_ = nullptr;
    cbn_.clear();
  }
}

// The dropped rectangle follows the dropped width and the height a move
// asks for; focus selects the field's text.
TEST_F(ComboBoxTest, DroppedRectangleAndFocus) {
  Combo(CBS_DROPDOWN);
  EXPECT_EQ(SendMessageW(combo_, CB_SETDROPPEDWIDTH, 300, 0), 300);
  RECT r;
  SendMessageW(combo_, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&r));
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 200);
  MoveWindow(combo_, 20, 20, 180, 250, TRUE);
  SendMessageW(combo_, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&r));
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_EQ(r.bottom - r.top, 250);
  // Less than the control is the control's width.
  EXPECT_EQ(SendMessageW(combo_, CB_SETDROPPEDWIDTH, 10, 0), 180);
  SendMessageW(combo_, CB_GETDROPPEDCONTROLRECT, 0, LPARAM(&r));
  EXPECT_EQ(r.right - r.left, 180);

  SetWindowTextW(combo_, u"hello");
  // Puts the caret at 2 with nothing selected, so the range 0 to 5 found later can only come from
  // regaining the focus.
  SendMessageW(combo_, CB_SETEDITSEL, 0, MAKELPARAM(2, 2));
  // The focus has to leave first, since setting it where it already is would change nothing.
  SetFocus(nullptr);
  SetFocus(combo_);
  DWORD start = 1, end = 1;
  SendMessageW(combo_, CB_GETEDITSEL, WPARAM(&start), LPARAM(&end));
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 5u);
}

// What callers read back of the list's style, before, while and after it
// drops: a combo's list that notifies, holds strings unless its owner draws
// data alone, and of a drop-down kind a tool window made topmost to drop.
TEST_F(ComboBoxTest, TheListReportsItsStyleBits) {
  constexpr DWORD kBase =
      WS_CLIPSIBLINGS | WS_BORDER | LBS_COMBOBOX | LBS_NOTIFY;
  struct Case {
    DWORD combo;
    DWORD list;
  } cases[] = {
      {CBS_SIMPLE, kBase | WS_CHILD | WS_VISIBLE | LBS_HASSTRINGS},
      {CBS_DROPDOWN, kBase | WS_POPUP | LBS_HASSTRINGS},
      {CBS_DROPDOWNLIST | CBS_SORT,
       kBase | WS_POPUP | LBS_HASSTRINGS | LBS_SORT},
      {CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
       kBase | WS_POPUP | LBS_OWNERDRAWFIXED},
      {CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS,
       kBase | WS_POPUP | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.combo);
    // Made directly, because Combo() adds WS_VSCROLL, a bit the expected list styles do not have.
    combo_ = Child(u"ComboBox", c.combo, 20, 20, 150, 120);
    SendMessageW(combo_, CB_ADDSTRING, 0, LPARAM(u"one"));
    HWND list = List();
    // The low two bits hold the kind: 1 simple, 2 drop-down, 3 drop-down list. Flags such as
    // CBS_SORT lie above them and are masked off.
    bool drops = (c.combo & 3) != CBS_SIMPLE;
    DWORD ex = drops ? WS_EX_TOOLWINDOW : 0;
    EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_STYLE)), c.list);
    EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_EXSTYLE)), ex);
    SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
    if (drops) {
      EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_STYLE)), c.list | WS_VISIBLE);
      // The bit stays in ex for the check after closing: once dropped, the list remains topmost
      // even when hidden.
      ex |= WS_EX_TOPMOST;
    }
    EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_EXSTYLE)), ex);
    SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
    EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_STYLE)), c.list);
    EXPECT_EQ(DWORD(GetWindowLongW(list, GWL_EXSTYLE)), ex);
    DestroyWindow(combo_);
  }
}

// The dropped list is as tall as the combo was made, less the field, in
// whole items; items that need less get just their height.
TEST_F(ComboBoxTest, TheDroppedListFitsItsItemsWithinTheCreationHeight) {
  struct Case {
    int count;
    int height;  // of the combo as made
    DWORD style;
  } cases[] = {{3, 200, 0},
               {30, 200, 0},
               {1, 200, 0},
               {0, 200, 0},
               {30, 120, 0},
               {2, 30, 0},
               {30, 200, CBS_NOINTEGRALHEIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " items, " +
                 std::to_string(c.height) + " tall");
    Combo(CBS_DROPDOWNLIST | c.style, c.count, c.height);
    // A new item height for the list's items counts from the next drop.
    SendMessageW(combo_, CB_SETITEMHEIGHT, 0, 14);
    EXPECT_EQ(SendMessageW(combo_, CB_GETITEMHEIGHT, 0, 0), 14);
    RECT wr, lr, lc;
    GetWindowRect(combo_, &wr);
    int border = 2 * GetSystemMetrics(SM_CYBORDER);
    // With a field 24 tall and borders of 1, a height of 200 leaves 174. Whole items of 14 make
    // that 168, twelve of them, while CBS_NOINTEGRALHEIGHT keeps 174.
    int room = c.height - (wr.bottom - wr.top) - border;
    int want = c.style & CBS_NOINTEGRALHEIGHT ? room : room / 14 * 14;
    // One item is the least: a height of 30 leaves only 4 in the same example, which rounds down
    // to 0 and is raised to 14.
    want = std::max(want, 14);
    // Three items need just 42. An empty list skips this limit, which would make it 0, and keeps
    // the full room.
    if (c.count) want = std::min(want, c.count * 14);
    SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
    GetWindowRect(List(), &lr);
    GetClientRect(List(), &lc);
    EXPECT_EQ(lc.bottom, want);
    EXPECT_EQ(lr.bottom - lr.top, want + border);
    SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
    DestroyWindow(combo_);
  }
}

// Owner-drawn combos ask their parent for heights: the field as item -1,
// items of one height once as item 0, items of their own heights each as
// it comes, with its data. The answers are the heights the combo reports,
// lays out and drops with.
TEST_F(ComboBoxTest, OwnerDrawnHeightsAreTheParentsAnswers) {
  std::vector<MEASUREITEMSTRUCT> asked;
  // Set before the combo exists, because the first questions arrive while it is being created.
  // Each is copied before it is answered, so asked holds what the combo sent.
  on_message_ = [&](UINT m, WPARAM, LPARAM l) -> std::optional<LRESULT> {
    if (m != WM_MEASUREITEM) return std::nullopt;
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    asked.push_back(*mis);
    // The field gets 24 and an item 12 plus its data: 12 for the fixed kind, asked before there is
    // any data, then 15 and 17 for the data 3 and 5.
    mis->itemHeight = mis->itemID == UINT(-1) ? 24 : 12 + UINT(mis->itemData);
    return TRUE;
  };
  combo_ = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED, 20, 20,
                 150, 200);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].itemID, UINT(-1));
  EXPECT_EQ(asked[1].itemID, 0u);
  for (const MEASUREITEMSTRUCT& a : asked) {
    EXPECT_EQ(a.CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(a.CtlID, 7u);
  }
  EXPECT_EQ(SendMessageW(combo_, CB_GETITEMHEIGHT, WPARAM(-1), 0), 24);
  EXPECT_EQ(SendMessageW(combo_, CB_GETITEMHEIGHT, 0, 0), 12);
  RECT cr;
  GetClientRect(combo_, &cr);
  EXPECT_EQ(cr.bottom, 24 + 6);
  asked.clear();
  for (LPARAM data : {3, 5}) SendMessageW(combo_, CB_ADDSTRING, 0, data);
  // Items of one height were settled at creation, so adding more must not ask again.
  EXPECT_TRUE(asked.empty());
  DestroyWindow(combo_);

  combo_ = Child(u"ComboBox", CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE, 20, 20,
                 150, 200);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].itemID, UINT(-1));
  asked.clear();
  for (LPARAM data : {3, 5}) SendMessageW(combo_, CB_ADDSTRING, 0, data);
  ASSERT_EQ(asked.size(), 2u);
  for (UINT i = 0; i < 2; ++i) {
    EXPECT_EQ(asked[i].CtlType, UINT(ODT_COMBOBOX));
    EXPECT_EQ(asked[i].itemID, i);
    EXPECT_EQ(asked[i].itemData, i ? 5u : 3u);
  }
  EXPECT_EQ(SendMessageW(combo_, CB_GETITEMHEIGHT, 1, 0), 17);
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  RECT lc;
  GetClientRect(List(), &lc);
  // Both items together need 32, far less than the 200 asked for, so the list shrinks to fit them.
  EXPECT_EQ(lc.bottom, 15 + 17);
  SendMessageW(combo_, CB_SHOWDROPDOWN, FALSE, 0);
  // The hook refers to a local of this test, while the host window outlives the test's body.
  on_message_ = nullptr;
}

// The mouse as a user drives it: a press on the button drops the list and a
// drag onto an item, released there, chooses it; the dropped list tracks
// the pointer; a press outside closes it.
TEST_F(ComboBoxTest, PressDragReleaseAndHotTracking) {
  Combo(CBS_DROPDOWN);
  RECT wr;
  GetWindowRect(combo_, &wr);
  hl().MouseMove(wr.right - 8, (wr.top + wr.bottom) / 2);
  // The button stays down through all the moves below until MouseUp, making this one drag and not
  // a series of clicks.
  hl().MouseDown();
  hl().PumpUntilIdle();
  EXPECT_TRUE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
  // Going down and then back up shows that the current item follows the pointer both ways. The
  // combo's own selection stays at -1 until the release.
  for (int i : {1, 3, 2}) {
    POINT pt = ItemPoint(i);
    hl().MouseMove(pt.x, pt.y);
    hl().PumpUntilIdle();
    EXPECT_EQ(SendMessageW(List(), LB_GETCURSEL, 0, 0), i);
    EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), -1);  // a hover only
  }
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_FALSE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(SendMessageW(combo_, CB_GETCURSEL, 0, 0), 2);
  EXPECT_EQ(Text(), u"item c");
  // The log covers the whole drag: three items were passed over, yet only the one under the
  // release gives a SELCHANGE.
  EXPECT_EQ(cbn_, (Log{"DROPDOWN", "SELCHANGE", "SELENDOK", "CLOSEUP"}));

  // A press on another control closes the list.
  HWND other = Child(u"Edit", 0, 250, 200, 60, 30, 9);
  SendMessageW(combo_, CB_SHOWDROPDOWN, TRUE, 0);
  RECT br;
  GetWindowRect(other, &br);
  hl().Click(br.left + 5, br.top + 5);
  hl().PumpUntilIdle();
  EXPECT_FALSE(SendMessageW(combo_, CB_GETDROPPEDSTATE, 0, 0));
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
}  // namespace qs
