/*
 * Tests the header control by sending it HDM_ messages and synthetic mouse input, then comparing
 * rectangles, hit tests, pixels and the notifications its parent gets. Make builds a header with
 * three items; notifications gather as strings in log_, and a test can set on_notify_ to inspect a
 * notification and choose the reply. Mouse input goes through hl(), so PumpUntilIdle runs before
 * its results are read. Tests with several gestures clear log_ between them, because Codes returns
 * whatever has gathered since the last clear.
 */
#include "platform/ctrls/CustomDraw.h"
#include "platform/ctrls/Header.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

using Log = std::vector<std::string>;

// Notification codes are small negative numbers held in an unsigned field. The cast to int keeps
// the names short: NM_CUSTOMDRAW, which is -12, becomes "N-12".
std::string N(UINT code) { return "N" + std::to_string(int(code)); }

class HeaderTest : public HostTest {
 protected:
  // Three items 50, 80 and 60 wide, the second one's text set in UTF-8.
  HWND Make(DWORD style = 0) {
    HWND h = Child(u"SysHeader32", style, 0, 0, 300, 20);
    const char16_t* texts[3] = {u"名称", nullptr, u"大小"};
    const int widths[3] = {50, 80, 60};
    for (int i = 0; i < 3; ++i) {
      // Items 0 and 2 go in through the wide message and item 1 through the ANSI one, so a single
      // header holds text from both. The text is copied to a local string because pszText is not
      // const.
      if (texts[i]) {
        std::u16string t = texts[i];
        HDITEMW item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM;
        item.pszText = t.data();
        item.cxy = widths[i];
        item.lParam = 100 + i;
        EXPECT_EQ(SendMessageW(h, HDM_INSERTITEMW, i, LPARAM(&item)), i);
      } else {
        std::string t = "书名";
        HDITEMA item;
        item.mask = HDI_TEXT | HDI_WIDTH | HDI_LPARAM;
        item.pszText = t.data();
        item.cxy = widths[i];
        item.lParam = 100 + i;
        EXPECT_EQ(SendMessageW(h, HDM_INSERTITEMA, i, LPARAM(&item)), i);
      }
    }
    // Drain first, clear second: anything the inserts and the first paint report must not turn up
    // in a test's expected sequence.
    hl().PumpUntilIdle();
    log_.clear();
    return h;
  }

  // The header's notifications, without the painting's NM_CUSTOMDRAW.
  Log Codes() {
    // How often the header paints is not what these tests measure, so dropping those entries lets
    // them compare whole sequences exactly.
    Log out;
    for (const std::string& e : log_)
      if (e != N(NM_CUSTOMDRAW)) out.push_back(e);
    return out;
  }

  static RECT ItemRect(HWND h, int i) {
    RECT r{};
    SendMessageW(h, HDM_GETITEMRECT, i, LPARAM(&r));
    return r;
  }
};

