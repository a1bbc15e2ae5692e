#include "ComCtlTestSupport.h"
#include "platform/core/CodePage.h"
#include "platform/ctrls/TabControl.h"
#include "platform/ctrls/UpDown.h"

namespace qs {
namespace {

const std::string kChanging = "N" + std::to_string(int(TCN_SELCHANGING));
const std::string kChange = "N" + std::to_string(int(TCN_SELCHANGE));

class TabControlTest : public HostTest {
 protected:
  HWND MakeTabs(int count, DWORD style = 0, int width = 360) {
    HWND t = Child(u"SysTabControl32", style, 10, 10, width, 200);
    for (int i = 0; i < count; ++i) {
      std::u16string text = u"Tab " + std::u16string(1, char16_t(u'A' + i));
      TCITEMW item;
      item.mask = TCIF_TEXT | TCIF_PARAM;
      item.pszText = text.data();
      item.lParam = 100 + i;
      EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMW, i, LPARAM(&item)), i);
    }
    hl().PumpUntilIdle();
    return t;
  }

  RECT ItemRect(HWND t, int i, BOOL* shown = nullptr) {
    RECT r{};
    BOOL ok = BOOL(SendMessageW(t, TCM_GETITEMRECT, i, LPARAM(&r)));
    if (shown) *shown = ok;
    return r;
  }

  int HitAt(HWND t, int x, int y) {
    TCHITTESTINFO info;
    info.pt = POINT{x, y};
    return int(SendMessageW(t, TCM_HITTEST, 0, LPARAM(&info)));
  }

  void ClickTab(HWND t, int i) {
    RECT r = ItemRect(t, i);
    POINT pt = Screen(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    hl().Click(pt.x, pt.y);
    hl().PumpUntilIdle();
  }
};

TEST_F(TabControlTest, SelectionNotifiesInsideTheCauseAndVetoes) {
  HWND t = MakeTabs(3);
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 0);  // first tab, no word
  struct Case {
    const char* what;
    std::function<void()> act;
    LRESULT answer;
    std::vector<std::string> log;
    int sel;
  };
  const Case cases[] = {
      {"TCM_SETCURSEL is silent",
       [&] { SendMessageW(t, TCM_SETCURSEL, 1, 0); },
       0,
       {},
       1},
      {"click", [&] { ClickTab(t, 2); }, 0, {kChanging, kChange}, 2},
      {"click on the selected tab", [&] { ClickTab(t, 2); }, 0, {}, 2},
      {"vetoed click", [&] { ClickTab(t, 0); }, 1, {kChanging}, 2},
      {"Left", [&] { Key(VK_LEFT); }, 0, {kChanging, kChange}, 1},
      {"Ctrl+Tab",
       [&] { Key(VK_TAB, VK_CONTROL); },
       0,
       {kChanging, kChange},
       2},
      {"Ctrl+Tab round the end",
       [&] { Key(VK_TAB, VK_CONTROL); },
       0,
       {kChanging, kChange},
       0},
      {"Right at the last stays",
       [&] {
         SendMessageW(t, TCM_SETCURSEL, 2, 0);
         Key(VK_RIGHT);
       },
       0,
       {},
       2},
  };
  for (const Case& c : cases) {
    log_.clear();
    SetFocus(t);
    int before = int(SendMessageW(t, TCM_GETCURSEL, 0, 0));
    on_notify_ = [&](NMHDR* nm) {
      EXPECT_EQ(nm->hwndFrom, t);
      EXPECT_EQ(nm->idFrom, 7u);
      // TCN_SELCHANGING sees the old selection.
      if (nm->code == TCN_SELCHANGING) {
        EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), before) << c.what;
      }
      return nm->code == TCN_SELCHANGING ? c.answer : 0;
    };
    c.act();
    hl().PumpUntilIdle();
    EXPECT_EQ(log_, c.log) << c.what;
    EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), c.sel) << c.what;
    EXPECT_EQ(GetFocus(), t) << c.what;
  }
}

