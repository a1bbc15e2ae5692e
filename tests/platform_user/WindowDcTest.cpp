// Window DCs: own, class and parent DCs of window classes, regions handed to
// GetDCEx, and the cache of DCs.
#include "common/UserTestSupport.h"

namespace qs {
namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class WindowDcTest : public UserTest {
 protected:
  WindowDcTest() {
    RegisterClass(u"Plain");
    RegisterClass(u"Own", CS_OWNDC);
    RegisterClass(u"Shared", CS_CLASSDC);
    RegisterClass(u"ParentDc", CS_PARENTDC);
    top_ = Make(u"Plain", WS_POPUP | WS_VISIBLE, 100, 100, 200, 100, nullptr);
  }

  HWND Make(const char16_t* cls, DWORD style, int x, int y, int w, int h,
            HWND parent) {
    return CreateWindowExW(0, cls, nullptr, style, x, y, w, h, parent, nullptr,
                           nullptr, nullptr);
  }

  void Paint(HWND top, COLORREF color) {
    HDC dc = GetDC(top);
    RECT r{0, 0, 1000, 1000};
    HBRUSH b = CreateSolidBrush(color);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(top, dc);
  }

  HWND top_;
};

// An own DC is the same DC every time and keeps what was set on it; a class
// DC is shared by the class's windows; a cache DC starts fresh each time and
// is released once.
TEST_F(WindowDcTest, OwnAndClassDcsKeepTheirStateCacheDcsStartFresh) {
  HWND own = Make(u"Own", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_);
  HDC dc = GetDC(own);
  SetTextColor(dc, kRed);
  SetBkMode(dc, TRANSPARENT);
  EXPECT_EQ(ReleaseDC(own, dc), 1);
  EXPECT_EQ(ReleaseDC(own, dc), 1);
  EXPECT_EQ(WindowFromDC(dc), own);
  EXPECT_EQ(GetDC(own), dc);
  EXPECT_EQ(GetTextColor(dc), kRed);
  PAINTSTRUCT ps;
  InvalidateRect(own, nullptr, FALSE);
  EXPECT_EQ(BeginPaint(own, &ps), dc);
  EndPaint(own, &ps);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT);
  // The window DC and an explicit cache DC are not the own DC.
  HDC window_dc = GetWindowDC(own);
  EXPECT_NE(window_dc, dc);
  ReleaseDC(own, window_dc);
  HDC cache = GetDCEx(own, nullptr, DCX_CACHE);
  EXPECT_NE(cache, dc);
  ReleaseDC(own, cache);

  HWND a = Make(u"Shared", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, top_);
  HWND b = Make(u"Shared", WS_CHILD | WS_VISIBLE, 30, 0, 20, 20, top_);
  HDC da = GetDC(a);
  SetTextColor(da, kRed);
  ReleaseDC(a, da);
  HDC db = GetDC(b);
  EXPECT_EQ(db, da);
  EXPECT_EQ(GetTextColor(db), kRed);
  EXPECT_EQ(WindowFromDC(db), b);
  EXPECT_EQ(ReleaseDC(b, db), 1);
  EXPECT_EQ(ReleaseDC(b, db), 1);

  HDC plain = GetDC(top_);
  SetTextColor(plain, kRed);
  EXPECT_EQ(ReleaseDC(top_, plain), 1);
  EXPECT_EQ(ReleaseDC(top_, plain), 0);
  EXPECT_EQ(WindowFromDC(plain), nullptr);
  HDC again = GetDC(top_);
  EXPECT_EQ(GetTextColor(again), kBlack);
  // No clip region is selected into a window DC, whatever clips it.
  HRGN probe = CreateRectRgn(0, 0, 1, 1);
  EXPECT_EQ(GetClipRgn(again, probe), 0);
  IntersectClipRect(again, 0, 0, 5, 5);
  EXPECT_EQ(GetClipRgn(again, probe), 1);
  DeleteObject(probe);
  ReleaseDC(top_, again);
}

// A CS_PARENTDC child draws within its parent's client area, outside its
// own rectangle too; another child is held to its own.
TEST_F(WindowDcTest, ParentDcChildIsClippedToItsParent) {
  HWND parent = Make(u"Plain", WS_CHILD | WS_VISIBLE, 10, 10, 100, 60, top_);
  HWND loose = Make(u"ParentDc", WS_CHILD | WS_VISIBLE, 20, 20, 10, 10, parent);
  HWND tight = Make(u"Plain", WS_CHILD | WS_VISIBLE, 60, 20, 10, 10, parent);
  Paint(top_, kWhite);
  for (HWND child : {loose, tight}) {
    HDC dc = GetDC(child);
    RECT r{-15, -15, 200, 200};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ReleaseDC(child, dc);
  }
  EXPECT_EQ(Pixel(top_, 25, 25), kBlack);   // parent's client, left of loose
  EXPECT_EQ(Pixel(top_, 105, 65), kBlack);  // parent's bottom right corner
  EXPECT_EQ(Pixel(top_, 115, 40), kWhite);  // outside the parent
  EXPECT_EQ(Pixel(top_, 5, 5), kWhite);
  // The plain child painted only itself.
  Paint(top_, kWhite);
  HDC dc = GetDC(tight);
  RECT r{-15, -15, 200, 200};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  ReleaseDC(tight, dc);
  EXPECT_EQ(Pixel(top_, 75, 35), kBlack);
  EXPECT_EQ(Pixel(top_, 65, 35), kWhite);
}

