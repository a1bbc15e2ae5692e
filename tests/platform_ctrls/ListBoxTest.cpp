/*
 * Tests the list box control through its LB_ messages, through keyboard and mouse input, and
 * through what its parent sees. The fixture's parent window records WM_COMMAND, WM_DRAWITEM and
 * WM_DELETEITEM into vectors and answers WM_MEASUREITEM with heights the tests can predict.
 * MakeList creates a list inside that parent, and ItemPoint and Selected turn item indices into
 * screen points and selection state back into indices. A test can set on_command_ to act on the
 * list while its notification is still being handled. Lists share one position in the parent, so
 * loops destroy one before making the next.
 */
#include <string>
#include <vector>

#include "CtrlsTestSupport.h"
#include "platform/ctrls/ListBox.h"

namespace qs {
namespace {

// The recording vectors gather for the length of a test; a test that needs an exact count clears
// them first or starts with them empty.
class ListBoxTest : public CtrlsTest {
 protected:
  ListBoxTest() {
    RegisterClass(
        u"Parent", 0,
        [this](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
          // Focus notices are left out because tests call SetFocus themselves, and those entries
          // would upset the counts of selection changes.
          if (m == WM_COMMAND && HIWORD(w) != LBN_SETFOCUS &&
              HIWORD(w) != LBN_KILLFOCUS) {
            HWND list = HWND(l);
            // The selection is read back during the notification, so an entry shows what the
            // parent could see at that moment: "1 cur 2" is LBN_SELCHANGE with item 2 already
            // current.
            events_.push_back(
                std::to_string(HIWORD(w)) + " cur " +
                std::to_string(SendMessageW(list, LB_GETCURSEL, 0, 0)));
            if (on_command_) on_command_(list);
          }
          if (m == WM_MEASUREITEM) {
            auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
            // An itemID of -1 asks for the one height of a fixed list, which gets 20. Items of a
            // variable list get 10, 11, 12 and so on, so a mixed-up index shows as a wrong height.
            mis->itemHeight = mis->itemID == UINT(-1) ? 20 : 10 + mis->itemID;
            return TRUE;
          }
          if (m == WM_DRAWITEM) {
            auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
            // The structure is copied because the tests look at it after the message has returned.
            drawn_.push_back(*dis);
            return TRUE;
          }
          if (m == WM_DELETEITEM) {
            deleted_.push_back(
                reinterpret_cast<DELETEITEMSTRUCT*>(l)->itemData);
            return TRUE;
          }
          return DefWindowProcW(h, m, w, l);
        },
        reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
    parent_ = CreateWindowExW(0, u"Parent", u"parent",
                              WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 300,
                              nullptr, nullptr, nullptr, nullptr);
  }

  // Labels run from "item a" upwards, so 20 items end at "item t". The style argument is added to
  // a visible child with a vertical scroll bar; LBS_NOTIFY has to be passed by tests that expect
  // selection notices.
  HWND MakeList(DWORD style, int items = 0) {
    HWND l = CreateWindowExW(
        0, u"ListBox", u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL | style, 10, 10,
        150, 100, parent_, reinterpret_cast<HMENU>(uintptr_t(9)), nullptr,
        nullptr);
    for (int i = 0; i < items; ++i) {
      std::u16string t = u"item ";
      t += char16_t(u'a' + i);
      SendMessageW(l, LB_ADDSTRING, 0, LPARAM(t.c_str()));
    }
    hl().PumpUntilIdle();
    return l;
  }

  // Screen point in the middle of item i (as shown now).
  POINT ItemPoint(HWND l, int i) {
    RECT r;
    // The rectangle is in the list's client coordinates, hence the conversion to screen
    // coordinates that the simulated mouse takes.
    SendMessageW(l, LB_GETITEMRECT, WPARAM(i), LPARAM(&r));
    POINT pt{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(l, &pt);
    return pt;
  }

  std::vector<int> Selected(HWND l) {
    std::vector<int> out;
    // LB_GETSEL answers a positive number for a selected item and LB_ERR, which is negative, for a
    // failure, so the test is for more than zero. It works for lists of one or several selections.
    for (int i = 0; i < SendMessageW(l, LB_GETCOUNT, 0, 0); ++i)
      if (SendMessageW(l, LB_GETSEL, WPARAM(i), 0) > 0) out.push_back(i);
    return out;
  }

  HWND parent_ = nullptr;
  std::vector<std::string> events_;  // "code cur N" as the parent saw it
  std::vector<DRAWITEMSTRUCT> drawn_;
  std::vector<ULONG_PTR> deleted_;
  std::function<void(HWND)> on_command_;
};

TEST_F(ListBoxTest, StringsSortFindAndErrors) {
  HWND l = MakeList(LBS_SORT | LBS_NOTIFY);
  // Sorting ignores case: Apple, apricot, banana, pear. A comparison by character code would also
  // put Apple first, but the searches below tell the two apart by finding "AP" and "PEAR".
  for (const char16_t* t : {u"pear", u"Apple", u"banana", u"apricot"})
    SendMessageW(l, LB_ADDSTRING, 0, LPARAM(t));
  auto text = [&](int i) {
    char16_t buf[64] = {};
    LRESULT n = SendMessageW(l, LB_GETTEXT, WPARAM(i), LPARAM(buf));
    EXPECT_EQ(n, SendMessageW(l, LB_GETTEXTLEN, WPARAM(i), 0));
    return std::u16string(buf);
  };
  EXPECT_EQ(text(0), u"Apple");
  EXPECT_EQ(text(1), u"apricot");
  EXPECT_EQ(text(3), u"pear");
  // Insertion at an index keeps the index even in a sorted list.
  EXPECT_EQ(SendMessageW(l, LB_INSERTSTRING, 0, LPARAM(u"zebra")), 0);
  // The list is now zebra, Apple, apricot, banana, pear; index -1 appends, giving 5. With six
  // items, 9 is past the end and is refused.
  EXPECT_EQ(SendMessageW(l, LB_INSERTSTRING, WPARAM(-1), LPARAM(u"x")), 5);
  EXPECT_EQ(SendMessageW(l, LB_INSERTSTRING, 9, LPARAM(u"x")), LB_ERR);
  struct Find {
    UINT msg;
    int start;
    const char16_t* text;
    LRESULT found;
  };
  // The search begins after the start index and wraps round. From 1, "ap" finds apricot at 2; from
  // 2 it passes the end and comes back to Apple at 1. A start of 40, beyond the list, searches
  // from the top. The exact form ignores case too but wants the whole text, so "ap" finds nothing.
  const Find finds[] = {
      {LB_FINDSTRING, -1, u"AP", 1},
      {LB_FINDSTRING, 1, u"ap", 2},
      {LB_FINDSTRING, 2, u"ap", 1},
      {LB_FINDSTRINGEXACT, -1, u"ap", LB_ERR},
      {LB_FINDSTRINGEXACT, -1, u"PEAR", 4},
      {LB_FINDSTRING, 40, u"zeb", 0},
  };
  for (const Find& f : finds) {
    EXPECT_EQ(SendMessageW(l, f.msg, WPARAM(f.start), LPARAM(f.text)), f.found)
        << f.msg << " " << f.start;
  }
  // Selection by message tells the parent nothing.
  EXPECT_EQ(SendMessageW(l, LB_SELECTSTRING, WPARAM(-1), LPARAM(u"ban")), 3);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), 3);
  // An index out of range is an error and still clears the selection, as the next line shows.
  EXPECT_EQ(SendMessageW(l, LB_SETCURSEL, 99, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), -1);
  EXPECT_TRUE(events_.empty());
  // Deleting shifts the selection and data along.
  SendMessageW(l, LB_SETITEMDATA, 4, 44);
  SendMessageW(l, LB_SETCURSEL, 4, 0);
  // The answer is the number of items left, five. Removing Apple at 1 moves pear from 4 to 3, and
  // both its selection and its data of 44 go with it, so index 5 is now one past the end.
  EXPECT_EQ(SendMessageW(l, LB_DELETESTRING, 1, 0), 5);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), 3);
  EXPECT_EQ(SendMessageW(l, LB_GETITEMDATA, 3, 0), 44);
  EXPECT_EQ(SendMessageW(l, LB_DELETESTRING, 5, 0), LB_ERR);
  EXPECT_EQ(SendMessageW(l, LB_GETTEXT, 5, LPARAM(u"")), LB_ERR);
  SendMessageW(l, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(l, LB_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), -1);
}