TEST_F(TabControlTest, RectanglesHitTestingAndDisplayAreaAgree) {
  HWND t = MakeTabs(3);
  RECT prev{};
  for (int i = 0; i < 3; ++i) {
    BOOL shown;
    RECT r = ItemRect(t, i, &shown);
    EXPECT_TRUE(shown);
    EXPECT_GT(r.right, r.left);
    if (i) {
      EXPECT_GE(r.left, prev.right);
    }
    EXPECT_EQ(HitAt(t, r.left, r.top), i);
    EXPECT_EQ(HitAt(t, r.right - 1, r.bottom - 1), i);
    prev = r;
  }
  EXPECT_EQ(HitAt(t, prev.right + 5, prev.top + 2), -1);
  TCHITTESTINFO below;
  below.pt = POINT{20, 150};
  EXPECT_EQ(SendMessageW(t, TCM_HITTEST, 0, LPARAM(&below)), -1);
  EXPECT_EQ(below.flags, TCHT_NOWHERE);
  // The display area starts under the tabs, inside the frame, and TRUE
  // turns it back into the window rectangle.
  RECT wr{0, 0, 360, 200};
  RECT display = wr;
  SendMessageW(t, TCM_ADJUSTRECT, FALSE, LPARAM(&display));
  EXPECT_GT(display.top, prev.bottom);
  EXPECT_GT(display.left, 0);
  EXPECT_LT(display.right, 360);
  SendMessageW(t, TCM_ADJUSTRECT, TRUE, LPARAM(&display));
  EXPECT_TRUE(EqualRect(&display, &wr));
  // The selected tab is drawn lifted over the frame, in the face colour;
  // a pixel inside the display area shows the frame's face too, and the
  // frame's left edge is lit.
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  RECT r0 = ItemRect(t, 0);
  EXPECT_EQ(ChildPixel(t, (r0.left + r0.right) / 2, r0.bottom), face);
  EXPECT_EQ(ChildPixel(t, 0, display.top + 10),
            GetSysColor(COLOR_BTNHIGHLIGHT));
}

TEST_F(TabControlTest, ItemsKeepTheirFieldsThroughBothCharacterSets) {
  HWND t = MakeTabs(2);
  TCITEMA a;
  a.mask = TCIF_TEXT | TCIF_IMAGE;
  std::string chapter = "第一章";
  a.pszText = chapter.data();
  a.iImage = 2;
  EXPECT_EQ(SendMessageW(t, TCM_INSERTITEMA, 0, LPARAM(&a)), 0);
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 1);  // followed its tab
  char16_t buf[80];
  TCITEMW w;
  w.mask = TCIF_TEXT | TCIF_IMAGE | TCIF_PARAM;
  w.pszText = buf;
  w.cchTextMax = 80;
  ASSERT_TRUE(SendMessageW(t, TCM_GETITEMW, 0, LPARAM(&w)));
  EXPECT_EQ(std::u16string(buf), u"第一章");
  EXPECT_EQ(w.iImage, 2);
  w.cchTextMax = 3;  // truncated, still ended
  SendMessageW(t, TCM_GETITEMW, 1, LPARAM(&w));
  EXPECT_EQ(std::u16string(buf), u"Ta");
  EXPECT_EQ(w.lParam, 100);
  EXPECT_FALSE(SendMessageW(t, TCM_GETITEMW, 3, LPARAM(&w)));
  // A longer caption widens its tab and moves the next one.
  RECT next = ItemRect(t, 2);
  TCITEMW set;
  set.mask = TCIF_TEXT;
  std::u16string longer = u"Tab A *";
  set.pszText = longer.data();
  SendMessageW(t, TCM_SETITEMW, 1, LPARAM(&set));
  EXPECT_GT(ItemRect(t, 2).left, next.left);
  // Deleting the selected tab leaves none selected; an earlier one shifts it.
  SendMessageW(t, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), 0);
  SendMessageW(t, TCM_DELETEITEM, 0, 0);
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), -1);
  EXPECT_EQ(SendMessageW(t, TCM_GETITEMCOUNT, 0, 0), 1);
  EXPECT_FALSE(SendMessageW(t, TCM_DELETEITEM, 5, 0));
}