TEST_F(HeaderTest, ItemsOrderHitTestingAndLayout) {
  HWND h = Make();
  EXPECT_EQ(SendMessageW(h, HDM_GETITEMCOUNT, 0, 0), 3);
  char16_t wide[16];
  HDITEMW w;
  w.mask = HDI_TEXT | HDI_LPARAM | HDI_WIDTH;
  w.pszText = reinterpret_cast<LPWSTR>(wide);
  w.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(h, HDM_GETITEMW, 1, LPARAM(&w)));
  EXPECT_EQ(std::u16string(wide), u"书名");
  EXPECT_EQ(w.lParam, 101);
  EXPECT_EQ(w.cxy, 80);
  char narrow[16];
  HDITEMA a;
  a.mask = HDI_TEXT;
  a.pszText = narrow;
  a.cchTextMax = 16;
  ASSERT_TRUE(SendMessageW(h, HDM_GETITEMA, 2, LPARAM(&a)));
  EXPECT_EQ(std::string(narrow), "大小");

  // Display order 2, 0, 1.
  const int order[3] = {2, 0, 1};
  // With widths 60, 50 and 80 in this order, item 2 spans 0 to 60, item 0 spans 60 to 110 and item
  // 1 spans 110 to 190.
  ASSERT_TRUE(SendMessageW(h, HDM_SETORDERARRAY, 3, LPARAM(order)));
  // Item 2 appears twice and item 0 is missing, so this is no permutation. The rectangles checked
  // below also show that the refused array left the earlier order in place.
  const int bad[3] = {2, 2, 1};
  EXPECT_FALSE(SendMessageW(h, HDM_SETORDERARRAY, 3, LPARAM(bad)));
  EXPECT_EQ(ItemRect(h, 2).left, 0);
  EXPECT_EQ(ItemRect(h, 0).left, 60);
  EXPECT_EQ(ItemRect(h, 1).left, 110);
  EXPECT_EQ(SendMessageW(h, HDM_ORDERTOINDEX, 0, 0), 2);

  struct Case {
    int x, y;
    UINT flags;
    int item;
  };
  // A divider belongs to the item on its left and reaches to both sides of the edge: 59 and 62
  // both hit item 2's divider at 60, though 62 lies within item 0. 250 is past the last item but
  // inside the 300 wide control, while 400 is outside it.
  const Case cases[] = {
      {10, 5, HHT_ONHEADER, 2},   {70, 5, HHT_ONHEADER, 0},
      {59, 5, HHT_ONDIVIDER, 2},  {62, 5, HHT_ONDIVIDER, 2},
      {188, 5, HHT_ONDIVIDER, 1}, {250, 5, HHT_NOWHERE, -1},
      {10, -3, HHT_ABOVE, -1},    {400, 5, HHT_TORIGHT, -1},
  };
  for (const Case& c : cases) {
    HDHITTESTINFO hit;
    hit.pt = POINT{c.x, c.y};
    EXPECT_EQ(SendMessageW(h, HDM_HITTEST, 0, LPARAM(&hit)), c.item) << c.x;
    EXPECT_EQ(hit.flags, c.flags) << c.x << "," << c.y;
  }

  RECT area{10, 20, 210, 220};
  WINDOWPOS pos;
  HDLAYOUT layout{&area, &pos};
  // The header claims a strip at the top of the area, answers its place in pos and moves area.top
  // down by its own height.
  ASSERT_TRUE(SendMessageW(h, HDM_LAYOUT, 0, LPARAM(&layout)));
  EXPECT_EQ(pos.x, 10);
  EXPECT_EQ(pos.y, 20);
  EXPECT_EQ(pos.cx, 200);
  EXPECT_GT(pos.cy, 10);
  EXPECT_EQ(area.top, 20 + pos.cy);
}

