// qsdemo: a small window-system demonstration.
//
//   qsdemo --headless OUT.png   renders the demo window on the headless
//                               display and writes its pixels as PNG
//   qsdemo --seconds N          shows it on the X display for N seconds
//
// The window has a caption, child windows of several classes (panels with
// text, a progress bar, a list with window scroll bars) and text that a
// timer changes.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/backend/Headless.h"
#include "platform/backend/X11Backend.h"
#include "platform/user/Platform.h"
#include "platform/user/WinUser.h"

namespace qs {
namespace {

constexpr UINT_PTR kTickTimer = 1;
constexpr UINT_PTR kQuitTimer = 2;
constexpr int kTickMs = 100;

struct DemoState {
  int ticks = 0;
  uint64_t quit_at = 0;  // --seconds: when the window closes (tick count)
  HWND label = nullptr;
  HWND progress = nullptr;
  HWND list = nullptr;
};

DemoState* g_state = nullptr;  // one demo per process, set by RunDemo

HFONT GuiFont() { return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)); }

void DrawLabel(HWND h, HDC dc, COLORREF back, COLORREF text, UINT format) {
  RECT r;
  GetClientRect(h, &r);
  HBRUSH b = CreateSolidBrush(back);
  FillRect(dc, &r, b);
  DeleteObject(b);
  char16_t buf[256];
  int n = GetWindowTextW(h, buf, 256);
  HGDIOBJ old = SelectObject(dc, GuiFont());
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, text);
  InflateRect(&r, -6, -2);
  DrawTextW(dc, buf, n, &r, format);
  SelectObject(dc, old);
}

LRESULT PanelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    COLORREF back = COLORREF(GetWindowLongPtrW(h, GWLP_USERDATA));
    DrawLabel(h, dc, back, RGB(0, 0, 0), DT_WORDBREAK);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

LRESULT LabelProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    DrawLabel(h, dc, GetSysColor(COLOR_BTNFACE), GetSysColor(COLOR_BTNTEXT),
              DT_SINGLELINE | DT_VCENTER);
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

LRESULT ProgressProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    int percent = int(GetWindowLongPtrW(h, GWLP_USERDATA));
    RECT bar = r;
    bar.right = r.left + (r.right - r.left) * percent / 100;
    FillRect(dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
    EndPaint(h, &ps);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

LRESULT ListProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_WINDOW));
    HGDIOBJ old = SelectObject(dc, GuiFont());
    SetBkMode(dc, TRANSPARENT);
    int first = GetScrollPos(h, SB_VERT);
    for (int i = 0; i * 16 < r.bottom; ++i) {
      std::string n = std::to_string(first + i + 1);
      std::u16string num(n.begin(), n.end());
      std::u16string line = u"第 " + num + u" 章 · chapter " + num;
      RECT lr{4, i * 16, r.right, i * 16 + 16};
      if (first + i == 3) {
        FillRect(dc, &lr, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      } else {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
      }
      DrawTextW(dc, line.c_str(), int(line.size()), &lr,
                DT_SINGLELINE | DT_VCENTER);
    }
    SelectObject(dc, old);
    EndPaint(h, &ps);
    return 0;
  }
  if (m == WM_VSCROLL) {
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    GetScrollInfo(h, SB_VERT, &si);
    int pos = si.nPos;
    switch (LOWORD(wp)) {
      case SB_LINEUP:
        --pos;
        break;
      case SB_LINEDOWN:
        ++pos;
        break;
      case SB_PAGEUP:
        pos -= int(si.nPage);
        break;
      case SB_PAGEDOWN:
        pos += int(si.nPage);
        break;
      case SB_THUMBTRACK:
        pos = si.nTrackPos;
        break;
      default:
        break;
    }
    SetScrollPos(h, SB_VERT, pos, TRUE);
    InvalidateRect(h, nullptr, FALSE);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

LRESULT FrameProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_TIMER && wp == kTickTimer && g_state) {
    // The timer-driven change: a counter in the label, a growing bar, a
    // scrolling list.
    ++g_state->ticks;
    std::string text = "Timer ticks: " + std::to_string(g_state->ticks);
    SetWindowTextA(g_state->label, text.c_str());
    InvalidateRect(g_state->label, nullptr, FALSE);
    SetWindowLongPtrW(g_state->progress, GWLP_USERDATA,
                      LONG_PTR(std::min(100, g_state->ticks * 10)));
    InvalidateRect(g_state->progress, nullptr, FALSE);
    if (g_state->ticks % 3 == 0)
      SendMessageW(g_state->list, WM_VSCROLL, SB_LINEDOWN, 0);
    return 0;
  }
  if (m == WM_TIMER && wp == kQuitTimer) {
    // A timer spans at most 0x7FFFFFFF ms; longer runs wait in steps.
    const uint64_t now = GetTickCount64();
    if (g_state && now < g_state->quit_at) {
      SetTimer(h, kQuitTimer,
               UINT(std::min<uint64_t>(g_state->quit_at - now, 0x7FFFFFFF)),
               nullptr);
      return 0;
    }
    DestroyWindow(h);
    return 0;
  }
  if (m == WM_DESTROY) {
    KillTimer(h, kTickTimer);
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(h, m, wp, lp);
}