// A region handed to GetDCEx clips the DC and belongs to it: a cache DC
// deletes it when released, an own DC when it gets another one.
TEST_F(WindowDcTest, RegionsHandedToGetDcExBelongToTheDc) {
  Paint(top_, kWhite);
  // Screen coordinates: the window's top-left 10 x 10 pixels.
  HRGN rgn = CreateRectRgn(100, 100, 110, 110);
  HDC dc = GetDCEx(top_, rgn, DCX_WINDOW | DCX_INTERSECTRGN);
  RECT all{0, 0, 200, 100};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(Pixel(top_, 5, 5), kBlack);
  EXPECT_EQ(Pixel(top_, 15, 5), kWhite);
  EXPECT_NE(GetObjectType(rgn), 0u);
  ReleaseDC(top_, dc);
  EXPECT_EQ(GetObjectType(rgn), 0u);

  HRGN cut = CreateRectRgn(100, 100, 110, 110);
  dc = GetDCEx(top_, cut, DCX_WINDOW | DCX_EXCLUDERGN);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(Pixel(top_, 5, 5), kBlack);
  EXPECT_EQ(Pixel(top_, 15, 5), kWhite);
  ReleaseDC(top_, dc);
  EXPECT_EQ(GetObjectType(cut), 0u);

  HWND own = Make(u"Own", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_);
  HRGN first = CreateRectRgn(100, 100, 110, 110);
  HRGN second = CreateRectRgn(100, 100, 120, 120);
  dc = GetDCEx(own, first, DCX_INTERSECTRGN);
  ReleaseDC(own, dc);
  EXPECT_NE(GetObjectType(first), 0u);
  EXPECT_EQ(GetDCEx(own, second, DCX_INTERSECTRGN), dc);
  EXPECT_EQ(GetObjectType(first), 0u);
  ReleaseDC(own, dc);
  DestroyWindow(own);
  EXPECT_EQ(GetObjectType(second), 0u);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

// The region handed over narrows the clip box; a released cache DC answers
// no more calls; DeleteDC cannot free the DC a window or class owns.
TEST_F(WindowDcTest, ClipBoxReleasedCacheDcAndUndeletableDcs) {
  HRGN rgn = CreateRectRgn(105, 105, 120, 130);
  HDC dc = GetDCEx(top_, rgn, DCX_INTERSECTRGN);
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 5);
  EXPECT_EQ(box.top, 5);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(box.bottom, 30);
  EXPECT_EQ(GetRgnBox(rgn, &box), SIMPLEREGION);
  EXPECT_EQ(ReleaseDC(top_, dc), 1);
  EXPECT_EQ(GetRgnBox(rgn, &box), 0);
  EXPECT_EQ(GetClipBox(dc, &box), 0);
  EXPECT_EQ(GetTextColor(dc), CLR_INVALID);
  EXPECT_FALSE(DeleteDC(dc));
  // Handed out again, it answers as a fresh DC.
  HDC again = GetDC(top_);
  EXPECT_EQ(again, dc);
  EXPECT_EQ(GetTextColor(again), kBlack);
  EXPECT_EQ(GetClipBox(again, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 200);
  ReleaseDC(top_, again);

  HWND own = Make(u"Own", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_);
  HWND shared = Make(u"Shared", WS_CHILD | WS_VISIBLE, 60, 0, 50, 50, top_);
  for (HWND w : {own, shared}) {
    HDC kept = GetDC(w);
    SetTextColor(kept, kRed);
    EXPECT_FALSE(DeleteDC(kept));
    EXPECT_EQ(GetTextColor(kept), kRed);
    EXPECT_EQ(GetDC(w), kept);
    ReleaseDC(w, kept);
  }
}

// A cache DC its window never released goes back to the cache when the
// window is destroyed, reset, and serves the next GetDCEx.
TEST_F(WindowDcTest, DestroyedWindowsCacheDcIsRecycled) {
  HWND gone = Make(u"Plain", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_);
  HDC dc = GetDC(gone);
  SetTextColor(dc, kRed);
  size_t live = platform().gdi().LiveObjects();
  DestroyWindow(gone);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
  EXPECT_EQ(ReleaseDC(gone, dc), 0);
  HDC next = GetDCEx(top_, nullptr, 0);
  EXPECT_EQ(next, dc);
  EXPECT_EQ(WindowFromDC(next), top_);
  EXPECT_EQ(GetTextColor(next), kBlack);
  ReleaseDC(top_, next);
  for (int i = 0; i < 10; ++i) {
    HWND w = Make(u"Plain", WS_CHILD | WS_VISIBLE, 0, 0, 50, 50, top_);
    GetDC(w);
    DestroyWindow(w);
  }
  EXPECT_EQ(platform().gdi().LiveObjects(), live);
}

}  // namespace
}  // namespace qs
