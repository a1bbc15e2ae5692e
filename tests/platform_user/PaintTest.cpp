// Painting: clipping by siblings and children, update regions, synchronous
// painting, redraw switches, window DCs and window scrolling.
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "common/UserTestSupport.h"

namespace qs {
namespace {

constexpr COLORREF kParent = RGB(200, 200, 200);
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

class PaintTest : public UserTest {
 protected:
  PaintTest() {
    // Each window fills its whole client area with its own colour (kept in
    // its user data) and counts its paints.
    RegisterClass(
        u"Solid", 0, [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
          if (m == WM_PAINT) {
            ++paints_[h];
            if (GetUpdateRect(h, &update_seen_[h], FALSE)) {
            }
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(h, &ps);
            rc_paint_[h] = ps.rcPaint;
            erase_[h] = ps.fErase;
            RECT r;
            GetClientRect(h, &r);
            HBRUSH b =
                CreateSolidBrush(COLORREF(GetWindowLongPtrW(h, GWLP_USERDATA)));
            FillRect(dc, &r, b);
            DeleteObject(b);
            if (during_paint_) during_paint_(h);
            EndPaint(h, &ps);
            return 0;
          }
          if (m == WM_ERASEBKGND) {
            ++erases_[h];
            return 1;
          }
          return DefWindowProcW(h, m, wp, lp);
        });
    top_ =
        Make(nullptr, 100, 100, 300, 200, kParent, WS_POPUP | WS_CLIPCHILDREN);
  }

  HWND Make(HWND parent, int x, int y, int w, int h, COLORREF color,
            DWORD style) {
    HWND hwnd = CreateWindowExW(0, u"Solid", nullptr, style, x, y, w, h, parent,
                                nullptr, nullptr, nullptr);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(color));
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    return hwnd;
  }

  HWND top_;
  std::map<HWND, int> paints_, erases_;
  std::map<HWND, RECT> rc_paint_, update_seen_;
  std::map<HWND, BOOL> erase_;
  std::function<void(HWND)> during_paint_;
};

TEST_F(PaintTest, SiblingsAndChildrenClipEachOther) {
  // b, made first, lies above a: a new child goes below its siblings.
  HWND b = Make(top_, 60, 60, 100, 100, kGreen, WS_CHILD | WS_CLIPSIBLINGS);
  HWND a = Make(top_, 10, 10, 100, 100, kRed, WS_CHILD | WS_CLIPSIBLINGS);
  HWND c = Make(a, 5, 5, 20, 20, kBlue, WS_CHILD);
  hl().PumpUntilIdle();
  EXPECT_EQ(Pixel(top_, 5, 5), kParent);
  EXPECT_EQ(Pixel(top_, 40, 40), kRed);  // a
  EXPECT_EQ(Pixel(top_, 100, 100), kGreen);
  EXPECT_EQ(Pixel(top_, 20, 20), kBlue);  // c inside a
  EXPECT_EQ(Pixel(top_, 150, 150), kGreen);

  // Repainting a alone touches neither b above it nor... c, which a (without
  // WS_CLIPCHILDREN) paints over and therefore repaints too.
  InvalidateRect(a, nullptr, TRUE);
  paints_.clear();
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[a], 1);
  EXPECT_EQ(paints_[c], 1);
  EXPECT_EQ(paints_[b], 0);
  EXPECT_EQ(Pixel(top_, 100, 100), kGreen);
  EXPECT_EQ(Pixel(top_, 20, 20), kBlue);

  // A parent with WS_CLIPCHILDREN repaints without touching its children.
  InvalidateRect(top_, nullptr, TRUE);
  paints_.clear();
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[top_], 1);
  EXPECT_EQ(paints_[a], 0);
  EXPECT_EQ(Pixel(top_, 40, 40), kRed);

  // Drawing through GetDC is clipped the same way.
  HDC dc = GetDC(a);
  RECT all{0, 0, 100, 100};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOWTEXT));
  ReleaseDC(a, dc);
  EXPECT_EQ(Pixel(top_, 100, 100), kGreen);
  EXPECT_EQ(Pixel(top_, 40, 40), RGB(0, 0, 0));
  EXPECT_EQ(Pixel(top_, 20, 20), RGB(0, 0, 0));  // a has no WS_CLIPCHILDREN
  (void)c;
}