TEST_F(TabControlTest, OverflowShowsArrowsThatScrollTheRow) {
  HWND t = MakeTabs(12, 0, 200);
  HWND arrows = GetWindow(t, GW_CHILD);
  ASSERT_NE(arrows, nullptr);
  char16_t cls[40];
  GetClassNameW(arrows, cls, 40);
  EXPECT_EQ(std::u16string(cls), u"msctls_updown32");
  EXPECT_TRUE(GetWindowLongW(arrows, GWL_STYLE) & UDS_HORZ);
  EXPECT_TRUE(IsWindowVisible(arrows));
  RECT ar;
  GetWindowRect(arrows, &ar);
  MapWindowPoints(nullptr, t, reinterpret_cast<POINT*>(&ar), 2);
  EXPECT_EQ(ar.right, 200);
  // Nothing is hit under the arrows, even where a tab runs beneath them.
  EXPECT_EQ(HitAt(t, ar.left + 2, ar.top + 2), -1);
  // A click on the right arrow scrolls one tab: tab 0 loses its rectangle
  // and tab 1 takes its place.
  RECT first = ItemRect(t, 0);
  POINT right = Screen(arrows, (ar.right - ar.left) * 3 / 4, 4);
  hl().Click(right.x, right.y);
  hl().PumpUntilIdle();
  BOOL shown;
  ItemRect(t, 0, &shown);
  EXPECT_FALSE(shown);
  EXPECT_EQ(ItemRect(t, 1).left, first.left);
  EXPECT_EQ(HitAt(t, first.left + 2, first.top + 2), 1);
  // Selecting the last tab scrolls it into view.
  SendMessageW(t, TCM_SETCURSEL, 11, 0);
  EXPECT_LE(ItemRect(t, 11).right, ar.left);
  // When the tabs fit again the arrows hide and the row starts at tab 0.
  while (SendMessageW(t, TCM_GETITEMCOUNT, 0, 0) > 2)
    SendMessageW(t, TCM_DELETEITEM, 2, 0);
  EXPECT_FALSE(IsWindowVisible(arrows));
  ItemRect(t, 0, &shown);
  EXPECT_TRUE(shown);
  // The arrows come back, re-created, if someone destroyed them.
  DestroyWindow(arrows);
  for (int i = 0; i < 10; ++i) {
    TCITEMW item;
    item.mask = TCIF_TEXT;
    std::u16string text = u"Another";
    item.pszText = text.data();
    SendMessageW(t, TCM_INSERTITEMW, 99, LPARAM(&item));
  }
  HWND again = GetWindow(t, GW_CHILD);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(IsWindowVisible(again));
}

TEST_F(TabControlTest, MultilineKeepsTheSelectedRowNextToThePage) {
  HWND t = MakeTabs(12, TCS_MULTILINE, 200);
  int rows = int(SendMessageW(t, TCM_GETROWCOUNT, 0, 0));
  ASSERT_GT(rows, 1);
  EXPECT_EQ(GetWindow(t, GW_CHILD), nullptr);
  int bottom_row_top = ItemRect(t, 0).top;
  SendMessageW(t, TCM_SETCURSEL, 11, 0);
  EXPECT_EQ(ItemRect(t, 11).top, bottom_row_top);
  EXPECT_LT(ItemRect(t, 0).top, bottom_row_top);
}

TEST_F(TabControlTest, OwnerDrawnTabsAreDrawnByTheParentDuringPaint) {
  HWND t = MakeTabs(2, TCS_OWNERDRAWFIXED);
  std::vector<std::pair<UINT, ULONG_PTR>> drawn;
  on_draw_ = [&](DRAWITEMSTRUCT* di) {
    EXPECT_EQ(di->CtlType, ODT_TAB);
    EXPECT_EQ(di->hwndItem, t);
    drawn.push_back({di->itemID, di->itemData});
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(di->hDC, &di->rcItem, red);
    DeleteObject(red);
  };
  InvalidateRect(t, nullptr, TRUE);
  hl().PumpUntilIdle();
  EXPECT_EQ(drawn,
            (std::vector<std::pair<UINT, ULONG_PTR>>{{0, 100}, {1, 101}}));
  RECT r = ItemRect(t, 1);
  EXPECT_EQ(ChildPixel(t, (r.left + r.right) / 2, (r.top + r.bottom) / 2),
            RGB(255, 0, 0));
}

// A tab keeps its measured width until its text, image, the font or the
// images change: after many inserts and renames the row is laid out as the
// same tabs measured afresh, and a new font measures every tab again.
TEST_F(TabControlTest, ManyTabsLayOutAsIfMeasuredAfresh) {
  HWND t = MakeTabs(0, 0, 300);
  auto insert = [&](int at, std::u16string text) {
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(t, TCM_INSERTITEMW, at, LPARAM(&item));
  };
  for (int i = 0; i < 300; ++i)
    insert(i % 3 ? i : 0, u"第" + Utf8ToUtf16(std::to_string(i)) + u"章");
  TCITEMW set;
  set.mask = TCIF_TEXT;
  std::u16string longer = u"第一百章 很长的标题";
  set.pszText = longer.data();
  SendMessageW(t, TCM_SETITEMW, 150, LPARAM(&set));
  SendMessageW(t, TCM_SETCURSEL, 299, 0);
  auto rects = [&] {
    std::vector<RECT> v;
    for (int i = 0; i < 300; ++i) v.push_back(ItemRect(t, i));
    return v;
  };
  const std::vector<RECT> incremental = rects();
  for (int i = 1; i < 300; ++i)
    ASSERT_EQ(incremental[size_t(i)].left, incremental[size_t(i - 1)].right)
        << i;
  EXPECT_LE(incremental[299].right, 300);  // the last tab scrolled into view
  EXPECT_GT(incremental[150].right - incremental[150].left,
            incremental[149].right - incremental[149].left + 20);
  // The same font set again: every tab measured anew, the same places.
  HFONT font = HFONT(GetStockObject(DEFAULT_GUI_FONT));
  SendMessageW(t, WM_SETFONT, WPARAM(font), TRUE);
  const std::vector<RECT> fresh = rects();
  for (int i = 0; i < 300; ++i)
    EXPECT_TRUE(EqualRect(&fresh[size_t(i)], &incremental[size_t(i)])) << i;
  // A larger font widens every tab.
  LOGFONTW lf{};
  lf.lfHeight = -24;
  HFONT big = CreateFontIndirectW(&lf);
  SendMessageW(t, WM_SETFONT, WPARAM(big), TRUE);
  const std::vector<RECT> wide = rects();
  EXPECT_GT(wide[0].right - wide[0].left,
            incremental[0].right - incremental[0].left);
  EXPECT_GT(wide[0].bottom - wide[0].top,
            incremental[0].bottom - incremental[0].top);
  DestroyWindow(t);
  DeleteObject(big);
}

