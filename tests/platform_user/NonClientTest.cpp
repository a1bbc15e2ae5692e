// The non-client area: composed WM_NCCALCSIZE handlers, frames painted only
// through WM_NCPAINT/WM_NCACTIVATE, the move and size loop, window scroll
// bars and their tracking loop, window regions.
#include "common/UserTestSupport.h"

namespace qs {
namespace {

constexpr int kHeader = 20;

class NonClientTest : public UserTest {
 protected:
  std::vector<std::string> log_;
  std::vector<std::pair<WORD, int>> scrolls_;  // code, 32-bit track position
  std::vector<WINDOWPOS> lppos_;
};

// A tree-like control: the default frame, client edge and scroll bars, then
// a header band taken from the top of the client area; the band answers
// HTBORDER and is painted through WM_NCPAINT.
TEST_F(NonClientTest, ComposedCalcSizePlacesScrollBarsBelowTheHeader) {
  int ncpaints = 0;
  RegisterClass(
      u"Tree", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_NCCALCSIZE && wp) {
          LRESULT r = DefWindowProcW(h, m, wp, lp);
          auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
          lppos_.push_back(*p->lppos);
          p->rgrc[0].top += kHeader;
          return r;
        }
        if (m == WM_NCHITTEST) {
          LRESULT r = DefWindowProcW(h, m, wp, lp);
          POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          ScreenToClient(h, &pt);
          RECT c;
          GetClientRect(h, &c);
          if (r == HTNOWHERE && pt.y < 0 && pt.y >= -kHeader && pt.x >= 0 &&
              pt.x < c.right) {
            return HTBORDER;
          }
          return r;
        }
        if (m == WM_NCPAINT) ++ncpaints;
        if (m == WM_SIZE)
          log_.push_back("SIZE " + std::to_string(HIWORD(uintptr_t(lp))));
        return DefWindowProcW(h, m, wp, lp);
      });
  HWND tree = CreateWindowExW(WS_EX_CLIENTEDGE, u"Tree", nullptr,
                              WS_POPUP | WS_VISIBLE | WS_VSCROLL, 100, 100, 200,
                              150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_FALSE(lppos_.empty());
  EXPECT_EQ(lppos_.back().cx, 200);  // lppos filled at creation
  RECT c;
  GetClientRect(tree, &c);
  EXPECT_EQ(c, (RECT{0, 0, 200 - 4 - 16, 150 - 4 - kHeader}));
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(tree, OBJID_VSCROLL, &sbi));
  EXPECT_EQ(sbi.rcScrollBar,
            (RECT{100 + 2 + 180, 100 + 2 + kHeader, 100 + 198, 100 + 148}));
  EXPECT_EQ(SendMessageW(tree, WM_NCHITTEST, 0, MAKELPARAM(150, 110)),
            HTBORDER);
  EXPECT_EQ(SendMessageW(tree, WM_NCHITTEST, 0, MAKELPARAM(290, 110)),
            HTNOWHERE);
  EXPECT_EQ(SendMessageW(tree, WM_NCHITTEST, 0, MAKELPARAM(290, 140)),
            HTVSCROLL);
  hl().PumpUntilIdle();

  // The header's frame change: one synchronous WM_NCCALCSIZE with lppos,
  // WM_SIZE only because the client size changed.
  lppos_.clear();
  log_.clear();
  SetWindowPos(tree, nullptr, 0, 0, 0, 0, 0x637);
  EXPECT_EQ(lppos_.size(), 1u);
  EXPECT_EQ(log_.size(), 0u);  // same size: no WM_SIZE

  // RDW_FRAME with a rectangle above the client origin reaches WM_NCPAINT.
  ncpaints = 0;
  RECT band{0, -kHeader, 180, 0};
  // The tree's own flags: INVALIDATE, VALIDATE, NOINTERNALPAINT, NOERASE,
  // NOCHILDREN and FRAME (0x479).
  RedrawWindow(tree, &band, nullptr, 0x479);
  RECT u;
  EXPECT_FALSE(GetUpdateRect(tree, &u, FALSE));  // nothing in the client area
  hl().PumpUntilIdle();
  EXPECT_EQ(ncpaints, 1);
}

