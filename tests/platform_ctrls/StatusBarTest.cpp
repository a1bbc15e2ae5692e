/*
 * Checks the status bar's parts, texts, owner drawing, simple mode, size grip and docking, mostly
 * by sending it SB_ messages and reading the answers. Bar makes a 300 x 20 control with fixed
 * bounds, so part rectangles can be compared with exact numbers, while the docking test creates
 * its own bar without those styles. Notifications appear in log_ as "N<code>", and owner-drawn
 * parts reach the tests through on_draw_.
 */
#include "platform/ctrls/StatusBar.h"
#include "ComCtlTestSupport.h"

namespace qs {
namespace {

// Supplies the fixed-size bar and a reader for the rectangle of one part.
class StatusBarTest : public HostTest {
 protected:
  // A 300 x 20 bar that keeps the bounds it is given.
  HWND Bar(DWORD style = 0) {
    // Without these two styles the bar would move to the bottom of its parent and take the
    // parent's width, as the last test shows.
    return Child(u"msctls_statusbar32",
                 CCS_NORESIZE | CCS_NOPARENTALIGN | style, 0, 200, 300, 20);
  }

  // Gives the part's rectangle in the bar's client coordinates. The optional ok receives the
  // control's answer, which is FALSE for a part that does not exist.
  static RECT PartRect(HWND bar, int part, BOOL* ok = nullptr) {
    RECT r{};
    BOOL got = BOOL(SendMessageW(bar, SB_GETRECT, part, LPARAM(&r)));
    if (ok) *ok = got;
    return r;
  }
};

bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

// Follows the layout from the default single part to three parts, then tries counts that must be
// refused.
TEST_F(StatusBarTest, PartsRectanglesAndBorders) {
  HWND bar = Bar();
  // No parts set: one part over the whole width.
  int edges[4] = {};
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 4, LPARAM(edges)), 1);
  EXPECT_EQ(edges[0], -1);
  EXPECT_TRUE(Same(PartRect(bar, 0), RECT{2, 2, 300, 20}));

  const int parts[3] = {50, 120, -1};
  EXPECT_TRUE(SendMessageW(bar, SB_SETPARTS, 3, LPARAM(parts)));
  // The answer is the number of parts the bar has, 3, although only two edges were asked for and
  // filled in.
  EXPECT_EQ(SendMessageW(bar, SB_GETPARTS, 2, LPARAM(edges)), 3);
  EXPECT_EQ(edges[0], 50);
  EXPECT_EQ(edges[1], 120);
  // In order: the horizontal border, the vertical border and the gap between parts. The gap is why
  // a part begins 2 pixels after the edge before it, at 52 after 50 and at 122 after 120.
  int borders[3] = {};
  ASSERT_TRUE(SendMessageW(bar, SB_GETBORDERS, 0, LPARAM(borders)));
  EXPECT_EQ(borders[0], 0);
  EXPECT_EQ(borders[1], 2);
  EXPECT_EQ(borders[2], 2);

  struct Case {
    int part;
    BOOL ok;
    RECT rect;
  };
  const Case cases[] = {
      {0, TRUE, {2, 2, 50, 20}},     // starts after the vertical border
      {1, TRUE, {52, 2, 120, 20}},   // the gap between parts
      {2, TRUE, {122, 2, 300, 20}},  // -1 runs to the client's right edge
      {3, FALSE, {}},
  };
  for (const Case& c : cases) {
    BOOL ok;
    RECT r = PartRect(bar, c.part, &ok);
    EXPECT_EQ(ok, c.ok) << c.part;
    // The rectangle means something only when the message succeeded.
    if (c.ok) {
      EXPECT_TRUE(Same(r, c.rect)) << c.part;
    }
  }
  // A bar needs at least one part, and 300 is more than it accepts.
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 0, LPARAM(parts)));
  EXPECT_FALSE(SendMessageW(bar, SB_SETPARTS, 300, LPARAM(parts)));
}