TEST_F(PaintTest, MovingAChildRepaintsWhatItUncovers) {
  HWND a = Make(top_, 10, 10, 50, 50, kRed, WS_CHILD | WS_CLIPSIBLINGS);
  hl().PumpUntilIdle();
  SetWindowPos(a, nullptr, 100, 10, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  hl().PumpUntilIdle();
  EXPECT_EQ(Pixel(top_, 20, 20), kParent);
  EXPECT_EQ(Pixel(top_, 120, 20), kRed);
  ShowWindow(a, SW_HIDE);
  hl().PumpUntilIdle();
  EXPECT_EQ(Pixel(top_, 120, 20), kParent);
}

// Growing a window invalidates only the uncovered strip, unless the class
// has CS_HREDRAW/CS_VREDRAW or WM_NCCALCSIZE answers WVR_REDRAW: then all
// of the client area.
TEST_F(PaintTest, ResizeInvalidatesTheStripOrTheWholeClient) {
  RegisterClass(u"Strip");
  RegisterClass(u"Whole", CS_HREDRAW | CS_VREDRAW);
  RegisterClass(u"Redraw", 0, [](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    LRESULT r = DefWindowProcW(h, m, wp, lp);
    return m == WM_NCCALCSIZE && wp ? LRESULT(WVR_REDRAW) : r;
  });
  struct Case {
    const char16_t* cls;
    RECT expected;
  } cases[] = {{u"Strip", RECT{100, 0, 120, 50}},
               {u"Whole", RECT{0, 0, 120, 50}},
               {u"Redraw", RECT{0, 0, 120, 50}}};
  for (const Case& c : cases) {
    HWND h = CreateWindowExW(0, c.cls, nullptr, WS_CHILD | WS_VISIBLE, 0, 0,
                             100, 50, top_, nullptr, nullptr, nullptr);
    hl().PumpUntilIdle();
    SetWindowPos(h, nullptr, 0, 0, 120, 50,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT u;
    EXPECT_TRUE(GetUpdateRect(h, &u, FALSE));
    EXPECT_EQ(u, c.expected) << static_cast<char>(c.cls[0]);
    DestroyWindow(h);
  }
}

TEST_F(PaintTest, UpdateRegionEraseAndInvalidationDuringPaint) {
  hl().PumpUntilIdle();
  RECT r{10, 10, 20, 20};
  InvalidateRect(top_, &r, FALSE);
  RECT s{50, 50, 60, 70};
  InvalidateRect(top_, &s, FALSE);
  RECT u;
  ASSERT_TRUE(GetUpdateRect(top_, &u, FALSE));
  EXPECT_EQ(u, (RECT{10, 10, 60, 70}));
  erases_.clear();
  // What is invalidated while painting is painted by the next WM_PAINT.
  during_paint_ = [&](HWND h) {
    if (paints_[h] == 1) {
      RECT again{0, 0, 5, 5};
      InvalidateRect(h, &again, TRUE);
    }
  };
  paints_.clear();
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[top_], 2);
  EXPECT_EQ(rc_paint_[top_], (RECT{0, 0, 5, 5}));
  EXPECT_EQ(erases_[top_], 1);  // only the second paint asked for erasing
  EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
}

TEST_F(PaintTest, SynchronousPaintingAndRedrawFlags) {
  hl().PumpUntilIdle();
  paints_.clear();
  // INVALIDATE and VALIDATE together: invalidation wins; UPDATENOW paints
  // before returning.
  RECT r{0, 0, 10, 10};
  RedrawWindow(top_, &r, nullptr,
               RDW_INVALIDATE | RDW_VALIDATE | RDW_NOERASE | RDW_UPDATENOW);
  EXPECT_EQ(paints_[top_], 1);
  // UpdateWindow from inside a timer handler paints at once; a second call
  // finds nothing to do.
  RegisterClass(u"Ticker", 0,
                [this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_TIMER) {
                    InvalidateRect(top_, nullptr, FALSE);
                    UpdateWindow(top_);
                    UpdateWindow(top_);
                    KillTimer(h, wp);
                    return 0;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND ticker = CreateWindowExW(0, u"Ticker", nullptr, WS_POPUP, 0, 0, 1, 1,
                                nullptr, nullptr, nullptr, nullptr);
  SetTimer(ticker, 1, 10, nullptr);
  hl().Advance(10);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  ASSERT_EQ(msg.message, WM_TIMER);
  DispatchMessageW(&msg);
  EXPECT_EQ(paints_[top_], 2);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
}

// A mouse handler repaints before it returns; a paint handler that asks for
// an immediate repaint after EndPaint gets one nested WM_PAINT, which finds
// nothing more to do.
TEST_F(PaintTest, SynchronousPaintFromMouseAndPaintHandlers) {
  hl().PumpUntilIdle();
  static WNDPROC s_prev;
  static int s_in_move;
  static bool s_repaint_once;
  s_in_move = -1;
  s_repaint_once = false;
  paints_.clear();
  s_prev = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      top_, GWLP_WNDPROC,
      LONG_PTR(Bound([this](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_MOUSEMOVE) {
          RECT r{0, 0, 10, 10};
          RedrawWindow(h, &r, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
          s_in_move = paints_[h];
          return 0;
        }
        LRESULT res = CallWindowProcW(s_prev, h, m, wp, lp);
        if (m == WM_PAINT && s_repaint_once) {
          s_repaint_once = false;
          ValidateRect(h, nullptr);
          InvalidateRect(h, nullptr, FALSE);
          UpdateWindow(h);
        }
        return res;
      }))));
  hl().MouseMove(150, 150);
  hl().PumpUntilIdle();
  EXPECT_EQ(s_in_move, 1);
  EXPECT_EQ(paints_[top_], 1);
  s_repaint_once = true;
  InvalidateRect(top_, nullptr, FALSE);
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[top_], 3);
  EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
}