TEST_F(NonClientTest, ScrollBarsDrivenBySetScrollInfo) {
  std::vector<int> widths;
  RegisterClass(u"Scroller", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_SIZE) widths.push_back(LOWORD(uintptr_t(lp)));
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND h = CreateWindowExW(0, u"Scroller", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, nullptr, nullptr);
  widths.clear();
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 500;
  // The position is clamped to max - page + 1, and the bar appears with its
  // client change done before the call returns.
  EXPECT_EQ(SetScrollInfo(h, SB_VERT, &si, TRUE), 90);
  EXPECT_EQ(widths, (std::vector<int>{184}));
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
  // A range that fits hides it, or with SIF_DISABLENOSCROLL disables it.
  si.nPage = 100;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_FALSE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
  EXPECT_EQ(widths.back(), 200);
  si.fMask |= SIF_DISABLENOSCROLL;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & WS_VSCROLL);
  SCROLLBARINFO sbi;
  GetScrollBarInfo(h, OBJID_VSCROLL, &sbi);
  EXPECT_TRUE(sbi.rgstate[0] & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
}

// Window scroll information: both bars' come into being together with the
// range 0 to 100, none comes with a style added later, and a hiding range
// leaves the other bar's style alone. EnableScrollBar tells whether it
// changed anything, and with SB_CTL works on scroll-bar controls only.
TEST_F(NonClientTest, WindowScrollInformationAndEnabling) {
  RegisterClass(u"Bars");
  auto make = [](DWORD style, HWND parent = nullptr) {
    return CreateWindowExW(0, u"Bars", nullptr, style, 0, 0, 200, 100, parent,
                           nullptr, nullptr, nullptr);
  };
  auto info = [](HWND h, int bar) -> std::string {
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_POS;
    if (!GetScrollInfo(h, bar, &si)) return "none";
    char buf[48];
    std::snprintf(buf, sizeof buf, "%d..%d at %d", si.nMin, si.nMax, si.nPos);
    return buf;
  };
  HWND plain = make(WS_POPUP);
  SetWindowLongPtrW(plain, GWL_STYLE, WS_POPUP | WS_HSCROLL | WS_VSCROLL);
  EXPECT_EQ(info(plain, SB_HORZ), "none");
  EXPECT_EQ(info(plain, SB_VERT), "none");
  SetScrollPos(plain, SB_HORZ, 30, FALSE);
  EXPECT_EQ(info(plain, SB_HORZ), "0..100 at 30");
  EXPECT_EQ(info(plain, SB_VERT), "0..100 at 0");

  HWND horz = make(WS_POPUP | WS_HSCROLL);
  EXPECT_EQ(info(horz, SB_VERT), "0..100 at 0");
  SetScrollRange(horz, SB_VERT, 0, 0, FALSE);
  EXPECT_EQ(GetWindowLongPtrW(horz, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL),
            LONG_PTR(WS_HSCROLL));
  EXPECT_EQ(info(horz, SB_VERT), "0..0 at 0");

  EXPECT_TRUE(EnableScrollBar(horz, SB_HORZ, ESB_DISABLE_LTUP));
  EXPECT_FALSE(EnableScrollBar(horz, SB_HORZ, ESB_DISABLE_LTUP));
  EXPECT_TRUE(EnableScrollBar(horz, SB_BOTH, ESB_DISABLE_LTUP));  // vertical
  EXPECT_FALSE(EnableScrollBar(horz, SB_BOTH, ESB_DISABLE_LTUP));
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(horz, OBJID_HSCROLL, &sbi));
  EXPECT_TRUE(sbi.rgstate[1] & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_FALSE(sbi.rgstate[5] & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_FALSE(EnableScrollBar(horz, SB_CTL, ESB_DISABLE_BOTH));
  EXPECT_TRUE(IsWindowEnabled(horz));

  // A scroll-bar control keeps its arrows' state itself.
  UINT arrows = ESB_ENABLE_BOTH;
  RegisterClass(u"ScrollBar", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == 0x00E4) {  // SBM_ENABLE_ARROWS
      bool changed = arrows != UINT(wp);
      arrows = UINT(wp);
      return LRESULT(changed);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  HWND ctl = CreateWindowExW(0, u"ScrollBar", nullptr, WS_CHILD, 0, 0, 100, 16,
                             horz, nullptr, nullptr, nullptr);
  EXPECT_TRUE(EnableScrollBar(ctl, SB_CTL, ESB_DISABLE_BOTH));
  EXPECT_EQ(arrows, ESB_DISABLE_BOTH);
  EXPECT_FALSE(IsWindowEnabled(ctl));
  EXPECT_FALSE(EnableScrollBar(ctl, SB_CTL, ESB_DISABLE_BOTH));
  EXPECT_TRUE(EnableScrollBar(ctl, SB_CTL, ESB_DISABLE_RTDN));
  EXPECT_FALSE(IsWindowEnabled(ctl));
  EXPECT_TRUE(EnableScrollBar(ctl, SB_CTL, ESB_ENABLE_BOTH));
  EXPECT_TRUE(IsWindowEnabled(ctl));
  DestroyWindow(plain);
  DestroyWindow(horz);
}

// A control that sets both bars from its client size on every WM_SIZE: a
// vertical bar that appears narrows the client, which makes the horizontal
// bar needed too, all inside the first SetScrollInfo call.
TEST_F(NonClientTest, ScrollBarsSetFromWmSizeSettleReentrantly) {
  constexpr int kContentW = 190, kContentH = 300;
  int depth = 0, max_depth = 0;
  auto update_bars = [](HWND h) {
    RECT c;
    GetClientRect(h, &c);
    SCROLLINFO si;
    si.fMask = SIF_RANGE | SIF_PAGE;
    si.nMin = 0;
    si.nMax = kContentH - 1;
    si.nPage = UINT(c.bottom);
    SetScrollInfo(h, SB_VERT, &si, TRUE);
    GetClientRect(h, &c);
    si.nMax = kContentW - 1;
    si.nPage = UINT(c.right);
    SetScrollInfo(h, SB_HORZ, &si, TRUE);
  };
  bool ready = false;
  RegisterClass(u"Content", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_SIZE && ready) {
                    max_depth = std::max(max_depth, ++depth);
                    update_bars(h);
                    --depth;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND h = CreateWindowExW(0, u"Content", nullptr, WS_POPUP | WS_VISIBLE, 0, 0,
                           200, 100, nullptr, nullptr, nullptr, nullptr);
  ready = true;
  update_bars(h);
  RECT c;
  GetClientRect(h, &c);
  EXPECT_EQ(c, (RECT{0, 0, 184, 84}));
  DWORD style = DWORD(GetWindowLongPtrW(h, GWL_STYLE));
  EXPECT_TRUE((style & WS_VSCROLL) && (style & WS_HSCROLL));
  EXPECT_GE(max_depth, 2);  // WM_SIZE came back while the first was running
  SCROLLINFO si;
  si.fMask = SIF_PAGE;
  GetScrollInfo(h, SB_VERT, &si);
  EXPECT_EQ(si.nPage, 84u);
  GetScrollInfo(h, SB_HORZ, &si);
  EXPECT_EQ(si.nPage, 184u);
}

// The skin's overlay lies over the bar, takes the press, releases its
// capture and sends WM_NCLBUTTONDOWN to the scrolled window, whose default
// procedure runs the tracking loop on the scripted input.
TEST_F(NonClientTest, ScrollBarTrackingLoopFromAForwardedPress) {
  RegisterClass(
      u"Scrolled", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_VSCROLL) {
          SCROLLINFO si;
          si.fMask = SIF_TRACKPOS;
          GetScrollInfo(h, SB_VERT, &si);
          scrolls_.emplace_back(LOWORD(wp), si.nTrackPos);
          if (LOWORD(wp) == SB_THUMBPOSITION)
            SetScrollPos(h, SB_VERT, si.nTrackPos, TRUE);
          if (LOWORD(wp) == SB_LINEDOWN)
            SetScrollPos(h, SB_VERT, GetScrollPos(h, SB_VERT) + 1, TRUE);
          return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
      });
  HWND frame =
      CreateWindowExW(0, u"Scrolled", nullptr, WS_POPUP | WS_VISIBLE, 0, 0, 400,
                      300, nullptr, nullptr, nullptr, nullptr);
  HWND target =
      CreateWindowExW(0, u"Scrolled", nullptr,
                      WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_CLIPSIBLINGS, 10,
                      10, 200, 216, frame, nullptr, nullptr, nullptr);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMax = 99;
  si.nPage = 10;
  SetScrollInfo(target, SB_VERT, &si, TRUE);
  SCROLLBARINFO sbi;
  ASSERT_TRUE(GetScrollBarInfo(target, OBJID_VSCROLL, &sbi));
  RECT bar = sbi.rcScrollBar;
  EXPECT_EQ(sbi.dxyLineButton, 16);
  // Track 184 px, thumb 18 px at the top.
  EXPECT_EQ(sbi.xyThumbTop, 16);
  EXPECT_EQ(sbi.xyThumbBottom, 16 + 18);

  HWND overlay = CreateWindowExW(WS_EX_TOOLWINDOW, u"Scrolled", nullptr,
                                 WS_CHILD | WS_VISIBLE, bar.left, bar.top,
                                 bar.right - bar.left, bar.bottom - bar.top,
                                 frame, nullptr, nullptr, nullptr);
  SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  static HWND s_target;
  s_target = target;
  SetWindowLongPtrW(
      overlay, GWLP_WNDPROC,
      LONG_PTR(Bound([](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_LBUTTONDOWN) {
          SetCapture(h);
          ReleaseCapture();
          POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
          ClientToScreen(h, &pt);
          SendMessageW(s_target, WM_NCLBUTTONDOWN, HTVSCROLL,
                       MAKELPARAM(WORD(pt.x), WORD(pt.y)));
          return 0;
        }
        return DefWindowProcW(h, m, wp, lp);
      })));
  EXPECT_EQ(WindowFromPoint(POINT{bar.left + 5, bar.top + 20}), overlay);

  // Drag the thumb down by 46 px, then let go.
  int x = (bar.left + bar.right) / 2;
  hl().MouseMove(x, bar.top + 20);
  hl().MouseDown();
  hl().MouseMove(x, bar.top + 43, 10);
  hl().MouseMove(x, bar.top + 66, 10);
  hl().MouseUp(0, 10);
  hl().Run(100);
  ASSERT_GE(scrolls_.size(), 4u);
  EXPECT_EQ(scrolls_[0], std::make_pair(WORD(SB_THUMBTRACK), 12));
  EXPECT_EQ(scrolls_[1], std::make_pair(WORD(SB_THUMBTRACK), 25));
  EXPECT_EQ(scrolls_[scrolls_.size() - 2].first, SB_THUMBPOSITION);
  EXPECT_EQ(scrolls_.back().first, SB_ENDSCROLL);
  int final_pos = scrolls_[scrolls_.size() - 2].second;
  // 46 px of 166 px of travel over 90 positions.
  EXPECT_EQ(final_pos, 25);
  EXPECT_EQ(GetScrollPos(target, SB_VERT), 25);
  EXPECT_EQ(GetCapture(), nullptr);

  // The overlay above the bar stays intact (the scrolled window clips its
  // siblings); without it, GetScrollBarInfo matches what is drawn: the
  // thumb's dark bottom edge.
  hl().PumpUntilIdle();
  RECT fr;
  GetWindowRect(frame, &fr);
  EXPECT_EQ(Pixel(frame, x - fr.left, bar.top - fr.top + 70), RGB(0, 0, 0));
  ShowWindow(overlay, SW_HIDE);
  hl().PumpUntilIdle();
  GetScrollBarInfo(target, OBJID_VSCROLL, &sbi);
  EXPECT_EQ(Pixel(frame, x - fr.left, bar.top - fr.top + sbi.xyThumbBottom - 1),
            GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(Pixel(frame, x - fr.left, bar.top - fr.top + sbi.xyThumbTop + 4),
            GetSysColor(COLOR_BTNFACE));

  // Holding the down arrow repeats on the clock until the release.
  scrolls_.clear();
  hl().MouseMove(x, bar.bottom - 5);
  hl().MouseDown();
  hl().MouseUp(0, 400);
  hl().Run(500);
  int lines = 0;
  for (auto& s : scrolls_) lines += s.first == SB_LINEDOWN;
  EXPECT_EQ(lines, 1 + 5);  // at 0, then 200, 250, 300, 350, 400 ms
  EXPECT_EQ(scrolls_.back().first, SB_ENDSCROLL);
}

std::vector<int>* g_filter_codes = nullptr;

// The tracking loop shows each message to the WH_MSGFILTER hook first: the
// hook may eat it or change it, and the loop acts on what the hook left.
// The window's WM_VSCROLL handler repaints synchronously inside the loop.
TEST_F(NonClientTest, ScrollBarLoopRunsTheMessageFilterAndPaintsAtOnce) {
  std::vector<int> codes;
  g_filter_codes = &codes;
  int paints = 0;
  std::vector<int> paints_at_track;
  RegisterClass(u"Filtered", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_PAINT) ++paints;
                  if (m == WM_VSCROLL) {
                    SCROLLINFO si;
                    si.fMask = SIF_TRACKPOS;
                    GetScrollInfo(h, SB_VERT, &si);
                    scrolls_.emplace_back(LOWORD(wp), si.nTrackPos);
                    if (LOWORD(wp) == SB_THUMBTRACK) {
                      InvalidateRect(h, nullptr, FALSE);
                      UpdateWindow(h);
                      paints_at_track.push_back(paints);
                    }
                    return 0;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND h = CreateWindowExW(0, u"Filtered", nullptr,
                           WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0, 200, 216,
                           nullptr, nullptr, nullptr, nullptr);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 99;
  si.nPage = 10;
  si.nPos = 0;
  SetScrollInfo(h, SB_VERT, &si, TRUE);
  hl().PumpUntilIdle();
  HHOOK hook = SetWindowsHookExW(
      WH_MSGFILTER,
      [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
        auto* m = reinterpret_cast<MSG*>(lp);
        if (m->message == WM_MOUSEMOVE) {
          g_filter_codes->push_back(code);
          if (m->pt.y == 20 + 23) return 1;           // eaten
          if (m->pt.y == 20 + 46) m->pt.y = 20 + 23;  // moved back
        }
        return CallNextHookEx(nullptr, code, wp, lp);
      },
      nullptr, GetCurrentThreadId());
  hl().MouseMove(192, 20);  // on the thumb
  hl().MouseDown();
  hl().MouseMove(192, 20 + 23, 10);
  hl().MouseMove(192, 20 + 46, 10);
  hl().MouseUp(0, 10);
  hl().Run(100);
  UnhookWindowsHookEx(hook);
  g_filter_codes = nullptr;
  EXPECT_EQ(codes, (std::vector<int>{MSGF_SCROLLBAR, MSGF_SCROLLBAR}));
  using Scroll = std::pair<WORD, int>;
  EXPECT_EQ(scrolls_, (std::vector<Scroll>{{WORD(SB_THUMBTRACK), 12},
                                           {WORD(SB_THUMBPOSITION), 12},
                                           // The handler never moved the
                                           // position, which tracking left.
                                           {WORD(SB_ENDSCROLL), 0}}));
  ASSERT_EQ(paints_at_track.size(), 1u);
  EXPECT_GE(paints_at_track[0], 1);  // painted before the handler returned
}

TEST_F(NonClientTest, MoveAndSizeDragMessageSequences) {
  RegisterClass(
      u"Form", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        static const UINT kWatched[] = {
            WM_SYSCOMMAND, WM_ENTERSIZEMOVE,     WM_EXITSIZEMOVE,     WM_MOVING,
            WM_SIZING,     WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE,
            WM_SIZE,       WM_GETMINMAXINFO,     WM_CAPTURECHANGED};
        if (std::find(std::begin(kWatched), std::end(kWatched), m) !=
            std::end(kWatched)) {
          log_.push_back(Name(m));
        }
        if (m == WM_MOVING) {
          // Snap: the handler's rectangle is what applies.
          auto* r = reinterpret_cast<RECT*>(lp);
          if (r->left < 20) OffsetRect(r, -r->left, 0);
        }
        return DefWindowProcW(h, m, wp, lp);
      });
  HWND form =
      CreateWindowExW(0, u"Form", u"Form", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  hl().PumpUntilIdle();
  log_.clear();
  hl().MouseMove(200, 110);  // caption
  hl().MouseDown();
  hl().MouseMove(90, 130, 10);
  hl().MouseUp(0, 10);
  hl().Run(50);
  RECT r;
  GetWindowRect(form, &r);
  EXPECT_EQ(r, (RECT{0, 120, 300, 320}));  // snapped to the left edge
  EXPECT_EQ(log_, (std::vector<std::string>{
                      "SYSCOMMAND", "ENTERSIZEMOVE", "MOVING", "POSCHANGING",
                      "POSCHANGED", "MOVE", "CAPTURECHANGED", "EXITSIZEMOVE"}));

  log_.clear();
  hl().MouseMove(299, 319);  // bottom-right corner
  hl().MouseDown();
  hl().MouseMove(349, 339, 10);
  hl().MouseMove(-1000, -1000, 10);  // below the minimum tracking size
  hl().MouseUp(0, 10);
  hl().Run(50);
  GetWindowRect(form, &r);
  EXPECT_EQ(r, (RECT{0, 120, 112, 147}));
  // Each step: WM_SIZING, then SetWindowPos, whose default WM_WINDOWPOSCHANGING
  // asks WM_GETMINMAXINFO for the tracking limits.
  std::vector<std::string> step = {"SIZING", "POSCHANGING", "GETMINMAXINFO",
                                   "POSCHANGED", "SIZE"};
  std::vector<std::string> expected = {"SYSCOMMAND", "GETMINMAXINFO",
                                       "ENTERSIZEMOVE"};
  expected.insert(expected.end(), step.begin(), step.end());
  expected.insert(expected.end(), step.begin(), step.end());
  expected.push_back("CAPTURECHANGED");
  expected.push_back("EXITSIZEMOVE");
  EXPECT_EQ(log_, expected);
}

// Every resize of a sizable or overlapped window keeps to the tracking
// limits its WM_GETMINMAXINFO gives; a plain popup takes any size.
TEST_F(NonClientTest, ResizesKeepToTheTrackingLimits) {
  RegisterClass(u"Limited", 0, [](HWND h, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_GETMINMAXINFO) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(lp);
      mmi->ptMinTrackSize = POINT{200, 150};
      mmi->ptMaxTrackSize = POINT{600, 400};
      return LRESULT(0);
    }
    return DefWindowProcW(h, m, wp, lp);
  });
  struct Case {
    DWORD style;
    SIZE asked;
    SIZE expected;
  } cases[] = {
      {WS_OVERLAPPEDWINDOW, {50, 50}, {200, 150}},
      {WS_OVERLAPPEDWINDOW, {900, 900}, {600, 400}},
      {WS_POPUP | WS_THICKFRAME, {50, 500}, {200, 400}},
      {WS_POPUP, {50, 50}, {50, 50}},
  };
  for (const Case& c : cases) {
    HWND h = CreateWindowExW(0, u"Limited", nullptr, c.style, 10, 10, 300, 200,
                             nullptr, nullptr, nullptr, nullptr);
    SetWindowPos(h, nullptr, 0, 0, c.asked.cx, c.asked.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.right - r.left, c.expected.cx) << c.style;
    EXPECT_EQ(r.bottom - r.top, c.expected.cy) << c.style;
    DestroyWindow(h);
  }
}

TEST_F(NonClientTest, SkinnedFrameIsNeverPaintedByTheLayer) {
  constexpr COLORREF kSkin = RGB(255, 0, 255);
  constexpr int kBorder = 6;
  auto paint_skin = [](HWND h) {
    HDC dc = GetWindowDC(h);
    RECT r;
    GetWindowRect(h, &r);
    OffsetRect(&r, -r.left, -r.top);
    HBRUSH b = CreateSolidBrush(kSkin);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
  };
  RegisterClass(
      u"Skinned", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        switch (m) {
          case WM_NCCALCSIZE:
            if (wp) {
              // The skin's client rectangle comes from lppos less its own
              // border.
              auto* p = reinterpret_cast<NCCALCSIZE_PARAMS*>(lp);
              DefWindowProcW(h, m, wp, lp);
              WINDOWPOS* pos = p->lppos;
              p->rgrc[0] =
                  RECT{pos->x + kBorder, pos->y + kBorder,
                       pos->x + pos->cx - kBorder, pos->y + pos->cy - kBorder};
              p->rgrc[1] = p->rgrc[0];
              return WVR_VALIDRECTS;
            }
            break;
          case WM_NCPAINT:
            paint_skin(h);
            return 0;
          case WM_NCACTIVATE:
            paint_skin(h);
            return 1;
          case WM_SIZE: {
            // A new region at every size, deleting the handle handed over
            // before: the window owns its region, so that delete fails.
            HRGN old = reinterpret_cast<HRGN>(GetPropW(h, u"rgn"));
            RECT r;
            GetWindowRect(h, &r);
            HRGN rgn = CreateRoundRectRgn(0, 0, r.right - r.left + 1,
                                          r.bottom - r.top + 1, 8, 8);
            SetPropW(h, u"rgn", rgn);
            SetWindowRgn(h, rgn, TRUE);
            if (old) {
              EXPECT_FALSE(DeleteObject(old));
            }
            EXPECT_FALSE(DeleteObject(rgn));
            break;
          }
        }
        return DefWindowProcW(h, m, wp, lp);
      });
  HWND form =
      CreateWindowExW(0, u"Skinned", u"Skin", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  hl().PumpUntilIdle();
  RECT c;
  GetClientRect(form, &c);
  EXPECT_EQ(c, (RECT{0, 0, 300 - 2 * kBorder, 200 - 2 * kBorder}));
  // Size it with the layer's own size loop, change the title, deactivate.
  hl().MouseMove(398, 200);
  hl().MouseDown();
  hl().MouseMove(420, 200, 10);
  hl().MouseMove(440, 200, 10);
  hl().MouseUp(0, 10);
  hl().Run(50);
  SetWindowTextW(form, u"New title");
  HWND other =
      CreateWindowExW(0, u"Skinned", nullptr, WS_POPUP | WS_VISIBLE, 600, 600,
                      10, 10, nullptr, nullptr, nullptr, nullptr);
  SetActiveWindow(form);
  RedrawWindow(form, nullptr, nullptr,
               RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
  hl().PumpUntilIdle();
  RECT w;
  GetWindowRect(form, &w);
  EXPECT_EQ(w.right - w.left, 342);
  // Every frame pixel inside the region is the skin's; the corner cut by
  // the region is not part of the window.
  for (int x = 4; x < 342 - 4; x += 7) {
    EXPECT_EQ(Pixel(form, x, 2), kSkin) << x;
    EXPECT_EQ(Pixel(form, x, 197), kSkin) << x;
  }
  EXPECT_EQ(WindowFromPoint(POINT{w.left, w.top}), nullptr);
  EXPECT_EQ(WindowFromPoint(POINT{w.left + 4, w.top + 4}), form);
  (void)other;
}

TEST_F(NonClientTest, TimersKeepRunningInTheMoveLoop) {
  int ticks = 0;
  int ticks_in_loop = 0;
  bool in_loop = false;
  RegisterClass(u"Ticking", 0,
                [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
                  if (m == WM_ENTERSIZEMOVE) in_loop = true;
                  if (m == WM_EXITSIZEMOVE) in_loop = false;
                  if (m == WM_TIMER) {
                    ++ticks;
                    ticks_in_loop += in_loop;
                    return 0;
                  }
                  return DefWindowProcW(h, m, wp, lp);
                });
  HWND form =
      CreateWindowExW(0, u"Ticking", u"T", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                      100, 100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  SetTimer(form, 1, 100, nullptr);
  hl().MouseMove(200, 110);
  hl().MouseDown();
  hl().MouseMove(210, 120, 250);
  hl().MouseMove(220, 130, 250);
  hl().MouseUp(0, 10);
  hl().Run(520);
  EXPECT_EQ(ticks_in_loop, 5);  // at 100 ... 500 ms, all inside the loop
  EXPECT_EQ(ticks, 5);
  RECT r;
  GetWindowRect(form, &r);
  EXPECT_EQ(r.left, 120);
}

TEST_F(NonClientTest, MaximiseRestoreAndCloseThroughSystemCommands) {
  UINT show_cmd_in_changed = 0;
  WPARAM size_kind = 99;
  bool closed = false;
  RegisterClass(
      u"Max", 0, [&](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_WINDOWPOSCHANGED) {
          WINDOWPLACEMENT wp_info;
          GetWindowPlacement(h, &wp_info);
          show_cmd_in_changed = wp_info.showCmd;
        }
        if (m == WM_SIZE) size_kind = wp;
        if (m == WM_CLOSE) closed = true;
        if (m == WM_NCCALCSIZE && wp) {
          lppos_.push_back(*reinterpret_cast<NCCALCSIZE_PARAMS*>(lp)->lppos);
        }
        return DefWindowProcW(h, m, wp, lp);
      });
  HWND form =
      CreateWindowExW(0, u"Max", u"M", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                      100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  SendMessageW(form, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  RECT r;
  GetWindowRect(form, &r);
  // The work area (1280 x 770) inflated by the frame.
  EXPECT_EQ(r, (RECT{-4, -4, 1284, 774}));
  EXPECT_EQ(show_cmd_in_changed, UINT(SW_SHOWMAXIMIZED));
  EXPECT_EQ(size_kind, SIZE_MAXIMIZED);
  EXPECT_TRUE(IsZoomed(form));
  // WM_NCCALCSIZE saw the maximised position in lppos.
  ASSERT_FALSE(lppos_.empty());
  EXPECT_EQ(lppos_.back().x, -4);
  EXPECT_EQ(lppos_.back().cx, 1288);
  // A maximised window does not move by its caption.
  hl().MouseMove(600, 5);
  hl().MouseDown();
  hl().MouseMove(700, 100, 10);
  hl().MouseUp(0, 10);
  hl().Run(50);
  GetWindowRect(form, &r);
  EXPECT_EQ(r.left, -4);
  SendMessageW(form, WM_SYSCOMMAND, SC_RESTORE, 0);
  GetWindowRect(form, &r);
  EXPECT_EQ(r, (RECT{100, 100, 400, 300}));
  EXPECT_EQ(size_kind, SIZE_RESTORED);
  EXPECT_EQ(lppos_.back().x, 100);
  EXPECT_EQ(lppos_.back().cy, 200);
  // An application command passes through untouched; SC_CLOSE closes.
  EXPECT_EQ(SendMessageW(form, WM_SYSCOMMAND, 1000, 0), 0);
  EXPECT_TRUE(IsWindow(form));
  PostMessageW(form, WM_SYSCOMMAND, SC_CLOSE, 0);
  hl().PumpUntilIdle();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(IsWindow(form));

  // The close button: a press let go elsewhere does nothing, a click on it
  // closes the window (here a quick second press, which comes as a double
  // click).
  closed = false;
  form = CreateWindowExW(0, u"Max", u"M", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100,
                         100, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(SendMessageW(form, WM_NCHITTEST, 0, MAKELPARAM(388, 112)), HTCLOSE);
  hl().MouseMove(388, 112);
  hl().MouseDown();
  hl().MouseMove(300, 112, 10);
  hl().MouseUp(0, 10);
  hl().Run(50);
  EXPECT_FALSE(closed);
  EXPECT_EQ(GetCapture(), nullptr);
  hl().Click(388, 112, 0, 10);
  hl().Run(50);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(IsWindow(form));
}

TEST_F(NonClientTest, FixedPersonality) {
  struct {
    int index;
    int value;
  } metrics[] = {
      {SM_CXSCREEN, 1280}, {SM_CYSCREEN, 800},     {SM_CXVSCROLL, 16},
      {SM_CYCAPTION, 19},  {SM_CXFRAME, 4},        {SM_CXEDGE, 2},
      {SM_CXDRAG, 4},      {SM_CXMAXIMIZED, 1288}, {SM_CYMAXIMIZED, 778}};
  for (auto& m : metrics)
    EXPECT_EQ(GetSystemMetrics(m.index), m.value) << m.index;
  RECT wa;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &wa, 0));
  EXPECT_EQ(wa, (RECT{0, 0, 1280, 770}));
  UINT lines = 0;
  SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
  EXPECT_EQ(lines, 3u);
  NONCLIENTMETRICSA ncm;
  ASSERT_TRUE(
      SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  EXPECT_EQ(ncm.lfCaptionFont.lfCharSet, GB2312_CHARSET);
  EXPECT_EQ(ncm.lfCaptionFont.lfWeight, FW_BOLD);
  OSVERSIONINFOW v;
  ASSERT_TRUE(GetVersionExW(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.dwMajorVersion * 10 + v.dwMinorVersion, 51u);
  EXPECT_EQ(GetVersion() & 0x80000000u, 0u);
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), RGB(212, 208, 200));
}

}  // namespace
}  // namespace qs