// Texts set through one character set are read back through the other, so both directions of the
// conversion are covered.
TEST_F(StatusBarTest, TextsInBothCharacterSetsWithTheirFlags) {
  HWND bar = Bar();
  const int parts[2] = {100, -1};
  SendMessageW(bar, SB_SETPARTS, 2, LPARAM(parts));
  // The low byte of wParam is the part and the next byte holds the drawing flags; 1 | SBT_POPOUT
  // below therefore means part 1, popped out. Part 2 is refused, as the bar has just parts 0 and
  // 1.
  EXPECT_TRUE(SendMessageW(bar, SB_SETTEXTW, 0, LPARAM(u"书名")));
  EXPECT_TRUE(
      SendMessageA(bar, SB_SETTEXTA, 1 | SBT_POPOUT, LPARAM("字节 12")));
  EXPECT_FALSE(SendMessageW(bar, SB_SETTEXTW, 2, LPARAM(u"none")));

  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 0, 0), 2);
  // Length in the low word, the flags in the high word.
  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTLENGTHW, 1, 0),
            MAKELPARAM(5, SBT_POPOUT >> 8));
  // The narrow length counts bytes: two Chinese characters of 3 bytes each, a space and two digits
  // make 9, against 5 UTF-16 units.
  EXPECT_EQ(LOWORD(SendMessageA(bar, SB_GETTEXTLENGTHA, 1, 0)), 9);  // UTF-8
  // SB_GETTEXT carries no buffer size, so the buffer must have room for the whole text and its
  // terminator.
  char16_t wide[16] = {};
  SendMessageW(bar, SB_GETTEXTW, 1, LPARAM(wide));
  EXPECT_EQ(std::u16string(wide), u"字节 12");
  char narrow[16] = {};
  SendMessageA(bar, SB_GETTEXTA, 0, LPARAM(narrow));
  EXPECT_EQ(std::string(narrow), "书名");
}

// An owner-drawn part stores a plain value in place of a text and hands its drawing to the parent,
// once per paint.
TEST_F(StatusBarTest, OwnerDrawnPartsAreDrawnByTheParentDuringPaint) {
  HWND bar = Bar();
  const int parts[2] = {100, -1};
  SendMessageW(bar, SB_SETPARTS, 2, LPARAM(parts));
  std::vector<DRAWITEMSTRUCT> drawn;
  on_draw_ = [&](DRAWITEMSTRUCT* dis) {
    drawn.push_back(*dis);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // The brush fills exactly rcItem, so the pixel read later proves that the parent's drawing
    // reached the bar.
    FillRect(dis->hDC, &dis->rcItem, red);
    DeleteObject(red);
  };
  // The item data is never read as text (0x10 would crash if it were).
  SendMessageW(bar, SB_SETTEXTW, 1 | SBT_OWNERDRAW, 0x10);
  // For an owner-drawn part the result is the stored value itself, and lParam may be 0 because no
  // text is copied.
  EXPECT_EQ(SendMessageW(bar, SB_GETTEXTW, 1, 0), 0x10);
  EXPECT_TRUE(drawn.empty());  // not before the paint
  hl().PumpUntilIdle();
  // Part 1 spans {102, 2, 300, 20}: it starts one gap after 100 and runs to the right edge. Taking
  // one pixel off each side gives the rcItem checked below.
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].itemID, 1u);
  EXPECT_EQ(drawn[0].hwndItem, bar);
  EXPECT_EQ(drawn[0].itemData, 0x10u);
  // One pixel inside the part's bevel.
  EXPECT_TRUE(Same(drawn[0].rcItem, RECT{103, 3, 299, 19}));
  EXPECT_EQ(ChildPixel(bar, 150, 10), RGB(255, 0, 0));
  // The plain part's sunken bevel.
  EXPECT_EQ(ChildPixel(bar, 2, 2), GetSysColor(COLOR_BTNSHADOW));
  // (99, 19) is the last pixel of part 0, whose rectangle ends before 100 and 20. A sunken bevel
  // is dark at the top left and light at the bottom right.
  EXPECT_EQ(ChildPixel(bar, 99, 19), GetSysColor(COLOR_BTNHIGHLIGHT));

  // Painting into a DC given in wParam draws there, through the parent too.
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bmp = CreateCompatibleBitmap(screen, 300, 20);
  ReleaseDC(nullptr, screen);
  // A new memory DC has only a 1 x 1 bitmap, so one of the bar's size must be selected before the
  // bar paints into it.
  HGDIOBJ old = SelectObject(mem, bmp);
  drawn.clear();
  // Sent directly, so the drawing is finished on return and no pumping is needed before the pixels
  // are read.
  SendMessageW(bar, WM_PAINT, WPARAM(mem), 0);
  EXPECT_EQ(drawn.size(), 1u);
  EXPECT_EQ(GetPixel(mem, 150, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(mem, 2, 2), GetSysColor(COLOR_BTNSHADOW));
  // The bitmap has to leave the DC before it can be deleted.
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteDC(mem);

  // A bar freed inside its own WM_DRAWITEM stops painting.
  on_draw_ = [&](DRAWITEMSTRUCT*) { DestroyWindow(bar); };
  // Causes a paint in which the handler destroys the bar. The bar must not touch its own state
  // once the parent returns.
  InvalidateRect(bar, nullptr, TRUE);
  hl().PumpUntilIdle();
  EXPECT_FALSE(IsWindow(bar));
}