TEST_F(ListBoxTest, UserSelectionByKindNotifiesInsideTheInput) {
  struct Case {
    const char* what;
    DWORD style;
    std::function<void(HWND)> act;
    std::vector<int> selected;
    int notices;  // LBN_SELCHANGE sent
  };
  // On a fresh list the first Down lands on item 0, not item 1: this is why two Downs and Space
  // select item 1, and why Down followed by two Shift+Downs selects 0 to 2. In a multiple
  // selection list moving the caret sends no notice, so that case counts one, for Space. Clicking
  // 1, 3, 1 sends three, since switching an item off is a change as well.
  const Case cases[] = {
      {"single click",
       0,
       [this](HWND l) {
         POINT p = ItemPoint(l, 2);
         hl().Click(p.x, p.y);
       },
       {2},
       1},
      {"single Down twice then End",
       0,
       [this](HWND l) {
         SetFocus(l);
         Key(VK_DOWN);
         Key(VK_DOWN);
         Key(VK_END);
       },
       {19},
       3},
      {"single letter",
       0,
       [this](HWND l) {
         SetFocus(l);
         // The character is sent straight to the list; the labels begin with a small i, so the
         // capital also shows that case is ignored.
         SendMessageW(l, WM_CHAR, u'I', 0);
       },
       {0},
       1},
      {"multiple clicks toggle",
       LBS_MULTIPLESEL,
       [this](HWND l) {
         for (int i : {1, 3, 1}) {
           POINT p = ItemPoint(l, i);
           hl().Click(p.x, p.y);
         }
       },
       {3},
       3},
      {"multiple Down moves, Space toggles",
       LBS_MULTIPLESEL,
       [this](HWND l) {
         SetFocus(l);
         Key(VK_DOWN);
         Key(VK_DOWN);
         Key(VK_SPACE);
       },
       {1},
       1},
      {"extended click then Shift+click",
       LBS_EXTENDEDSEL,
       [this](HWND l) {
         POINT p = ItemPoint(l, 1);
         hl().Click(p.x, p.y);
         p = ItemPoint(l, 4);
         hl().KeyDown(VK_SHIFT);
         hl().Click(p.x, p.y);
         hl().KeyUp(VK_SHIFT);
       },
       {1, 2, 3, 4},
       2},
      {"extended Shift+Down",
       LBS_EXTENDEDSEL,
       [this](HWND l) {
         SetFocus(l);
         Key(VK_DOWN);
         Key(VK_DOWN, VK_SHIFT);
         Key(VK_DOWN, VK_SHIFT);
       },
       {0, 1, 2},
       3},
      {"extended drag",
       LBS_EXTENDEDSEL,
       [this](HWND l) {
         POINT a = ItemPoint(l, 0), b = ItemPoint(l, 2);
         hl().MouseMove(a.x, a.y);
         hl().MouseDown();
         hl().MouseMove(b.x, b.y);
         hl().MouseUp();
       },
       {0, 1, 2},
       2},
  };
  for (const Case& c : cases) {
    HWND l = MakeList(LBS_NOTIFY | c.style, 20);
    events_.clear();
    c.act(l);
    hl().PumpUntilIdle();
    EXPECT_EQ(Selected(l), c.selected) << c.what;
    EXPECT_EQ(int(events_.size()), c.notices) << c.what;
    // The parent saw the new selection already in place.
    if (!events_.empty() && !(c.style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL))) {
      EXPECT_EQ(events_.back(), "1 cur " + std::to_string(c.selected.back()))
          << c.what;
    }
    // A press captures the mouse for dragging; a capture left behind would send later mouse input
    // to the wrong window.
    EXPECT_EQ(GetCapture(), nullptr) << c.what;
    DestroyWindow(l);
  }
}