// WM_PRINT in the default procedure: the frame and scroll bars, then
// WM_PRINTCLIENT with the DC's origin at the client area; a hidden window
// asked with PRF_CHECKVISIBLE prints nothing.
TEST_F(PaintTest, PrintDrawsTheFrameThenAsksForTheClient) {
  POINT org_seen{-1, -1};
  RegisterClass(u"Printed", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_PRINTCLIENT) {
                    HDC dc = reinterpret_cast<HDC>(wp);
                    GetViewportOrgEx(dc, &org_seen);
                    RECT r;
                    GetClientRect(h, &r);
                    HBRUSH b = CreateSolidBrush(kRed);
                    FillRect(dc, &r, b);
                    DeleteObject(b);
                    return 0;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, u"Printed", nullptr,
                              WS_CHILD | WS_VISIBLE | WS_VSCROLL, 10, 10, 120,
                              100, top_, nullptr, nullptr, nullptr);
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 120, 100);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(mem, bm);
  RECT all{0, 0, 120, 100};
  FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOWTEXT));
  SendMessageW(tree, WM_PRINT, WPARAM(mem),
               PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT);
  EXPECT_EQ(org_seen, Pt(2, 2));
  EXPECT_EQ(GetPixel(mem, 0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(GetPixel(mem, 50, 50), kRed);
  EXPECT_EQ(GetPixel(mem, 110, 50), GetSysColor(COLOR_SCROLLBAR));
  POINT after;
  GetViewportOrgEx(mem, &after);
  EXPECT_EQ(after, Pt(0, 0));  // the origin is put back

  FillRect(mem, &all, GetSysColorBrush(COLOR_WINDOWTEXT));
  ShowWindow(tree, SW_HIDE);
  org_seen = POINT{-1, -1};
  SendMessageW(tree, WM_PRINT, WPARAM(mem),
               PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT);
  EXPECT_EQ(org_seen, Pt(-1, -1));
  EXPECT_EQ(GetPixel(mem, 50, 50), RGB(0, 0, 0));
  SelectObject(mem, old);
  DeleteObject(bm);
  DeleteDC(mem);
}

TEST_F(PaintTest, SetRedrawOffDropsInvalidationsUntilOn) {
  HWND a = Make(top_, 10, 10, 50, 50, kRed, WS_CHILD);
  hl().PumpUntilIdle();
  SendMessageW(top_, WM_SETREDRAW, FALSE, 0);
  InvalidateRect(top_, nullptr, TRUE);
  InvalidateRect(a, nullptr, TRUE);
  EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
  EXPECT_FALSE(GetUpdateRect(a, nullptr, FALSE));
  paints_.clear();
  hl().PumpUntilIdle();
  EXPECT_TRUE(paints_.empty());
  EXPECT_TRUE(IsWindowVisible(a));
  // Drawing on the child's DC meanwhile shows nothing.
  HDC dc = GetDC(a);
  RECT all{0, 0, 50, 50};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOWTEXT));
  ReleaseDC(a, dc);
  EXPECT_EQ(Pixel(top_, 20, 20), kRed);
  // On again: nothing is repainted by itself; the next invalidation is.
  SendMessageW(top_, WM_SETREDRAW, TRUE, 0);
  hl().PumpUntilIdle();
  EXPECT_TRUE(paints_.empty());
  InvalidateRect(a, nullptr, TRUE);
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[a], 1);
}