// A hidden control filled or emptied tab by tab is laid out when it shows or
// is asked: the same places and arrows as a control changed in sight.
TEST_F(TabControlTest, HiddenControlChangedTabByTabLaysOutAsOneInSight) {
  auto insert = [](HWND t, int at, std::u16string text) {
    TCITEMW item;
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    SendMessageW(t, TCM_INSERTITEMW, at, LPARAM(&item));
  };
  HWND seen = MakeTabs(0, 0, 300);
  HWND hidden = MakeTabs(0, 0, 300);
  ShowWindow(hidden, SW_HIDE);
  for (HWND t : {seen, hidden})
    for (int i = 0; i < 500; ++i)
      insert(t, i % 7 ? i : 0, u"第" + Utf8ToUtf16(std::to_string(i)) + u"章");
  // Asked while still hidden: the places are already right.
  EXPECT_EQ(SendMessageW(hidden, TCM_GETROWCOUNT, 0, 0), 1);
  for (int i : {0, 1, 2, 499}) {
    BOOL seen_shown = FALSE, hidden_shown = FALSE;
    const RECT a = ItemRect(seen, i, &seen_shown);
    const RECT b = ItemRect(hidden, i, &hidden_shown);
    EXPECT_TRUE(EqualRect(&a, &b)) << i;
    EXPECT_EQ(seen_shown, hidden_shown) << i;
  }
  ShowWindow(hidden, SW_SHOW);
  hl().PumpUntilIdle();
  HWND arrows = GetWindow(hidden, GW_CHILD);
  ASSERT_NE(arrows, nullptr);
  EXPECT_TRUE(IsWindowVisible(arrows));
  // Emptied down to two tabs while hidden, shown again: no arrows, the
  // first tab at the start of the row, hit where it is drawn.
  ShowWindow(hidden, SW_HIDE);
  while (SendMessageW(hidden, TCM_GETITEMCOUNT, 0, 0) > 2)
    SendMessageW(hidden, TCM_DELETEITEM, 1, 0);
  ShowWindow(hidden, SW_SHOW);
  EXPECT_FALSE(IsWindowVisible(arrows));
  BOOL shown = FALSE;
  const RECT first = ItemRect(hidden, 0, &shown);
  EXPECT_TRUE(shown);
  EXPECT_EQ(HitAt(hidden, first.left + 2, first.top + 2), 0);
  EXPECT_EQ(HitAt(hidden, ItemRect(hidden, 1).left + 2, first.top + 2), 1);
}

TEST_F(TabControlTest, FreedInsideItsOwnNotification) {
  for (UINT code : {TCN_SELCHANGING, TCN_SELCHANGE}) {
    HWND t = MakeTabs(3);
    on_notify_ = [&](NMHDR* nm) {
      if (nm->code == code) DestroyWindow(t);
      return LRESULT(0);
    };
    ClickTab(t, 1);
    EXPECT_FALSE(IsWindow(t));
  }
  // Tabs deleted while the parent is asked: the selection stays sound.
  HWND t = MakeTabs(3);
  on_notify_ = [&](NMHDR* nm) {
    if (nm->code == TCN_SELCHANGING) SendMessageW(t, TCM_DELETEALLITEMS, 0, 0);
    return LRESULT(0);
  };
  SetFocus(t);
  Key(VK_END);
  hl().PumpUntilIdle();
  EXPECT_EQ(SendMessageW(t, TCM_GETCURSEL, 0, 0), -1);
}

}  // namespace
}  // namespace qs