TEST_F(HeaderTest, ClicksAndDividerDrags) {
  HWND h = Make(HDS_BUTTONS | HDS_FULLDRAG);
  POINT on = Screen(h, 20, 10);
  hl().Click(on.x, on.y);
  hl().PumpUntilIdle();
  EXPECT_EQ(Codes(), Log{N(HDN_ITEMCLICKW)});

  // A press released off the heading clicks nothing.
  log_.clear();
  hl().MouseMove(on.x, on.y);
  hl().MouseDown();
  // This point is at y 50 in the header's coordinates, below its height of 20.
  hl().MouseMove(on.x, on.y + 40);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_TRUE(Codes().empty());

  // Dragging the first divider from 50 to 70, live.
  std::vector<int> widths;
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    // A custom draw notification carries a different structure, so it must be turned away before
    // the cast to NMHEADERW.
    if (nm->code == NM_CUSTOMDRAW) return 0;
    auto* hd = reinterpret_cast<NMHEADERW*>(nm);
    if (hd->pitem) widths.push_back(hd->pitem->cxy);
    return 0;
  };
  POINT div = Screen(h, 50, 10);
  hl().MouseMove(div.x, div.y);
  hl().MouseDown();
  hl().MouseMove(div.x + 20, div.y);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(Codes(), (Log{N(HDN_BEGINTRACKW), N(HDN_TRACKW), N(HDN_ITEMCHANGINGW),
                       N(HDN_ITEMCHANGEDW), N(HDN_ENDTRACKW)}));
  // One width for each of the five notifications above: the begin still reports 50, the later four
  // report 70.
  EXPECT_EQ(widths, (std::vector<int>{50, 70, 70, 70, 70}));
  EXPECT_EQ(ItemRect(h, 0).right, 70);
  EXPECT_EQ(GetCapture(), nullptr);

  // A vetoed begin leaves the width; a double click on a divider says so.
  log_.clear();
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    return nm->code == HDN_BEGINTRACKW ? 1 : 0;
  };
  div = Screen(h, 70, 10);
  hl().MouseMove(div.x, div.y);
  hl().MouseDown();
  hl().MouseMove(div.x + 30, div.y);
  hl().MouseUp();
  hl().PumpUntilIdle();
  EXPECT_EQ(Codes(), Log{N(HDN_BEGINTRACKW)});
  EXPECT_EQ(ItemRect(h, 0).right, 70);
  log_.clear();
  // The first item still ends at 70 after the veto, so this point is on its divider.
  SendMessageW(h, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(70, 10));
  EXPECT_EQ(Codes(), Log{N(HDN_DIVIDERDBLCLICKW)});

  // HDM_SETITEM asks first; a veto keeps the item.
  log_.clear();
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    return nm->code == HDN_ITEMCHANGINGW ? 1 : 0;
  };
  HDITEMW item;
  item.mask = HDI_WIDTH;
  item.cxy = 10;
  EXPECT_FALSE(SendMessageW(h, HDM_SETITEMW, 1, LPARAM(&item)));
  EXPECT_EQ(ItemRect(h, 1).right - ItemRect(h, 1).left, 80);
  on_notify_ = nullptr;
  EXPECT_TRUE(SendMessageW(h, HDM_SETITEMW, 1, LPARAM(&item)));
  EXPECT_EQ(ItemRect(h, 1).right - ItemRect(h, 1).left, 10);
  // The first entry is the vetoed attempt, which has no changed notification after it; the other
  // two come from the accepted one.
  EXPECT_EQ(Codes(), (Log{N(HDN_ITEMCHANGINGW), N(HDN_ITEMCHANGINGW),
                       N(HDN_ITEMCHANGEDW)}));
}

TEST_F(HeaderTest, StagedCustomDrawLetsTheParentPaintAnItem) {
  HWND h = Make();
  std::vector<std::pair<DWORD, DWORD_PTR>> stages;
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  on_notify_ = [&](NMHDR* nm) -> LRESULT {
    if (nm->code != NM_CUSTOMDRAW) return 0;
    auto* cd = reinterpret_cast<NMCUSTOMDRAW*>(nm);
    stages.emplace_back(cd->dwDrawStage, cd->dwItemSpec);
    // Item stages arrive because of this answer; the default answer would end the notifications at
    // the prepaint.
    if (cd->dwDrawStage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW;
    if (cd->dwDrawStage == CDDS_ITEMPREPAINT && cd->dwItemSpec == 1) {
      FillRect(cd->hdc, &cd->rc, red);
      // Without this the header would draw its own heading over the red fill.
      return CDRF_SKIPDEFAULT;
    }
    return CDRF_DODEFAULT;
  };
  InvalidateRect(h, nullptr, TRUE);
  hl().PumpUntilIdle();
  EXPECT_EQ(stages,
            (std::vector<std::pair<DWORD, DWORD_PTR>>{{CDDS_PREPAINT, 0},
                                                      {CDDS_ITEMPREPAINT, 0},
                                                      {CDDS_ITEMPREPAINT, 1},
                                                      {CDDS_ITEMPREPAINT, 2}}));
  // Item 1 spans 50 to 130, so 90 is inside the red fill; 45 is near the right end of item 0,
  // which the header drew itself.
  EXPECT_EQ(ChildPixel(h, 90, 10), RGB(255, 0, 0));
  EXPECT_EQ(ChildPixel(h, 45, 10), GetSysColor(COLOR_BTNFACE));  // drawn
  DeleteObject(red);
}

}  // namespace
}  // namespace qs