TEST_F(PaintTest, LockWindowUpdateKeepsInvalidationsForTheUnlock) {
  hl().PumpUntilIdle();
  ASSERT_TRUE(LockWindowUpdate(top_));
  EXPECT_FALSE(LockWindowUpdate(top_));
  InvalidateRect(top_, nullptr, FALSE);
  paints_.clear();
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[top_], 0);
  HDC dc = GetDC(top_);
  RECT all{0, 0, 300, 200};
  FillRect(dc, &all, GetSysColorBrush(COLOR_WINDOWTEXT));  // clipped away
  ReleaseDC(top_, dc);
  EXPECT_EQ(Pixel(top_, 5, 5), kParent);
  LockWindowUpdate(nullptr);
  hl().PumpUntilIdle();
  EXPECT_EQ(paints_[top_], 1);
}

TEST_F(PaintTest, ScrollWindowCarriesPendingUpdatesAndChildren) {
  HWND kid = Make(top_, 10, 100, 30, 30, kRed, WS_CHILD | WS_CLIPSIBLINGS);
  hl().PumpUntilIdle();
  // Mark a pixel row so the move of the pixels shows.
  HDC dc = GetDC(top_);
  RECT line{0, 150, 300, 151};
  FillRect(dc, &line, GetSysColorBrush(COLOR_WINDOWTEXT));
  ReleaseDC(top_, dc);
  RECT pending{200, 100, 220, 110};
  InvalidateRect(top_, &pending, FALSE);

  EXPECT_EQ(ScrollWindowEx(top_, 0, -40, nullptr, nullptr, nullptr, nullptr,
                           SW_INVALIDATE | SW_SCROLLCHILDREN),
            SIMPLEREGION);
  EXPECT_EQ(Pixel(top_, 250, 110), RGB(0, 0, 0));  // the row moved up 40
  EXPECT_EQ(Pixel(top_, 250, 150), kParent);
  RECT kr;
  GetWindowRect(kid, &kr);
  EXPECT_EQ(kr.top, 100 + 100 - 40);
  HRGN upd = CreateRectRgn(0, 0, 0, 0);
  GetUpdateRgn(top_, upd, FALSE);
  // The pending rectangle moved with the pixels; the uncovered strip joined.
  EXPECT_TRUE(PtInRegion(upd, 210, 65));
  EXPECT_FALSE(PtInRegion(upd, 210, 105));
  EXPECT_TRUE(PtInRegion(upd, 5, 170));
  EXPECT_FALSE(PtInRegion(upd, 5, 150));
  DeleteObject(upd);

  // ScrollDC moves pixels and invalidates nothing.
  hl().PumpUntilIdle();
  dc = GetDC(top_);
  RECT scroll{0, 0, 300, 200};
  ScrollDC(dc, 0, 10, &scroll, &scroll, nullptr, nullptr);
  ReleaseDC(top_, dc);
  EXPECT_FALSE(GetUpdateRect(top_, nullptr, FALSE));
}

// An animation draws several frames inside one handler through window DCs;
// each frame reaches the display at ReleaseDC or GdiFlush, and drawing left
// on a DC at the end of the handler shows at the next message retrieval.
TEST_F(PaintTest, DrawingOutsidePaintIsPresentedFrameByFrame) {
  hl().PumpUntilIdle();
  auto shown = [&] {
    uint32_t v = hl().Displayed(top_)->Pixel(50, 50);
    return RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v));
  };
  ASSERT_TRUE(hl().Displayed(top_));
  EXPECT_EQ(shown(), kParent);
  auto fill = [&](HDC dc, COLORREF c) {
    RECT r{0, 0, 300, 200};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
  };
  std::vector<COLORREF> seen;
  HDC kept = nullptr;
  during_paint_ = nullptr;
  RegisterClass(u"Animator", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m != WM_USER) return DefWindowProcW(h, m, wp, lp);
                  HDC dc = GetDC(top_);
                  fill(dc, kRed);
                  seen.push_back(shown());  // not presented yet
                  ReleaseDC(top_, dc);
                  seen.push_back(shown());
                  dc = GetDC(top_);
                  fill(dc, kGreen);
                  GdiFlush();
                  seen.push_back(shown());
                  fill(dc, kBlue);
                  kept = dc;  // released after the handler
                  seen.push_back(shown());
                  return 0;
                });
  HWND animator = CreateWindowExW(0, u"Animator", nullptr, WS_POPUP, 0, 0, 1, 1,
                                  nullptr, nullptr, nullptr, nullptr);
  PostMessageW(animator, WM_USER, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  DispatchMessageW(&msg);
  EXPECT_EQ(seen, (std::vector<COLORREF>{kParent, kRed, kGreen, kGreen}));
  EXPECT_EQ(shown(), kGreen);
  PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_EQ(shown(), kBlue);
  ReleaseDC(top_, kept);
}