TEST_F(ListBoxTest, KeyboardScrollsTheCaretIntoView) {
  HWND l = MakeList(LBS_NOTIFY, 20);
  int h = int(SendMessageW(l, LB_GETITEMHEIGHT, 0, 0));
  // The height is a divisor below, so the test stops here if it is zero.
  ASSERT_GT(h, 0);
  RECT rc;
  GetClientRect(l, &rc);
  int page = rc.bottom / h;
  SetFocus(l);
  Key(VK_END);
  hl().PumpUntilIdle();
  // The last item sits at the bottom of a full page: if six items fit, the top index is 14.
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 20 - page);
  Key(VK_HOME);
  hl().PumpUntilIdle();
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 0);
  Key(VK_NEXT);
  hl().PumpUntilIdle();
  // From item 0, Page Down goes to the last item in view, so with six in view the selection
  // becomes 5.
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), page - 1);
  // The scroll bar moves the view, not the selection, and stops at the end.
  SendMessageW(l, WM_VSCROLL, SB_BOTTOM, 0);
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 20 - page);
  SendMessageW(l, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 20 - page);
  // The thumb position travels in the high word and is the index of the new top item.
  SendMessageW(l, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 3), 0);
  EXPECT_EQ(SendMessageW(l, LB_GETTOPINDEX, 0, 0), 3);
  SCROLLINFO si;
  si.cbSize = sizeof(si);
  si.fMask = SIF_ALL;
  GetScrollInfo(l, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 3);
  // The scroll range counts items from 0, so its maximum is the last index and not the count.
  EXPECT_EQ(si.nMax, 19);
  EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), page - 1);
  // Item 0 is above the view now; a point below the last item is outside.
  EXPECT_EQ(SendMessageW(l, LB_ITEMFROMPOINT, 0, MAKELPARAM(5, h + 1)),
            MAKELPARAM(4, 0));

  // Pixels: the selected item in the highlight colour, the rest on the
  // window colour.
  SendMessageW(l, LB_SETTOPINDEX, 0, 0);
  SendMessageW(l, LB_SETCURSEL, 1, 0);
  UpdateWindow(l);
  RECT wr, pr;
  GetWindowRect(l, &wr);
  GetWindowRect(parent_, &pr);
  // Pixel takes positions relative to the parent window's corner, frame included, so the offset is
  // the difference of the two window rectangles. The x of 100 is meant to fall to the right of the
  // short label.
  int ox = wr.left - pr.left, oy = wr.top - pr.top;
  EXPECT_EQ(Pixel(parent_, ox + 100, oy + h + h / 2),
            GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(Pixel(parent_, ox + 100, oy + h / 2), GetSysColor(COLOR_WINDOW));
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredDrawnAndDeleted) {
  HWND l = MakeList(LBS_OWNERDRAWVARIABLE);
  // The style lacks LBS_HASSTRINGS, so the number passed as the string is kept as the item's data,
  // and LB_FINDSTRING below compares that data instead of text.
  for (ULONG_PTR d : {100, 200, 300})
    SendMessageW(l, LB_ADDSTRING, 0, LPARAM(d));
  EXPECT_EQ(SendMessageW(l, LB_GETITEMHEIGHT, 2, 0), 12);
  RECT r;
  SendMessageW(l, LB_GETITEMRECT, 2, LPARAM(&r));
  // Items 0 and 1 are 10 and 11 high, so item 2 starts at 21.
  EXPECT_EQ(r.top, 10 + 11);
  EXPECT_EQ(SendMessageW(l, LB_FINDSTRING, WPARAM(-1), 200), 1);
  drawn_.clear();
  SendMessageW(l, LB_SETCURSEL, 1, 0);
  // Paint now instead of waiting for the queue, so drawn_ is filled before it is counted. The
  // three items together are 33 high and fit in view.
  UpdateWindow(l);
  ASSERT_EQ(drawn_.size(), 3u);
  EXPECT_EQ(drawn_[1].itemData, 200u);
  // The state is compared as a whole: the list has not been given the focus, so no focus flag may
  // be mixed in.
  EXPECT_EQ(drawn_[1].itemState, ODS_SELECTED);
  EXPECT_EQ(drawn_[1].CtlType, ODT_LISTBOX);
  EXPECT_EQ(drawn_[1].rcItem.bottom - drawn_[1].rcItem.top, 11);
  SendMessageW(l, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(deleted_, (std::vector<ULONG_PTR>{100}));
  DestroyWindow(l);
  // Destroying the list reports the remaining items in index order, after the 100 that was deleted
  // by message.
  EXPECT_EQ(deleted_, (std::vector<ULONG_PTR>{100, 200, 300}));

  HWND fixed = MakeList(LBS_OWNERDRAWFIXED, 0);
  EXPECT_EQ(SendMessageW(fixed, LB_GETITEMHEIGHT, 0, 0), 20);
}

// A parent that empties or destroys the list inside its notification.
TEST_F(ListBoxTest, ChangedInsideItsOwnNotification) {
  // The callback runs in the middle of the list's own mouse or key handling. When it returns, the
  // list has to cope with having no items or with being destroyed, and must not keep the mouse
  // captured.
  for (bool destroy : {false, true}) {
    HWND l = MakeList(LBS_NOTIFY | LBS_EXTENDEDSEL, 20);
    on_command_ = [destroy](HWND list) {
      if (destroy) {
        DestroyWindow(list);
      } else {
        SendMessageW(list, LB_RESETCONTENT, 0, 0);
      }
    };
    // Both points are worked out before any input, since the items may be gone once the first
    // notice arrives.
    POINT a = ItemPoint(l, 1), b = ItemPoint(l, 3);
    hl().MouseMove(a.x, a.y);
    hl().MouseDown();
    hl().MouseMove(b.x, b.y);
    hl().MouseUp();
    SendMessageW(parent_, WM_NULL, 0, 0);
    if (IsWindow(l)) {
      SetFocus(l);
      // In the emptied list this extends a selection when there is no item to extend it to.
      Key(VK_DOWN, VK_SHIFT);
    }
    hl().PumpUntilIdle();
    EXPECT_EQ(IsWindow(l), !destroy);
    EXPECT_EQ(GetCapture(), nullptr);
    // Cleared before the next round, so that the old callback cannot act on the new list.
    on_command_ = nullptr;
    if (IsWindow(l)) DestroyWindow(l);  // the next one takes its place
  }
}

// Answers of a fresh list and after a click, as the documented control
// gives them.
TEST_F(ListBoxTest, CaretAnchorAndAnswers) {
  for (DWORD kind :
       {DWORD(0), DWORD(LBS_MULTIPLESEL), DWORD(LBS_EXTENDEDSEL)}) {
    SCOPED_TRACE(kind);
    HWND l = MakeList(kind, 4);
    EXPECT_EQ(SendMessageW(l, LB_GETCARETINDEX, 0, 0), 0);
    // A list of several selections answers its caret, even with none.
    EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), kind ? 0 : LB_ERR);
    EXPECT_EQ(SendMessageW(l, LB_SETITEMDATA, 1, 42), TRUE);
    EXPECT_EQ(SendMessageW(l, LB_GETITEMDATA, 1, 0), 42);
    EXPECT_EQ(SendMessageW(l, LB_SETITEMDATA, 9, 42), LB_ERR);
    POINT pt = ItemPoint(l, 2);
    hl().Click(pt.x, pt.y);
    hl().PumpUntilIdle();
    // In the three kinds of list, a plain click moves the anchor, the caret and the answer of
    // LB_GETCURSEL to the clicked item.
    EXPECT_EQ(SendMessageW(l, LB_GETANCHORINDEX, 0, 0), 2);
    EXPECT_EQ(SendMessageW(l, LB_GETCARETINDEX, 0, 0), 2);
    EXPECT_EQ(SendMessageW(l, LB_GETCURSEL, 0, 0), 2);
    DestroyWindow(l);
  }
}