// Simple mode shows a single text over the whole bar; the parts are kept and come back when it
// ends.
TEST_F(StatusBarTest, SimpleModeShowsOnePartAndTellsTheParent) {
  HWND bar = Bar();
  const int parts[2] = {100, -1};
  SendMessageW(bar, SB_SETPARTS, 2, LPARAM(parts));
  // SB_SIMPLEID names the text of simple mode, which is separate from those of the parts and can
  // be set before switching.
  SendMessageW(bar, SB_SETTEXTW, SB_SIMPLEID, LPARAM(u"hint"));
  log_.clear();
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "N" + std::to_string(int(SBN_SIMPLEMODECHANGE))}));
  EXPECT_TRUE(SendMessageW(bar, SB_ISSIMPLE, 0, 0));
  // The simple part ends 2 pixels before the client's edge, at 298, whereas a last part with edge
  // -1 runs to 300.
  EXPECT_TRUE(Same(PartRect(bar, 0), RECT{2, 2, 298, 20}));
  SendMessageW(bar, SB_SIMPLE, TRUE, 0);  // no change, no word
  EXPECT_EQ(log_.size(), 1u);
  SendMessageW(bar, SB_SIMPLE, FALSE, 0);
  EXPECT_TRUE(Same(PartRect(bar, 0), RECT{2, 2, 100, 20}));
}

TEST_F(StatusBarTest, SizeGripSizesTheTopLevelWindow) {
  HWND bar = Bar(SBARS_SIZEGRIP);
  struct Case {
    int x, y;
    LRESULT hit;
  };
  // The misses bound the grip closely: its left edge lies between x = 283 and 285, and its top
  // between y = 3 and 5. Outside it the bar answers as ordinary client area.
  const Case cases[] = {{292, 15, HTBOTTOMRIGHT},
                        {285, 5, HTBOTTOMRIGHT},
                        {283, 15, HTCLIENT},
                        {292, 3, HTCLIENT}};
  for (const Case& c : cases) {
    POINT pt = Screen(bar, c.x, c.y);
    EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)), c.hit)
        << c.x << "," << c.y;
  }
  RECT before;
  GetWindowRect(host_, &before);
  POINT grip = Screen(bar, 292, 15);
  hl().MouseMove(grip.x, grip.y);
  hl().MouseDown();
  hl().MouseMove(grip.x + 30, grip.y + 20);
  hl().MouseUp();
  hl().PumpUntilIdle();
  RECT after;
  GetWindowRect(host_, &after);
  EXPECT_EQ(after.right - before.right, 30);
  EXPECT_EQ(after.bottom - before.bottom, 20);
  // Sizing by the bottom right corner must leave the opposite side of the host where it was.
  EXPECT_EQ(after.left, before.left);
  GetWindowRect(bar, &after);
  EXPECT_EQ(after.right - after.left, 300);  // the bar kept its bounds

  // A maximized window cannot be sized, so the same spot stops acting as a grip. The screen point
  // is worked out again because the host has moved.
  ShowWindow(host_, SW_MAXIMIZE);
  POINT pt = Screen(bar, 292, 15);
  EXPECT_EQ(SendMessageW(bar, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)),
            HTCLIENT);
}

TEST_F(StatusBarTest, FollowsTheParentOnWmSize) {
  // The position and size given here are overridden: the bar docks at the bottom over the parent's
  // full width and chooses its own height.
  HWND bar = Child(u"msctls_statusbar32", 0, 10, 10, 50, 50);
  RECT pc, r;
  GetClientRect(host_, &pc);
  GetWindowRect(bar, &r);
  // GetWindowRect answers in screen coordinates; mapping both corners makes them comparable with
  // the host's client rectangle.
  MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, pc.right);
  EXPECT_EQ(r.bottom, pc.bottom);
  int height = r.bottom - r.top;
  EXPECT_GE(height, 18);

  SetWindowPos(host_, nullptr, 0, 0, 500, 400, SWP_NOMOVE | SWP_NOZORDER);
  // The zero parameters carry no size, so the bar has to read the parent's client area itself.
  // Only its width and position follow; the height stays as first chosen.
  SendMessageW(bar, WM_SIZE, 0, 0);
  GetClientRect(host_, &pc);
  GetWindowRect(bar, &r);
  MapWindowPoints(nullptr, host_, reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.right, pc.right);
  EXPECT_EQ(r.bottom, pc.bottom);
  EXPECT_EQ(r.bottom - r.top, height);
}

}  // namespace
}  // namespace qs