// A shaped window is written as the display shows it: transparent outside
// its region, whether the region came before the window was shown or after.
TEST_F(PaintTest, WindowPngOfAShapedWindowIsTransparentOutsideItsRegion) {
  SetWindowRgn(top_, CreateEllipticRgn(0, 0, 300, 200), TRUE);
  hl().PumpUntilIdle();
  char dir_template[] = "/tmp/qs_user_png_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  auto read_alpha = [&](HWND h, std::vector<uint8_t>* rgba) {
    std::string path = std::string(dir_template) + "/shaped.png";
    ASSERT_TRUE(hl().WriteWindowPng(h, path));
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
    EXPECT_TRUE(image.format & PNG_FORMAT_FLAG_ALPHA);
    image.format = PNG_FORMAT_RGBA;
    rgba->resize(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(
        png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr));
  };
  std::vector<uint8_t> rgba;
  read_alpha(top_, &rgba);
  auto at = [&](int x, int y) { return &rgba[(size_t(y) * 300 + x) * 4]; };
  EXPECT_EQ(at(0, 0)[3], 0);  // a corner lies outside the ellipse
  EXPECT_EQ(at(299, 199)[3], 0);
  EXPECT_EQ(at(150, 100)[3], 255);
  EXPECT_EQ(RGB(at(150, 100)[0], at(150, 100)[1], at(150, 100)[2]), kParent);

  // A region given while the window is being created.
  RegisterClass(u"Round", 0, [](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CREATE) SetWindowRgn(h, CreateRectRgn(0, 0, 20, 20), FALSE);
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND round = CreateWindowExW(0, u"Round", nullptr, WS_POPUP | WS_VISIBLE, 0,
                               0, 40, 40, nullptr, nullptr, nullptr, nullptr);
  hl().PumpUntilIdle();
  read_alpha(round, &rgba);
  EXPECT_EQ(rgba[(size_t(10) * 40 + 10) * 4 + 3], 255);
  EXPECT_EQ(rgba[(size_t(30) * 40 + 30) * 4 + 3], 0);

  // Without a region again: no alpha channel at all.
  SetWindowRgn(top_, nullptr, TRUE);
  std::string path = std::string(dir_template) + "/plain.png";
  ASSERT_TRUE(hl().WriteWindowPng(top_, path));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  EXPECT_FALSE(image.format & PNG_FORMAT_FLAG_ALPHA);
  png_image_free(&image);
  std::filesystem::remove_all(dir_template);
}

// A window's pixels written as PNG read back, through a PNG decoder, as the
// window shows them.
TEST_F(PaintTest, WindowPngHoldsTheWindowsPixels) {
  Make(top_, 10, 10, 50, 30, kBlue, WS_CHILD);
  hl().PumpUntilIdle();
  char dir_template[] = "/tmp/qs_user_png_XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  std::string path = std::string(dir_template) + "/top.png";
  ASSERT_TRUE(hl().WriteWindowPng(top_, path));
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  std::filesystem::remove_all(dir_template);
  ASSERT_EQ(image.width, 300u);
  ASSERT_EQ(image.height, 200u);
  int differing = 0;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      const uint8_t* px = &rgb[(size_t(y) * 300 + x) * 3];
      differing += RGB(px[0], px[1], px[2]) != Pixel(top_, x, y);
    }
  }
  EXPECT_EQ(differing, 0);
  const uint8_t* blue = &rgb[(size_t(20) * 300 + 20) * 3];
  EXPECT_EQ(RGB(blue[0], blue[1], blue[2]), kBlue);
}