// A list of items of one height shows whole items only, unless
// LBS_NOINTEGRALHEIGHT keeps the size it was given.
TEST_F(ListBoxTest, IntegralHeightShowsWholeItems) {
  for (DWORD style :
       {DWORD(0), DWORD(LBS_OWNERDRAWFIXED), DWORD(LBS_NOINTEGRALHEIGHT)}) {
    SCOPED_TRACE(style);
    HWND l = MakeList(style);
    int item = int(SendMessageW(l, LB_GETITEMHEIGHT, 0, 0));
    ASSERT_GT(item, 0);
    // The owner drawn list has items 20 high by the fixture's answer, so a height of 77 cannot
    // hold a whole number of them, while 100 can if there is no frame.
    for (int height : {100, 77}) {
      RECT wr, cr;
      GetWindowRect(l, &wr);
      MoveWindow(l, 10, 10, 150, height, TRUE);
      GetWindowRect(l, &wr);
      GetClientRect(l, &cr);
      if (style & LBS_NOINTEGRALHEIGHT) {
        EXPECT_EQ(wr.bottom - wr.top, height);
      } else {
        EXPECT_EQ(cr.bottom % item, 0);
        // The client height may fall short of the room inside the frame by less than one item. For
        // items 20 high, 77 pixels and no frame, 60 passes because it exceeds 57, while 40 would
        // fail. The remainder check alone would accept even an empty client area.
        EXPECT_GT(cr.bottom, height - (wr.bottom - wr.top - cr.bottom) - item);
      }
    }
    DestroyWindow(l);
  }
}

}  // namespace
}  // namespace qs