void Register(const char16_t* name, WNDPROC proc, HBRUSH background) {
  WNDCLASSW wc;
  wc.lpfnWndProc = proc;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  RegisterClassW(&wc);
}

HWND Child(const char16_t* cls, const char16_t* text, DWORD style, DWORD ex,
           int x, int y, int w, int h, HWND parent) {
  return CreateWindowExW(ex, cls, text,
                         WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, x, y,
                         w, h, parent, nullptr, nullptr, nullptr);
}

// Builds the demo window; returns it.
HWND BuildDemo(DemoState* state) {
  Register(u"QsDemoFrame", &FrameProc,
           reinterpret_cast<HBRUSH>(uintptr_t(COLOR_BTNFACE + 1)));
  Register(u"QsDemoPanel", &PanelProc, nullptr);
  Register(u"QsDemoLabel", &LabelProc, nullptr);
  Register(u"QsDemoProgress", &ProgressProc, nullptr);
  Register(u"QsDemoList", &ListProc, nullptr);
  HWND frame = CreateWindowExW(0, u"QsDemoFrame", u"Quillstack 窗口演示",
                               WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 120, 80,
                               480, 320, nullptr, nullptr, nullptr, nullptr);
  HWND panel = Child(u"QsDemoPanel",
                     u"书籍信息：标题、作者与章节。Panels, labels, a list "
                     u"and a progress bar are child windows of their own "
                     u"classes.",
                     0, WS_EX_CLIENTEDGE, 10, 10, 220, 110, frame);
  SetWindowLongPtrW(panel, GWLP_USERDATA, LONG_PTR(RGB(255, 255, 225)));
  state->label = Child(u"QsDemoLabel", u"Timer ticks: 0", 0, WS_EX_STATICEDGE,
                       10, 130, 220, 24, frame);
  state->progress = Child(u"QsDemoProgress", nullptr, 0, WS_EX_CLIENTEDGE, 10,
                          164, 220, 20, frame);
  state->list = Child(u"QsDemoList", nullptr, WS_VSCROLL | WS_HSCROLL,
                      WS_EX_CLIENTEDGE, 240, 10, 210, 174, frame);
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 39;
  si.nPage = 10;
  si.nPos = 0;
  SetScrollInfo(state->list, SB_VERT, &si, TRUE);
  si.nMax = 99;
  si.nPage = 60;
  SetScrollInfo(state->list, SB_HORZ, &si, TRUE);
  HWND note = Child(u"QsDemoPanel", u"Headless or X11: the same window system.",
                    0, WS_EX_STATICEDGE, 10, 194, 440, 70, frame);
  SetWindowLongPtrW(note, GWLP_USERDATA, LONG_PTR(RGB(230, 240, 255)));
  SetTimer(frame, kTickTimer, kTickMs, nullptr);
  ShowWindow(frame, SW_SHOW);
  UpdateWindow(frame);
  return frame;
}

int RunHeadless(const std::string& out) {
  auto headless_owner = std::make_unique<Headless>();
  Headless* headless = headless_owner.get();
  Platform platform(std::move(headless_owner));
  DemoState state;
  g_state = &state;
  HWND frame = BuildDemo(&state);
  // One virtual second of timer ticks, then the picture.
  headless->Run(1000);
  bool ok = headless->WriteWindowPng(frame, out);
  g_state = nullptr;
  if (!ok) {
    std::fprintf(stderr, "qsdemo: cannot write %s\n", out.c_str());
    return 1;
  }
  return 0;
}

int RunOnDisplay(uint64_t seconds) {
  std::unique_ptr<Backend> backend;
  try {
    backend = std::make_unique<X11Backend>();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "qsdemo: no X display: %s\n", e.what());
    return 2;
  }
  Platform platform(std::move(backend));
  DemoState state;
  g_state = &state;
  HWND frame = BuildDemo(&state);
  // The window closes itself after the given time.
  const uint64_t ms =
      seconds > UINT64_MAX / 2000 ? UINT64_MAX / 2 : seconds * 1000;
  state.quit_at = GetTickCount64() + ms;
  SetTimer(frame, kQuitTimer, UINT(std::min<uint64_t>(ms, 0x7FFFFFFF)),
           nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  g_state = nullptr;
  return 0;
}

int Usage() {
  std::fprintf(stderr,
               "usage: qsdemo --headless OUT.png | qsdemo --seconds N\n");
  return 2;
}

}  // namespace
}  // namespace qs

int main(int argc, char** argv) {
  if (argc != 3) return qs::Usage();
  std::string mode = argv[1];
  if (mode == "--headless") return qs::RunHeadless(argv[2]);
  if (mode == "--seconds") {
    char* end = nullptr;
    errno = 0;
    const unsigned long long n = std::strtoull(argv[2], &end, 10);
    if (end == argv[2] || *end || errno == ERANGE || argv[2][0] == '-') {
      return qs::Usage();
    }
    return qs::RunOnDisplay(n);
  }
  return qs::Usage();
}