TEST_F(PaintTest, ScreenDcReadsTheWindowsAndDrawsAboveThem) {
  hl().PumpUntilIdle();
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetPixel(screen, 150, 150), kParent);  // the window at (100, 100)
  EXPECT_EQ(GetPixel(screen, 50, 50), GetSysColor(COLOR_BACKGROUND));
  // Save what lies under a spot, draw on it, put it back: the screen shows
  // the windows again and the windows themselves were never touched.
  HDC save = CreateCompatibleDC(screen);
  HBITMAP bm = CreateCompatibleBitmap(screen, 20, 20);
  HGDIOBJ old = SelectObject(save, bm);
  BitBlt(save, 0, 0, 20, 20, screen, 140, 140, SRCCOPY);
  RECT spot{140, 140, 160, 160};
  FillRect(screen, &spot, GetSysColorBrush(COLOR_HIGHLIGHT));
  ReleaseDC(nullptr, screen);
  EXPECT_EQ(Pixel(top_, 45, 45), kParent);
  auto composed = hl().ComposeScreen();
  uint32_t v = composed->Pixel(150, 150);
  EXPECT_EQ(RGB(BYTE(v >> 16), BYTE(v >> 8), BYTE(v)),
            GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(platform().HasScreenOverlay());
  screen = GetDC(nullptr);
  BitBlt(screen, 140, 140, 20, 20, save, 0, 0, SRCCOPY);
  ReleaseDC(nullptr, screen);
  EXPECT_FALSE(platform().HasScreenOverlay());
  SelectObject(save, old);
  DeleteObject(bm);
  DeleteDC(save);
}

// Scrolled pixels land where a pixel-by-pixel move puts them, in every
// direction, around a child that clips the window into several spans per
// row; what is clipped or uncovered keeps its pixels.
TEST_F(PaintTest, ScrollWindowMovesEveryPixelAroundClippedChildren) {
  const RECT hole{100, 60, 140, 90};
  Make(top_, hole.left, hole.top, hole.right - hole.left,
       hole.bottom - hole.top, kRed, WS_CHILD);
  hl().PumpUntilIdle();
  const int w = 300, h = 200;
  auto pattern = [](int x, int y) {
    return RGB(x % 256, y % 256, 1 + 16 * (x / 256));
  };
  auto visible = [&](int x, int y) {
    POINT p{x, y};
    return x >= 0 && y >= 0 && x < w && y < h && !PtInRect(&hole, p);
  };
  const POINT moves[] = {{0, 7}, {0, -7},  {5, 0},  {-5, 0},
                         {3, 4}, {-3, -4}, {9, -2}, {0, 0}};
  for (POINT d : moves) {
    HDC dc = GetDC(top_);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (visible(x, y)) SetPixelV(dc, x, y, pattern(x, y));
    ReleaseDC(top_, dc);
    ScrollWindowEx(top_, d.x, d.y, nullptr, nullptr, nullptr, nullptr, 0);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        COLORREF expect = !visible(x, y) ? kRed
                          : visible(x - d.x, y - d.y)
                              ? pattern(x - d.x, y - d.y)
                              : pattern(x, y);
        ASSERT_EQ(Pixel(top_, x, y), expect)
            << x << "," << y << " moved by " << d.x << "," << d.y;
      }
    }
  }
}

TEST_F(PaintTest, CaretBlinksAndStaysOutOfPaintingAndScrolling) {
  hl().PumpUntilIdle();
  ASSERT_TRUE(CreateCaret(top_, nullptr, 2, 16));
  SetCaretPos(10, 10);
  ShowCaret(top_);
  COLORREF inverted = RGB(255 - 200, 255 - 200, 255 - 200);
  EXPECT_EQ(Pixel(top_, 10, 10), inverted);
  hl().Run(GetCaretBlinkTime());
  EXPECT_EQ(Pixel(top_, 10, 10), kParent);
  hl().Run(GetCaretBlinkTime());
  EXPECT_EQ(Pixel(top_, 10, 10), inverted);
  // A repaint and a scroll leave one caret where it is, and no ghost.
  InvalidateRect(top_, nullptr, FALSE);
  hl().PumpUntilIdle();
  EXPECT_EQ(Pixel(top_, 10, 10), inverted);
  ScrollWindowEx(top_, 0, 20, nullptr, nullptr, nullptr, nullptr, 0);
  EXPECT_EQ(Pixel(top_, 10, 30), kParent);
  EXPECT_EQ(Pixel(top_, 10, 10), inverted);
  DestroyWindow(top_);
  hl().Run(2000);  // the blink timer went with the caret
  EXPECT_EQ(hl().PumpUntilIdle(), 0);
}

}  // namespace
}  // namespace qs
